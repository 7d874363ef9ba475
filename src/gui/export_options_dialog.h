#pragma once

#include "output_options.h"

#include <QDialog>

class OutputOptionsForm;
class Preferences;
class QDialogButtonBox;
class QVBoxLayout;

// 文件 ▸ 导出选项…: the output options of 全部导出 (and the batch dialog's
// starting values), kept in the preferences. A simple vertical column: the
// options form, then the buttons; a further row goes into `rows` before the
// buttons. 确定 is refused while a value is invalid (the form's red line).
class ExportOptionsDialog : public QDialog
{
    Q_OBJECT

public:
    ExportOptionsDialog(const OutputOptions& initial, QWidget* parent = nullptr);

    // The options shown; the defaults while some value is invalid (never
    // the case after 确定).
    OutputOptions options() const;

    void accept() override;

    QVBoxLayout* rows = nullptr;
    OutputOptionsForm* form = nullptr;
    QDialogButtonBox* button_box = nullptr;
};

// The output options kept in preferences; the defaults, with one warning
// line in the log, when what is kept cannot be read.
OutputOptions stored_output_options(const Preferences& preferences);

// Shows 导出选项… over parent and keeps what the user accepts. Returns
// whether the options were accepted.
bool edit_export_options(QWidget* parent, Preferences& preferences);
