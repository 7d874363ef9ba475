#pragma once

#include <QString>

class QDialog;
class QWidget;

// What the window lends the command objects beside it: a parent for their
// dialogs, its tips, a word when the selections changed (the status bar and
// the menu follow them) or new ones were placed, and its canvas while a
// generator previews on it.
class CommandHost
{
public:
    virtual ~CommandHost() = default;
    virtual QWidget* dialog_parent() = 0;
    virtual void show_error_tip(const QString& message) = 0;
    virtual void show_success_tip(const QString& message) = 0;
    virtual void selections_changed() = 0;
    // New selections were placed (dropped, pasted, loaded from a layout,
    // generated): the canvas takes the keyboard focus, so that the arrow
    // keys move them at once.
    virtual void selections_placed() = 0;
    // A generator's dialog is about to open: the window places it beside
    // the canvas and fits the image into the canvas it leaves free. Once the
    // dialog has closed, the canvas is whole again, with the zoom and the
    // scroll position it had unless the dialog was accepted.
    virtual void preview_dialog_opening(QDialog* dialog) = 0;
    virtual void preview_dialog_closed(bool accepted) = 0;
};
