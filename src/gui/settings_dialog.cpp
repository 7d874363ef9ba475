/*
 * A modal dialog that fills its fields from a Config, lets the user edit them and hands the result
 * of values() to before_accept when OK is pressed. The constructor runs three builders in order,
 * and each stores the widgets it creates in public members that values(), validate_prefix and
 * select_path read later. OK goes through the overridden accept(), which keeps the dialog open and
 * shows a plain-text warning when before_accept returns text or throws. The folder chooser is a
 * replaceable callback whose default is the standard directory picker.
 */
#include "settings_dialog.h"

#include "config.h"
#include "dialog_style.h"
#include "errors.h"
#include "file_names.h"
#include "logging.h"
#include "reason_text.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {

// Default value of choose_folder; returns an empty string when the user cancels the picker.
QString default_choose_folder(QWidget* parent, const QString& start)
{
    return QFileDialog::getExistingDirectory(parent, QCoreApplication::translate("SettingsDialog", "选择保存目录"), start);
}

} // namespace

SettingsDialog::SettingsDialog(const Config& config, QWidget* parent)
    : QDialog(parent)
    , choose_folder(default_choose_folder)
{
    setWindowTitle(tr("设置"));
    setFixedSize(500, 380);
    // Removes the title-bar context-help button, which the dialog does not use.
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    setStyleSheet(DIALOG_STYLE);

    auto layout = new QVBoxLayout(this);
    layout->setContentsMargins(15, 10, 15, 10);
    layout->setSpacing(10);
    // The builders must run here, before any slot runs, because they assign the member pointers
    // that every other method dereferences.
    layout->addWidget(build_basic_box(config));
    layout->addWidget(build_export_box(config));
    layout->addWidget(build_button_box());
}

QGroupBox* SettingsDialog::build_basic_box(const Config& config)
{
    auto box = new QGroupBox(tr("基础设置"), this);
    auto form = new QFormLayout(box);
    form->setSpacing(8);
    form->setContentsMargins(15, 15, 15, 15);

    // The stored prefix is shown as it is; the filter only runs on edits.
    prefix_input = new QLineEdit(config.file_prefix, box);
    prefix_input->setPlaceholderText(tr("输入文件名前缀"));
    connect(prefix_input, &QLineEdit::textChanged, this, &SettingsDialog::validate_prefix);
    form->addRow(tr("文件名前缀:"), prefix_input);

    auto path_row = new QHBoxLayout();
    path_input = new QLineEdit(config.save_path, box);
    path_input->setReadOnly(true);
    path_input->setAccessibleName(tr("保存路径"));
    browse_button = new QPushButton(tr("浏览"), box);
    set_word_button_width(browse_button, 60);
    browse_button->setAccessibleName(tr("浏览保存路径"));
    connect(browse_button, &QPushButton::clicked, this, [this] { select_path(); });
    path_row->addWidget(path_input);
    path_row->addWidget(browse_button);
    form->addRow(tr("保存路径:"), path_row);

    custom_text_check = new QCheckBox(tr("显示 %1").arg(DEFAULT_FILE_PREFIX), box);
    custom_text_check->setChecked(config.show_custom_text);
    form->addRow(QString(), custom_text_check);
    return box;
}

QGroupBox* SettingsDialog::build_export_box(const Config& config)
{
    auto box = new QGroupBox(tr("导出设置"), this);
    auto column = new QVBoxLayout(box);
    column->setSpacing(5);
    column->setContentsMargins(15, 15, 15, 15);

    // Siblings in one group box, so the two are mutually exclusive.
    prefix_only_radio = new QRadioButton(tr("仅前缀：前缀_序号.png"), box);
    datetime_radio = new QRadioButton(tr("前缀+时间：前缀_时间_序号.png"), box);
    // Any mode other than prefix_only names files with the time stamp.
    if (config.naming_mode == NAMING_PREFIX_ONLY)
        prefix_only_radio->setChecked(true);
    else
        datetime_radio->setChecked(true);
    column->addWidget(prefix_only_radio);
    column->addWidget(datetime_radio);
    return box;
}

QDialogButtonBox* SettingsDialog::build_button_box()
{
    // Built from standard buttons so Enter and Escape map to accept and reject. Only their
    // captions are replaced.
    button_box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    button_box->button(QDialogButtonBox::Ok)->setText(tr("确定"));
    button_box->button(QDialogButtonBox::Cancel)->setText(tr("取消"));
    connect(button_box, &QDialogButtonBox::accepted, this, &SettingsDialog::accept);
    connect(button_box, &QDialogButtonBox::rejected, this, &SettingsDialog::reject);
    return button_box;
}

SettingsValues SettingsDialog::values() const
{
    SettingsValues v;
    // The raw field text is turned by prefix_in_use into the prefix that would be applied, rather
    // than returned as typed.
    v.file_prefix = prefix_in_use(prefix_input->text());
    v.save_path = path_input->text();
    v.show_custom_text = custom_text_check->isChecked();
    // With only these two radio buttons, an unchecked prefix-only button always means the
    // date-time mode.
    v.naming_mode = prefix_only_radio->isChecked() ? NAMING_PREFIX_ONLY : NAMING_WITH_DATETIME;
    return v;
}

void SettingsDialog::validate_prefix(const QString& text)
{
    // Text free of forbidden characters is left untouched, so ordinary typing keeps the cursor
    // where it is.
    if (!has_forbidden_prefix_chars(text))
        return;
    // Blocked, so the filter does not run again for its own correction.
    const QSignalBlocker blocker(prefix_input);
    // Replacing the text moves the cursor to the end of the field.
    prefix_input->setText(remove_forbidden_prefix_chars(text));
}

void SettingsDialog::select_path()
{
    // A failure inside the chooser goes to the error lambda and is logged; the path field keeps
    // its previous value.
    guarded(
        "SettingsDialog::select_path",
        [this] {
            if (!choose_folder)
                return;
            // The picker opens at the current path. An empty result (cancel) leaves the field
            // unchanged.
            const QString folder = choose_folder(this, path_input->text());
            if (!folder.isEmpty())
                path_input->setText(folder);
        },
        [](const QString& text, const QString& trace) {
            LOG_ERROR(QStringLiteral("选择保存目录失败: %1").arg(text) + trace);
        });
}

void SettingsDialog::accept()
{
    // error stays empty when before_accept is unset, so OK then accepts directly.
    QString error;
    guarded(
        "SettingsDialog::accept",
        [this, &error] {
            if (before_accept)
                error = before_accept(values());
        },
        [&error](const QString& text, const QString& trace) {
            LOG_ERROR(QStringLiteral("设置保存失败: %1").arg(text) + trace);
            // A failure while applying is shown to the user as a refusal, turned into readable
            // text, so the dialog stays open just as it does for a returned message.
            error = translated_reason(text);
        });
    if (!error.isEmpty()) {
        show_error(error);
        return;
    }
    // Reached only when no message was produced, so exec() reports Accepted only after
    // before_accept succeeded.
    QDialog::accept();
}

void SettingsDialog::show_error(const QString& text)
{
    // Plain text: a folder name such as "<b>x" must not render as markup.
    QMessageBox box(QMessageBox::Warning, tr("错误"), text, QMessageBox::Ok, this);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}
