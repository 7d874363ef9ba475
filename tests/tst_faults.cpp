// Every write the program makes, refused by the disk at every point it can
// be: the settings file and the exported PNGs under a file-size limit at each
// offset, with a file or folder in the way, with the folder gone between the
// check and the write, and in a folder the user may not write to. After each
// refusal the earlier file must be byte-identical (or, for a new name,
// absent), no temporary file may be left, the log must name the failure with
// the system's reason, and the other selections must still be written.
//
// Each write runs in a forked child: the file-size limit and the change of
// user hold for the child alone, and the export's worker threads start there
// afresh. The child sends back its log through a pipe, which the size limit
// does not cover.

#include "config.h"
#include "image_processor.h"
#include "logging.h"
#include "shape_item.h"
#include "test_support.h"
#include "shapes.h"
#include "file_paths.h"
#include "file_names.h"
#include "export.h"
#include "selection.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

using qlog::Level;

namespace {

constexpr long long NO_LIMIT = 1LL << 40;
// The status of a child whose code threw.
constexpr int CHILD_THREW = 99;

struct ChildRun
{
    int status = -1;
    QList<QPair<int, QString>> log;

    bool has(Level level, const QString& message) const { return log.contains({int(level), message}); }
    // The first message at level that starts with prefix, or a null string.
    QString find(Level level, const QString& prefix) const
    {
        for (const auto& line : log) {
            if (line.first == int(level) && line.second.startsWith(prefix))
                return line.second;
        }
        return QString();
    }
    QString all() const
    {
        QStringList lines;
        for (const auto& line : log)
            lines << qlog::level_name(Level(line.first)) + QLatin1Char(' ') + line.second;
        return lines.join(QLatin1Char('\n'));
    }
};

void write_all(int fd, const QByteArray& bytes)
{
    for (qint64 at = 0; at < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.constData() + at, static_cast<size_t>(bytes.size() - at));
        if (n <= 0)
            return;
        at += n;
    }
}

QByteArray read_all(int fd)
{
    QByteArray bytes;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0)
        bytes.append(buffer, static_cast<int>(n));
    return bytes;
}

// Runs body in a forked child whose files may not grow past limit bytes and
// returns its status with every log message it wrote.
ChildRun in_child(long long limit, const std::function<int()>& body)
{
    int fds[2];
    if (::pipe(fds) != 0)
        return {};
    // The child writes its log before it exits and the parent reads it only
    // afterwards, so the pipe must hold all of it.
    ::fcntl(fds[1], F_SETPIPE_SZ, 1 << 20);
    ChildRun run;
    run.status = run_with_file_size_limit(limit, [&] {
        ::close(fds[0]);
        LogCapture capture;
        int status = CHILD_THREW;
        try {
            status = body();
        } catch (const std::exception& e) {
            LOG_ERROR(QStringLiteral("child threw: %1").arg(QString::fromUtf8(e.what())));
        }
        QByteArray bytes;
        QDataStream out(&bytes, QIODevice::WriteOnly);
        for (const auto& line : capture.lines)
            out << int(line.first) << line.second;
        write_all(fds[1], bytes);
        ::close(fds[1]);
        return status;
    });
    ::close(fds[1]);
    const QByteArray bytes = read_all(fds[0]);
    ::close(fds[0]);
    QDataStream in(bytes);
    while (!in.atEnd()) {
        int level = 0;
        QString message;
        in >> level >> message;
        run.log.append({level, message});
    }
    return run;
}

QString reason_text(int error_number)
{
    return QString::fromLocal8Bit(std::strerror(error_number));
}

QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                                  QDir::Name);
}

// A folder that the unprivileged child may enter (QTemporaryDir makes 0700 ones).
bool open_to_all(const QString& folder)
{
    return ::chmod(QFile::encodeName(folder).constData(), 0755) == 0;
}

bool set_mode(const QString& path, mode_t mode)
{
    return ::chmod(QFile::encodeName(path).constData(), mode) == 0;
}

// ---- settings file -------------------------------------------------------

const QString NEW_PREFIX = QStringLiteral("新前缀 \"q\"");
const QString OLD_PREFIX = QStringLiteral("旧前缀");
const QString SAVE_FAILED = QStringLiteral("配置保存失败: ");

// A settings store on file, loaded, then given new values and saved;
// the child's status is 1 when save_config() reported success.
int save_new_settings(const QString& file, const QString& save_folder,
                      const std::function<void()>& before_save = {})
{
    Config config(file, save_folder);
    config.file_prefix = NEW_PREFIX;
    config.naming_mode = DEFAULT_NAMING_MODE;
    config.show_custom_text = true;
    if (before_save)
        before_save();
    return config.save_config() ? 1 : 0;
}

QByteArray new_settings_bytes(const QString& save_folder)
{
    return serialize_config(NEW_PREFIX, save_folder, DEFAULT_NAMING_MODE, true);
}

QByteArray old_settings_bytes(const QString& save_folder)
{
    return serialize_config(OLD_PREFIX, save_folder, NAMING_PREFIX_ONLY, false);
}

enum SettingsObstacle { FolderAtFile, FileAtFolder, FolderRemoved, ReadOnlyFolder };

// ---- exported PNGs -------------------------------------------------------

const QString PREFIX = QStringLiteral("cut");

QString png_name(int n)
{
    return export_file_name(PREFIX, QString(), n, NAMING_PREFIX_ONLY);
}

// Three selections of clearly different encoded sizes, the largest first, so
// that under a limit between the sizes a failure is followed by successes.
QList<Selection> three_cuts()
{
    return {make_selection(SHAPE_CIRCLE, 3, 2, 14, 14), make_selection(SHAPE_RECT, 1, 1, 2, 1),
            make_selection(SHAPE_RECT, -2, 9, 7, 5, 2)};
}

QImage noisy_raster()
{
    return pattern_image(20, 16, [](int x, int y) { return (x * 73 + y * 151 + x * y * 7) % 256; });
}

// The files an unhindered export writes, by number, made in a child like
// every other export here.
QMap<int, QByteArray> reference_files(const QString& folder, int workers)
{
    const QString out = folder + QStringLiteral("/reference");
    QDir().mkpath(out);
    in_child(NO_LIMIT, [&] {
        return export_cuts(noisy_raster(), three_cuts(), out, PREFIX, NAMING_PREFIX_ONLY, workers);
    });
    QMap<int, QByteArray> files;
    for (int n = 1; n <= 3; ++n)
        files[n] = read_file_bytes(out + QDir::separator() + png_name(n));
    return files;
}

// The selections as the window holds them, for export_all_shapes.
std::vector<std::unique_ptr<ShapeItem>> three_items()
{
    std::vector<std::unique_ptr<ShapeItem>> items;
    for (const Selection& cut : three_cuts()) {
        auto item = std::make_unique<ShapeItem>(cut.shape_type, cut.width, cut.height);
        item->setPos(cut.x, cut.y);
        item->corner_radius = cut.corner_radius;
        items.push_back(std::move(item));
    }
    return items;
}

int export_items(const QString& save_dir)
{
    ImageProcessor holder;
    holder.image = noisy_raster();
    const auto items = three_items();
    QList<ShapeItem*> shapes;
    for (const auto& item : items)
        shapes << item.get();
    return holder.export_all_shapes(shapes, save_dir, PREFIX, NAMING_PREFIX_ONLY);
}

enum ExportObstacle { FolderAtFirstName, SaveDirIsFile, SaveDirRemoved, ReadOnlySaveDir };

} // namespace

class TestFaults : public QObject
{
    Q_OBJECT

private slots:
    void settings_save_under_every_size_limit();
    void settings_save_blocked_data();
    void settings_save_blocked();

    void paths_that_look_like_resources();

    void export_under_size_limits_data();
    void export_under_size_limits();
    void export_blocked_data();
    void export_blocked();
};

void TestFaults::settings_save_under_every_size_limit()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString folder = dir.filePath("settings");
    const QString file = folder + QStringLiteral("/config.json");
    const QString save_folder = dir.filePath("output");
    QVERIFY(QDir().mkpath(folder));
    const QByteArray old_bytes = old_settings_bytes(save_folder);
    const QByteArray new_bytes = new_settings_bytes(save_folder);
    QVERIFY(write_file_bytes(file, old_bytes));

    for (int limit = 0; limit <= new_bytes.size(); ++limit) {
        const ChildRun child = in_child(limit, [&] { return save_new_settings(file, save_folder); });
        const QString where = QStringLiteral("limit %1 of %2 bytes; log:\n%3")
                                  .arg(limit)
                                  .arg(new_bytes.size())
                                  .arg(child.all());
        const bool fits = limit == new_bytes.size();
        QVERIFY2(child.status == (fits ? 1 : 0), qPrintable(where));
        QVERIFY2(read_file_bytes(file) == (fits ? new_bytes : old_bytes), qPrintable(where));
        QVERIFY2(entries(folder) == QStringList{"config.json"},
                 qPrintable(entries(folder).join(", ") + "; " + where));
        if (fits) {
            QVERIFY2(child.has(Level::Info, QStringLiteral("配置保存成功")), qPrintable(where));
            QVERIFY(write_file_bytes(file, old_bytes));
        } else {
            QVERIFY2(child.has(Level::Error, SAVE_FAILED + reason_text(EFBIG)), qPrintable(where));
        }
    }
}

void TestFaults::settings_save_blocked_data()
{
    QTest::addColumn<int>("obstacle");
    QTest::addColumn<long long>("limit");
    QTest::addColumn<QString>("reason");

    // Qt's own text for a save over a folder.
    QTest::newRow("a folder where the file goes")
        << int(FolderAtFile) << NO_LIMIT << QStringLiteral("Filename refers to a directory");
    QTest::newRow("a file where the folder goes") << int(FileAtFolder) << NO_LIMIT << reason_text(ENOTDIR);
    QTest::newRow("folder removed before the save") << int(FolderRemoved) << NO_LIMIT << reason_text(ENOENT);
    // The file may be written but no file may be added beside it: writing in
    // place would leave half a file when the disk then fills up.
    QTest::newRow("read-only folder, small disk") << int(ReadOnlyFolder) << 10LL << reason_text(EACCES);
}

void TestFaults::settings_save_blocked()
{
    QFETCH(int, obstacle);
    QFETCH(long long, limit);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(open_to_all(dir.path()));
    const QString folder = dir.filePath("settings");
    QString file = folder + QStringLiteral("/config.json");
    const QString save_folder = dir.filePath("output");
    const QByteArray old_bytes = old_settings_bytes(save_folder);
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(QDir().mkpath(save_folder));
    std::function<void()> before_save;
    std::function<bool()> may_save = [] { return true; };

    switch (obstacle) {
    case FolderAtFile:
        QVERIFY(QDir().mkpath(file));
        QVERIFY(write_file_bytes(file + QStringLiteral("/keep"), "kept"));
        break;
    case FileAtFolder:
        QVERIFY(write_file_bytes(folder + QStringLiteral("/settings"), old_bytes));
        file = folder + QStringLiteral("/settings/config.json");
        break;
    case FolderRemoved:
        QVERIFY(write_file_bytes(file, old_bytes));
        before_save = [&] { QDir(folder).removeRecursively(); };
        break;
    case ReadOnlyFolder:
        QVERIFY(write_file_bytes(file, old_bytes));
        QVERIFY(set_mode(file, 0666));
        QVERIFY(set_mode(folder, 0555));
        may_save = become_unprivileged;
        break;
    }
    const QStringList before = entries(folder);

    const ChildRun child =
        in_child(limit, [&] { return may_save() ? save_new_settings(file, save_folder, before_save) : 2; });
    const QString log = child.all();
    QVERIFY2(child.status == 0, qPrintable(QString::number(child.status) + "\n" + log));
    QVERIFY2(child.has(Level::Error, SAVE_FAILED + reason), qPrintable(log));
    switch (obstacle) {
    case FolderAtFile:
        QCOMPARE(read_file_bytes(file + QStringLiteral("/keep")), QByteArray("kept"));
        QCOMPARE(entries(folder), before);
        break;
    case FileAtFolder:
        QCOMPARE(read_file_bytes(folder + QStringLiteral("/settings")), old_bytes);
        QCOMPARE(entries(folder), before);
        break;
    case FolderRemoved:
        QVERIFY(!QFileInfo::exists(folder));
        break;
    case ReadOnlyFolder:
        QCOMPARE(read_file_bytes(file), old_bytes);
        QCOMPARE(entries(folder), before);
        break;
    }
}

// A folder or settings file whose relative name starts with ':' is an
// ordinary one on disk, which Qt would take for a compiled-in resource: the
// folder was made, then reported missing, and nothing could be written there.
void TestFaults::paths_that_look_like_resources()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString working_folder = QDir::currentPath();
    QVERIFY(QDir::setCurrent(dir.path()));
    const QString save_folder = QStringLiteral(":out");
    const QString file = QStringLiteral(":config.json");
    {
        LogCapture log;
        Config config(file, save_folder);
        config.file_prefix = NEW_PREFIX;
        QVERIFY(config.save_config());
        const Config reloaded(file, save_folder);
        QCOMPARE(reloaded.file_prefix, NEW_PREFIX);
        QVERIFY2(!log.has_prefix(Level::Error, QString()), qPrintable(log.messages().join("\n")));
    }
    const QString made = make_folder(QStringLiteral(":made/below"));
    QVERIFY(QDir::setCurrent(working_folder));
    QCOMPARE(made, QString());
    QVERIFY(QFileInfo(dir.path() + QStringLiteral("/:made/below")).isDir());
    QVERIFY(QFileInfo(dir.path() + QLatin1Char('/') + save_folder).isDir());
    QCOMPARE(read_file_bytes(dir.path() + QLatin1Char('/') + file), new_settings_bytes(save_folder));
}

void TestFaults::export_under_size_limits_data()
{
    QTest::addColumn<int>("workers");
    QTest::newRow("one worker") << 1;
    QTest::newRow("parallel workers") << 0;
}

void TestFaults::export_under_size_limits()
{
    QFETCH(int, workers);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QMap<int, QByteArray> reference = reference_files(dir.path(), workers);
    int largest = 0;
    QList<int> limits;
    for (const QByteArray& bytes : reference) {
        QVERIFY(!bytes.isEmpty());
        largest = std::max(largest, int(bytes.size()));
        limits << int(bytes.size()) - 1 << int(bytes.size());
    }
    for (int limit = 0; limit < largest; limit += 7)
        limits << limit;
    // The earlier run left a file of the first name; the others are new names.
    const QByteArray old_first = "an earlier export";

    for (int limit : limits) {
        const QString out = dir.filePath(QStringLiteral("out-%1").arg(limit));
        QVERIFY(QDir().mkpath(out));
        QVERIFY(write_file_bytes(out + QDir::separator() + png_name(1), old_first));
        const ChildRun child = in_child(limit, [&] {
            return export_cuts(noisy_raster(), three_cuts(), out, PREFIX, NAMING_PREFIX_ONLY, workers);
        });
        const QString where = QStringLiteral("limit %1; log:\n%2").arg(limit).arg(child.all());

        QStringList expected_entries;
        int written = 0;
        for (int n = 1; n <= 3; ++n) {
            const QString path = out + QDir::separator() + png_name(n);
            const bool fits = reference[n].size() <= limit;
            written += fits;
            if (fits || n == 1)
                expected_entries << png_name(n);
            if (fits) {
                QVERIFY2(read_file_bytes(path) == reference[n], qPrintable(path + ": " + where));
                QVERIFY2(child.has(Level::Debug, QStringLiteral("导出成功: ") + path), qPrintable(where));
                continue;
            }
            if (n == 1)
                QVERIFY2(read_file_bytes(path) == old_first, qPrintable(path + " changed; " + where));
            const QString failure = child.find(Level::Error, QStringLiteral("导出第%1个选区失败: ").arg(n));
            QVERIFY2(failure.contains(reason_text(EFBIG)), qPrintable(where));
            QVERIFY2(!failure.contains(QStringLiteral("Unknown error")), qPrintable(where));
        }
        expected_entries.sort();
        QVERIFY2(entries(out) == expected_entries, qPrintable(entries(out).join(", ") + "; " + where));
        QVERIFY2(child.status == written, qPrintable(where));
        QVERIFY2(child.has(Level::Info, QStringLiteral("导出完成，成功导出 %1 张").arg(written)),
                 qPrintable(where));
    }
}

void TestFaults::export_blocked_data()
{
    QTest::addColumn<int>("obstacle");
    QTest::addColumn<long long>("limit");
    QTest::addColumn<QList<int>>("failed");
    QTest::addColumn<QString>("reason");

    QTest::newRow("a folder where file 1 goes")
        << int(FolderAtFirstName) << NO_LIMIT << QList<int>{1} << QString();
    QTest::newRow("save folder is a file")
        << int(SaveDirIsFile) << NO_LIMIT << QList<int>{1, 2, 3} << reason_text(ENOTDIR);
    QTest::newRow("save folder removed after the check")
        << int(SaveDirRemoved) << NO_LIMIT << QList<int>{1, 2, 3} << reason_text(ENOENT);
    QTest::newRow("read-only save folder, small disk")
        << int(ReadOnlySaveDir) << 40LL << QList<int>{1, 2, 3} << reason_text(EACCES);
}

void TestFaults::export_blocked()
{
    QFETCH(int, obstacle);
    QFETCH(long long, limit);
    QFETCH(QList<int>, failed);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(open_to_all(dir.path()));
    const QString save_dir = dir.filePath("out");
    const QString first = save_dir + QDir::separator() + png_name(1);
    const QByteArray old_first = "an earlier export";
    std::function<bool()> may_write = [] { return true; };

    switch (obstacle) {
    case FolderAtFirstName:
        QVERIFY(QDir().mkpath(first));
        QVERIFY(write_file_bytes(first + QStringLiteral("/keep"), "kept"));
        break;
    case SaveDirIsFile:
        QVERIFY(write_file_bytes(save_dir, old_first));
        break;
    case SaveDirRemoved:
        // The window checked the folder; it is gone when the export writes.
        QVERIFY(QDir().mkpath(save_dir));
        QVERIFY(QDir(save_dir).removeRecursively());
        break;
    case ReadOnlySaveDir:
        QVERIFY(QDir().mkpath(save_dir));
        QVERIFY(write_file_bytes(first, old_first));
        QVERIFY(set_mode(first, 0666));
        QVERIFY(set_mode(save_dir, 0555));
        may_write = become_unprivileged;
        break;
    }
    const QStringList before = QFileInfo(save_dir).isDir() ? entries(save_dir) : QStringList();

    const ChildRun child = in_child(limit, [&] { return may_write() ? export_items(save_dir) : -2; });
    const QString log = child.all();
    QVERIFY2(child.status == 3 - failed.size(), qPrintable(QString::number(child.status) + "\n" + log));
    for (int n = 1; n <= 3; ++n) {
        const QString path = save_dir + QDir::separator() + png_name(n);
        if (!failed.contains(n)) {
            QVERIFY2(child.has(Level::Debug, QStringLiteral("导出成功: ") + path), qPrintable(log));
            QVERIFY(QImage(path).size() == three_cuts().at(n - 1).region().size().toSize());
            continue;
        }
        const QString prefix = QStringLiteral("导出第%1个选区失败: ").arg(n);
        const QString failure = child.find(Level::Error, prefix);
        QVERIFY2(failure.size() > prefix.size() && failure.contains(reason), qPrintable(log));
        QVERIFY2(!failure.contains(QStringLiteral("Unknown error")), qPrintable(log));
    }
    switch (obstacle) {
    case FolderAtFirstName:
        QCOMPARE(read_file_bytes(first + QStringLiteral("/keep")), QByteArray("kept"));
        QCOMPARE(entries(save_dir), (QStringList{png_name(1), png_name(2), png_name(3)}));
        break;
    case SaveDirIsFile:
        QCOMPARE(read_file_bytes(save_dir), old_first);
        break;
    case SaveDirRemoved:
        QVERIFY(!QFileInfo::exists(save_dir));
        break;
    case ReadOnlySaveDir:
        QCOMPARE(read_file_bytes(first), old_first);
        QCOMPARE(entries(save_dir), before);
        break;
    }
}

QTEST_MAIN(TestFaults)
#include "tst_faults.moc"
