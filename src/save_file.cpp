#include "save_file.h"

#include "config.h"
#include "errors.h"

#include <QSaveFile>

#include <cerrno>
#include <cstring>

void save_file_atomically(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(disk_path(path));
    if (!file.open(QIODevice::WriteOnly))
        throw AppError(file.errorString());
    errno = 0;
    const qint64 written = file.write(bytes);
    const bool complete = written == bytes.size() && file.flush();
    // A short write (a full disk, a file-size limit) comes back from Qt with
    // no reason or "Unknown error"; the system's is in errno. Read before
    // cancelWriting(), which replaces the text with its own.
    const int write_errno = errno;
    if (!complete) {
        const QString reason =
            write_errno != 0 ? QString::fromLocal8Bit(std::strerror(write_errno)) : file.errorString();
        file.cancelWriting();
        throw AppError(reason);
    }
    if (!file.commit())
        throw AppError(file.errorString());
}
