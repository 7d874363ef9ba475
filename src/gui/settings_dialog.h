#pragma once

#include <QDialog>
#include <QString>

#include <functional>

class Config;
class QCheckBox;
class QDialogButtonBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

// What the dialog would apply on OK.
struct SettingsValues
{
    QString file_prefix; // trimmed, or DEFAULT_FILE_PREFIX when blank
    QString save_path;
    bool show_custom_text = true;
    QString naming_mode; // "prefix_only" or "prefix_with_datetime"
};

// The modal editor of the four persistent settings. It only collects values;
// the window applies them from before_accept.
class SettingsDialog : public QDialog
{
    Q_OBJECT

public:
    SettingsDialog(const Config& config, QWidget* parent);

    // Runs when OK is pressed. An empty result accepts the dialog; any other
    // text is shown in a warning over the dialog, which stays open with the
    // user's edits.
    std::function<QString(const SettingsValues&)> before_accept;
    // The folder chooser; a cancelled choice returns an empty string.
    std::function<QString(QWidget* parent, const QString& start)> choose_folder;

    SettingsValues values() const;
    void validate_prefix(const QString& text);
    void select_path();
    void accept() override;

    QLineEdit* prefix_input = nullptr;
    QLineEdit* path_input = nullptr;
    QPushButton* browse_button = nullptr;
    QCheckBox* custom_text_check = nullptr;
    QRadioButton* prefix_only_radio = nullptr;
    QRadioButton* datetime_radio = nullptr;
    QDialogButtonBox* button_box = nullptr;

private:
    QGroupBox* build_basic_box(const Config& config);
    QGroupBox* build_export_box(const Config& config);
    QDialogButtonBox* build_button_box();
    void show_error(const QString& text);
};
