/*
 * Rebuilds the recent-files menu from the entries callback each time it is about to show. Choosing
 * an entry calls open with its path, and the last item calls clear. An entry whose path does not
 * exist is tagged with a dynamic property. MissingEntryStyle, installed on the menu, reads that
 * tag back through shown_missing while painting and draws such an entry in the disabled text
 * colour, though the entry stays enabled. recent_entry_text builds each label from a numbered
 * mnemonic and the escaped name and folder.
 */
#include "recent_menu.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QProxyStyle>
#include <QStyleOptionMenuItem>

namespace {

// Key of the dynamic property that refill sets on every entry action and shown_missing reads; both
// sides must use this same name.
const char* const MISSING = "quillane_recent_missing";

// QMenu greys only disabled entries; a missing one stays enabled (choosing
// it takes it off the list), so its text is drawn in the disabled colour
// here.
class MissingEntryStyle : public QProxyStyle
{
public:
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override
    {
        // The style option carries no action, so the entry being painted is found by hit-testing
        // the centre of its rectangle in the menu.
        const auto* menu = qobject_cast<const QMenu*>(widget);
        const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
        if (element == CE_MenuItem && menu && item) {
            const QAction* action = menu->actionAt(item->rect.center());
            if (RecentMenu::shown_missing(action)) {
                // Only a copy of the option is changed: its active and inactive text roles take
                // the disabled colour, so the base style paints the greyed look while the action
                // itself stays enabled.
                QStyleOptionMenuItem grey = *item;
                for (QPalette::ColorRole role : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText}) {
                    const QColor colour = grey.palette.color(QPalette::Disabled, role);
                    grey.palette.setColor(QPalette::Active, role, colour);
                    grey.palette.setColor(QPalette::Inactive, role, colour);
                }
                QProxyStyle::drawControl(element, &grey, painter, widget);
                return;
            }
        }
        QProxyStyle::drawControl(element, option, painter, widget);
    }
};

// Doubles every "&" so QMenu shows it as a character instead of a mnemonic marker; for example
// "A&B.png" becomes "A&&B.png".
QString menu_escaped(QString text)
{
    return text.replace(QLatin1Char('&'), QLatin1String("&&"));
}

} // namespace

QString recent_entry_text(int index, const QString& path)
{
    const QFileInfo info(path);
    // Index 0 gives "&1" and index 8 gives "&9". Index 9 gives "1&0", with the mnemonic on 0.
    // Index 10 and later give plain numbers such as "11", with no mnemonic.
    const QString number = index < 9 ? QStringLiteral("&%1").arg(index + 1) : index == 9 ? QStringLiteral("1&0")
                                                                                          : QString::number(index + 1);
    // Only the name and folder are escaped, after the number is built, so the mnemonic "&" in the
    // number survives.
    return QStringLiteral("%1  %2  (%3)")
        .arg(number, menu_escaped(info.fileName()), menu_escaped(QDir::toNativeSeparators(info.path())));
}

RecentMenu::RecentMenu(const QString& title, QWidget* parent)
    : QMenu(title, parent)
{
    auto* style = new MissingEntryStyle;
    // Parented to the menu so the style is destroyed with it; setStyle does not take ownership.
    style->setParent(this);
    setStyle(style);
    // Because refill runs on every opening, files created or removed since the last opening are
    // reflected then.
    connect(this, &QMenu::aboutToShow, this, &RecentMenu::refill);
}

bool RecentMenu::shown_missing(const QAction* action)
{
    return action && action->property(MISSING).toBool();
}

void RecentMenu::refill()
{
    for (QAction* action : actions()) {
        removeAction(action);
        // Destruction is deferred to the event loop rather than done during the aboutToShow
        // emission that called refill.
        action->deleteLater();
    }
    // An unset entries callback counts as an empty list, which leads to the disabled placeholder
    // and a disabled clear item.
    const QStringList paths = entries ? entries() : QStringList();
    for (int i = 0; i < paths.size(); ++i) {
        const QString path = paths.at(i);
        // Existence is checked only when the menu fills, so a file removed while the menu is open
        // keeps its earlier look.
        const bool missing = !QFileInfo::exists(path);
        QString text = recent_entry_text(i, path);
        if (missing)
            text = tr("%1（文件不存在）").arg(text);
        QAction* action = addAction(text);
        action->setProperty(MISSING, missing);
        action->setStatusTip(QDir::toNativeSeparators(path));
        // The path is captured by value, so each action keeps its own path. The open callback is
        // read when the entry is triggered, so it may be assigned after construction.
        connect(action, &QAction::triggered, this, [this, path] {
            if (open)
                open(path);
        });
    }
    if (paths.isEmpty())
        addAction(tr("（无）"))->setEnabled(false);
    addSeparator();
    QAction* clear_action = addAction(tr("清除列表"));
    // Clearing is offered only when there is something to clear.
    clear_action->setEnabled(!paths.isEmpty());
    connect(clear_action, &QAction::triggered, this, [this] {
        if (clear)
            clear();
    });
}
