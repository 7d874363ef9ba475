/*
 * Builds the naming dialog around one NameTemplateField. The field gets the example values and the
 * default name, then the stored template as its text. OK is enabled only while the field reports
 * no problem, and this is rechecked on every change. accept is overridden too, because Enter can
 * accept the dialog even while OK is disabled.
 */
#include "naming_dialog.h"

#include "dialog_style.h"
#include "name_template_field.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

NamingDialog::NamingDialog(const QString& name_template, const NameValues& first, const QString& default_name,
                           QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(tr("文件命名"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    setStyleSheet(FORM_DIALOG_STYLE);
    setMinimumWidth(440);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(15, 10, 15, 10);
    auto* intro = new QLabel(tr("全部导出的命名模板 (留空为默认命名):"), this);
    layout->addWidget(intro);
    field = new NameTemplateField(this);
    field->set_example(first, default_name);
    field->set_text(name_template);
    layout->addWidget(field);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
    ok->setText(tr("确定"));
    buttons->button(QDialogButtonBox::Cancel)->setText(tr("取消"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Called once right away, so a template refused from the start opens with OK disabled; after
    // that it runs on each change of the field.
    const auto hold_ok = [this, ok] { ok->setEnabled(field->problem().isEmpty()); };
    connect(field, &NameTemplateField::changed, this, hold_ok);
    hold_ok();
    layout->addWidget(buttons);
}

QString NamingDialog::name_template() const
{
    // The field's raw text; per the dialog's label, an empty text means default naming.
    return field->text();
}

void NamingDialog::accept()
{
    // Enter in the line reaches accept() also while OK is held back.
    if (!field->problem().isEmpty())
        return;
    QDialog::accept();
}
