#pragma once

#include <QByteArray>
#include <QString>

// Writes bytes to path through a temporary file beside it that replaces the
// target only once every byte reached the disk, so an earlier file of that
// name stays intact on any failure and no partial file is left. Throws
// AppError with the system's reason (the path is the caller's to add).
void save_file_atomically(const QString& path, const QByteArray& bytes);
