/*
 * Keeps the recent-path lists in one stored form. recent_entry makes a path absolute, clean and
 * native. recent_after_use puts it first and removes any older copy of it. cleaned_recent_list
 * drops empty, relative, overlong, NUL-holding and repeated entries, and stops at
 * MAX_RECENT_FILES.
 */
#include "recent_files.h"

#include <QDir>
#include <QFileInfo>

QString recent_entry(const QString& path)
{
    if (path.isEmpty())
        return {};
    return QDir::toNativeSeparators(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
}

QStringList recent_after_use(const QStringList& list, const QString& path)
{
    const QString entry = recent_entry(path);
    // An empty or overlong path is not added; the list comes back cleaned, but otherwise as it
    // was.
    if (entry.isEmpty() || entry.size() > MAX_RECENT_PATH)
        return cleaned_recent_list(list);
    return cleaned_recent_list(QStringList{entry} + recent_without(list, entry));
}

QStringList recent_without(const QStringList& list, const QString& path)
{
    const QString entry = recent_entry(path);
    QStringList kept;
    for (const QString& item : list) {
        if (item != entry)
            kept << item;
    }
    return kept;
}

QStringList cleaned_recent_list(const QStringList& stored)
{
    QStringList kept;
    for (const QString& item : stored) {
        // Only the first MAX_RECENT_FILES usable entries are kept, so the oldest entries are the
        // ones dropped.
        if (kept.size() == MAX_RECENT_FILES)
            break;
        if (item.isEmpty() || item.size() > MAX_RECENT_PATH || !QDir::isAbsolutePath(item)
            || item.contains(QChar(0)) || kept.contains(item))
            continue;
        kept << item;
    }
    return kept;
}
