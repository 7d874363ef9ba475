/*
 * Tests the settings file and the logging helpers from the outside: loading a settings file of
 * many shapes into a Config, saving it byte for byte, the prefix filters, the window title and the
 * format of log lines. Each file test gets its own temporary folder, with the working directory
 * moved into it, and a LogCapture that collects the level and message of each line logged while it
 * lives. Tests that change process-wide state, such as where logs go or the file size limit, do
 * that work in a child process. The locale test starts this same program again; main sees the
 * environment variable and prints a sample line instead of running the tests.
 */
#include "config.h"
#include "logging.h"
#include "test_support.h"
#include "file_names.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <unistd.h>

using qlog::Level;

namespace {

// Set in the environment of the child that prints a log line under a foreign locale.
const char* const PRINT_LOG_LINE_ENV = "TST_CONFIG_PRINT_LOG_LINE";

// Stands for the test's temporary folder in expected paths, file contents and log lines.
const QString DIR_MARK = QStringLiteral("{dir}");

// A file's content, or "<unreadable>" for a file that cannot be opened, so
// that a missing file never equals an expected empty one.
QByteArray read_bytes(const QString& path)
{
    // Both checks are needed: a folder or FIFO answers isReadable but is not a file. So the
    // placeholder also stands in for paths that exist but hold no regular file.
    return QFileInfo(path).isFile() && QFileInfo(path).isReadable() ? read_file_bytes(path) : QByteArray("<unreadable>");
}

// The settings file as written for the default values, save folder {dir}/output.
QByteArray default_file_bytes()
{
    // The {dir} mark is swapped for the real folder by the caller before comparing. Four-space
    // indent, no trailing newline.
    return "{\n"
           "    \"file_prefix\": \"Zentrobel\",\n"
           "    \"save_path\": \"{dir}/output\",\n"
           "    \"naming_mode\": \"prefix_with_datetime\",\n"
           "    \"show_custom_text\": true\n"
           "}";
}

// A prefix with a quote, control characters (one with a hex letter), DEL and
// a slash, which only the escapes of the file format tell apart.
QString golden_prefix()
{
    return QStringLiteral("中文\"q") + QChar(0x01) + QChar(0x1b) + QStringLiteral("\t\n\r\b\f") + QChar(0x7f)
           + QStringLiteral("/");
}

QByteArray golden_bytes()
{
    return "{\n"
           "    \"file_prefix\": \"中文\\\"q\\u0001\\u001b\\t\\n\\r\\b\\f\x7f/\",\n"
           "    \"save_path\": \"C:\\\\tools\\\\output\",\n"
           "    \"naming_mode\": \"prefix_only\",\n"
           "    \"show_custom_text\": false\n"
           "}";
}

// Turns each captured pair into "LEVEL message" so that a whole log can be compared with one
// string list.
QStringList level_and_message(const LogCapture& capture)
{
    QStringList out;
    for (const auto& line : capture.lines)
        out << qlog::level_name(line.first) + QLatin1Char(' ') + line.second;
    return out;
}

// A "*" in pattern stands for any text (the reader's or the system's own words).
bool matches(const QString& pattern, const QString& text)
{
    // Every piece between stars is escaped, so dots and brackets in a message match only
    // themselves. The pieces are joined with ".*" and the whole is anchored at both ends. For
    // example, "ERROR x: *，y" matches "ERROR x: no such file，y" but not that line with more text
    // after it. DotMatchesEverything lets a star cross line breaks in the system's text.
    QStringList parts = pattern.split(QLatin1Char('*'));
    for (QString& part : parts)
        part = QRegularExpression::escape(part);
    const QRegularExpression re(QStringLiteral("\\A") + parts.join(QStringLiteral(".*"))
                                    + QStringLiteral("\\z"),
                                QRegularExpression::DotMatchesEverythingOption);
    return re.match(text).hasMatch();
}

// Lines must match their patterns one for one and in order; an extra or missing line fails.
bool all_match(const QStringList& patterns, const QStringList& lines)
{
    if (patterns.size() != lines.size())
        return false;
    for (int i = 0; i < lines.size(); ++i) {
        if (!matches(patterns[i], lines[i]))
            return false;
    }
    return true;
}

QDateTime sample_time()
{
    // Non-zero milliseconds and one-digit hour, minute and second check the zero padding, for
    // example ",042".
    return QDateTime(QDate(2026, 1, 31), QTime(9, 5, 7, 42));
}

// Matches the timestamp when its exact value cannot be known. The comma before the milliseconds is
// a literal comma.
const QString TIME_RE = QStringLiteral("\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d,\\d{3}");

// Relative save folders are made in the working directory; keep them in the test's folder.
class WorkingDirectory
{
public:
    // The tests construct this after their QTemporaryDir. So it is destroyed first, and the old
    // directory is back before the temporary folder is removed.
    explicit WorkingDirectory(const QString& dir)
        : previous_(QDir::currentPath())
    {
        QDir::setCurrent(dir);
    }
    ~WorkingDirectory() { QDir::setCurrent(previous_); }

private:
    QString previous_;
};

// Runs fn in a forked child whose stderr goes to stderr_path, so that the
// process-wide log set-up it changes dies with it. Returns the exit status.
int run_with_stderr_to(const QString& stderr_path, const std::function<void()>& fn)
{
    // The limit of 1 GiB is high enough that no write in these tests reaches it.
    return run_with_file_size_limit(1LL << 30, [&] {
        // Mode 0600; truncating means the file holds only what the child writes.
        const int fd = ::open(QFile::encodeName(stderr_path).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // Status 3 stands for a failed redirection, told apart from fn's 0.
        if (fd < 0 || ::dup2(fd, STDERR_FILENO) < 0)
            return 3;
        ::close(fd);
        fn();
        return 0;
    });
}

int print_sample_log_line()
{
    // The first line is the system locale's rendering of 7. The parent uses it to check that the
    // foreign locale really took effect before it trusts the second line.
    const QString out = QLocale::system().toString(7) + QLatin1Char('\n')
                        + qlog::format_line(sample_time(), Level::Info, "src/x.cpp", 7, QStringLiteral("行"));
    const QByteArray bytes = out.toUtf8();
    // Written as raw UTF-8 bytes to stdout, with no trailing newline, so the parent's split gives
    // exactly two parts.
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
    return 0;
}

} // namespace

class TestConfig : public QObject
{
    Q_OBJECT

private slots:
    void load_data();
    void load();
    void load_refuses_what_is_not_a_file_data();
    void load_refuses_what_is_not_a_file();
    void save_writes_golden_bytes_and_reads_back();
    void serialize_golden();
    void failed_save_keeps_old_file();
    void prefix_filter_data();
    void prefix_filter();
    void window_title_data();
    void window_title();
    void format_line_data();
    void format_line();
    void format_line_ignores_system_locale();
    void setup_appends_to_existing_log();
    void setup_on_unopenable_path_goes_on();
};

// Each row gives whether config.json exists, its bytes, the expected four values, the expected log
// as match patterns and whether the save folder ends up existing. {dir} in any column is replaced
// by the temporary folder in load.
void TestConfig::load_data()
{
    QTest::addColumn<bool>("exists");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QString>("save_path");
    QTest::addColumn<QString>("naming_mode");
    QTest::addColumn<bool>("show");
    QTest::addColumn<QStringList>("log");
    QTest::addColumn<bool>("folder_made");

    const QString prefix = QStringLiteral("Zentrobel");
    const QString save = QStringLiteral("{dir}/output");
    const QString mode = QStringLiteral("prefix_with_datetime");
    const QString loaded = QStringLiteral("INFO 配置加载成功");
    // The star stands for the parser's own reason, which the test does not fix.
    const auto failed = [](const QString& what) {
        return QStringList{QStringLiteral("ERROR 配置加载失败: %1，使用默认配置").arg(what)};
    };
    const auto wrong_type = [](const char* key) {
        return QStringLiteral("WARNING 配置项 %1 类型错误，使用默认值").arg(QLatin1String(key));
    };

    // Only a missing file is written with the defaults. Every other row expects the file's bytes
    // left as they were.
    QTest::newRow("missing") << false << QByteArray() << prefix << save << mode << true
                             << QStringList{QStringLiteral("INFO 配置文件不存在，自动生成默认配置文件"),
                                            QStringLiteral("INFO 配置保存成功")}
                             << true;
    QTest::newRow("partial") << true << QByteArray(R"({"naming_mode": "prefix_only"})") << prefix << save
                             << QStringLiteral("prefix_only") << true << QStringList{loaded} << true;
    // An empty prefix is a valid string and is kept, not replaced by the default.
    QTest::newRow("empty prefix kept") << true << QByteArray(R"({"file_prefix": ""})") << QString("") << save
                                       << mode << true << QStringList{loaded} << true;
    QTest::newRow("empty file") << true << QByteArray("") << prefix << save << mode << true << failed("*")
                                << true;
    QTest::newRow("broken") << true << QByteArray(R"({"file_prefix": "a",)") << prefix << save << mode << true
                            << failed("*") << true;
    QTest::newRow("invalid UTF-8") << true << QByteArray("{\"file_prefix\": \"\xff\"}") << prefix << save
                                   << mode << true << failed("*") << true;
    // Valid JSON that is not an object is refused as a whole; its member is not read.
    QTest::newRow("top-level array") << true << QByteArray(R"([{"file_prefix": "x"}])") << prefix << save
                                     << mode << true << failed("*对象*") << true;
    QTest::newRow("BOM") << true << QByteArray("\xEF\xBB\xBF{\"file_prefix\": \"x\"}") << prefix << save
                         << mode << true << failed("*BOM*") << true;
    // Members of the wrong type get one warning each, in member order, and keep their defaults.
    // The well-typed member is still used, and the load still counts as a success.
    QTest::newRow("wrong types, strings still read")
        << true
        << QByteArray(
               R"({"file_prefix": "ok", "save_path": 123, "naming_mode": null, "show_custom_text": 0})")
        << QStringLiteral("ok") << save << mode << true
        << QStringList{wrong_type("save_path"), wrong_type("naming_mode"), wrong_type("show_custom_text"),
                       loaded}
        << true;
    QTest::newRow("wrong types, bool still read")
        << true
        << QByteArray(
               R"({"file_prefix": ["a"], "save_path": {}, "naming_mode": true, "show_custom_text": false})")
        << prefix << save << mode << false
        << QStringList{wrong_type("file_prefix"), wrong_type("save_path"), wrong_type("naming_mode"), loaded}
        << true;
    QTest::newRow("string where bool expected")
        << true << QByteArray(R"({"show_custom_text": "false"})") << prefix << save << mode << true
        << QStringList{wrong_type("show_custom_text"), loaded} << true;
    QTest::newRow("Chinese prefix, every member")
        << true
        << QByteArray(R"({"file_prefix": "截图", "save_path": "{dir}/导出", "naming_mode": "abc", )"
                      R"("show_custom_text": false})")
        << QStringLiteral("截图") << QStringLiteral("{dir}/导出") << QStringLiteral("abc") << false
        << QStringList{loaded} << true;
    QTest::newRow("Windows path") << true << QByteArray(R"({"save_path": "C:\\tools\\output"})") << prefix
                                  << QStringLiteral("C:\\tools\\output") << mode << true
                                  << QStringList{loaded} << true;
    QTest::newRow("extra members") << true
                                   << QByteArray(
                                          R"({"zzz": 1, "file_prefix": "p", "nested": {"file_prefix": "q"}, )"
                                          R"("show_custom_text": false, "list": [1, 2]})")
                                   << QStringLiteral("p") << save << mode << false << QStringList{loaded}
                                   << true;
    // load writes a plain file named occupied first, so creating this folder fails. The values
    // still load, and the error follows the success line.
    QTest::newRow("save_path names a file")
        << true << QByteArray(R"({"save_path": "{dir}/occupied"})") << prefix
        << QStringLiteral("{dir}/occupied") << mode << true
        << QStringList{loaded, QStringLiteral("ERROR 保存目录创建失败: {dir}/occupied: 已存在且不是文件夹")}
        << false;
    QTest::newRow("save_path below a file")
        << true << QByteArray(R"({"save_path": "{dir}/occupied/sub"})") << prefix
        << QStringLiteral("{dir}/occupied/sub") << mode << true
        << QStringList{loaded,
                       QStringLiteral(
                           "ERROR 保存目录创建失败: {dir}/occupied/sub: {dir}/occupied 已存在且不是文件夹")}
        << false;

    // Nesting counts the top-level object: 64 levels load, 65 do not.
    const auto nested = [](int arrays) {
        // With n arrays, nesting is n + 1 because the outer object counts. nested(63) is 64 levels
        // and loads, and nested(64) is 65 and fails.
        return "{\"x\": " + QByteArray(arrays, '[') + QByteArray(arrays, ']')
               + ", \"file_prefix\": \"deep\"}";
    };
    QTest::newRow("nested 64 deep") << true << nested(63) << QStringLiteral("deep") << save << mode << true
                                    << QStringList{loaded} << true;
    QTest::newRow("nested 65 deep") << true << nested(64) << prefix << save << mode << true
                                    << failed("JSON 嵌套超过 64 层") << true;
    // A depth far past any limit must still give the same refusal, not a crash.
    QTest::newRow("nested 100001 deep, then a member")
        << true << nested(100000) << prefix << save << mode << true << failed("JSON 嵌套超过 64 层") << true;
    // Padded with spaces after the object, to exactly 1 MiB and one byte more.
    const auto padded = [](int size) {
        const QByteArray object(R"({"file_prefix": "big"})");
        // The object takes 22 bytes; spaces fill the rest, so valid JSON reaches exactly the given
        // size.
        return object + QByteArray(size - object.size(), ' ');
    };
    QTest::newRow("1 MiB") << true << padded(1 << 20) << QStringLiteral("big") << save << mode << true
                           << QStringList{loaded} << true;
    QTest::newRow("1 MiB and a byte") << true << padded((1 << 20) + 1) << prefix << save << mode << true
                                      << failed("文件过大 (超过 1 MiB)") << true;
}

void TestConfig::load_refuses_what_is_not_a_file_data()
{
    QTest::addColumn<QString>("kind");

    // The FIFO is made in every row, so the link rows have a target.
    QTest::newRow("fifo") << "fifo";
    QTest::newRow("link to a fifo") << "link to fifo";
    QTest::newRow("link to /dev/zero") << "link to /dev/zero";
    QTest::newRow("folder") << "folder";
}

// Refused without being opened (a FIFO would block the start for ever), with
// the defaults, and left as it is.
void TestConfig::load_refuses_what_is_not_a_file()
{
    QFETCH(QString, kind);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const WorkingDirectory in_dir(dir.path());
    const QString file = dir.filePath(QStringLiteral("config.json"));
    const QString fifo = dir.filePath(QStringLiteral("fifo"));
    // Made in every row so that the link row has a target.
    QVERIFY(make_fifo(fifo));
    if (kind == "fifo")
        QVERIFY(make_fifo(file));
    else if (kind == "link to fifo")
        QVERIFY(QFile::link(fifo, file));
    else if (kind == "link to /dev/zero")
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), file));
    else
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("config.json")));
    // Taken before loading so that afterwards the link, its target and the folder can be shown
    // untouched.
    const QFileInfo before(file);

    // Made after the setup so that only lines from the constructor are captured.
    LogCapture capture;
    const Config config(file, dir.filePath(QStringLiteral("output")));

    QCOMPARE(level_and_message(capture),
             QStringList{QStringLiteral("ERROR 配置加载失败: 不是文件，使用默认配置")});
    QCOMPARE(config.file_prefix, DEFAULT_FILE_PREFIX);
    QCOMPARE(config.save_path, dir.filePath(QStringLiteral("output")));
    QCOMPARE(config.naming_mode, DEFAULT_NAMING_MODE);
    QCOMPARE(config.show_custom_text, DEFAULT_SHOW_CUSTOM_TEXT);
    const QFileInfo after(file);
    QCOMPARE(after.isSymLink(), before.isSymLink());
    QCOMPARE(after.symLinkTarget(), before.symLinkTarget());
    QCOMPARE(after.isDir(), before.isDir());
    // Nothing has replaced the entry with a regular file, so no default settings were written over
    // it.
    QVERIFY(!after.isFile());
    // The save folder is still made even though the settings were refused.
    QVERIFY(QFileInfo(config.save_path).isDir());
}

void TestConfig::load()
{
    QFETCH(bool, exists);
    QFETCH(QByteArray, content);
    QFETCH(QString, prefix);
    QFETCH(QString, save_path);
    QFETCH(QString, naming_mode);
    QFETCH(bool, show);
    QFETCH(QStringList, log);
    QFETCH(bool, folder_made);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const WorkingDirectory in_dir(dir.path());
    // fill works on a copy and returns it, so the fetched patterns are rewritten only where they
    // are assigned.
    const auto fill = [&dir](QString text) { return text.replace(DIR_MARK, dir.path()); };
    content.replace(DIR_MARK.toUtf8(), dir.path().toUtf8());
    for (QString& line : log)
        line = fill(line);
    const QString file = dir.filePath(QStringLiteral("config.json"));
    // Written for every row; only the two save_path rows use it.
    QVERIFY(write_file_bytes(dir.filePath(QStringLiteral("occupied")), "not a folder"));
    if (exists)
        QVERIFY(write_file_bytes(file, content));

    LogCapture capture;
    const Config config(file, dir.filePath(QStringLiteral("output")));

    QCOMPARE(config.file_prefix, prefix);
    QCOMPARE(config.save_path, fill(save_path));
    QCOMPARE(config.naming_mode, naming_mode);
    QCOMPARE(config.show_custom_text, show);
    const QStringList lines = level_and_message(capture);
    QVERIFY2(all_match(log, lines), qPrintable(lines.join(QStringLiteral(" | "))));
    // An existing file is never rewritten, even when it fails to load. A missing one becomes the
    // defaults with the real folder in place of {dir}.
    const QByteArray expected_bytes =
        exists ? content : default_file_bytes().replace("{dir}", dir.path().toUtf8());
    QCOMPARE(read_bytes(file), expected_bytes);
    QCOMPARE(QFileInfo(config.save_path).isDir(), folder_made);
}

void TestConfig::save_writes_golden_bytes_and_reads_back()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const WorkingDirectory in_dir(dir.path());
    const QString file = dir.filePath(QStringLiteral("config.json"));
    Config written(file, dir.filePath(QStringLiteral("output")));
    written.file_prefix = golden_prefix();
    written.save_path = QStringLiteral("C:\\tools\\output");
    written.naming_mode = QStringLiteral("prefix_only");
    written.show_custom_text = false;

    // Made after the first Config, whose construction writes the default file and logs, so only
    // save_config's own line is seen.
    LogCapture capture;
    QVERIFY(written.save_config());
    QCOMPARE(level_and_message(capture), QStringList{QStringLiteral("INFO 配置保存成功")});
    QCOMPARE(read_bytes(file), golden_bytes());

    // Round trip: every escape in the golden bytes must parse back to the same characters.
    const Config read(file, dir.filePath(QStringLiteral("output")));
    QCOMPARE(read.file_prefix, written.file_prefix);
    QCOMPARE(read.save_path, written.save_path);
    QCOMPARE(read.naming_mode, written.naming_mode);
    QCOMPARE(read.show_custom_text, false);
}

void TestConfig::serialize_golden()
{
    // The pure serializer must give the same bytes as save_config writes to disk.
    QCOMPARE(serialize_config(golden_prefix(), QStringLiteral("C:\\tools\\output"),
                              QStringLiteral("prefix_only"), false),
             golden_bytes());
}

void TestConfig::failed_save_keeps_old_file()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("config.json"));
    const QByteArray old = R"({"file_prefix": "old", "naming_mode": "prefix_only"})";
    QVERIFY(write_file_bytes(file, old));
    // Loads the old file, so the construction writes nothing and the file stays the old bytes.
    Config config(file, dir.filePath(QStringLiteral("output")));
    config.file_prefix = QStringLiteral("a prefix longer than the file size limit");

    const QString failed = QStringLiteral("配置保存失败: ");
    // The limit lets the temporary file start but not hold the new text, as a full disk would.
    const int status = run_with_file_size_limit(8, [&] {
        LogCapture capture;
        if (config.save_config())
            return 1;
        if (capture.lines.size() != 1 || capture.lines[0].first != Level::Error)
            return 2;
        // The system's reason, not the toolkit's "Unknown error" for a short write.
        return capture.lines[0].second == failed + QString::fromLocal8Bit(std::strerror(EFBIG)) ? 0 : 3;
    });

    QCOMPARE(status, 0);
    // The old settings survive a write that broke off.
    QCOMPARE(read_bytes(file), old);
    // Hidden and system files are listed too, so a leftover temporary file would show. The output
    // folder is not a file and is not listed.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System),
             QStringList{QStringLiteral("config.json")});
}

void TestConfig::prefix_filter_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("cleaned");
    QTest::addColumn<QString>("in_use");

    // The nine characters barred in file names, plus NUL, 0x1f and carriage return, which stand
    // for the control characters.
    const QString every_forbidden = QStringLiteral("\\/:*?\"<>|") + QChar(0) + QChar(0x1f) + QChar(0x0d);
    QTest::newRow("slash") << "a/b"
                           << "ab"
                           << "ab";
    QTest::newRow("backslash and colon") << "C:\\x"
                                         << "Cx"
                                         << "Cx";
    QTest::newRow("tab") << "a\tb"
                         << "ab"
                         << "ab";
    // Cleaning may leave an empty string; only prefix_in_use falls back to the default.
    QTest::newRow("every forbidden one") << every_forbidden << ""
                                         << "Zentrobel";
    // DEL is left alone even though it is a control character.
    QTest::newRow("U+007F kept") << QString(QStringLiteral("a") + QChar(0x7f))
                                 << QString(QStringLiteral("a") + QChar(0x7f))
                                 << QString(QStringLiteral("a") + QChar(0x7f));
    QTest::newRow("#%. kept") << "#%.x"
                              << "#%.x"
                              << "#%.x";
    // The filter does not trim; only the prefix in use drops the ideographic spaces at both ends.
    QTest::newRow("Chinese kept, U+3000 trimmed")
        << QStringLiteral("\u3000截图 1\u3000") << QStringLiteral("\u3000截图 1\u3000")
        << QStringLiteral("截图 1");
    // The no-break space also counts as blank, so the prefix in use falls back to the default.
    QTest::newRow("blank") << "  \u00a0 "
                           << "  \u00a0 "
                           << "Zentrobel";
    QTest::newRow("forbidden around blank") << " * "
                                            << "  "
                                            << "Zentrobel";
}

void TestConfig::prefix_filter()
{
    QFETCH(QString, typed);
    QFETCH(QString, cleaned);
    QFETCH(QString, in_use);

    QCOMPARE(remove_forbidden_prefix_chars(typed), cleaned);
    // has_forbidden_prefix_chars must be true exactly when the filter would change the text.
    QCOMPARE(has_forbidden_prefix_chars(typed), cleaned != typed);
    // Applied to the cleaned text, as the filtered prefix is what gets used.
    QCOMPARE(prefix_in_use(cleaned), in_use);
}

void TestConfig::window_title_data()
{
    QTest::addColumn<bool>("show");
    QTest::addColumn<QString>("title");
    QTest::newRow("custom text") << true << "Quillane v1.1 - Zentrobel";
    QTest::newRow("plain") << false << "Quillane v1.1";
}

void TestConfig::window_title()
{
    QFETCH(bool, show);
    QFETCH(QString, title);
    // The :: is needed because this test slot has the same name and would hide the free function.
    QCOMPARE(::window_title(show), title);
}

void TestConfig::format_line_data()
{
    // The level is stored as an int column and cast back to Level in format_line.
    QTest::addColumn<QDateTime>("time");
    QTest::addColumn<int>("level");
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("line");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("expected");

    // Only the part after the last slash or backslash of the source path is kept.
    QTest::newRow("slash path") << sample_time() << int(Level::Info) << QByteArray("/home/u/src/file.cpp")
                                << 12 << "msg"
                                << "2026-01-31 09:05:07,042 - INFO - file.cpp:12 - msg";
    QTest::newRow("backslash path") << sample_time() << int(Level::Warning)
                                    << QByteArray("C:\\build\\src\\main_window.cpp") << 7 << "配置项"
                                    << "2026-01-31 09:05:07,042 - WARNING - main_window.cpp:7 - 配置项";
    // A message holding " - " is written as is, and midnight keeps every field at two digits.
    QTest::newRow("mixed separators, midnight")
        << QDateTime(QDate(2026, 12, 1), QTime(0, 0)) << int(Level::Error) << QByteArray("a/b\\c.cpp") << 1
        << "x - y"
        << "2026-12-01 00:00:00,000 - ERROR - c.cpp:1 - x - y";
    // An empty message still leaves the separator with its trailing space.
    QTest::newRow("bare name, afternoon") << QDateTime(QDate(2026, 7, 4), QTime(23, 59, 59, 999))
                                          << int(Level::Debug) << QByteArray("config.cpp") << 300 << ""
                                          << "2026-07-04 23:59:59,999 - DEBUG - config.cpp:300 - ";
}

void TestConfig::format_line()
{
    QFETCH(QDateTime, time);
    QFETCH(int, level);
    QFETCH(QByteArray, file);
    QFETCH(int, line);
    QFETCH(QString, message);
    QFETCH(QString, expected);
    QCOMPARE(qlog::format_line(time, static_cast<Level>(level), file.constData(), line, message), expected);
}

void TestConfig::format_line_ignores_system_locale()
{
    // The system locale is read once per process, so the line is formatted
    // by a fresh copy of this program started with an Arabic locale.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // An Arabic locale uses digits other than ASCII, so a line formatted through the system locale
    // would differ.
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("ar_EG.UTF-8"));
    env.insert(QString::fromLatin1(PRINT_LOG_LINE_ENV), QStringLiteral("1"));
    QProcess child;
    child.setProcessEnvironment(env);
    // No arguments, so the child runs no tests and main goes straight to print_sample_log_line.
    child.start(QCoreApplication::applicationFilePath(), QStringList());
    QVERIFY(child.waitForFinished(120000));
    QCOMPARE(child.exitCode(), 0);

    const QStringList out = QString::fromUtf8(child.readAllStandardOutput()).split(QLatin1Char('\n'));
    // Two parts: the locale's 7 and the log line, since the child writes no final newline.
    QCOMPARE(out.size(), 2);
    // If the child's locale still writes "7", the locale is not installed and a pass would prove
    // nothing.
    QVERIFY2(out[0] != QLatin1String("7"),
             "the child's system locale writes ASCII digits; the check would be void");
    QCOMPARE(out[1], QStringLiteral("2026-01-31 09:05:07,042 - INFO - x.cpp:7 - 行"));
}

void TestConfig::setup_appends_to_existing_log()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString log = dir.filePath(QStringLiteral("app.log"));
    const QString err = dir.filePath(QStringLiteral("stderr.txt"));
    // The log already holds a line, so setup must append rather than truncate.
    QVERIFY(write_file_bytes(log, "earlier line\n"));

    const int status = run_with_stderr_to(err, [&] {
        qlog::setup(log);
        qlog::write(Level::Info, "src/tst.cpp", 42, QStringLiteral("新的一行"));
    });

    QCOMPARE(status, 0);
    // The source path is cut to tst.cpp. Each line ends in a newline, both in the file and on
    // stderr.
    const QString line = TIME_RE + QStringLiteral(" - INFO - tst\\.cpp:42 - 新的一行\n");
    const QRegularExpression in_file(QStringLiteral("\\Aearlier line\n") + line + QStringLiteral("\\z"));
    // stderr must hold exactly one copy of the line.
    const QRegularExpression on_stderr(QStringLiteral("\\A") + line + QStringLiteral("\\z"));
    QVERIFY2(in_file.match(QString::fromUtf8(read_bytes(log))).hasMatch(), read_bytes(log).constData());
    QVERIFY2(on_stderr.match(QString::fromUtf8(read_bytes(err))).hasMatch(), read_bytes(err).constData());
}

void TestConfig::setup_on_unopenable_path_goes_on()
{
    QTemporaryDir dir;
    QTemporaryDir err_dir;
    QVERIFY(dir.isValid() && err_dir.isValid());
    // Kept in a second folder so that it does not make dir non-empty.
    const QString err = err_dir.filePath(QStringLiteral("stderr.txt"));

    const int status = run_with_stderr_to(err, [&] {
        // A folder cannot be opened as a log file, so setup has to warn on stderr and carry on.
        qlog::setup(dir.path());
        qlog::write(Level::Info, "tst.cpp", 7, QStringLiteral("仍在运行"));
    });

    QCOMPARE(status, 0);
    const QString text = QString::fromUtf8(read_bytes(err));
    // First a warning from the logging code that names the folder, then the normal line, and
    // nothing else.
    const QRegularExpression expected(QStringLiteral("\\A") + TIME_RE
                                      + QStringLiteral(" - WARNING - logging\\.cpp:\\d+ - [^\n]*")
                                      + QRegularExpression::escape(dir.path()) + QStringLiteral("[^\n]*\n")
                                      + TIME_RE + QStringLiteral(" - INFO - tst\\.cpp:7 - 仍在运行\n\\z"));
    QVERIFY2(expected.match(text).hasMatch(), qPrintable(text));
    QVERIFY(QFileInfo(dir.path()).isDir());
    // Nothing was created inside the folder while trying to open it.
    QVERIFY(QDir(dir.path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot));
}

int main(int argc, char* argv[])
{
    // The application object comes first, as the child mode needs it too.
    QCoreApplication app(argc, argv);
    if (qEnvironmentVariableIsSet(PRINT_LOG_LINE_ENV))
        return print_sample_log_line();
    TestConfig test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_config.moc"
