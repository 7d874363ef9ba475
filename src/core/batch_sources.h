#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <atomic>

// The sources of a batch run: image files named one by one, files found in
// folders, and lists of paths.

// The extensions (lower case, no dot) that a folder scan takes. The list is
// fixed rather than asked of the installed image plugins, so that every
// machine of a sharded run finds the same sources; a file the local Qt cannot
// decode is reported with its reason like any damaged file.
const QStringList& source_extensions();
bool has_source_extension(const QString& path);

// The name filter of the open dialogs: "图片文件 (*.png *.jpg ...)".
QString source_file_filter();

// The files in folder whose extension is one of source_extensions(), as
// absolute clean paths; with recursive, those of its subfolders too
// (symbolic links to folders are not followed, hidden files are left out).
// Throws AppError when folder is not a readable folder.
//
// A scan of a large tree takes long: with control, it counts the files found
// in control.found and stops, returning nothing, once control.cancel is set.
struct ScanControl
{
    const std::atomic<bool>* cancel = nullptr;
    std::atomic<int>* found = nullptr;

    bool cancelled() const { return cancel && cancel->load(std::memory_order_relaxed); }
};
QStringList scan_folder(const QString& folder, bool recursive, const ScanControl& control = {});

// Absolute, clean paths, each once, sorted by their UTF-16 code units (not
// by the locale), so that every run over the same files has the same order.
QStringList sorted_sources(const QStringList& paths);

// Folders are scanned (scan_folder), anything else is taken as a source
// file whatever its extension; the result is sorted_sources() of it all.
// Folders that cannot be read are named in errors.
// A cancelled collection holds nothing.
struct SourceCollection
{
    QStringList files;
    QStringList errors;
    bool cancelled = false;
};
SourceCollection collect_sources(const QStringList& inputs, bool recursive, const ScanControl& control = {});

// One path per line, UTF-8; a line ending "\r\n" counts as "\n", and blank
// lines are ignored. Leading and trailing blanks are part of the path.
QStringList parse_source_list(const QByteArray& bytes);

// How much of a list is read: a list is a few hundred bytes per source, so
// these hold many millions of sources and stop a list that never ends
// (/dev/zero on standard input, `yes`) before memory runs out.
struct SourceListLimits
{
    qint64 max_bytes = qint64(256) * 1024 * 1024;
    qint64 max_lines = 10000000;
};

// Reads a list file, a named pipe (`<(find ...)`), or standard input for
// "-". A device, a socket or a folder is refused before it is opened; a list
// past the limits is refused whole. Throws AppError
// "无法读取列表 {path}: {reason}".
QStringList read_source_list(const QString& path, const SourceListLimits& limits = {});
