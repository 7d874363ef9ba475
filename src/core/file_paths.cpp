/*
 * Maps user paths to disk paths and creates folders, giving a readable reason when creation fails.
 */
#include "file_paths.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

QString disk_path(const QString& path)
{
    // For example, ":x" becomes "./:x"; any path not starting with ':' is returned unchanged.
    return path.startsWith(QLatin1Char(':')) ? QStringLiteral("./") + path : path;
}

QString make_folder(const QString& user_folder)
{
    if (user_folder.isEmpty())
        return QStringLiteral("路径为空");
    const QString folder = disk_path(user_folder);
    const QFileInfo info(folder);
    if (info.exists() && !info.isDir())
        return QStringLiteral("已存在且不是文件夹");
    if (info.isDir())
        return {};
    // Cleared so that a value left by an earlier call is not reported as mkpath's reason.
    errno = 0;
    if (QDir().mkpath(folder))
        return {};
    // mkpath gives no reason; find the first ancestor that blocks the way.
    QString reason = errno ? QString::fromLocal8Bit(std::strerror(errno)) : QStringLiteral("无法创建文件夹");
    // Walks up from the absolute path and stops at the first existing ancestor. A non-folder in
    // the way is named; otherwise the errno text, or the generic text, is returned.
    for (QFileInfo up(QFileInfo(folder).absoluteFilePath()); !up.isRoot(); up = QFileInfo(up.absolutePath())) {
        if (up.exists() && !up.isDir())
            return QStringLiteral("%1 已存在且不是文件夹").arg(QDir::toNativeSeparators(up.filePath()));
        if (up.exists())
            break;
    }
    return reason;
}
