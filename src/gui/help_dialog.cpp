/*
 * Builds the help action's dialogs: the manual, a rich-text page in a text browser with the
 * version beside OK, and two hidden dialogs with a line of text and a button that opens a forum
 * page. The manual's texts sit in term tables marked with QT_TRANSLATE_NOOP and are translated and
 * HTML-escaped only when manual_html assembles them with element. help_view_for_use picks the view
 * from the use count, and build_help_dialog builds the matching dialog, which the caller runs and
 * deletes.
 */
#include "help_dialog.h"

#include "config.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStringList>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

#include <initializer_list>

namespace {

const char* const EGG_LABEL_STYLE = "font-size: 16px; color: #333;";
const char* const EGG_BUTTON_STYLE = "padding: 8px 20px; font-size: 14px;";

// A bold term and the text after it; each text carries its own leading colon where one is wanted.
struct TermItem
{
    const char* term;
    const char* text;
};

const TermItem QUICK_START[] = {
    {QT_TRANSLATE_NOOP("HelpDialog", "打开图片"), QT_TRANSLATE_NOOP("HelpDialog", "：点击工具栏\"打开图片\"按钮，或直接将图片文件拖入窗口")},
    {QT_TRANSLATE_NOOP("HelpDialog", "添加选区"), QT_TRANSLATE_NOOP("HelpDialog", "：从左侧形状栏拖动你需要的形状到图片上，调整位置和大小")},
    {QT_TRANSLATE_NOOP("HelpDialog", "导出"), QT_TRANSLATE_NOOP("HelpDialog", "：点击\"全部导出\"按钮，所有选区会自动导出为单独的图片文件")},
};

const TermItem SHAPE_NOTES[] = {
    {QT_TRANSLATE_NOOP("HelpDialog", "正方形/圆形"), QT_TRANSLATE_NOOP("HelpDialog", "：可统一调整尺寸大小，勾选预览后直接拖动形状边缘即可缩放")},
    {QT_TRANSLATE_NOOP("HelpDialog", "矩形/圆角矩形"), QT_TRANSLATE_NOOP("HelpDialog", "：可分别调整宽度、高度，还能设置圆角大小，拖动边缘可自由调整")},
    {QT_TRANSLATE_NOOP("HelpDialog", "尺寸预览"), QT_TRANSLATE_NOOP("HelpDialog", "：勾选后画布会显示蓝色预览形状，默认处于选中状态，鼠标移到边缘直接拖动即可调整尺寸，输入框会同步更新数值")},
    {QT_TRANSLATE_NOOP("HelpDialog", "形状调整"), QT_TRANSLATE_NOOP("HelpDialog", "：选中形状后可以拖动位置，拖动边缘/角落控制点可以调整大小，正方形/圆形会自动保持宽高比")},
    {QT_TRANSLATE_NOOP("HelpDialog", "吸附对齐"), QT_TRANSLATE_NOOP("HelpDialog", "：拖动形状时会自动吸附到图片边缘和其他形状边界，方便对齐排列")},
};

// Key names such as "Ctrl + S" are not marked for translation; translate returns them unchanged
// when no translation exists.
const TermItem SHORTCUTS[] = {
    {QT_TRANSLATE_NOOP("HelpDialog", "Ctrl + 滚轮"), QT_TRANSLATE_NOOP("HelpDialog", "缩放画布")},
    {"Ctrl + 0", QT_TRANSLATE_NOOP("HelpDialog", "重置缩放")},
    {"Ctrl + S", QT_TRANSLATE_NOOP("HelpDialog", "导出所有选区")},
    {"Ctrl + Q", QT_TRANSLATE_NOOP("HelpDialog", "清除图片")},
    {"Ctrl + Z", QT_TRANSLATE_NOOP("HelpDialog", "撤销上一个添加的形状")},
    {"Delete", QT_TRANSLATE_NOOP("HelpDialog", "删除选中的形状")},
    {"Ctrl + C / Ctrl + V", QT_TRANSLATE_NOOP("HelpDialog", "复制粘贴选中的形状")},
    {"W / S / A / D", QT_TRANSLATE_NOOP("HelpDialog", "微调选中形状位置（上下左右）")},
    {"ESC", QT_TRANSLATE_NOOP("HelpDialog", "关闭程序")},
};

const TermItem SETTINGS_NOTES[] = {
    {QT_TRANSLATE_NOOP("HelpDialog", "文件名前缀"), QT_TRANSLATE_NOOP("HelpDialog", "：导出的文件会以该前缀开头，自动编号，例如前缀\"截图\"会生成\"截图_1.png\"、\"截图_2.png\"")},
    {QT_TRANSLATE_NOOP("HelpDialog", "导出格式"), QT_TRANSLATE_NOOP("HelpDialog", "：支持PNG（透明背景）、JPG、BMP等格式")},
    {QT_TRANSLATE_NOOP("HelpDialog", "导出路径"), QT_TRANSLATE_NOOP("HelpDialog", "：可自定义设置导出文件的保存目录")},
};

const char* const TIPS[] = {
    QT_TRANSLATE_NOOP("HelpDialog", "按住Shift键拖动形状可以保持水平/垂直方向移动"),
    QT_TRANSLATE_NOOP("HelpDialog", "多个形状可以框选后一起拖动调整位置"),
    QT_TRANSLATE_NOOP("HelpDialog", "相同尺寸的形状可以先设置好参数再拖动，无需重复调整"),
    QT_TRANSLATE_NOOP("HelpDialog", "支持透明PNG图片的选区导出，会保留原图片的透明度"),
};

// Translates in the HelpDialog context, where QT_TRANSLATE_NOOP filed the texts, then escapes the
// result, so a < or & in a translation shows as text instead of breaking the HTML.
QString escaped(const char* text)
{
    return QCoreApplication::translate("HelpDialog", text).toHtmlEscaped();
}

// Wraps content without escaping it: element("b", "x") gives "<b>x</b>", so content must already
// be escaped or built by element itself.
QString element(const char* tag, const QString& content)
{
    return QStringLiteral("<%1>%2</%1>").arg(QString::fromLatin1(tag), content);
}

// The array size is a template parameter so every table can be passed as it stands; tag is ol for
// numbered steps and ul for bullets.
template <size_t N>
QString term_list(const char* tag, const TermItem (&items)[N])
{
    QString rows;
    for (const TermItem& item : items)
        rows += element("li", element("b", escaped(item.term)) + escaped(item.text));
    return element(tag, rows);
}

QString shortcut_table()
{
    // A header row first, then one row per shortcut with its key and what it does.
    QString rows = element("tr", element("th", escaped(QT_TRANSLATE_NOOP("HelpDialog", "快捷键"))) + element("th", escaped(QT_TRANSLATE_NOOP("HelpDialog", "功能"))));
    for (const TermItem& row : SHORTCUTS)
        rows += element("tr", element("td", escaped(row.term)) + element("td", escaped(row.text)));
    return QStringLiteral("<table border=\"1\" cellpadding=\"5\" cellspacing=\"0\">%1</table>").arg(rows);
}

QString tips_list()
{
    QString rows;
    for (const char* tip : TIPS)
        rows += element("li", escaped(tip));
    return element("ul", rows);
}

struct EasterEgg
{
    QString title;
    QSize size;
    QString first_line;
    QString second_line; // rich text
    QString button_text;
    QString url;
};

// Every view other than FiftySecondUse gets the second set of texts; build_easter_egg_dialog never
// passes Manual here.
EasterEgg easter_egg(HelpView which)
{
    if (which == HelpView::FiftySecondUse) {
        // The second line goes into a rich-text label, so FORUM_URL is escaped before it is
        // appended.
        return {QCoreApplication::translate("HelpDialog", "🎉 彩蛋解锁！"), QSize(450, 180), QCoreApplication::translate("HelpDialog", "欢迎发现隐藏彩蛋！"),
                QCoreApplication::translate("HelpDialog", "Quorvath论坛：") + FORUM_URL.toHtmlEscaped(), QCoreApplication::translate("HelpDialog", "前往论坛"),
                easter_egg_url(which)};
    }
    return {QCoreApplication::translate("HelpDialog", "啊哦~"), QSize(400, 180), QCoreApplication::translate("HelpDialog", "帮助被猫猫叼走了"),
            QCoreApplication::translate("HelpDialog", "快去围住猫猫抢回帮助文档！"), QCoreApplication::translate("HelpDialog", "抓猫猫！"), easter_egg_url(which)};
}

QDialog* new_help_window(QWidget* parent, const QString& title, QSize size)
{
    auto dialog = new QDialog(parent);
    dialog->setWindowTitle(title);
    // Each help window drops the title bar's context-help button and starts at the size given.
    dialog->setWindowFlags(dialog->windowFlags() & ~Qt::WindowContextHelpButtonHint);
    dialog->resize(size);
    return dialog;
}

} // namespace

// Only the counts 5 and 52 give the hidden dialogs; 4, 6, 53 and every other count give the
// manual.
HelpView help_view_for_use(int use_count)
{
    if (use_count == 5)
        return HelpView::FifthUse;
    if (use_count == 52)
        return HelpView::FiftySecondUse;
    return HelpView::Manual;
}

// Sections in order: the introduction, quick start as a numbered list, shape notes, the shortcut
// table, settings and tips.
QString manual_html()
{
    QString html;
    html += element("h1", escaped(QT_TRANSLATE_NOOP("HelpDialog", "Quillane 使用手册")));
    html += element("h2", escaped(QT_TRANSLATE_NOOP("HelpDialog", "功能介绍")));
    html += element("p", escaped(QT_TRANSLATE_NOOP("HelpDialog", "本工具可以快速在图片上添加选区形状，批量导出选区对应的图片文件，"
                                 "适用于批量截图、素材裁剪、标注导出等场景。")));
    html += element("h2", escaped(QT_TRANSLATE_NOOP("HelpDialog", "快速开始"))) + term_list("ol", QUICK_START);
    html += element("h2", escaped(QT_TRANSLATE_NOOP("HelpDialog", "形状使用说明"))) + term_list("ul", SHAPE_NOTES);
    html += element("h2", escaped(QT_TRANSLATE_NOOP("HelpDialog", "快捷键"))) + shortcut_table();
    html += element("h2", escaped(QT_TRANSLATE_NOOP("HelpDialog", "设置说明"))) + term_list("ul", SETTINGS_NOTES);
    html += element("h2", escaped(QT_TRANSLATE_NOOP("HelpDialog", "使用技巧"))) + tips_list();
    return html;
}

QString manual_version_text()
{
    return QCoreApplication::translate("HelpDialog", "版本 %1").arg(APP_VERSION);
}

QString easter_egg_url(HelpView which)
{
    // FiftySecondUse opens FORUM_URL itself; every other view opens FORUM_URL with /404 appended.
    return which == HelpView::FiftySecondUse ? FORUM_URL : FORUM_URL + QStringLiteral("/404");
}

QDialog* build_manual_dialog(QWidget* parent)
{
    QDialog* dialog = new_help_window(parent, QCoreApplication::translate("HelpDialog", "使用帮助"), QSize(700, 600));
    auto layout = new QVBoxLayout(dialog);
    auto view = new QTextBrowser(dialog);
    view->setAccessibleName(QCoreApplication::translate("HelpDialog", "使用说明"));
    view->setHtml(manual_html());
    layout->addWidget(view);
    // The version stands beside OK, outside the manual's own text.
    auto bottom_row = new QHBoxLayout;
    // The version goes in a plain-text label, so its text is never read as markup.
    auto version = new QLabel(manual_version_text(), dialog);
    version->setObjectName(QStringLiteral("version_label"));
    version->setTextFormat(Qt::PlainText);
    bottom_row->addWidget(version);
    auto buttons = new QDialogButtonBox(QDialogButtonBox::Ok, dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    bottom_row->addWidget(buttons);
    layout->addLayout(bottom_row);
    return dialog;
}

QDialog* build_easter_egg_dialog(QWidget* parent, HelpView which)
{
    // Manual has no hidden dialog, so it gets the manual instead.
    if (which == HelpView::Manual)
        return build_manual_dialog(parent);
    const EasterEgg egg = easter_egg(which);
    QDialog* dialog = new_help_window(parent, egg.title, egg.size);
    auto layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(30, 30, 30, 30);
    layout->setSpacing(20);

    // The first line is escaped and the second kept as rich text, joined by a line break.
    auto label = new QLabel(egg.first_line.toHtmlEscaped() + QStringLiteral("<br>") + egg.second_line, dialog);
    label->setTextFormat(Qt::RichText);
    // The forum address is shown as text, never as a clickable link.
    label->setOpenExternalLinks(false);
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    label->setStyleSheet(QString::fromLatin1(EGG_LABEL_STYLE));
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);

    auto button = new QPushButton(egg.button_text, dialog);
    button->setStyleSheet(QString::fromLatin1(EGG_BUTTON_STYLE));
    layout->addWidget(button, 0, Qt::AlignCenter);
    // The browser's outcome is not examined: the dialog closes either way.
    const QString url = egg.url;
    QObject::connect(button, &QPushButton::clicked, dialog, [dialog, url] {
        QDesktopServices::openUrl(QUrl(url));
        dialog->accept();
    });
    return dialog;
}

QDialog* build_help_dialog(QWidget* parent, HelpView which)
{
    // Manual goes straight to the manual; the other views take the hidden dialog path.
    return which == HelpView::Manual ? build_manual_dialog(parent) : build_easter_egg_dialog(parent, which);
}
