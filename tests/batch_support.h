#pragma once

// Helpers for the tests of layouts and batches.
#include "export.h"
#include "file_names.h"
#include "layout.h"
#include "selection.h"
#include "test_support.h"

#include <QFile>
#include <QList>
#include <QTemporaryDir>

#include <algorithm>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

// Files by their bytes, for names that are not UTF-8 (which QDir and QFile
// cannot name): the names in a folder, sorted; a file's content (empty when
// it cannot be read); a new file with bytes.
inline QList<QByteArray> native_names_in(const QByteArray& folder)
{
    QList<QByteArray> names;
    if (DIR* listing = ::opendir(folder.constData())) {
        while (const dirent* entry = ::readdir(listing)) {
            const QByteArray name(entry->d_name);
            if (name != "." && name != "..")
                names << name;
        }
        ::closedir(listing);
    }
    std::sort(names.begin(), names.end());
    return names;
}

inline QByteArray read_native_file(const QByteArray& path)
{
    QFile file;
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
        return {};
    return file.readAll();
}

inline bool write_native_file(const QByteArray& path, const QByteArray& bytes)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const bool whole = ::write(fd, bytes.constData(), std::size_t(bytes.size())) == bytes.size();
    return ::close(fd) == 0 && whole;
}

// Removes the files in folder whose names QDir cannot name (not UTF-8),
// which QTemporaryDir would otherwise leave behind.
inline void remove_unnamable_files(const QByteArray& folder)
{
    for (const QByteArray& name : native_names_in(folder)) {
        if (QFile::encodeName(QFile::decodeName(name)) != name)
            ::unlink((folder + '/' + name).constData());
    }
}

// An SVG whose one image element shows href: itself, or a FIFO.
inline QByteArray svg_showing(const QString& href)
{
    return QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
                          "width=\"40\" height=\"30\"><image xlink:href=\"%1\" width=\"40\" height=\"30\"/></svg>\n")
        .arg(href)
        .toUtf8();
}
