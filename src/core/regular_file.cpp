/*
 * Opens a path for reading only when it names a regular file, and returns the reason as text
 * instead of throwing; the throwing variant wraps it. On Unix it stats the path, opens the
 * descriptor without blocking, checks that descriptor again with fstat, clears O_NONBLOCK and
 * hands the descriptor to QFile. Elsewhere it relies on QFileInfo and QFile::open.
 */
#include "regular_file.h"

#include "errors.h"
#include "native_names.h"

#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

QString read_failure(const QString& reason)
{
    return QStringLiteral("无法读取文件: %1").arg(reason);
}

#ifdef Q_OS_UNIX
QString system_reason(int error_number)
{
    return QString::fromLocal8Bit(std::strerror(error_number));
}
#endif

} // namespace

QString open_regular_file(QFile& file, const QString& path)
{
    if (path.isEmpty())
        return QStringLiteral("文件路径为空");
#ifdef Q_OS_UNIX
    const QByteArray native = native_path(path);
    struct stat status;
    // stat follows symbolic links, so a link to a regular file passes the check.
    if (::stat(native.constData(), &status) != 0)
        return errno == ENOENT || errno == ENOTDIR ? QStringLiteral("文件不存在")
                                                   : read_failure(system_reason(errno));
    if (!S_ISREG(status.st_mode))
        return QStringLiteral("不是文件");

    // O_NONBLOCK: should the path have become a FIFO meanwhile, the open
    // returns at once instead of waiting for a writer.
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return read_failure(system_reason(errno));
    // The descriptor is checked again because the path may have been replaced between the stat and
    // the open.
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        return QStringLiteral("不是文件");
    }
    // Blocking reads are restored for the opened file; if F_GETFL fails, the flags are left as
    // they are.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    // With AutoCloseHandle, QFile owns the descriptor once the open succeeds; on failure the
    // descriptor is closed here instead.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        const QString reason = read_failure(file.errorString());
        ::close(fd);
        return reason;
    }
    return {};
#else
    // Elsewhere, pipes and devices are no files a user names by a path.
    const QFileInfo info(path);
    if (!info.exists())
        return QStringLiteral("文件不存在");
    if (!info.isFile())
        return QStringLiteral("不是文件");
    file.setFileName(path);
    if (!file.open(QIODevice::ReadOnly))
        return read_failure(file.errorString());
    return {};
#endif
}

void open_regular_file_or_throw(QFile& file, const QString& path)
{
    const QString refusal = open_regular_file(file, path);
    if (!refusal.isEmpty())
        throw AppError(refusal);
}
