#pragma once

#include "name_template.h"
#include "selection.h"

#include <QList>
#include <QString>

class Preferences;
class QWidget;

// The window's file naming: 文件命名… and the checks of 全部导出.

// The {stem} of the window's image: its file name without the extension;
// empty for an image without a file (pasted).
QString window_stem(const QString& image_source);

// What the first of cuts is named of (a made-up selection when there is none).
NameValues first_cut_values(const QList<Selection>& cuts, const QString& prefix, const QString& stem);

// Checks every name name_template gives cuts in folder before 全部导出
// starts; nothing for the empty template. Throws AppError naming the
// selection or the token.
void check_window_names(const QString& name_template, const QList<Selection>& cuts, const QString& folder,
                        const QString& prefix, const QString& stem);

// Shows 文件命名 and keeps the template the user accepts in preferences.
// Returns whether it was changed.
bool edit_export_naming(QWidget* parent, Preferences& preferences, const QList<Selection>& cuts,
                        const QString& prefix, const QString& naming_mode, const QString& stem);
