/*
 * Gathers the source files of a batch run from files named one by one, folder trees and path
 * lists. FolderScan walks folders by their raw bytes with POSIX calls, keeping a stack of pending
 * folders and two sets of device/inode pairs: folders already listed and folders to skip. Each
 * folder is listed whole before any entry is taken, so a folder holding a manifest adds nothing.
 * collect_sources runs one scan per folder input into a shared SourceCollection, then passes found
 * and given files together through sorted_sources. read_source_list reads a list under byte and
 * line limits before parse_source_list splits it.
 */
#include "batch_sources.h"

#include "errors.h"
#include "file_paths.h"
#include "image_formats.h"
#include "manifest.h"
#include "native_names.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString unreadable_folder(const QString& folder)
{
    return QStringLiteral("无法读取文件夹: %1").arg(folder);
}

using FolderId = std::pair<dev_t, ino_t>;

// Names a folder by device and inode, so the same folder reached through another path or a link
// compares equal; nullopt when stat fails or the path is no folder.
std::optional<FolderId> folder_id(const QByteArray& native)
{
    struct stat status = {};
    if (::stat(native.constData(), &status) != 0 || !S_ISDIR(status.st_mode))
        return std::nullopt;
    return FolderId{status.st_dev, status.st_ino};
}

// The common columns; a CRLF or the comma before the option columns follows.
const QByteArray& manifest_header()
{
    // Built on the first call from manifest_columns() and shared by every later call.
    static const QByteArray header = manifest_columns().join(QLatin1Char(',')).toUtf8();
    return header;
}

// Whether name in folder is a regular file that starts with the manifest's
// header. Opened without blocking (a FIFO named m.csv stays unread).
bool is_manifest(int folder, const QByteArray& name)
{
    // The extension test is case-insensitive and comes first, so most names cost no open at all.
    if (!name.toLower().endsWith(".csv"))
        return false;
    // openat reads the entry relative to the descriptor of the folder being listed; O_NONBLOCK
    // keeps open from waiting for a FIFO's writer.
    const int fd = ::openat(folder, name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat status = {};
    // One byte past the header is read to see what follows it: with a 40-byte header, 41 bytes are
    // read and the 41st must be '\r' or ','.
    QByteArray head(manifest_header().size() + 1, '\0');
    qint64 got = 0;
    // Only a regular file is read; anything else leaves got at 0 and is no manifest.
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
        while (got < head.size()) {
            // read may return fewer bytes than asked, so the loop repeats until the buffer is
            // full, end of file (0) or an error (negative).
            const ssize_t n = ::read(fd, head.data() + got, std::size_t(head.size() - got));
            if (n <= 0)
                break;
            got += n;
        }
    }
    ::close(fd);
    // A file shorter than the header plus one byte, or whose header goes on with any other byte,
    // such as a longer last column name, is not a manifest.
    return got == head.size() && head.startsWith(manifest_header())
           && (head.endsWith('\r') || head.endsWith(','));
}

// A walk over folders by their bytes: QDirIterator leaves out every name
// that is not valid UTF-8, and a file it leaves out would be silently
// missing from the run.
class FolderScan
{
public:
    // Skip folders are resolved to device/inode once here; one that is missing or not a folder at
    // this moment can never match later.
    FolderScan(bool recursive, const ScanControl& control, SourceCollection& into)
        : recursive_(recursive)
        , control_(control)
        , into_(into)
    {
        for (const QString& folder : control.skip_folders) {
            if (const auto id = folder_id(native_path(disk_path(folder))))
                skip_.insert(*id);
        }
    }

    // Throws AppError when the top folder is not a readable folder.
    void run(const QString& folder)
    {
        // An absolute clean top path makes every file path built from it absolute and clean too.
        const QString top = QDir::cleanPath(QFileInfo(disk_path(folder)).absoluteFilePath());
        const QByteArray native = native_path(top);
        struct stat status = {};
        if (::stat(native.constData(), &status) != 0 || !S_ISDIR(status.st_mode))
            throw AppError(QStringLiteral("不是文件夹: %1").arg(folder));
        // Read and search rights are checked up front so that an unreadable top folder throws
        // rather than yielding an empty result.
        if (::access(native.constData(), R_OK | X_OK) != 0)
            throw AppError(unreadable_folder(folder));
        pending_.push_back({top, native});
        bool first = true;
        // Depth-first through a stack: popping from the back scans the subfolders of the
        // last-listed folder before earlier ones. A cancel stops between folders and leaves what
        // was found so far in into_.
        while (!pending_.empty() && !control_.cancelled()) {
            const Folder next = pending_.back();
            pending_.pop_back();
            // Only the top folder's failure throws; a subfolder that passed access() in take() but
            // then fails to open is dropped with no entry in errors.
            if (!scan_one(next) && first)
                throw AppError(unreadable_folder(folder));
            first = false;
        }
    }

private:
    // path is the shown path built from decoded names, native the byte path used for system calls;
    // take() extends both in step.
    struct Folder
    {
        QString path;
        QByteArray native;
    };

    // False when the folder cannot be read.
    bool scan_one(const Folder& folder)
    {
        const int fd = ::open(folder.native.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
            return false;
        // On success fdopendir owns fd, so closedir below closes both; on failure fd is still to
        // be closed here.
        DIR* listing = ::fdopendir(fd);
        if (!listing) {
            ::close(fd);
            return false;
        }
        struct stat status = {};
        // A folder already listed in this scan, through a second path such as a bind mount, is
        // passed over without a message, as is one fstat fails on; insert's second is false for a
        // repeat.
        if (::fstat(fd, &status) != 0 || !visited_.insert(FolderId{status.st_dev, status.st_ino}).second) {
            ::closedir(listing);
            return true;
        }
        if (skip_.count(FolderId{status.st_dev, status.st_ino})) {
            into_.skipped << QStringLiteral("跳过文件夹 %1: 是本次导出的输出或清单所在的文件夹").arg(folder.path);
            ::closedir(listing);
            return true;
        }
        // Names are gathered before any is taken because a manifest anywhere in the folder must
        // keep out every file of it, those listed before the manifest included.
        QList<QByteArray> names;
        bool holds_manifest = false;
        while (const dirent* entry = ::readdir(listing)) {
            const QByteArray name(entry->d_name);
            if (name.startsWith('.'))
                continue; // hidden, and "." and ".."
            // Once a manifest is found, || stops further is_manifest calls for the rest of the
            // listing.
            holds_manifest = holds_manifest || is_manifest(fd, name);
            names << name;
        }
        // Subfolders are left out too, since none of them has been pushed yet.
        if (holds_manifest) {
            into_.skipped << QStringLiteral("跳过文件夹 %1: 其中有批量导出的清单").arg(folder.path);
            ::closedir(listing);
            return true;
        }
        for (const QByteArray& name : names)
            take(fd, folder, name);
        ::closedir(listing);
        return true;
    }

    void take(int fd, const Folder& folder, const QByteArray& name)
    {
        // The shown path decodes name with path_from_native; the byte path below keeps its raw
        // bytes.
        const QString path = folder.path + QLatin1Char('/') + path_from_native(name);
        struct stat status = {};
        // Without AT_SYMLINK_NOFOLLOW, fstatat follows links, so a link to a regular file is taken
        // like the file itself.
        if (::fstatat(fd, name.constData(), &status, 0) != 0)
            return; // a dangling link, or gone meanwhile
        if (S_ISREG(status.st_mode)) {
            if (!has_source_extension(path))
                return;
            into_.files << path;
            // The counter is atomic, so another thread can show it while the scan runs.
            if (control_.found)
                ++*control_.found;
            return;
        }
        if (!recursive_ || !S_ISDIR(status.st_mode))
            return;
        // A link to a folder is not followed.
        if (::fstatat(fd, name.constData(), &status, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(status.st_mode))
            return;
        const Folder below{path, folder.native + '/' + name};
        // An unreadable subfolder is named in errors and the scan goes on with the others.
        if (::access(below.native.constData(), R_OK | X_OK) != 0) {
            into_.errors << unreadable_folder(below.path);
            return;
        }
        pending_.push_back(below);
    }

    const bool recursive_;
    const ScanControl& control_;
    SourceCollection& into_;
    // skip_ is fixed at construction; visited_ grows by each folder listed and lives as long as
    // this scan, so it does not carry over to another FolderScan.
    std::set<FolderId> skip_;
    std::set<FolderId> visited_;
    std::vector<Folder> pending_;
};

} // namespace

const QStringList& source_extensions()
{
    return opened_formats();
}

bool has_source_extension(const QString& path)
{
    return source_extensions().contains(QFileInfo(path).suffix().toLower());
}

QString source_file_filter()
{
    // With the extensions png and jpg the text ends in "(*.png *.jpg)".
    QStringList patterns;
    for (const QString& extension : source_extensions())
        patterns << QStringLiteral("*.") + extension;
    return QStringLiteral("图片文件 (%1)").arg(patterns.join(QLatin1Char(' ')));
}

QStringList scan_folder(const QString& folder, bool recursive, const ScanControl& control)
{
    // Errors and skipped folders are dropped here; only the files are returned, in walk order and
    // unsorted.
    SourceCollection collection;
    FolderScan(recursive, control, collection).run(folder);
    // A cancelled scan returns nothing even when it had found files.
    if (control.cancelled())
        return {};
    return collection.files;
}

QStringList sorted_sources(const QStringList& paths)
{
    QStringList sorted;
    sorted.reserve(paths.size());
    for (const QString& path : paths) {
        // Empty entries are dropped rather than resolved to the current folder.
        if (path.isEmpty())
            continue;
        // Relative paths are resolved against the process's current folder, and a/../b and b
        // become one spelling, which unique can then drop; links are not resolved.
        sorted << QDir::cleanPath(QFileInfo(disk_path(path)).absoluteFilePath());
    }
    // QString's operator< compares code units; QString::localeAwareCompare would not be stable across
    // machines.
    std::sort(sorted.begin(), sorted.end());
    // unique removes only adjacent repeats, and sorting has made every repeat adjacent.
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    return sorted;
}

SourceCollection collect_sources(const QStringList& inputs, bool recursive, const ScanControl& control)
{
    SourceCollection collection;
    QStringList files;
    for (const QString& input : inputs) {
        struct stat status = {};
        // Anything stat fails on, or that is no folder, goes to files unchecked, whatever its
        // extension.
        if (::stat(native_path(disk_path(input)).constData(), &status) != 0 || !S_ISDIR(status.st_mode)) {
            files << input;
            continue;
        }
        try {
            // Each folder input gets a fresh FolderScan, all of them appending to the same
            // collection.
            FolderScan(recursive, control, collection).run(input);
        } catch (const AppError& e) {
            // An unreadable top folder becomes one entry in errors rather than ending the
            // collection.
            collection.errors << e.text();
        }
        if (control.cancelled()) {
            // Files found by earlier inputs are discarded too, so a cancelled collection holds
            // nothing.
            collection = {};
            collection.cancelled = true;
            return collection;
        }
    }
    // Found and given files are sorted together, so a file both named and found in a folder
    // appears once.
    collection.files = sorted_sources(collection.files + files);
    return collection;
}

QStringList parse_source_list(const QByteArray& bytes)
{
    QStringList paths;
    // Only a '\r' right before '\n' is removed; trimmed() only tests for a blank line, and the
    // path keeps its blanks. A final line without '\n' is kept.
    for (QByteArray line : bytes.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        if (!line.trimmed().isEmpty())
            paths << path_from_native(line);
    }
    return paths;
}

QStringList read_source_list(const QString& path, const SourceListLimits& limits)
{
    const auto fail = [&path](const QString& reason) {
        return AppError(QStringLiteral("无法读取列表 %1: %2").arg(path, reason));
    };
    QFile file;
    // "-" always means standard input, even if a file of that name exists.
    if (path == QLatin1String("-")) {
        if (!file.open(stdin, QIODevice::ReadOnly))
            throw fail(file.errorString());
    } else {
        // stat decides before anything is opened: regular files and FIFOs pass, while devices,
        // sockets and folders are refused without being opened.
        struct stat st = {};
        if (::stat(native_path(disk_path(path)).constData(), &st) != 0)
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
        // Checked before appending, so no more than max_bytes are ever held; with the defaults,
        // 4096 full 64 KiB chunks fill the 256 MiB and any further byte throws.
        if (bytes.size() + got > limits.max_bytes)
            throw fail(QStringLiteral("列表过大 (超过 %1 字节)").arg(limits.max_bytes));
        // got is at most 65536, so the int cast cannot overflow.
        bytes.append(chunk.constData(), int(got));
    }
    // Counts lines as parse_source_list splits them: "a\nb" and "a\nb\n" are both 2 and empty
    // input is 0; blank lines count toward the limit although they are dropped.
    const qint64 lines = bytes.count('\n') + (bytes.isEmpty() || bytes.endsWith('\n') ? 0 : 1);
    if (lines > limits.max_lines)
        throw fail(QStringLiteral("列表过长 (最多 %1 行)").arg(limits.max_lines));
    return parse_source_list(bytes);
}
