/*
 * Builds the parts the generator dialogs share: window styling, labelled spin rows, the status
 * line and the OK / Cancel box. A dialog styles itself, adds rows to its own form, then calls
 * show_status each time its settings change.
 */
#include "generator_form.h"

#include "dialog_style.h"

#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>

namespace {

constexpr int MIN_DIALOG_WIDTH = 380;

const char* const STATUS_STYLE = "QLabel { color: #000000; font-size: 13px; }";
const char* const PROBLEM_STYLE = "QLabel { color: #ff0000; font-size: 13px; }";

} // namespace

void style_generator_dialog(QDialog* dialog, const QString& title)
{
    dialog->setWindowTitle(title);
    // Wide enough that a reason in the status line wraps to two lines at most.
    dialog->setMinimumWidth(MIN_DIALOG_WIDTH);
    dialog->setWindowFlags(dialog->windowFlags() & ~Qt::WindowContextHelpButtonHint);
    dialog->setStyleSheet(FORM_DIALOG_STYLE + CHOICE_FIELD_STYLE + OPTION_STYLE + DISABLED_BUTTON_STYLE
                          + spin_arrow_style());
}

QSpinBox* add_spin_row(QFormLayout* form, const QString& label, int minimum, int maximum, int value,
                       const QString& suffix)
{
    auto* spin = new QSpinBox;
    // The range is set before the value because a QSpinBox starts at 0 to 99; a value of 500 set
    // first would be clamped to 99.
    spin->setRange(minimum, maximum);
    spin->setValue(value);
    spin->setSuffix(suffix);
    form->addRow(label, spin);
    return spin;
}

QLabel* make_status_label(QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setStyleSheet(QString::fromUtf8(STATUS_STYLE));
    return label;
}

void show_status(QLabel* label, const QString& text, bool problem)
{
    label->setText(text);
    // Both styles are reapplied on every call, so the label goes back to the normal look once a
    // problem clears.
    label->setStyleSheet(QString::fromUtf8(problem ? PROBLEM_STYLE : STATUS_STYLE));
}

QDialogButtonBox* make_ok_cancel(QDialog* dialog)
{
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    // These are free functions without tr(), so the button texts are translated in the
    // GeneratorForm context.
    buttons->button(QDialogButtonBox::Ok)->setText(QCoreApplication::translate("GeneratorForm", "确定"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QCoreApplication::translate("GeneratorForm", "取消"));
    // The buttons do nothing themselves; a dialog that overrides accept() can refuse it and stay
    // open.
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return buttons;
}
