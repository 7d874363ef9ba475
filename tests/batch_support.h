#pragma once

// Helpers for the tests of layouts and batches.
#include "export.h"
#include "file_names.h"
#include "layout.h"
#include "selection.h"
#include "test_support.h"

#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>

// The bytes that the single export (export_cuts, one worker) writes for one
// region of a raster: what every batch file must equal.
inline QByteArray single_export_bytes(const QImage& raster, const Selection& selection)
{
    QTemporaryDir dir;
    export_cuts(raster, {selection}, dir.path(), QStringLiteral("single"), NAMING_PREFIX_ONLY, 1);
    return read_file_bytes(dir.filePath(QStringLiteral("single_1.png")));
}

// A file's identity and last change: equal stamps mean the file was neither
// replaced nor rewritten.
struct FileStamp
{
    ino_t inode = 0;
    qint64 mtime_ns = 0;
    bool operator==(const FileStamp& o) const { return inode == o.inode && mtime_ns == o.mtime_ns; }
};

inline FileStamp stamp(const QString& path)
{
    struct stat st = {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    return {st.st_ino, qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}
