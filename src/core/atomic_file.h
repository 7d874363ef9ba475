#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// What stands at a name, the name itself looked at (lstat): a symbolic link
// is a link, whatever it points to, and a dangling one is there all the same.
enum class Occupant {
    Nothing,
    RegularFile,
    Folder,
    SymbolicLink,
    Other, // a FIFO, a socket, a device
};

// Nothing also when the name cannot be looked at (a folder on the way that
// cannot be searched): a write there then fails with the system's reason.
Occupant occupant_of(const QString& path);
// "文件夹", "符号链接", "特殊文件 (管道、套接字或设备)".
QString occupant_text(Occupant occupant);

// Why an atomic write failed: the step that failed and the system's reason
// (strerror text where Qt has none of its own to give).
struct FileWriteError
{
    enum class Step {
        Open,
        Write,
        Commit,
        Occupied, // something other than a regular file is at the name
    };
    Step step = Step::Open;
    QString reason;
    qint64 written = 0; // bytes that went out before a failed write
    qint64 size = 0;    // bytes there were to write
    Occupant occupant = Occupant::Nothing;
};

// Writes bytes to path through a temporary file in the same folder that
// replaces the target only once everything reached the disk, so an earlier
// file of that name stays intact unless the whole new file was written, and
// no partial file is ever left. Never writes in place: where no temporary
// file can be made, the write fails.
//
// The name is never followed: only a regular file at the name is replaced
// (the link of the new file is put in the place of the name, never written
// through); a symbolic link, dangling or not, a folder or any other kind of
// file there is refused with Step::Occupied and left as it is. The folder
// part of path is taken as it is, links included.
std::optional<FileWriteError> write_file_atomically(const QString& path, const QByteArray& bytes);

// The same for callers that report failures as exceptions: throws AppError
// with the system's reason (the caller says what it was writing). A path
// that starts with ':' names a file on disk, never a Qt resource.
void save_file_atomically(const QString& path, const QByteArray& bytes);

// "写入文件失败 {path}: 只写入 10/120 字节 (File too large)" and the like.
QString describe_write_error(const QString& path, const FileWriteError& error);

// For a process that is ending at once (a second SIGINT): removes the names
// that writes in progress have given their temporary files, so that none is
// left behind; a temporary file without a name goes with the process.
// Async-signal-safe.
void discard_pending_outputs();
