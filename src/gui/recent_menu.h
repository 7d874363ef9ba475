#pragma once

#include <QMenu>
#include <QString>
#include <QStringList>

#include <functional>

// The menu text of a recent entry: its number as the mnemonic (1 to 9, then
// 0), the file's name and its folder; "&" in them stays a character.
QString recent_entry_text(int index, const QString& path);

// 文件 ▸ 最近打开 and 最近的选区布局: filled anew each time it opens, one entry
// per path, the latest first; an entry whose file is gone is drawn greyed
// and says so, and stays usable, so that choosing it takes it off the list
// with the usual refusal. 清除列表 at the end empties the list.
class RecentMenu : public QMenu
{
    Q_OBJECT
public:
    RecentMenu(const QString& title, QWidget* parent);

    std::function<QStringList()> entries;
    std::function<void(const QString& path)> open;
    std::function<void()> clear;

    // Fills the menu from entries(); runs whenever the menu is about to show.
    void refill();
    // Whether an entry of the menu was shown as missing.
    static bool shown_missing(const QAction* action);
};
