#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Why an atomic write failed: the step that failed and the system's reason
// (strerror text where Qt has none of its own to give).
struct FileWriteError
{
    enum class Step { Open, Write, Commit };
    Step step = Step::Open;
    QString reason;
    qint64 written = 0; // bytes that went out before a failed write
    qint64 size = 0;    // bytes there were to write
};

// Writes bytes to path through a temporary file beside it that replaces the
// target only once everything reached the disk, so an earlier file of that
// name stays intact unless the whole new file was written, and no partial
// file is ever left. Never writes in place: where no temporary file can be
// made, the write fails.
std::optional<FileWriteError> write_file_atomically(const QString& path, const QByteArray& bytes);

// The same for callers that report failures as exceptions: throws AppError
// with the system's reason (the caller says what it was writing). A path
// that starts with ':' names a file on disk, never a Qt resource.
void save_file_atomically(const QString& path, const QByteArray& bytes);

// "写入文件失败 {path}: 只写入 10/120 字节 (File too large)" and the like.
QString describe_write_error(const QString& path, const FileWriteError& error);
