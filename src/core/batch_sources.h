#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <atomic>

// The sources of a batch run: image files named one by one, files found in
// folders, and lists of paths.

// The extensions (lower case, no dot) that a folder scan takes: those of
// the formats the decoder opens (opened_formats), so that a scan never
// takes a file that is bound to be refused. The list is fixed rather than
// asked of the installed image plugins, so that every machine of a sharded
// run finds the same sources; a file the local Qt cannot decode is reported
// with its reason like any damaged file.
const QStringList& source_extensions();
bool has_source_extension(const QString& path);

// The name filter of the open dialogs: "图片文件 (*.png *.jpg ...)".
QString source_file_filter();

// A scan of a large tree takes long: with control, it counts the files found
// in control.found and stops, returning nothing, once control.cancel is set.
struct ScanControl
{
    ScanControl(const std::atomic<bool>* cancel_flag = nullptr, std::atomic<int>* found_count = nullptr)
        : cancel(cancel_flag)
        , found(found_count)
    {
    }

    const std::atomic<bool>* cancel;
    std::atomic<int>* found;
    // Folders that are not scanned, nor anything below them: a run's output
    // folder and the folder of its manifest, so that a rerun never cuts the
    // files of the run before. A folder that holds a manifest of any run
    // (a CSV file that starts with the manifest's header) is left out too.
    QStringList skip_folders;

    bool cancelled() const { return cancel && cancel->load(std::memory_order_relaxed); }
};

// The regular files (links to them included) in folder whose extension is
// one of source_extensions(), as absolute clean paths; with recursive,
// those of its subfolders too (symbolic links to folders are not followed,
// hidden files and folders are left out). Names that are not valid UTF-8 are
// found too and keep their bytes (native_names.h). Throws AppError when
// folder is not a readable folder.
QStringList scan_folder(const QString& folder, bool recursive, const ScanControl& control = {});

// Absolute, clean paths, each once, sorted by their UTF-16 code units (not
// by the locale), so that every run over the same files has the same order.
QStringList sorted_sources(const QStringList& paths);

// Folders are scanned (scan_folder), anything else is taken as a source
// file whatever its extension; the result is sorted_sources() of it all.
// Folders that cannot be read, given or met in a recursive scan, are named
// in errors; folders left out by ScanControl::skip_folders or for holding a
// manifest in skipped, each with why. A cancelled collection holds nothing.
struct SourceCollection
{
    QStringList files;
    QStringList errors;
    QStringList skipped;
    bool cancelled = false;
};
SourceCollection collect_sources(const QStringList& inputs, bool recursive, const ScanControl& control = {});

// One path per line, UTF-8 (bytes that are not are kept, as in a folder
// scan); a line ending "\r\n" counts as "\n", and blank lines are ignored.
// Leading and trailing blanks are part of the path.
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
