#include "atomic_file.h"

#include "file_paths.h"
#include "errors.h"

#include <QSaveFile>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

// QFileDevice reports a short write (a full disk, a file-size limit) with no
// reason, as "Unknown error", while errno still holds the system's.
QString system_reason(const QString& qt_text, int error_number)
{
    if (error_number != 0 && (qt_text.isEmpty() || qt_text == QIODevice::tr("Unknown error")))
        return QString::fromLocal8Bit(std::strerror(error_number));
    return qt_text;
}

} // namespace

std::optional<FileWriteError> write_file_atomically(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    // Kept off (Qt's default): writing in place where no temporary file can
    // be made would truncate the good file first.
    file.setDirectWriteFallback(false);
    errno = 0;
    if (!file.open(QIODevice::WriteOnly))
        return FileWriteError{FileWriteError::Step::Open, system_reason(file.errorString(), errno), 0, bytes.size()};
    errno = 0;
    const qint64 written = file.write(bytes);
    const bool complete = written == bytes.size() && file.flush();
    const int write_errno = errno;
    if (!complete) {
        // A short write leaves Qt with no reason or a stale one; errno has
        // the system's. Read before cancelWriting(), which replaces the text.
        const QString reason = write_errno != 0 ? QString::fromLocal8Bit(std::strerror(write_errno))
                                                : file.errorString();
        FileWriteError error{FileWriteError::Step::Write, reason,
                             std::max<qint64>(0, written), bytes.size()};
        file.cancelWriting();
        return error;
    }
    errno = 0;
    if (!file.commit())
        return FileWriteError{FileWriteError::Step::Commit, system_reason(file.errorString(), errno), written,
                              bytes.size()};
    return std::nullopt;
}

void save_file_atomically(const QString& path, const QByteArray& bytes)
{
    if (const auto error = write_file_atomically(disk_path(path), bytes))
        throw AppError(error->reason);
}

QString describe_write_error(const QString& path, const FileWriteError& error)
{
    switch (error.step) {
    case FileWriteError::Step::Open:
        return QStringLiteral("无法创建文件 %1: %2").arg(path, error.reason);
    case FileWriteError::Step::Write:
        if (error.written < error.size)
            return QStringLiteral("写入文件失败 %1: 只写入 %2/%3 字节 (%4)")
                .arg(path, QString::number(error.written), QString::number(error.size), error.reason);
        return QStringLiteral("写入文件失败 %1: %2").arg(path, error.reason);
    case FileWriteError::Step::Commit:
        return QStringLiteral("保存文件失败 %1: %2").arg(path, error.reason);
    }
    return error.reason;
}
