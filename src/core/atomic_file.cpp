#include "atomic_file.h"

#include "errors.h"
#include "file_paths.h"
#include "native_names.h"

#include <QCoreApplication>

#include <algorithm>
#include <cerrno>
#include <cstring>

#ifdef Q_OS_UNIX
#include <QRandomGenerator>

#include <atomic>
#include <cstdio>
#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>
#else
#include <QFileInfo>
#include <QSaveFile>
#endif

namespace {

QString system_reason(int error_number)
{
    return QString::fromLocal8Bit(std::strerror(error_number));
}

// Qt's own text for a save over a folder, which the settings log has always shown.
QString folder_reason()
{
    return QCoreApplication::translate("QSaveFile", "Filename refers to a directory");
}

FileWriteError occupied(Occupant occupant, qint64 size)
{
    const QString reason = occupant == Occupant::Folder
                               ? folder_reason()
                               : QStringLiteral("已存在且不是文件 (%1)").arg(occupant_text(occupant));
    return FileWriteError{FileWriteError::Step::Occupied, reason, 0, size, occupant};
}

#ifdef Q_OS_UNIX

Occupant occupant_of_mode(mode_t mode)
{
    if (S_ISREG(mode))
        return Occupant::RegularFile;
    if (S_ISDIR(mode))
        return Occupant::Folder;
    if (S_ISLNK(mode))
        return Occupant::SymbolicLink;
    return Occupant::Other;
}

// A descriptor closed on every way out.
class Descriptor
{
public:
    explicit Descriptor(int fd = -1)
        : fd_(fd)
    {
    }
    ~Descriptor()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }

private:
    int fd_;
};

#ifdef O_PATH
// The folder is only a place to create and rename in: no read permission needed.
constexpr int FOLDER_FLAGS = O_PATH | O_DIRECTORY | O_CLOEXEC;
#else
constexpr int FOLDER_FLAGS = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif

// The temporary names of the writes in progress, where a signal handler can
// find them without taking a lock or allocating. More slots than a run ever
// has workers; a writer that finds none free waits for one.
constexpr int PENDING_SLOTS = 1088;
constexpr std::size_t TEMPORARY_NAME_SIZE = 32;

struct PendingName
{
    std::atomic<int> state{0}; // 0 free, 1 being filled, 2 named
    int folder = -1;
    char name[TEMPORARY_NAME_SIZE] = {};
};
static_assert(std::atomic<int>::is_always_lock_free, "a signal handler reads the slots");
PendingName pending_names[PENDING_SLOTS];

// ".quillane-" and 16 hex digits: short whatever the target's name, and
// hidden, so that no folder scan takes it for a source.
QByteArray temporary_name()
{
    char name[TEMPORARY_NAME_SIZE];
    std::snprintf(name, sizeof name, ".quillane-%016llx",
                  static_cast<unsigned long long>(QRandomGenerator::global()->generate64()));
    return QByteArray(name);
}

// Holds a temporary name in a slot while it may exist on disk. Made before
// the name is created, so that there is no moment at which the file exists
// unlisted.
class PendingGuard
{
public:
    PendingGuard(int folder, const QByteArray& name)
    {
        for (;;) {
            for (int i = 0; i < PENDING_SLOTS; ++i) {
                int expected = 0;
                if (!pending_names[i].state.compare_exchange_strong(expected, 1, std::memory_order_acquire))
                    continue;
                pending_names[i].folder = folder;
                std::memcpy(pending_names[i].name, name.constData(),
                            std::min<std::size_t>(std::size_t(name.size()) + 1, TEMPORARY_NAME_SIZE));
                pending_names[i].state.store(2, std::memory_order_release);
                slot_ = i;
                return;
            }
            ::sched_yield();
        }
    }
    ~PendingGuard() { pending_names[slot_].state.store(0, std::memory_order_release); }
    PendingGuard(const PendingGuard&) = delete;
    PendingGuard& operator=(const PendingGuard&) = delete;

private:
    int slot_ = 0;
};

// The new file's content, not yet under its name: an unnamed file
// (O_TMPFILE) where the file system has them, else a hidden temporary name.
struct Temporary
{
    int fd = -1;
    QByteArray name; // empty for an unnamed file
};

bool unnamed_files_unsupported(int error_number)
{
    return error_number == EOPNOTSUPP || error_number == EISDIR || error_number == EINVAL;
}

std::optional<FileWriteError> write_all(int fd, const QByteArray& bytes)
{
    qint64 done = 0;
    const qint64 size = bytes.size();
    while (done < size) {
        const ssize_t n = ::write(fd, bytes.constData() + done, std::size_t(std::min<qint64>(size - done, 1 << 30)));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            const int error_number = n < 0 ? errno : EIO;
            return FileWriteError{FileWriteError::Step::Write, system_reason(error_number), done, size,
                                  Occupant::Nothing};
        }
        done += n;
    }
    return std::nullopt;
}

// Gives the unnamed file fd the name `name` in folder, replacing a regular
// file there: linked under a temporary name first, then renamed onto the
// name, so that the name never points to a partial file. Returns errno, or 0.
int link_unnamed(int fd, int folder, const QByteArray& name, bool replacing)
{
    char own_path[64];
    std::snprintf(own_path, sizeof own_path, "/proc/self/fd/%d", fd);
    if (!replacing) {
        if (::linkat(AT_FDCWD, own_path, folder, name.constData(), AT_SYMLINK_FOLLOW) == 0)
            return 0;
        if (errno != EEXIST)
            return errno;
        // Something took the name meanwhile: replace it without following it.
    }
    for (;;) {
        const QByteArray temporary = temporary_name();
        const PendingGuard listed(folder, temporary);
        if (::linkat(AT_FDCWD, own_path, folder, temporary.constData(), AT_SYMLINK_FOLLOW) != 0) {
            if (errno == EEXIST)
                continue;
            return errno;
        }
        if (::renameat(folder, temporary.constData(), folder, name.constData()) != 0) {
            const int error_number = errno;
            ::unlinkat(folder, temporary.constData(), 0);
            return error_number;
        }
        return 0;
    }
}

#endif // Q_OS_UNIX

} // namespace

Occupant occupant_of(const QString& path)
{
#ifdef Q_OS_UNIX
    struct stat status = {};
    if (::lstat(native_path(path).constData(), &status) != 0)
        return Occupant::Nothing;
    return occupant_of_mode(status.st_mode);
#else
    const QFileInfo info(path);
    if (info.isSymLink())
        return Occupant::SymbolicLink;
    if (!info.exists())
        return Occupant::Nothing;
    return info.isDir() ? Occupant::Folder : info.isFile() ? Occupant::RegularFile : Occupant::Other;
#endif
}

QString occupant_text(Occupant occupant)
{
    switch (occupant) {
    case Occupant::Nothing:
        return QStringLiteral("不存在");
    case Occupant::RegularFile:
        return QStringLiteral("文件");
    case Occupant::Folder:
        return QStringLiteral("文件夹");
    case Occupant::SymbolicLink:
        return QStringLiteral("符号链接");
    case Occupant::Other:
        break;
    }
    return QStringLiteral("特殊文件 (管道、套接字或设备)");
}

#ifdef Q_OS_UNIX

std::optional<FileWriteError> write_file_atomically(const QString& path, const QByteArray& bytes)
{
    const qint64 size = bytes.size();
    const auto failure = [size](FileWriteError::Step step, int error_number, qint64 written = 0) {
        return FileWriteError{step, system_reason(error_number), written, size, Occupant::Nothing};
    };
    const QByteArray native = native_path(path);
    const int slash = native.lastIndexOf('/');
    const QByteArray folder_path = slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : native.left(slash);
    const QByteArray name = native.mid(slash + 1);
    if (name.isEmpty() || name == "." || name == "..")
        return occupied(Occupant::Folder, size);

    const Descriptor folder(::open(folder_path.constData(), FOLDER_FLAGS));
    if (!folder.valid())
        return failure(FileWriteError::Step::Open, errno);
    struct stat status = {};
    const bool replacing = ::fstatat(folder.get(), name.constData(), &status, AT_SYMLINK_NOFOLLOW) == 0;
    if (replacing && !S_ISREG(status.st_mode))
        return occupied(occupant_of_mode(status.st_mode), size);

    // The file replaced keeps its permissions; until the new one has them it
    // is readable by its owner only.
    const mode_t create_mode = replacing ? 0600 : 0666;
    Temporary temporary;
    std::optional<PendingGuard> listed;
    temporary.fd = ::openat(folder.get(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, create_mode);
    if (temporary.fd < 0 && unnamed_files_unsupported(errno)) {
        do {
            temporary.name = temporary_name();
            listed.reset();
            listed.emplace(folder.get(), temporary.name);
            temporary.fd = ::openat(folder.get(), temporary.name.constData(),
                                    O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, create_mode);
        } while (temporary.fd < 0 && errno == EEXIST);
    }
    if (temporary.fd < 0)
        return failure(FileWriteError::Step::Open, errno);
    const Descriptor file(temporary.fd);
    const auto discard = [&] {
        if (!temporary.name.isEmpty())
            ::unlinkat(folder.get(), temporary.name.constData(), 0);
    };

    if (auto error = write_all(file.get(), bytes)) {
        discard();
        return error;
    }
    if (replacing)
        ::fchmod(file.get(), status.st_mode & 07777);
    if (::fdatasync(file.get()) != 0) {
        const int error_number = errno;
        discard();
        return failure(FileWriteError::Step::Commit, error_number, size);
    }
    int error_number = 0;
    if (temporary.name.isEmpty()) {
        error_number = link_unnamed(file.get(), folder.get(), name, replacing);
    } else if (::renameat(folder.get(), temporary.name.constData(), folder.get(), name.constData()) != 0) {
        error_number = errno;
        discard();
    }
    if (error_number != 0)
        return failure(FileWriteError::Step::Commit, error_number, size);
    return std::nullopt;
}

void discard_pending_outputs()
{
    for (PendingName& slot : pending_names) {
        if (slot.state.load(std::memory_order_acquire) == 2)
            ::unlinkat(slot.folder, slot.name, 0);
    }
}

#else

// QFileDevice reports a short write (a full disk, a file-size limit) with no
// reason, as "Unknown error", while errno still holds the system's.
QString qt_or_system_reason(const QString& qt_text, int error_number)
{
    if (error_number != 0 && (qt_text.isEmpty() || qt_text == QIODevice::tr("Unknown error")))
        return system_reason(error_number);
    return qt_text;
}

std::optional<FileWriteError> write_file_atomically(const QString& path, const QByteArray& bytes)
{
    const Occupant occupant = occupant_of(path);
    if (occupant != Occupant::Nothing && occupant != Occupant::RegularFile)
        return occupied(occupant, bytes.size());
    QSaveFile file(path);
    // Kept off (Qt's default): writing in place where no temporary file can
    // be made would truncate the good file first.
    file.setDirectWriteFallback(false);
    errno = 0;
    if (!file.open(QIODevice::WriteOnly))
        return FileWriteError{FileWriteError::Step::Open, qt_or_system_reason(file.errorString(), errno), 0,
                              bytes.size()};
    errno = 0;
    const qint64 written = file.write(bytes);
    const bool complete = written == bytes.size() && file.flush();
    const int write_errno = errno;
    if (!complete) {
        const QString reason = write_errno != 0 ? system_reason(write_errno) : file.errorString();
        FileWriteError error{FileWriteError::Step::Write, reason, std::max<qint64>(0, written), bytes.size()};
        file.cancelWriting();
        return error;
    }
    errno = 0;
    if (!file.commit())
        return FileWriteError{FileWriteError::Step::Commit, qt_or_system_reason(file.errorString(), errno),
                              written, bytes.size()};
    return std::nullopt;
}

void discard_pending_outputs() {}

#endif

void save_file_atomically(const QString& path, const QByteArray& bytes)
{
    if (const auto error = write_file_atomically(disk_path(path), bytes))
        throw AppError(error->reason);
}

QString describe_write_error(const QString& path, const FileWriteError& error)
{
    switch (error.step) {
    case FileWriteError::Step::Open:
        return QStringLiteral("无法创建文件 %1: %2").arg(path, error.reason);
    case FileWriteError::Step::Write:
        if (error.written < error.size)
            return QStringLiteral("写入文件失败 %1: 只写入 %2/%3 字节 (%4)")
                .arg(path, QString::number(error.written), QString::number(error.size), error.reason);
        return QStringLiteral("写入文件失败 %1: %2").arg(path, error.reason);
    case FileWriteError::Step::Commit:
        return QStringLiteral("保存文件失败 %1: %2").arg(path, error.reason);
    case FileWriteError::Step::Occupied:
        return QStringLiteral("无法写入文件 %1: 已存在且不是文件 (%2)").arg(path, occupant_text(error.occupant));
    }
    return error.reason;
}
