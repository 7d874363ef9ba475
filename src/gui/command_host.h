#pragma once

#include <QString>

class QWidget;

// What the window lends the command objects beside it: a parent for their
// dialogs, its tips, and a word when the selections changed (the status bar
// and the menu follow them).
class CommandHost
{
public:
    virtual ~CommandHost() = default;
    virtual QWidget* dialog_parent() = 0;
    virtual void show_error_tip(const QString& message) = 0;
    virtual void show_success_tip(const QString& message) = 0;
    virtual void selections_changed() = 0;
};
