/*
 * Shows an OutputOptionsForm with OK and Cancel buttons, refuses OK while the form yields no
 * options, and keeps accepted options in the preferences as text. stored_output_options reads that
 * text back, and edit_export_options shows the dialog modally starting from it and writes back
 * what is accepted.
 */
#include "export_options_dialog.h"

#include "dialog_style.h"
#include "logging.h"
#include "output_options_form.h"
#include "output_options_text.h"
#include "preferences.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QVBoxLayout>

ExportOptionsDialog::ExportOptionsDialog(const OutputOptions& initial, QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(tr("导出选项"));
    setStyleSheet(DIALOG_STYLE + CHOICE_FIELD_STYLE + OPTION_STYLE + DISABLED_BUTTON_STYLE);
    rows = new QVBoxLayout(this);
    form = new OutputOptionsForm(initial, this);
    rows->addWidget(form);
    button_box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    button_box->button(QDialogButtonBox::Ok)->setText(tr("确定"));
    button_box->button(QDialogButtonBox::Cancel)->setText(tr("取消"));
    rows->addWidget(button_box);
    connect(button_box, &QDialogButtonBox::accepted, this, &ExportOptionsDialog::accept);
    connect(button_box, &QDialogButtonBox::rejected, this, &ExportOptionsDialog::reject);
}

OutputOptions ExportOptionsDialog::options() const
{
    // The form gives no value while some field is invalid; default-constructed options stand in
    // then.
    return form->options().value_or(OutputOptions());
}

void ExportOptionsDialog::accept()
{
    // The dialog stays open and nothing is stored until the form yields options.
    if (!form->options())
        return; // the red line says why
    QDialog::accept();
}

OutputOptions stored_output_options(const Preferences& preferences)
{
    OutputOptions options;
    const QString text = preferences.output_options();
    const QString error = parse_output_options_text(text, &options);
    // A non-empty error means the stored text could not be read; it is logged and the options are
    // returned as the parser left them.
    if (!error.isEmpty())
        LOG_WARNING(QStringLiteral("导出选项无效，已使用默认值: %1").arg(error));
    return options;
}

bool edit_export_options(QWidget* parent, Preferences& preferences)
{
    ExportOptionsDialog dialog(stored_output_options(preferences), parent);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    const OutputOptions options = dialog.options();
    preferences.set_output_options(output_options_text(options));
    LOG_INFO(QStringLiteral("导出选项: %1")
                 .arg(options == OutputOptions() ? QStringLiteral("默认") : output_options_text(options)));
    return true;
}
