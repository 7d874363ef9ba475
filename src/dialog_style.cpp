/*
 * Qt style sheet text for the program's dialogs: a general dialog look, a look for number fields,
 * and the two joined for dialogs that have number fields.
 */
#include "dialog_style.h"

const QString DIALOG_STYLE = QStringLiteral(R"(
QDialog {
    background-color: #f5f7fa;
}
QLabel {
    color: #000000;
    font-size: 12px;
}
QLineEdit {
    border: 1px solid #dcdfe6;
    border-radius: 4px;
    padding: 4px 8px;
    background-color: white;
}
QLineEdit:focus {
    border-color: #409eff;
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
QDialogButtonBox QPushButton {
    min-width: 80px;
}
)");

const QString SPIN_BOX_STYLE = QStringLiteral(R"(
QSpinBox, QDoubleSpinBox {
    border: 1px solid #dcdfe6;
    border-radius: 4px;
    padding: 4px 8px;
    background-color: white;
    min-width: 60px;
}
QSpinBox:focus, QDoubleSpinBox:focus {
    border-color: #409eff;
}
)");

// Both parts are defined earlier in this file, so they are initialised before this concatenation
// runs.
const QString FORM_DIALOG_STYLE = DIALOG_STYLE + SPIN_BOX_STYLE;
