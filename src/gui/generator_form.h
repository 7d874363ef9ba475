#pragma once

#include <QString>

class QDialog;
class QDialogButtonBox;
class QFormLayout;
class QLabel;
class QSpinBox;
class QWidget;

// The parts the two generator dialogs (网格选区, 自动识别选区) share: their
// look, a number row, the status line and the OK / Cancel buttons.

// Styles the dialog in the program's palette and removes the title bar's
// context-help button.
void style_generator_dialog(QDialog* dialog, const QString& title);

// A labelled spin box row; suffix " px" for lengths, empty for counts.
QSpinBox* add_spin_row(QFormLayout* form, const QString& label, int minimum, int maximum, int value,
                       const QString& suffix = QStringLiteral(" px"));

// The status line under the settings: plain text (a reason may quote user
// input), red when it says why nothing can be made.
QLabel* make_status_label(QWidget* parent);
void show_status(QLabel* label, const QString& text, bool problem);

// 确定 / 取消, wired to the dialog's accept() and reject().
QDialogButtonBox* make_ok_cancel(QDialog* dialog);
