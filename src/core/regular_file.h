#pragma once

#include <QString>

class QFile;

// Opens path for reading when it names a regular file, a symbolic link to one
// included. A FIFO, a device, a socket or a folder is refused before it is
// opened: reading one can block for ever (a FIFO with no writer) or never end
// (/dev/zero). Since the path may change between that check and the open,
// the open itself never blocks and the opened file is checked again.
//
// Returns an empty string on success, with file open; otherwise the reason,
// with file closed: "文件路径为空", "文件不存在", "不是文件" or
// "无法读取文件: {the system's reason}".
QString open_regular_file(QFile& file, const QString& path);

// The same, throwing AppError with the reason instead of returning it.
void open_regular_file_or_throw(QFile& file, const QString& path);
