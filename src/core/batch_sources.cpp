#include "batch_sources.h"

#include "file_paths.h"
#include "errors.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstdio>

#include <sys/stat.h>

const QStringList& source_extensions()
{
    static const QStringList extensions = {
        QStringLiteral("bmp"),  QStringLiteral("gif"), QStringLiteral("ico"), QStringLiteral("jpeg"),
        QStringLiteral("jpg"),  QStringLiteral("pbm"), QStringLiteral("pgm"), QStringLiteral("png"),
        QStringLiteral("ppm"),  QStringLiteral("tga"), QStringLiteral("tif"), QStringLiteral("tiff"),
        QStringLiteral("webp"), QStringLiteral("xbm"), QStringLiteral("xpm"),
    };
    return extensions;
}

bool has_source_extension(const QString& path)
{
    return source_extensions().contains(QFileInfo(path).suffix().toLower());
}

QString source_file_filter()
{
    QStringList patterns;
    for (const QString& extension : source_extensions())
        patterns << QStringLiteral("*.") + extension;
    return QStringLiteral("图片文件 (%1)").arg(patterns.join(QLatin1Char(' ')));
}

QStringList scan_folder(const QString& folder, bool recursive, const ScanControl& control)
{
    const QFileInfo info(disk_path(folder));
    if (!info.isDir())
        throw AppError(QStringLiteral("不是文件夹: %1").arg(folder));
    if (!info.isReadable() || !info.isExecutable())
        throw AppError(QStringLiteral("无法读取文件夹: %1").arg(folder));
    QStringList files;
    QDirIterator it(info.absoluteFilePath(), QDir::Files,
                    recursive ? QDirIterator::Subdirectories : QDirIterator::NoIteratorFlags);
    while (it.hasNext()) {
        if (control.cancelled())
            return {};
        const QString path = it.next();
        if (has_source_extension(path)) {
            files << QDir::cleanPath(path);
            if (control.found)
                ++*control.found;
        }
    }
    return files;
}

QStringList sorted_sources(const QStringList& paths)
{
    QStringList sorted;
    sorted.reserve(paths.size());
    for (const QString& path : paths) {
        if (path.isEmpty())
            continue;
        sorted << QDir::cleanPath(QFileInfo(disk_path(path)).absoluteFilePath());
    }
    // QString's operator< compares code units; QString::localeAwareCompare would not be stable across
    // machines.
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    return sorted;
}

SourceCollection collect_sources(const QStringList& inputs, bool recursive, const ScanControl& control)
{
    SourceCollection collection;
    QStringList files;
    for (const QString& input : inputs) {
        if (!QFileInfo(disk_path(input)).isDir()) {
            files << input;
            continue;
        }
        try {
            files << scan_folder(input, recursive, control);
        } catch (const AppError& e) {
            collection.errors << e.text();
        }
        if (control.cancelled()) {
            collection = {};
            collection.cancelled = true;
            return collection;
        }
    }
    collection.files = sorted_sources(files);
    return collection;
}

QStringList parse_source_list(const QByteArray& bytes)
{
    QStringList paths;
    for (QByteArray line : bytes.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        if (!line.trimmed().isEmpty())
            paths << QString::fromUtf8(line);
    }
    return paths;
}

QStringList read_source_list(const QString& path, const SourceListLimits& limits)
{
    const auto fail = [&path](const QString& reason) {
        return AppError(QStringLiteral("无法读取列表 %1: %2").arg(path, reason));
    };
    QFile file;
    if (path == QLatin1String("-")) {
        if (!file.open(stdin, QIODevice::ReadOnly))
            throw fail(file.errorString());
    } else {
        struct stat st = {};
        if (::stat(QFile::encodeName(disk_path(path)).constData(), &st) != 0)
            throw fail(QStringLiteral("文件不存在"));
        if (S_ISDIR(st.st_mode))
            throw fail(QStringLiteral("是文件夹"));
        if (!S_ISREG(st.st_mode) && !S_ISFIFO(st.st_mode))
            throw fail(QStringLiteral("不是文件"));
        file.setFileName(disk_path(path));
        if (!file.open(QIODevice::ReadOnly))
            throw fail(file.errorString());
    }
    QByteArray bytes;
    QByteArray chunk(1 << 16, Qt::Uninitialized);
    for (;;) {
        const qint64 got = file.read(chunk.data(), chunk.size());
        if (got < 0)
            throw fail(file.errorString());
        if (got == 0)
            break;
        if (bytes.size() + got > limits.max_bytes)
            throw fail(QStringLiteral("列表过大 (超过 %1 字节)").arg(limits.max_bytes));
        bytes.append(chunk.constData(), int(got));
    }
    const qint64 lines = bytes.count('\n') + (bytes.isEmpty() || bytes.endsWith('\n') ? 0 : 1);
    if (lines > limits.max_lines)
        throw fail(QStringLiteral("列表过长 (最多 %1 行)").arg(limits.max_lines));
    return parse_source_list(bytes);
}
