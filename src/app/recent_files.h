#pragma once

#include <QString>
#include <QStringList>

// The lists of 文件 ▸ 最近打开 and 最近的选区布局: absolute paths, the latest
// first, each once, at most MAX_RECENT_FILES.
constexpr int MAX_RECENT_FILES = 10;
// A longer text is no path of ours.
constexpr int MAX_RECENT_PATH = 4096;

// The list after path was opened or saved: path first, made absolute and
// clean, an older entry of it taken out, the oldest dropped beyond the limit.
QStringList recent_after_use(const QStringList& list, const QString& path);
// The list without path (as recent_after_use would have stored it).
QStringList recent_without(const QStringList& list, const QString& path);
// A list read from the preferences file, kept to what recent_after_use
// could have written: empty, relative, overlong and repeated entries, and
// those beyond the limit, are left out.
QStringList cleaned_recent_list(const QStringList& stored);
// The form in which a path is kept: absolute, clean, native separators.
QString recent_entry(const QString& path);
