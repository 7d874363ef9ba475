/*
 * Shared pieces for the generator dialogs. style_generator_dialog gives a dialog its title,
 * minimum width, no help button and the local style sheet followed by spin_arrow_style();
 * add_spin_row appends a labelled spin box to a form; make_status_label and show_status keep a
 * wrapping status line in black, or red for a problem; make_ok_cancel builds localised OK and
 * Cancel buttons wired to accept and reject.
 */
#include "generator_form.h"

#include "dialog_style.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>

namespace {

const char* const GENERATOR_DIALOG_STYLE = R"(
QDialog {
    background-color: #f5f7fa;
}
QLabel, QRadioButton, QCheckBox {
    color: #000000;
    font-size: 12px;
}
QSpinBox, QComboBox {
    border: 1px solid #dcdfe6;
    border-radius: 4px;
    padding: 4px 8px;
    background-color: white;
    min-width: 80px;
}
QSpinBox:focus, QComboBox:focus {
    border-color: #409eff;
}
QSpinBox:disabled, QComboBox:disabled {
    background-color: #f5f7fa;
    color: #c0c4cc;
}
QPushButton {
    background-color: white;
    border: 1px solid #dcdfe6;
    border-radius: 6px;
    padding: 6px 12px;
    font-size: 13px;
    color: #000000;
}
QPushButton:hover {
    border-color: #c0c4cc;
}
QPushButton:pressed {
    background-color: #f5f7fa;
}
QPushButton:disabled {
    color: #c0c4cc;
}
QDialogButtonBox QPushButton {
    min-width: 80px;
}
)";

constexpr int MIN_DIALOG_WIDTH = 380;

const char* const STATUS_STYLE = "QLabel { color: #000000; font-size: 13px; }";
// Both styles keep the 13px size, so switching between them changes only the colour.
const char* const PROBLEM_STYLE = "QLabel { color: #ff0000; font-size: 13px; }";

} // namespace

void style_generator_dialog(QDialog* dialog, const QString& title)
{
    dialog->setWindowTitle(title);
    // Wide enough that a reason in the status line wraps to two lines at most.
    dialog->setMinimumWidth(MIN_DIALOG_WIDTH);
    // Only the context help hint is cleared; every other flag of the dialog stays.
    dialog->setWindowFlags(dialog->windowFlags() & ~Qt::WindowContextHelpButtonHint);
    // spin_arrow_style() comes after the local sheet, so where both give a rule for the same
    // selector its rule wins.
    dialog->setStyleSheet(QString::fromUtf8(GENERATOR_DIALOG_STYLE) + spin_arrow_style());
}

QSpinBox* add_spin_row(QFormLayout* form, const QString& label, int minimum, int maximum, int value,
                       const QString& suffix)
{
    auto* spin = new QSpinBox;
    // The range is set before the value, so a value outside QSpinBox's default 0..99 is not
    // clamped.
    spin->setRange(minimum, maximum);
    spin->setValue(value);
    spin->setSuffix(suffix);
    // The form takes the spin box over as one of its rows; the caller keeps the pointer to read or
    // connect it.
    form->addRow(label, spin);
    return spin;
}

QLabel* make_status_label(QWidget* parent)
{
    auto* label = new QLabel(parent);
    // Plain text, so a reason that contains '<' is shown as written and never read as markup.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setStyleSheet(QString::fromUtf8(STATUS_STYLE));
    return label;
}

void show_status(QLabel* label, const QString& text, bool problem)
{
    label->setText(text);
    // The whole sheet is replaced on each call, so the colour always follows problem.
    label->setStyleSheet(QString::fromUtf8(problem ? PROBLEM_STYLE : STATUS_STYLE));
}

QDialogButtonBox* make_ok_cancel(QDialog* dialog)
{
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("确定"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return buttons;
}
