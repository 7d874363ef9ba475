/*
 * Holds the style sheet pieces shared by the program's dialogs and installs an application style
 * whose dialog buttons carry no icons. The sheet constants are plain strings that callers join,
 * and FORM_DIALOG_STYLE is just two of them joined. spin_arrow_style() without a folder finds the
 * folder of the resource file spin_up.png and hands it to the folder overload. That overload fills
 * four quoted picture urls into the arrow template, each made by style_sheet_url.
 * use_dialog_buttons_without_icons checks the kind of the current style first, so it wraps it at
 * most once.
 */
#include "dialog_style.h"

#include "config.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QProxyStyle>
#include <QPushButton>

#include <algorithm>

namespace {

// %1 to %4: the urls of the up, down, up-off and down-off pictures.
const char* const SPIN_ARROW_STYLE = R"(
QSpinBox::up-button, QSpinBox::down-button,
QDoubleSpinBox::up-button, QDoubleSpinBox::down-button {
    subcontrol-origin: padding;
    width: 18px;
    background-color: white;
    border-left: 1px solid #dcdfe6;
}
QSpinBox::up-button, QDoubleSpinBox::up-button {
    subcontrol-position: top right;
    border-top-right-radius: 3px;
}
QSpinBox::down-button, QDoubleSpinBox::down-button {
    subcontrol-position: bottom right;
    border-bottom-right-radius: 3px;
}
QSpinBox::up-button:hover, QSpinBox::down-button:hover,
QDoubleSpinBox::up-button:hover, QDoubleSpinBox::down-button:hover {
    background-color: #f5f7fa;
}
QSpinBox::up-button:pressed, QSpinBox::down-button:pressed,
QDoubleSpinBox::up-button:pressed, QDoubleSpinBox::down-button:pressed {
    background-color: #e4e7ed;
}
QSpinBox::up-arrow, QDoubleSpinBox::up-arrow {
    image: %1;
    width: 9px;
    height: 5px;
}
QSpinBox::down-arrow, QDoubleSpinBox::down-arrow {
    image: %2;
    width: 9px;
    height: 5px;
}
QSpinBox::up-arrow:disabled, QSpinBox::up-arrow:off,
QDoubleSpinBox::up-arrow:disabled, QDoubleSpinBox::up-arrow:off {
    image: %3;
}
QSpinBox::down-arrow:disabled, QSpinBox::down-arrow:off,
QDoubleSpinBox::down-arrow:disabled, QDoubleSpinBox::down-arrow:off {
    image: %4;
}
)";

// A proxy over the base style that differs from it in one hint only.
class ButtonsWithoutIconsStyle : public QProxyStyle
{
public:
    using QProxyStyle::QProxyStyle;

    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* data) const override
    {
        // Answering 0 here makes QDialogButtonBox leave out its stock icons; every other hint goes
        // to the base style below.
        if (hint == QStyle::SH_DialogButtonBox_ButtonsHaveIcons)
            return 0;
        return QProxyStyle::styleHint(hint, option, widget, data);
    }
};

} // namespace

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

// Namespace-scope constants in one file are built in the order they are defined, so DIALOG_STYLE
// and SPIN_BOX_STYLE already exist when this joins them; defining it above them would join strings
// not yet constructed.
const QString FORM_DIALOG_STYLE = DIALOG_STYLE + SPIN_BOX_STYLE;

const QString CHOICE_FIELD_STYLE = QStringLiteral(R"(
QComboBox, QListWidget {
    border: 1px solid #dcdfe6;
    border-radius: 4px;
    padding: 4px 8px;
    background-color: white;
}
QComboBox:focus, QListWidget:focus {
    border-color: #409eff;
}
QSpinBox:disabled, QComboBox:disabled {
    background-color: #f5f7fa;
    color: #c0c4cc;
}
)");

const QString DISABLED_BUTTON_STYLE = QStringLiteral(R"(
QPushButton:disabled {
    color: #c0c4cc;
}
)");

const QString OPTION_STYLE = QStringLiteral(R"(
QRadioButton, QCheckBox {
    color: #000000;
    font-size: 12px;
}
)");

const QString PROGRESS_BAR_STYLE = QStringLiteral(R"(
QProgressBar {
    border: 1px solid #dcdfe6;
    border-radius: 4px;
    background-color: white;
    text-align: center;
    height: 18px;
}
QProgressBar::chunk {
    background-color: #409eff;
    border-radius: 3px;
}
)");

// Separators become forward slashes first, then backslashes and double quotes are escaped so the
// path fits inside url("..."); for example C:\a"b\x.png gives C:/a"b/x.png and then
// url("C:/a\"b/x.png").
QString style_sheet_url(const QString& path)
{
    QString escaped = QDir::fromNativeSeparators(path);
    // Backslashes are doubled before quotes are escaped; the other way round, the backslash put
    // before each quote would be doubled too.
    escaped.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    escaped.replace(QLatin1Char('"'), QLatin1String("\\\""));
    return QStringLiteral("url(\"%1\")").arg(escaped);
}

QString spin_arrow_style(const QString& folder)
{
    const QDir dir(folder);
    auto url = [&dir](const char* name) { return style_sheet_url(dir.filePath(QString::fromLatin1(name))); };
    // The four-argument arg() fills %1 to %4 in a single pass, so a folder path that itself
    // contains "%2" is not substituted a second time.
    return QString::fromUtf8(SPIN_ARROW_STYLE)
        .arg(url("spin_up.png"), url("spin_down.png"), url("spin_up_off.png"), url("spin_down_off.png"));
}

QString spin_arrow_style()
{
    // Only spin_up.png is looked up; the other three pictures are expected in the same folder.
    return spin_arrow_style(QFileInfo(resource_file(QStringLiteral("spin_up.png"))).path());
}

void use_dialog_buttons_without_icons()
{
    // Already our proxy: wrapping it again would stack a second proxy for no change.
    if (dynamic_cast<ButtonsWithoutIconsStyle*>(QApplication::style()))
        return;
    // A new style of the same kind as the base: setStyle() deletes the
    // style it replaces.
    QApplication::setStyle(new ButtonsWithoutIconsStyle(QApplication::style()->objectName()));
}

void set_word_button_width(QPushButton* button, int width)
{
    // The style sheets give buttons about 10 px of padding a side.
    const int needed = button->fontMetrics().horizontalAdvance(button->text()) + 24;
    button->setFixedWidth(std::max(width, needed));
}
