#pragma once

#include <QString>

class QDialog;
class QWidget;

// What one use of the help action shows.
enum class HelpView { Manual, FifthUse, FiftySecondUse };

// use_count is the number of uses so far, this one included.
HelpView help_view_for_use(int use_count);

// The user manual as a rich-text document.
QString manual_html();
// "版本 1.2.0": shown beside the manual's OK button.
QString manual_version_text();

// The dialogs are built hidden; the caller exec()s and deletes them.
QDialog* build_manual_dialog(QWidget* parent);
// For FifthUse or FiftySecondUse; Manual gives the manual dialog.
QDialog* build_easter_egg_dialog(QWidget* parent, HelpView which);
// The dialog for any view.
QDialog* build_help_dialog(QWidget* parent, HelpView which);

// The forum page that the hidden dialog of this view opens.
QString easter_egg_url(HelpView which);
