// The command line, run as the real program in an environment without
// DISPLAY and QT_QPA_PLATFORM: usage errors (status 2, one clear line,
// nothing written), the JSON lines against the files, the same files as the
// in-process batch, four shards through GNU parallel against one unsharded
// run, and a run stopped by SIGTERM or SIGINT then resumed by a rerun that
// rewrites nothing it finished.

#include "batch_run.h"
#include "batch_sources.h"
#include "cli.h"
#include "config.h"
#include "errors.h"
#include "manifest_run.h"
#include "shard_env.h"
#include "batch_support.h"
#include "codec_support.h"
#include "export.h"
#include "png16_decoder.h"
#include "source_decode.h"
#include "test_paths.h"
#include "test_support.h"
#include "shapes.h"
#include "decode.h"
#include "native_names.h"
#include "selection.h"
#include "region_detect.h"
#include "scan_maker.h"

#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>
#include <QtTest>

#include <csignal>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// Path of the program under test, taken from the QUILLANE_BINARY macro. Every run_cli, run_cli_in
// and spawn_cli starts it, and initTestCase refuses to go on unless it is executable.
const QString BINARY = QStringLiteral(QUILLANE_BINARY);
// Two minutes. run_program uses it both for the start and for the end of a run, and
// interrupted_and_resumed uses it to wait for the signalled process.
constexpr int RUN_TIMEOUT_MS = 120000;

// The outcome of one run. status stays -1 when the program did not start, ran past the timeout or
// was ended by a signal, so such a run never equals CLI_EXIT_OK, CLI_EXIT_USAGE or
// CLI_EXIT_FAILED.
struct Run
{
    // Exit code of a normal exit, or -1 in the cases above. out and err stay empty whenever status
    // is -1 for a start or timeout failure.
    int status = -1;
    QByteArray out;
    QByteArray err;
};

// Everything a batch run needs, without a display.
QProcessEnvironment headless_environment()
{
    // Starts from the test's own environment, so PATH, HOME and the rest are kept. Only the
    // display variables go, and a run that still needed a display would fail here instead of on a
    // build host.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QString::fromLatin1(name));
    return env;
}

// Without the variables that --shard auto reads, so that a test run inside
// a Slurm job or by GNU parallel sees no scheduler.
QProcessEnvironment no_scheduler_environment()
{
    // shard_index_variables() names the variables that --shard auto reads. Removing them lets
    // shard_auto_refused insert exactly one, or none, without a surrounding Slurm job or GNU
    // parallel interfering.
    QProcessEnvironment env = headless_environment();
    for (const QString& name : shard_index_variables())
        env.remove(name);
    return env;
}

// Starts program in cwd with env, feeds input on standard input and waits for the end, with
// RUN_TIMEOUT_MS as the bound on both the start and the finish. Both output streams are read only
// after the process has ended.
Run run_program(const QString& program, const QStringList& args, const QString& cwd,
                const QByteArray& input = {}, const QProcessEnvironment& env = headless_environment())
{
    QProcess process;
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(cwd);
    process.start(program, args);
    Run run;
    // A program that never started returns the default Run: status -1, no output.
    if (!process.waitForStarted(RUN_TIMEOUT_MS))
        return run;
    // The input is written in one piece and the write channel closed at once. A run with
    // --files-from - reads standard input to its end and would otherwise wait until the timeout.
    process.write(input);
    process.closeWriteChannel();
    // On timeout the process is killed and reaped so no child outlives the test. Its partial
    // output is dropped and status stays -1.
    if (!process.waitForFinished(RUN_TIMEOUT_MS)) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    // A crash or a death by signal is folded into -1 rather than reported as an exit code, so no
    // crashed run can pass a status comparison.
    run.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

// Runs the program under test in the headless environment.
Run run_cli(const QStringList& args, const QString& cwd, const QByteArray& input = {})
{
    return run_program(BINARY, args, cwd, input);
}

// Like run_cli, but in a caller-built environment and with nothing on standard input;
// shard_auto_refused uses it to control the scheduler variables.
Run run_cli_in(const QProcessEnvironment& env, const QStringList& args, const QString& cwd)
{
    return run_program(BINARY, args, cwd, {}, env);
}

// Every file under folder with its bytes: equal snapshots mean nothing was
// added, removed or changed.
QMap<QString, QByteArray> snapshot(const QString& folder)
{
    // Keyed by the names files_under gives relative to folder. QMap keeps them sorted, so two
    // snapshots compare equal exactly when the same names hold the same bytes.
    QMap<QString, QByteArray> files;
    for (const QString& name : files_under(folder))
        files.insert(name, read_file_bytes(QDir(folder).filePath(name)));
    return files;
}

// One FileStamp per file under folder. Comparing stamps before and after a rerun shows that a file
// was not rewritten, even where a rewrite would have produced the same bytes.
QMap<QString, FileStamp> stamps_under(const QString& folder)
{
    QMap<QString, FileStamp> stamps;
    for (const QString& name : files_under(folder))
        stamps.insert(name, stamp(QDir(folder).filePath(name)));
    return stamps;
}

// The totals line of --merge-manifests.
QJsonObject totals_of(const QByteArray& out)
{
    // Parses the whole standard output as one JSON document. If it is not one object, object() is
    // empty and every value(...).toInt() in the callers reads 0, so the comparisons fail instead
    // of throwing.
    return QJsonDocument::fromJson(out).object();
}

// Each pixel's value comes from (3x + 7y + 30·seed) mod 256. For seed 1 at x 2, y 1 that is 6 + 7
// + 30 = 43. Distinct seeds give distinct images, so two sources sharing a name still differ in
// their bytes.
QImage source_image(int seed, QSize size)
{
    return pattern_image(size.width(), size.height(),
                         [seed](int x, int y) { return (x * 3 + y * 7 + seed * 30) % 256; });
}

bool save_image(const QString& path, const QImage& image, const char* format)
{
    // The parent folder is created first, since SourceSet places files in a/ and b/ subfolders
    // that do not yet exist. The writer's result is returned so callers can QVERIFY it.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QImageWriter writer(path, format);
    return writer.write(image);
}

// A 32 x 24 layout of three selections, hence the "× 3" in most counts: a rectangle at fractional
// coordinates, a circle, and a square that starts three pixels left of the image. The cuts thereby
// cover rounding and an edge outside the source.
Layout small_layout()
{
    Layout layout;
    layout.image_size = QSize(32, 24);
    layout.selections = {make_selection(SHAPE_RECT, 2.5, 1.25, 12.7, 9.9), make_selection(SHAPE_CIRCLE, 14, 4, 14, 14),
                         make_selection(SHAPE_SQUARE, -3, 10, 12, 12, 3)};
    return layout;
}

// One parsed line of the program's standard output. n is the 1-based selection number, or 0 for a
// source that yielded no selections; status is "written", "skipped" or "failed" in the tests
// below.
struct JsonLine
{
    QString source;
    int n = 0;
    QString output;
    QString status;
    QString reason;
};

// Each line must be one JSON object with exactly the five members.
QList<JsonLine> json_lines(const QByteArray& out, bool* ok)
{
    QList<JsonLine> lines;
    *ok = out.isEmpty() || out.endsWith('\n');
    for (const QByteArray& text : out.split('\n')) {
        if (text.isEmpty())
            continue;
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(text, &error);
        const QJsonObject o = doc.object();
        const QStringList keys = o.keys();
        // The keys are compared as sets: order does not matter, but a missing or extra member
        // makes the line bad.
        if (error.error != QJsonParseError::NoError || !doc.isObject()
            || QSet<QString>(keys.begin(), keys.end())
                   != QSet<QString>{"source", "n", "output", "status", "reason"}
            || !o.value("n").isDouble() || !o.value("source").isString() || !o.value("reason").isString()) {
            *ok = false;
            continue;
        }
        // n arrives as a JSON number (checked by isDouble above) and is converted with toInt.
        lines.append({o.value("source").toString(), o.value("n").toInt(), o.value("output").toString(),
                      o.value("status").toString(), o.value("reason").toString()});
    }
    return lines;
}

// A folder of sources: a/ and b/ each hold 0.png .. (count/2 - 1).png, so
// every name comes twice; the list file names them all.
struct SourceSet
{
    // Owns every file of the set; the folder and all in it go when the SourceSet does.
    QTemporaryDir dir;
    QString layout;
    QString list;
    QStringList sources;

    // Writes the layout, then count images of the given format and size, each seeded by its index
    // i, then the list file. list holds sources in creation order, one per line, ending in a
    // newline.
    SourceSet(int count, QSize size, const Layout& cuts, const char* format = "png")
    {
        layout = dir.filePath("layout.json");
        write_layout_file(layout, cuts);
        for (int i = 0; i < count; ++i) {
            const QString path =
                dir.filePath(QStringLiteral("%1/%2.%3").arg(i % 2 ? "b" : "a").arg(i / 2).arg(format));
            save_image(path, source_image(i, size), format);
            sources << path;
        }
        list = dir.filePath("list.txt");
        // The list names the absolute paths in the same order as sources, so --files-from set.list
        // and the in-process job see the same sequence.
        write_file_bytes(list, sources.join('\n').toUtf8() + '\n');
    }
    // Any file or folder inside the set's temporary folder.
    QString path(const QString& name) const { return dir.filePath(name); }
};

// A 16-bit RGB PNG of smooth gradients carrying an RGB profile, and a
// layout of a rectangle inside it and a circle (alpha for the matte).
struct DeepSource
{
    QTemporaryDir dir;
    // A profile whose colour space field reads "RGB ". Every output format must carry this exact
    // byte string back.
    QByteArray profile = codec_test::icc_profile("RGB ");
    QString source;
    QString layout;
    // Channel c of pixel (x, y). For example sample(2, 1, 0) = 3000 + 1500·2 + 900·1 = 6900.
    // Inside the rectangle (x 2..13, y 1..9) the largest value is sample(13, 9, 2) = 48600, within
    // 16 bits. It is static so output_formats can recompute expected samples.
    static quint16 sample(int x, int y, int c) { return quint16(x * 1500 + y * 900 + c * 9000 + 3000); }
    DeepSource()
    {
        source = dir.filePath("deep.png");
        // The profile is stored in an iCCP chunk, which is what read_source_info_file later finds
        // in each output.
        write_file_bytes(source, codec_test::png16_file({32, 24, 2, sample},
                                                        png_chunk("iCCP", codec_test::iccp_data(profile))));
        layout = dir.filePath("layout.json");
        Layout cuts;
        cuts.image_size = QSize(32, 24);
        // Same coordinates as small_layout's first two selections but whole numbers, so the
        // rectangle cut lines up exactly with source pixels.
        cuts.selections = {make_selection(SHAPE_RECT, 2, 1, 12, 9), make_selection(SHAPE_CIRCLE, 14, 4, 14, 14)};
        write_layout_file(layout, cuts);
    }
    QString path(const QString& name) const { return dir.filePath(name); }
};


// The program started without QProcess, so that the test can wait for it
// and see which signal ended it; output into files. Its pid, or -1.
pid_t spawn_cli(const QStringList& args, const QString& out_file, const QString& err_file)
{
    // Builds argv without QProcess. Pointers into words and settings are taken only after each
    // vector is full, and both vectors live until posix_spawn returns, so argv and envp stay valid
    // throughout.
    std::vector<QByteArray> words{QFile::encodeName(BINARY)};
    for (const QString& arg : args)
        words.push_back(arg.toUtf8());
    std::vector<char*> argv;
    for (QByteArray& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    std::vector<QByteArray> settings;
    // The headless environment, turned into NAME=value strings for envp.
    for (const QString& entry : headless_environment().toStringList())
        settings.push_back(entry.toUtf8());
    std::vector<char*> envp;
    for (QByteArray& entry : settings)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    const QByteArray out = QFile::encodeName(out_file);
    const QByteArray err = QFile::encodeName(err_file);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard input comes from /dev/null, so the child never waits on the terminal. Standard
    // output and error go to files that are created or truncated, so each call starts from empty
    // files.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = -1;
    // posix_spawn does not search PATH, so BINARY must be a path. A non-zero return means no child
    // exists and -1 is returned; the file actions are destroyed in either case.
    const int started = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return started == 0 ? pid : -1;
}

// The resident memory of a process in KiB; -1 once it has ended.
qint64 resident_kib(pid_t pid)
{
    // Reads the VmRSS line of /proc/PID/status, such as "VmRSS:  153600 kB", and returns 153600.
    // -1 means the file could not be opened or had no VmRSS line.
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// Whether a signal sent to the process as a whole still waits to be taken.
// Two of the same kind sent before the first is taken are one.
bool signal_pending(pid_t pid, int signal_number)
{
    // Reads ShdPnd, the hex mask of signals pending for the whole process. Bit (signal − 1) stands
    // for each signal: SIGTERM, 15 on Linux, is bit 14, mask 0x4000. An unreadable file reads as
    // not pending, so a wait on it ends.
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("ShdPnd:"))
            return (line.mid(7).trimmed().toULongLong(nullptr, 16) >> (signal_number - 1)) & 1;
    }
    return false;
}

// Waits for pid to end, at most two minutes (then kills it); its wait status, or -1.
int wait_for_end(pid_t pid)
{
    // Polls with WNOHANG every 10 ms, 12000 times, which is about 120 s. Past that, the child is
    // killed with SIGKILL and reaped, so the test never leaves a zombie or a running child behind.
    for (int i = 0; i < 12000; ++i) {
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid)
            return status;
        QThread::msleep(10);
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    return -1;
}

// The JSON line of one output file name, or a line with status "none".
JsonLine line_of(const QList<JsonLine>& lines, const QString& name)
{
    // Matches on the file name alone and returns the first line with it. The status "none" of the
    // fallback cannot equal any status a test expects, so a missing line fails the comparison.
    for (const JsonLine& line : lines) {
        if (QFileInfo(line.output).fileName() == name)
            return line;
    }
    JsonLine none;
    none.status = QStringLiteral("none");
    return none;
}

} // namespace

class TestCli : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before all tests. Apart from the signal and thread pool settings, it only checks
    // that the program to start exists and is executable.
    void initTestCase()
    {
        // The programs started here inherit these; one ignored by whoever
        // started the tests would stay ignored in them.
        std::signal(SIGINT, SIG_DFL);
        std::signal(SIGTERM, SIG_DFL);
        // Qt converts large images on its global pool, whose threads end after
        // 30 s idle. GCC 12's LeakSanitizer then crashes at exit reading the
        // dynamic TLS they left ("Tracer caught signal 11"), so this long
        // test keeps them.
        QThreadPool::globalInstance()->setExpiryTimeout(-1);
        // Every other test starts BINARY, so a missing build fails here first and once.
        QVERIFY(QFileInfo(BINARY).isExecutable());
    }

    // Rows for is_command_line_run. --batch, --help, -h, --version or -v anywhere, even among Qt's
    // own options, select the command line. The same word after --, an unknown option or a plain
    // file opens the window.
    void command_line_or_window_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("command_line");
        QTest::newRow("nothing") << QStringList{} << false;
        QTest::newRow("a file") << QStringList{"a.png"} << false;
        QTest::newRow("qt options") << QStringList{"-platform", "offscreen", "-reverse", "-style", "fusion"}
                                    << false;
        QTest::newRow("unknown option") << QStringList{"--frobnicate"} << false;
        QTest::newRow("after --") << QStringList{"--", "--batch"} << false;
        QTest::newRow("batch") << QStringList{"--batch"} << true;
        QTest::newRow("batch among others")
            << QStringList{"-platform", "xcb", "x.png", "--batch", "--out"} << true;
        QTest::newRow("help") << QStringList{"--help"} << true;
        QTest::newRow("-h") << QStringList{"-h"} << true;
        QTest::newRow("version") << QStringList{"--version"} << true;
        QTest::newRow("-v") << QStringList{"-v"} << true;
    }

    void command_line_or_window()
    {
        QFETCH(QStringList, args);
        QFETCH(bool, command_line);
        // is_command_line_run takes the whole argument vector, so a program name is put first as
        // argv[0] would be.
        QCOMPARE(is_command_line_run(QStringList{"quillane"} + args), command_line);
    }

    void options()
    {
        // Mixes "--out=O" with separate values, a non-ASCII prefix and "-" for --files-from. Words
        // that are not options end up in inputs in the order given.
        const CliOptions o =
            parse_command_line({"quillane", "--batch", "--layout",      "L.json",       "--out=O",
                                "--jobs",   "3",       "--on-existing", "overwrite",    "--size-mismatch",
                                "scale",    "--shard", "2/5",           "--manifest",   "m.csv",
                                "--prefix", "切",      "--quiet",       "--files-from", "-",
                                "x.png",    "y"});
        QCOMPARE(o.layout_path, QStringLiteral("L.json"));
        QCOMPARE(o.out_dir, QStringLiteral("O"));
        QCOMPARE(o.jobs, 3);
        QCOMPARE(o.on_existing, ExistingPolicy::Overwrite);
        QCOMPARE(o.size_mismatch, SizePolicy::Scale);
        QCOMPARE(o.shard.index, 2);
        QCOMPARE(o.shard.count, 5);
        QCOMPARE(o.manifest_path, QStringLiteral("m.csv"));
        QCOMPARE(o.prefix, QStringLiteral("切"));
        QVERIFY(o.quiet);
        QCOMPARE(o.files_from, QStringLiteral("-"));
        QCOMPARE(o.inputs, (QStringList{"x.png", "y"}));

        // The fewest options a batch run accepts, to read the defaults.
        const CliOptions d =
            parse_command_line({"quillane", "--batch", "--layout", "L", "--out", "O", "x.png"});
        // jobs 0 when --jobs is not given; --jobs 0 given on the command line is a usage error
        // (see usage_errors_data).
        QCOMPARE(d.jobs, 0);
        QCOMPARE(d.on_existing, ExistingPolicy::Skip);
        QCOMPARE(d.size_mismatch, SizePolicy::Place);
        QCOMPARE(d.shard.count, 1);
        QVERIFY(d.prefix.isEmpty());
        QVERIFY(!d.quiet);
    }

    void usage_errors_data()
    {
        // Each row is one refused command line and the single stderr line expected. {dir} is
        // replaced in both by the scratch folder that usage_errors builds.
        QTest::addColumn<QStringList>("args"); // {dir} stands for a scratch folder
        QTest::addColumn<QString>("line");
        // base lacks any source, so the "no sources" row uses it alone; with_source adds the
        // scratch a.png for rows that must fail on something else.
        const QStringList base = {"--batch", "--layout", "{dir}/layout.json", "--out", "{dir}/out"};
        const QStringList with_source = base + QStringList{"{dir}/a.png"};
        QTest::newRow("no layout") << QStringList{"--batch", "--out", "{dir}/out", "{dir}/a.png"}
                                   << QStringLiteral("缺少 --layout (或 --grid、--detect)");
        QTest::newRow("layout and grid") << with_source + QStringList{"--grid", "rows=2,cols=2"}
                                         << QStringLiteral("--layout、--grid 与 --detect 只能给出一个");
        QTest::newRow("bad grid")
            << QStringList{"--batch", "--grid", "rows=0,cols=2", "--out", "{dir}/out", "{dir}/a.png"}
            << QStringLiteral("--grid: 网格参数无效：rows=0，应为 1 到 10000 的整数");
        QTest::newRow("bad detect")
            << QStringList{"--batch", "--detect", "background=green", "--out", "{dir}/out", "{dir}/a.png"}
            << QStringLiteral("--detect: 识别参数无效：background=green，应为 auto|transparent|border 之一");
        QTest::newRow("bad trim") << with_source + QStringList{"--trim", "pad=-1"}
                                  << QStringLiteral("--trim: 裁边参数无效：pad=-1，应为 0 到 100000 的整数");
        QTest::newRow("name with the run's time and a manifest")
            << with_source + QStringList{"--name", "{stem}_{n}_{time}", "--manifest", "{dir}/m.csv"}
            << QStringLiteral("--name 中的 {date}、{time}、{timestamp} 随运行时间而变，重试无法写出相同的文件名，"
                              "不能与 --manifest 同时使用");
        QTest::newRow("no out") << QStringList{"--batch", "--layout", "{dir}/layout.json", "{dir}/a.png"}
                                << QStringLiteral("缺少 --out");
        QTest::newRow("empty layout value")
            << QStringList{"--batch", "--layout=", "--out", "{dir}/out", "x.png"}
            << QStringLiteral("--layout 的值为空");
        QTest::newRow("no sources") << base << QStringLiteral("没有源图片: 请给出 FILE 或 --files-from");
        QTest::newRow("unknown option")
            << with_source + QStringList{"--fast"} << QStringLiteral("未知选项: --fast");
        QTest::newRow("unknown short option")
            << with_source + QStringList{"-x"} << QStringLiteral("未知选项: -x");
        QTest::newRow("missing value")
            << with_source + QStringList{"--jobs"} << QStringLiteral("选项 --jobs 缺少取值");
        QTest::newRow("switch with value")
            << with_source + QStringList{"--quiet=yes"} << QStringLiteral("选项 --quiet 不接受取值");
        QTest::newRow("jobs 0") << with_source + QStringList{"--jobs", "0"}
                                << QStringLiteral("--jobs 的值无效: \"0\" (应为 1 到 1024 的整数)");
        QTest::newRow("jobs word") << with_source + QStringList{"--jobs", "many"}
                                   << QStringLiteral("--jobs 的值无效: \"many\" (应为 1 到 1024 的整数)");
        QTest::newRow("jobs huge") << with_source + QStringList{"--jobs=5000"}
                                   << QStringLiteral("--jobs 的值无效: \"5000\" (应为 1 到 1024 的整数)");
        QTest::newRow("on-existing") << with_source + QStringList{"--on-existing", "ask"}
                                     << QStringLiteral(
                                            "--on-existing 的值无效: \"ask\" (应为 skip、overwrite 或 fail)");
        QTest::newRow("size-mismatch")
            << with_source + QStringList{"--size-mismatch", "stretch"}
            << QStringLiteral("--size-mismatch 的值无效: \"stretch\" (应为 place、scale 或 skip)");
        QTest::newRow("shard I = N") << with_source + QStringList{"--shard", "4/4"}
                                     << QStringLiteral("--shard 的值无效: \"4/4\" (应为 I/N，0 <= I < N)");
        QTest::newRow("shard word") << with_source + QStringList{"--shard", "first"}
                                    << QStringLiteral("--shard 的值无效: \"first\" (应为 I/N，0 <= I < N)");
        QTest::newRow("prefix slash") << with_source + QStringList{"--prefix", "a/b"}
                                      << QStringLiteral("--prefix 含有文件名中不允许的字符: \"a/b\"");
        // Control characters are shown escaped: the refusal stays one line
        // and sends nothing to the terminal.
        QTest::newRow("prefix with a line break")
            << with_source + QStringList{"--prefix", "a\nb\x1b[31m"}
            << QStringLiteral("--prefix 含有文件名中不允许的字符: \"a\\nb\\x1B[31m\"");
        // none.json is never created, so the layout is missing; v3.json, empty.json and named.json
        // are written by usage_errors.
        QTest::newRow("missing layout")
            << QStringList{"--batch", "--layout", "{dir}/none.json", "--out", "{dir}/out", "{dir}/a.png"}
            << QStringLiteral("无法载入布局 {dir}/none.json: 文件不存在");
        QTest::newRow("invalid layout")
            << QStringList{"--batch", "--layout", "{dir}/v3.json", "--out", "{dir}/out", "{dir}/a.png"}
            << QStringLiteral("无法载入布局 {dir}/v3.json: version 必须是 1 或 2 (文件为 3)");
        QTest::newRow("layout without selections")
            << QStringList{"--batch", "--layout", "{dir}/empty.json", "--out", "{dir}/out", "{dir}/a.png"}
            << QStringLiteral("布局中没有选区: {dir}/empty.json");
        // none.txt is likewise never created; the next row passes the scratch folder itself as the
        // list.
        QTest::newRow("missing list") << base + QStringList{"--files-from", "{dir}/none.txt"}
                                      << QStringLiteral("无法读取列表 {dir}/none.txt: 文件不存在");
        QTest::newRow("list is a folder")
            << base + QStringList{"--files-from", "{dir}"} << QStringLiteral("无法读取列表 {dir}: 是文件夹");
        // The manifest's parent folder "no" does not exist, and the run must refuse before making
        // it.
        QTest::newRow("manifest folder missing")
            << with_source + QStringList{"--manifest", "{dir}/no/m.csv"}
            << QStringLiteral("无法写入清单 {dir}/no/m.csv: 文件夹不存在: {dir}/no");
        QTest::newRow("name unknown token")
            << with_source + QStringList{"--name", "{nme}"}
            << QStringLiteral("--name: 命名模板中有未知的占位符 {nme} (可用: {prefix} {stem} {n} {n:03} {name} "
                              "{shape} {x} {y} {w} {h} {date} {time} {timestamp})");
        QTest::newRow("name leaves the folder") << with_source + QStringList{"--name", "../{name}"}
                                                << QStringLiteral("--name: 命名模板中不能有 \"..\" 一段 (会离开输出文件夹)");
        QTest::newRow("name absolute") << with_source + QStringList{"--name", "/abs/{n}"}
                                       << QStringLiteral("--name: 命名模板不能以 / 开头 (绝对路径会离开输出文件夹)");
        QTest::newRow("name unbalanced")
            << with_source + QStringList{"--name", "{name"}
            << QStringLiteral("--name: 命名模板中第 1 个字符 \"{\" 没有配对的 \"}\" (花括号本身写作 {{ 和 }})");
        QTest::newRow("name empty") << with_source + QStringList{"--name="} << QStringLiteral("--name 的值为空");
        // named.json gives the first two selections the same name. With --name {name}/{stem} both
        // map to the same output file, which must be refused before anything is written.
        QTest::newRow("two selections of one name")
            << QStringList{"--batch", "--layout", "{dir}/named.json", "--out", "{dir}/out", "--name", "{name}/{stem}",
                           "{dir}/a.png"}
            << QStringLiteral("{dir}/a.png 的第 1 个选区 \"签名\" 与 {dir}/a.png 的第 2 个选区 \"签名\" 的文件名相同: "
                              "签名/a.png (命名模板中没有 {n})");
        QTest::newRow("coco is a folder") << with_source + QStringList{"--coco", "{dir}"}
                                          << QStringLiteral("无法写入 COCO 文件 {dir}: 是文件夹");
        // a.png exists as a file, so it can serve as neither the YOLO folder nor the output folder
        // in the next row.
        QTest::newRow("yolo is a file") << with_source + QStringList{"--yolo", "{dir}/a.png"}
                                        << QStringLiteral("无法写入 YOLO 标注 {dir}/a.png: 已存在且不是文件夹");
        QTest::newRow("output is a file")
            << QStringList{"--batch", "--layout", "{dir}/layout.json", "--out", "{dir}/a.png", "{dir}/a.png"}
            << QStringLiteral("无法创建输出文件夹 {dir}/a.png: 已存在且不是文件夹");
    }

    // Builds the fixtures, records the folder's file names, then runs the row and requires status
    // 2, exactly the expected line plus a newline on stderr, an empty stdout, the same file names,
    // and no out folder.
    void usage_errors()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, line);
        QTemporaryDir dir;
        write_layout_file(dir.filePath("layout.json"), small_layout());
        Layout empty = small_layout();
        empty.selections.clear();
        write_layout_file(dir.filePath("empty.json"), empty);
        Layout named = small_layout();
        named.selections[0].name = named.selections[1].name = QStringLiteral("签名");
        write_layout_file(dir.filePath("named.json"), named);
        // v3.json is small_layout's text with its version rewritten to 3 by plain text
        // replacement. If the serialized text ever lacked that exact spelling, the file would stay
        // a valid version 1 layout and the row would fail instead of passing vacuously.
        QVERIFY(
            write_file_bytes(dir.filePath("v3.json"),
                             serialize_layout(small_layout()).replace("\"version\": 1", "\"version\": 3")));
        QVERIFY(save_image(dir.filePath("a.png"), source_image(1, QSize(32, 24)), "png"));
        // Taken after every fixture exists, so any difference afterwards can only come from the
        // program.
        const QStringList before = files_under(dir.path());
        // The placeholder is replaced in both the arguments and the expected line, so messages
        // that quote paths are compared in full.
        args.replaceInStrings(QStringLiteral("{dir}"), dir.path());
        line.replace(QStringLiteral("{dir}"), dir.path());

        const Run run = run_cli(args, dir.path());
        QCOMPARE(run.status, CLI_EXIT_USAGE);
        QCOMPARE(QString::fromUtf8(run.err), line + QLatin1Char('\n'));
        QVERIFY(run.out.isEmpty());
        QCOMPARE(files_under(dir.path()), before);
        QVERIFY(!QFileInfo::exists(dir.filePath("out")));
    }

    // --name files the cuts by name; --coco and --yolo are written at the end.
    void names_and_data_sets()
    {
        // Each selection gets its own name, one of them non-ASCII, and the two sources are given
        // as the folder in/.
        QTemporaryDir dir;
        Layout named = small_layout();
        named.selections[0].name = QStringLiteral("签名");
        named.selections[1].name = QStringLiteral("stamp");
        named.selections[2].name = QStringLiteral("date");
        write_layout_file(dir.filePath("named.json"), named);
        for (const char* name : {"a.png", "b.png"})
            QVERIFY(save_image(dir.filePath(QStringLiteral("in/") + name), source_image(1, QSize(32, 24)), "png"));
        // With {name}/{stem}, each selection's name becomes a subfolder and each source's stem the
        // file name. --coco and --yolo add the data set files.
        const Run run = run_cli({"--batch", "--layout", dir.filePath("named.json"), "--out", dir.filePath("out"),
                                 "--name", "{name}/{stem}", "--coco", dir.filePath("boxes.json"), "--yolo",
                                 dir.filePath("labels"), "--quiet", dir.filePath("in")},
                                dir.path());
        QCOMPARE(run.status, CLI_EXIT_OK);
        // Two sources times three selections, filed under date/, stamp/ and the non-ASCII name.
        QCOMPARE(files_under(dir.filePath("out")),
                 (QStringList{"date/a.png", "date/b.png", "stamp/a.png", "stamp/b.png", "签名/a.png", "签名/b.png"}));
        const QJsonObject coco = QJsonDocument::fromJson(read_file_bytes(dir.filePath("boxes.json"))).object();
        // One COCO annotation per written cut: 2 sources × 3 selections = 6.
        QCOMPARE(coco.value("annotations").toArray().size(), 6);
        // YOLO output holds one label file per source plus classes.txt.
        QCOMPARE(files_under(dir.filePath("labels")), (QStringList{"a.txt", "b.txt", "classes.txt"}));
        // classes.txt lists the selection names in layout order, one per line, not in sorted
        // order.
        QCOMPARE(read_file_bytes(dir.filePath("labels/classes.txt")), QByteArray("签名\nstamp\ndate\n"));
    }

    void help_and_version_data()
    {
        QTest::addColumn<QString>("option");
        QTest::addColumn<QString>("first_line");
        // The first line of --version and -v.
        QTest::newRow("--version") << QStringLiteral("--version") << QStringLiteral("Quillane 1.2.0");
        QTest::newRow("-v") << QStringLiteral("-v") << QStringLiteral("Quillane 1.2.0");
        // The first line of --help and -h, the usage synopsis.
        QTest::newRow("--help") << QStringLiteral(
            "--help") << QStringLiteral("用法: quillane --batch --layout L.json --out DIR [选项] FILE...");
        QTest::newRow("-h") << QStringLiteral(
            "-h") << QStringLiteral("用法: quillane --batch --layout L.json --out DIR [选项] FILE...");
    }

    void help_and_version()
    {
        QFETCH(QString, option);
        QFETCH(QString, first_line);
        QTemporaryDir dir;
        // Run with nothing but the option, in an empty folder.
        const Run run = run_cli({option}, dir.path());
        QCOMPARE(run.status, CLI_EXIT_OK);
        QCOMPARE(QString::fromUtf8(run.out).section('\n', 0, 0), first_line);
        QVERIFY(run.err.isEmpty());
        // Only --help and -h contain an 'h', so only their output is searched for every batch
        // option.
        if (option.contains('h')) {
            for (const char* name : {"--layout", "--out", "--files-from", "--jobs", "--on-existing",
                                     "--size-mismatch", "--shard", "--manifest", "--prefix", "--quiet"})
                QVERIFY2(run.out.contains(name), name);
        }
    }

    // Good sources, a damaged one and two with the same name: one JSON line
    // per (source, selection), each agreeing with the disk, status 1 for the
    // damaged source; the program folder and the working folder keep no
    // trace (no app.log, config.json untouched).
    void json_lines_agree_with_files()
    {
        // Four sources: a/0, b/0, a/1, b/1. The damaged file added to a/ makes five sources when
        // a/ is given as a folder alongside b/0.png and b/1.png.
        SourceSet set(4, QSize(32, 24), small_layout());
        // Starts like a PNG but breaks off, so the source is recognized and then fails to decode.
        QVERIFY(write_file_bytes(set.path("a/damaged.png"), "\x89PNG\r\n\x1a\n broken"));
        // config.json beside the program is read before the run, whether or not it exists, to
        // prove afterwards that a batch run neither created nor changed it.
        const QString config = QFileInfo(BINARY).dir().filePath("config.json");
        const bool config_existed = QFileInfo::exists(config);
        const QByteArray config_bytes = read_file_bytes(config);

        const QString out = set.path("out");
        const Run run = run_cli({"--batch", "--layout", set.layout, "--out", out, "--prefix", "p",
                                 set.path("a"), set.path("b/0.png"), set.path("b/1.png")},
                                set.dir.path());
        // One failed source makes the whole run end with status 1, even though the other four were
        // cut.
        QCOMPARE(run.status, CLI_EXIT_FAILED);
        bool ok = false;
        const QList<JsonLine> lines = json_lines(run.out, &ok);
        QVERIFY2(ok, run.out.constData());
        // Five sources times three selections. The damaged source still gets one failed line per
        // selection of the layout.
        QCOMPARE(lines.size(), 5 * 3);

        QSet<QString> seen;
        for (const JsonLine& line : lines) {
            // No two lines share an output path, the failed ones included.
            QVERIFY(!seen.contains(line.output));
            seen.insert(line.output);
            QVERIFY(line.n >= 1 && line.n <= 3);
            // All outputs lie directly in out: the default names have no subfolder.
            QCOMPARE(QFileInfo(line.output).absolutePath(), out);
            if (line.source.endsWith("damaged.png")) {
                QCOMPARE(line.status, QStringLiteral("failed"));
                QVERIFY(!line.reason.isEmpty());
                QVERIFY(!QFileInfo::exists(line.output));
                continue;
            }
            QCOMPARE(line.status, QStringLiteral("written"));
            QVERIFY(line.reason.isEmpty());
            // The expected bytes come from decoding the source in-process and running the single
            // export of selection n − 1, since n counts from 1.
            const QImage raster = decode_image_file(line.source);
            QCOMPARE(read_file_bytes(line.output),
                     single_export_bytes(raster, small_layout().selections.at(line.n - 1)));
        }
        // Prefix p, stem 0 and selection 1. Both sources named 0.png are cut, and one of them gets
        // the stem "0~2" so neither overwrites the other.
        QVERIFY(seen.contains(out + "/p_0_1.png"));
        QVERIFY(seen.contains(out + "/p_0~2_1.png"));
        // Four good sources times three selections; the damaged source leaves no file.
        QCOMPARE(files_under(out).size(), 12);
        // The damaged source's failure is told once on stderr, with its reason.
        const QString err = QString::fromUtf8(run.err);
        // Exactly once, although the damaged source has three failed JSON lines.
        QCOMPARE(err.count(QStringLiteral("失败: %1: ").arg(set.path("a/damaged.png"))), 1);

        QVERIFY(!QFileInfo::exists(set.path("app.log")));
        QCOMPARE(QFileInfo::exists(config), config_existed);
        QCOMPARE(read_file_bytes(config), config_bytes);
    }

    // --grid and --detect make the selections on each source: the files are
    // those of a single export of the generated regions, and a source that
    // yields none gets one failed line numbered 0.
    void selections_made_on_each_source()
    {
        QTemporaryDir dir;
        // A 60 x 40 transparent sheet with two opaque boxes: 10 x 8 at (4, 5) and 12 x 12 at (40,
        // 20).
        QImage sheet = filled_image(60, 40, qRgba(0, 0, 0, 0));
        fill_box(sheet, QRect(4, 5, 10, 8), qRgba(250, 10, 10, 255));
        fill_box(sheet, QRect(40, 20, 12, 12), qRgba(10, 10, 250, 255));
        QVERIFY(sheet.save(dir.filePath("sheet.png")));
        // An 8 x 8 fully transparent image, where detection finds nothing.
        QVERIFY(filled_image(8, 8, qRgba(0, 0, 0, 0)).save(dir.filePath("empty.png")));

        // With a transparent background and margin 0, each detected region should be exactly one
        // box.
        const Run detected = run_cli({"--batch", "--quiet", "--detect", "background=transparent,margin=0", "--out",
                                      dir.filePath("d"), dir.filePath("sheet.png"), dir.filePath("empty.png")},
                                     dir.path());
        // Status 1 because empty.png yields no region.
        QCOMPARE(detected.status, CLI_EXIT_FAILED);
        bool ok = false;
        const QList<JsonLine> lines = json_lines(detected.out, &ok);
        QVERIFY(ok);
        // Two regions from the sheet plus one failed line for empty.png.
        QCOMPARE(lines.size(), 3);
        const QImage raster = decode_image_file(dir.filePath("sheet.png"));
        for (const JsonLine& line : lines) {
            if (line.source.endsWith("empty.png")) {
                // A source with no selections gets a single line numbered 0 rather than one per
                // selection.
                QCOMPARE(line.n, 0);
                QCOMPARE(line.status, QStringLiteral("failed"));
                QVERIFY(line.reason.contains(QStringLiteral("未找到区域")));
                continue;
            }
            // This relies on the box at (4, 5) being region 1 and the one at (40, 20) region 2.
            const QRect box = line.n == 1 ? QRect(4, 5, 10, 8) : QRect(40, 20, 12, 12);
            QCOMPARE(read_file_bytes(line.output),
                     single_export_bytes(raster, make_selection(SHAPE_RECT, box.x(), box.y(), box.width(),
                                                                  box.height())));
        }

        // Three columns and two rows over 60 x 40 make six 20 x 20 cells, each cut as a circle.
        const Run grid = run_cli({"--batch", "--quiet", "--grid", "rows=2,cols=3,shape=circle", "--out",
                                  dir.filePath("g"), dir.filePath("sheet.png")},
                                 dir.path());
        QCOMPARE(grid.status, CLI_EXIT_OK);
        QCOMPARE(files_under(dir.filePath("g")),
                 (QStringList{"sheet_1.png", "sheet_2.png", "sheet_3.png", "sheet_4.png", "sheet_5.png",
                              "sheet_6.png"}));
        // The last cell's file is one whole cell: 60 / 3 = 20 wide, 40 / 2 = 20 high.
        QCOMPARE(QImage(dir.filePath("g/sheet_6.png")).size(), QSize(20, 20));
    }

    // A generated flatbed scan with the default detection: each photo a
    // turned selection, its file the engine's upright cut of it; --trim
    // trims and pads each cut after that.
    void detected_scan_gives_turned_cuts()
    {
        QTemporaryDir dir;
        // A generated scan in memory; its suffix decides the file name it is written under.
        const Sample scan = make_sample(SampleKind::Scan, 3, 100);
        const QString path = dir.filePath(QStringLiteral("scan.") + scan.suffix);
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // The write is checked in full before the file is closed and decoded.
            QCOMPARE(file.write(scan.bytes), qint64(scan.bytes.size()));
        }
        const QImage raster = decode_image_file(path);
        // The test runs the same detection in-process with default settings to know the expected
        // regions.
        const DetectResult expected = detect_regions(raster, DetectSettings());
        // The generated scan must be detected as textured, and at least one region must be turned
        // (non-zero angle) for this test to cover rotation.
        QVERIFY(expected.textured);
        int turned = 0;
        for (const TurnedRect& region : expected.regions)
            turned += region.angle != 0 ? 1 : 0;
        QVERIFY(turned > 0);

        // An empty --detect value asks for the default detection, the same settings as
        // DetectSettings() above.
        const Run run = run_cli({"--batch", "--quiet", "--detect", "", "--out", dir.filePath("d"), path}, dir.path());
        QCOMPARE(run.status, CLI_EXIT_OK);
        bool ok = false;
        const QList<JsonLine> lines = json_lines(run.out, &ok);
        QVERIFY(ok);
        QCOMPARE(lines.size(), expected.regions.size());
        for (const JsonLine& line : lines) {
            // Lines are matched to regions by number, n − 1, so the program must number regions in
            // detection order.
            const TurnedRect& region = expected.regions.at(line.n - 1);
            // Rebuilds the region as a rectangle selection carrying the region's angle, the
            // upright cut the window would make.
            Selection selection = make_selection(SHAPE_RECT, region.rect);
            selection.angle = region.angle;
            QCOMPARE(read_file_bytes(line.output), single_export_bytes(raster, selection));
            // The file's size is the region's width and height cut to whole pixels, showing the
            // cut is upright and not the turned box's bounding rectangle.
            QCOMPARE(QImage(line.output).size(), QSize(int(region.rect.width()), int(region.rect.height())));
        }

        // Padding with trimming off keeps the whole cut and adds 3 pixels a side.
        const Run trimmed = run_cli({"--batch", "--quiet", "--detect", "", "--trim", "trim=off,pad=3", "--out",
                                     dir.filePath("t"), path},
                                    dir.path());
        QCOMPARE(trimmed.status, CLI_EXIT_OK);
        // ok from the first run is reused; this run's lines are checked only for their count and
        // sizes.
        const QList<JsonLine> trimmed_lines = json_lines(trimmed.out, &ok);
        QCOMPARE(trimmed_lines.size(), expected.regions.size());
        for (const JsonLine& line : trimmed_lines) {
            const TurnedRect& region = expected.regions.at(line.n - 1);
            // With trimming off, each cut keeps its full size plus 3 pixels on every side: a 40 x
            // 30 region, for example, becomes 46 x 36.
            QCOMPARE(QImage(line.output).size(), QSize(int(region.rect.width()) + 6, int(region.rect.height()) + 6));
        }
    }

    void quiet_keeps_errors_only()
    {
        // Two sources, but only folder a, holding a/0.png alone, is given.
        SourceSet set(2, QSize(32, 24), small_layout());
        const Run good =
            run_cli({"--batch", "--quiet", "--layout", set.layout, "--out", set.path("out"), set.path("a")},
                    set.dir.path());
        // A successful quiet run says nothing on stderr. Its JSON lines still go to stdout, one
        // per selection.
        QCOMPARE(good.status, CLI_EXIT_OK);
        QVERIFY2(good.err.isEmpty(), good.err.constData());
        QCOMPARE(good.out.count('\n'), 3);

        const Run bad = run_cli(
            {"--batch", "--quiet", "--layout", set.layout, "--out", set.path("out"), set.path("missing.png")},
            set.dir.path());
        // A missing source still produces exactly its failure line on stderr, even under --quiet.
        QCOMPARE(bad.status, CLI_EXIT_FAILED);
        QCOMPARE(QString::fromUtf8(bad.err),
                 QStringLiteral("失败: %1: 文件不存在\n").arg(set.path("missing.png")));
    }


    // ---- output options

    void output_formats_data()
    {
        // Options added to the run, the expected file extension, the format read from the file's
        // content, the allowed 8-bit error, whether 16-bit samples are checked, and whether the
        // "JPEG does not support transparency" note must appear.
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QString>("extension");
        QTest::addColumn<QByteArray>("format"); // told by the content
        QTest::addColumn<int>("tolerance");      // 8-bit steps inside the rectangle
        QTest::addColumn<bool>("deep");
        QTest::addColumn<bool>("matte_note");
        // The default output is PNG and lossless: zero tolerance.
        QTest::newRow("png") << QStringList{} << "png" << QByteArray("png") << 0 << false << false;
        QTest::newRow("png level 1") << QStringList{"--png-level", "1"} << "png" << QByteArray("png") << 0 << false
                                     << false;
        // --depth source keeps the 16-bit samples, checked exactly in output_formats.
        QTest::newRow("png 16 bits") << QStringList{"--depth", "source"} << "png" << QByteArray("png") << 0 << true
                                     << false;
        // JPEG at quality 95 may differ by 6 steps. The note about transparency appears once
        // because the circle needs alpha.
        QTest::newRow("jpeg") << QStringList{"--format", "jpeg", "--quality", "95"} << "jpg" << QByteArray("jpeg")
                              << 6 << false << true;
        QTest::newRow("webp lossy") << QStringList{"--format", "webp", "--quality", "90"} << "webp"
                                    << QByteArray("webp") << 8 << false << false;
        QTest::newRow("webp lossless") << QStringList{"--format", "webp", "--lossless"} << "webp"
                                       << QByteArray("webp") << 0 << false << false;
        // --format source follows the source's format, PNG here.
        QTest::newRow("source") << QStringList{"--format", "source"} << "png" << QByteArray("png") << 0 << false
                                << false;
    }

    // Each format end to end: names by the format, the file's content of
    // that format, the source's profile byte for byte, the samples of the
    // source inside the cut (all 16 bits under --depth source), the matte
    // told once.
    void output_formats()
    {
        QFETCH(QStringList, options);
        QFETCH(QString, extension);
        QFETCH(QByteArray, format);
        QFETCH(int, tolerance);
        QFETCH(bool, deep);
        QFETCH(bool, matte_note);
        DeepSource set;
        // The row's options sit between the fixed arguments and the source.
        const Run run = run_cli(QStringList{"--batch", "--layout", set.layout, "--out", set.path("out")} + options
                                    + QStringList{set.source},
                                set.dir.path());
        QCOMPARE(run.status, CLI_EXIT_OK);
        // Output names follow the stem "deep" and the selection number, with the row's extension.
        QCOMPARE(files_under(set.path("out")), (QStringList{"deep_1." + extension, "deep_2." + extension}));
        // The transparency note must appear once for the whole run, not once per file.
        QCOMPARE(QString::fromUtf8(run.err).count(QStringLiteral("JPEG 不支持透明")), matte_note ? 1 : 0);
        for (const QString& name : files_under(set.path("out"))) {
            const QString file = set.path("out/" + name);
            // QImageReader::format() identifies the file by its content, so a file named .jpg that
            // holds PNG data would fail here.
            QCOMPARE(QImageReader(file).format(), format);
            // Each output must carry the source's profile byte for byte.
            QCOMPARE(read_source_info_file(file).icc, set.profile);
        }
        const QString rect = set.path("out/deep_1." + extension);
        // Under --depth source the rectangle's 16-bit samples must equal the source's exactly: cut
        // pixel (x, y) is source pixel (x + 2, y + 1).
        if (deep) {
            const QImage cut = decode_png16_file(rect);
            QCOMPARE(cut.size(), QSize(12, 9));
            for (int y = 0; y < 9; ++y)
                for (int x = 0; x < 12; ++x)
                    for (int c = 0; c < 3; ++c)
                        QCOMPARE(codec_test::pixel64(cut, x, y)[std::size_t(c)], DeepSource::sample(x + 2, y + 1, c));
            return;
        }
        const QImage cut = decode_image_file(rect);
        QCOMPARE(cut.size(), QSize(12, 9));
        int worst = 0;
        for (int y = 0; y < 9; ++y)
            for (int x = 0; x < 12; ++x)
                for (int c = 0; c < 3; ++c) {
                    // The rounded 8-bit value of the 16-bit sample. For sample 6900: (6900·255 +
                    // 32767) / 65535 = 27.
                    const int expected = (DeepSource::sample(x + 2, y + 1, c) * 255 + 32767) / 65535;
                    // Reads channel c from the decoded pixel's four bytes and keeps the largest
                    // absolute difference seen.
                    worst = std::max(worst, std::abs(int(cut.constScanLine(y)[4 * x + c]) - expected));
                }
        // The largest difference is printed when it exceeds the row's tolerance.
        QVERIFY2(worst <= tolerance, qPrintable(QString::number(worst)));
    }

    void output_options_refused_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QString>("line");
        // Each row is one bad value for an output option and the exact stderr line; an empty line
        // means only the line's beginning is checked.
        QTest::newRow("quality 0") << QStringList{"--quality", "0"}
                                   << "--quality 的值无效: \"0\" (应为 1 到 100 的整数)";
        QTest::newRow("format") << QStringList{"--format", "tiff"}
                                << "--format 的值无效: \"tiff\" (应为 png、jpeg、webp 或 source)";
        QTest::newRow("matte") << QStringList{"--matte", "#fff"}
                               << "--matte 的值无效: \"#fff\" (应为 #rrggbb 或颜色名 (如 white、black))";
        QTest::newRow("depth") << QStringList{"--depth", "16"} << "--depth 的值无效: \"16\" (应为 8 或 source)";
        QTest::newRow("png level") << QStringList{"--png-level", "13"}
                                   << "--png-level 的值无效: \"13\" (应为 0 到 12 的整数)";
        // The three --scale rows check only the line's beginning and its count: zero, negative or
        // too large are all refused.
        QTest::newRow("scale 0") << QStringList{"--scale", "0"} << QString();
        QTest::newRow("scale negative") << QStringList{"--scale", "-1"} << QString();
        QTest::newRow("scale absurd") << QStringList{"--scale", "16384"} << QString();
    }

    // One line, status 2, nothing written.
    void output_options_refused()
    {
        QFETCH(QStringList, options);
        QFETCH(QString, line);
        DeepSource set;
        const Run run = run_cli(QStringList{"--batch", "--quiet", "--layout", set.layout, "--out", set.path("out")}
                                    + options + QStringList{set.source},
                                set.dir.path());
        // Refused before any work, status 2.
        QCOMPARE(run.status, CLI_EXIT_USAGE);
        const QString err = QString::fromUtf8(run.err);
        // Exactly one line on stderr, even under --quiet.
        QCOMPARE(err.count('\n'), 1);
        // Builds the expected start from the option itself: "--quality" gives "--quality 的值无效: ".
        QVERIFY2(err.startsWith(QStringLiteral("--%1 的值无效: ").arg(options.at(0).mid(2))), qPrintable(err));
        if (!line.isEmpty())
            QCOMPARE(err, line + '\n');
        // The output folder holds nothing, or does not exist at all.
        QVERIFY(files_under(set.path("out")).isEmpty());
    }

    void same_bytes_as_the_window_data()
    {
        QTest::addColumn<QStringList>("options");
        // A JPEG with a matte colour, lossless WebP at half scale, and 16-bit PNG at level 1.
        QTest::newRow("jpeg matte") << QStringList{"--format", "jpeg", "--quality", "80", "--matte", "#203040"};
        QTest::newRow("webp scaled") << QStringList{"--format", "webp", "--lossless", "--scale", "0.5"};
        QTest::newRow("16 bits level 1") << QStringList{"--depth", "source", "--png-level", "1"};
    }

    // The window's single export (the engine over the raster it loaded,
    // with what its file told) and the command line write the same bytes
    // for the same options.
    void same_bytes_as_the_window()
    {
        QFETCH(QStringList, options);
        DeepSource set;
        OutputOptions output;
        // Turns the row's options into the in-process OutputOptions. apply_output_option returns
        // an empty string on success. --lossless is the only switch in these rows; every other
        // option takes the next word as its value.
        for (int i = 0; i < options.size(); ++i) {
            const bool is_switch = options.at(i) == "--lossless";
            QCOMPARE(apply_output_option(output, options.at(i).mid(2), is_switch ? QString() : options.at(i + 1)),
                     QString());
            // Skips the value consumed above.
            i += is_switch ? 0 : 1;
        }
        // Prefix w here and below, so both sides name their files alike.
        const Run run = run_cli(QStringList{"--batch", "--quiet", "--layout", set.layout, "--out", set.path("cli"),
                                            "--prefix", "w"}
                                    + options + QStringList{set.source},
                                set.dir.path());
        QCOMPARE(run.status, CLI_EXIT_OK);

        ExportOptions window;
        window.output = output;
        window.source = read_source_info_file(set.source);
        // Decodes as the window does, then asks deep_raster_for for a deep raster. It is used
        // instead when non-null, which the --depth source row needs.
        QImage raster = decode_for_display(set.source).raster;
        const QImage deep = deep_raster_for(set.source, window.source, output, raster.size());
        if (!deep.isNull())
            raster = deep;
        QDir().mkpath(set.path("gui"));
        const Layout layout = read_layout_file(set.layout);
        // The single export writes into gui/ with the same prefix, the naming NAMING_PREFIX_ONLY
        // and the options parsed above.
        const ExportReport report =
            run_export(raster, layout.selections, set.path("gui"), QStringLiteral("w"), NAMING_PREFIX_ONLY, window);
        QCOMPARE(report.written, 2);
        const QStringList gui = files_under(set.path("gui"));
        const QStringList cli = files_under(set.path("cli"));
        QCOMPARE(gui.size(), 2);
        QCOMPARE(cli.size(), 2);
        // Both lists come from files_under and are compared pair by pair, extension and bytes,
        // assuming the same order on both sides.
        for (int i = 0; i < 2; ++i) {
            QCOMPARE(QFileInfo(gui.at(i)).suffix(), QFileInfo(cli.at(i)).suffix());
            QVERIFY2(read_file_bytes(set.path("gui/" + gui.at(i))) == read_file_bytes(set.path("cli/" + cli.at(i))),
                     qPrintable(gui.at(i)));
        }
    }

    // The command line and the in-process batch (the window's) write the
    // same names with the same bytes, and the same manifest.
    void same_files_as_the_window()
    {
        // Six JPEG sources, a/0..2 and b/0..2, so three names occur twice.
        SourceSet set(6, QSize(32, 24), small_layout(), "jpg");
        // The in-process batch is given the same sources, layout, prefix and a manifest.
        BatchJob job;
        job.sources = set.sources;
        job.layout = small_layout();
        job.out_dir = set.path("gui");
        job.prefix = QStringLiteral("Zentrobel");
        job.manifest_path = set.path("gui.csv");
        // The in-process batch writes into an existing folder, so it is made here.
        QDir().mkpath(job.out_dir);
        const BatchSummary summary = run_batch(job);
        // Six sources times three selections.
        QCOMPARE(summary.written, 18);

        // Three jobs and the list file, so neither parallel work nor reading the list may change
        // names or bytes.
        const Run run =
            run_cli({"--batch", "--layout", set.layout, "--out", set.path("cli"), "--prefix", "Zentrobel",
                     "--manifest", set.path("cli.csv"), "--files-from", set.list, "--jobs", "3"},
                    set.dir.path());
        QCOMPARE(run.status, CLI_EXIT_OK);
        const QStringList files = files_under(job.out_dir);
        QCOMPARE(files.size(), 18);
        QCOMPARE(files_under(set.path("cli")), files);
        for (const QString& name : files)
            QVERIFY2(read_file_bytes(set.path("gui/" + name)) == read_file_bytes(set.path("cli/" + name)),
                     qPrintable(name));
        // Output paths in the manifest differ only by the folder name, so cli.csv with /cli/
        // replaced by /gui/ must equal gui.csv.
        QCOMPARE(QString::fromUtf8(read_file_bytes(set.path("cli.csv"))).replace("/cli/", "/gui/"),
                 QString::fromUtf8(read_file_bytes(set.path("gui.csv"))));
    }

    void sources_from_standard_input()
    {
        SourceSet set(4, QSize(32, 24), small_layout());
        // Relative paths read from standard input are resolved in the working folder. A CRLF
        // ending is accepted and the trailing blank line ignored, and --out "out" is relative too.
        const Run run = run_cli({"--batch", "--layout", set.layout, "--out", "out", "--files-from", "-"},
                                set.dir.path(), "a/0.png\r\nb/1.png\n\n");
        QCOMPARE(run.status, CLI_EXIT_OK);
        // a/0.png and b/1.png have different stems, so no "~2" name appears.
        QCOMPARE(files_under(set.path("out")),
                 (QStringList{"0_1.png", "0_2.png", "0_3.png", "1_1.png", "1_2.png", "1_3.png"}));
    }

    // Four shards through GNU parallel: together exactly the files of one
    // unsharded run, byte for byte, each written once.
    void shards_through_gnu_parallel()
    {
        // GNU parallel must be installed; its absence fails the test rather than skipping it.
        const QString parallel = QStandardPaths::findExecutable("parallel");
        QVERIFY2(!parallel.isEmpty(), "GNU parallel (Debian package parallel) is needed");
        // 22 sources, a/0..10 and b/0..10, so every stem occurs twice across the shards.
        SourceSet set(22, QSize(32, 24), small_layout());
        const Run whole = run_cli({"--batch", "--quiet", "--layout", set.layout, "--out", set.path("whole"),
                                   "--files-from", set.list},
                                  set.dir.path());
        QCOMPARE(whole.status, CLI_EXIT_OK);

        // parallel runs up to four jobs and replaces {} with each of 0, 1, 2 and 3: once in
        // --shard {}/4 and once in the manifest name. Each job cuts with one thread, and
        // --will-cite silences parallel's citation notice.
        const Run sharded = run_program(parallel,
                                        {"--will-cite",
                                         "--jobs",
                                         "4",
                                         "--joblog",
                                         set.path("joblog"),
                                         BINARY,
                                         "--batch",
                                         "--quiet",
                                         "--jobs",
                                         "1",
                                         "--layout",
                                         set.layout,
                                         "--out",
                                         set.path("sharded"),
                                         "--files-from",
                                         set.list,
                                         "--shard",
                                         "{}/4",
                                         "--manifest",
                                         set.path("manifest-{}.csv"),
                                         ":::",
                                         "0",
                                         "1",
                                         "2",
                                         "3"},
                                        set.dir.path());
        // parallel's status 0 means every one of the four jobs ended with status 0.
        QCOMPARE(sharded.status, 0);
        bool ok = false;
        const QList<JsonLine> lines = json_lines(sharded.out, &ok);
        QVERIFY(ok);
        // All four jobs' lines together: 22 sources × 3 selections, each written once.
        QCOMPARE(lines.size(), 22 * 3);
        QSet<QString> outputs;
        for (const JsonLine& line : lines) {
            QCOMPARE(line.status, QStringLiteral("written"));
            QVERIFY2(!outputs.contains(line.output), qPrintable(line.output));
            outputs.insert(line.output);
        }
        const QStringList files = files_under(set.path("whole"));
        QCOMPARE(files.size(), 22 * 3);
        // The sharded folder holds the same names as the unsharded run, and the loop below checks
        // the same bytes.
        QCOMPARE(files_under(set.path("sharded")), files);
        for (const QString& name : files)
            QVERIFY(read_file_bytes(set.path("whole/" + name))
                    == read_file_bytes(set.path("sharded/" + name)));

        // Each source is in exactly one shard's manifest.
        QMap<QString, int> shard_of;
        for (int shard = 0; shard < 4; ++shard) {
            // The first row is the header, and column 0 holds the source path.
            const QVector<QStringList> rows = parse_csv(
                QString::fromUtf8(read_file_bytes(set.path(QStringLiteral("manifest-%1.csv").arg(shard)))));
            // Every shard got at least one source; 22 sources over 4 shards leave none empty.
            QVERIFY(rows.size() > 1);
            for (int r = 1; r < rows.size(); ++r) {
                const QString& source = rows.at(r).at(0);
                QVERIFY(!shard_of.contains(source) || shard_of.value(source) == shard);
                shard_of[source] = shard;
            }
        }
        // Every one of the 22 sources appears in some manifest.
        QCOMPARE(shard_of.size(), 22);
    }

    // SVGs among the sources (one showing itself, which crashed the run
    // with status 139, one showing a FIFO, which blocked it for good), also
    // under a .png name: refused with the reason, the rest cut, status 1.
    void svg_sources_fail_with_their_reason()
    {
        SourceSet set(1, QSize(32, 24), small_layout());
        // A FIFO; an SVG that refers to it must be refused before anything opens it.
        QVERIFY(make_fifo(set.path("pipe")));
        QStringList svgs;
        // The same SVG text under an .svg and under a .png name, so the refusal must follow the
        // content and not the suffix.
        for (const char* name : {"self.svg", "self.png"}) {
            QVERIFY(write_file_bytes(set.path(name), svg_showing(QString::fromLatin1(name))));
            svgs << set.path(name);
        }
        for (const char* name : {"fifo.svg", "fifo.png"}) {
            QVERIFY(write_file_bytes(set.path(name), svg_showing(set.path("pipe"))));
            svgs << set.path(name);
        }
        // Four SVG sources and one real PNG: 5 × 3 = 15 lines.
        const Run run = run_cli(QStringList{"--batch", "--quiet", "--layout", set.layout, "--out", set.path("out")}
                                    + svgs + set.sources,
                                set.dir.path());
        QCOMPARE(run.status, CLI_EXIT_FAILED);
        bool ok = false;
        const QList<JsonLine> lines = json_lines(run.out, &ok);
        QVERIFY(ok);
        QCOMPARE(lines.size(), 5 * 3);
        for (const JsonLine& line : lines) {
            if (svgs.contains(line.source)) {
                QCOMPARE(line.status, QStringLiteral("failed"));
                // Every SVG line, including those named .png, gives the same reason.
                QCOMPARE(line.reason, QStringLiteral("不支持的图片格式 (svg)"));
            } else {
                QCOMPARE(line.status, QStringLiteral("written"));
            }
        }
    }

    // Asked twice to stop while a large cut is being encoded, the run ends
    // at once by the signal, without finishing that file and without
    // leaving any part of it.
    void a_second_signal_ends_the_run_at_once_data()
    {
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("second");
        // Either the same signal twice or two different ones; the run must end by a signal in both
        // rows.
        QTest::newRow("SIGTERM twice") << int(SIGTERM) << int(SIGTERM);
        QTest::newRow("SIGINT, then SIGTERM") << int(SIGINT) << int(SIGTERM);
    }

    void a_second_signal_ends_the_run_at_once()
    {
        QFETCH(int, first);
        QFETCH(int, second);
        QTemporaryDir dir;
        // A 4 x 3 source, so the cost of the cut comes from the selection alone.
        QVERIFY(save_image(dir.filePath("tiny.png"), source_image(1, QSize(4, 3)), "png"));
        Layout layout;
        layout.image_size = QSize(4, 3);
        // 144 MB of pixels, within the output bound of any source.
        layout.selections = {make_selection(SHAPE_CIRCLE, -3000, -3000, 6000, 6000)};
        write_layout_file(dir.filePath("layout.json"), layout);
        const QString out = dir.filePath("out");
        // One job, so the single large cut runs alone. Output goes to files because this test
        // reaps the child itself to read how it ended.
        const pid_t pid = spawn_cli({"--batch", "--jobs", "1", "--layout", dir.filePath("layout.json"), "--out", out,
                                     dir.filePath("tiny.png")},
                                    dir.filePath("stdout"), dir.filePath("stderr"));
        QVERIFY(pid > 0);
        // The cut is under way once its pixels are in memory.
        qint64 resident = 0;
        // Polls every 0.5 ms, up to 30000 times, until 100 MiB (102400 KiB) are resident. It stops
        // early if resident_kib returns −1 because the process has ended.
        for (int i = 0; i < 30000 && resident >= 0 && resident < 100 * 1024; ++i) {
            QThread::usleep(500);
            resident = resident_kib(pid);
        }
        const bool cutting = resident >= 100 * 1024;
        // Signals go only to a running cut; otherwise the status check below fails with its
        // message.
        if (cutting) {
            QCOMPARE(::kill(pid, first), 0);
            // Waits up to 10000 × 200 µs = 2 s until the first signal has been taken, so the
            // second is not merged into the still-pending first.
            for (int i = 0; i < 10000 && signal_pending(pid, first); ++i)
                QThread::usleep(200);
            QCOMPARE(::kill(pid, second), 0);
        }
        // The child is reaped before any check, so a failed check leaves no process behind.
        const int status = wait_for_end(pid);
        QVERIFY2(cutting, "the run ended before the cut could be interrupted");
        // Ended by the one of the two that its handler took second (the
        // two may be taken on two threads at once).
        QVERIFY2(WIFSIGNALED(status) && (WTERMSIG(status) == first || WTERMSIG(status) == second),
                 qPrintable(QString::number(status)));
        // No finished file and no partial file: the interrupted cut left nothing in out.
        QCOMPARE(files_under(out), QStringList());
        // Nothing was written to stdout, since no cut was finished and reported.
        QVERIFY(read_file_bytes(dir.filePath("stdout")).isEmpty());
    }

    // Something other than a regular file at an output name (a link to a
    // file outside the folder, a dangling link, a folder): never written
    // through and never counted as done, whatever --on-existing says.
    void occupied_output_names_data()
    {
        // Each policy is tried; none may write through the occupied names.
        QTest::addColumn<QString>("on_existing");
        QTest::newRow("skip") << QStringLiteral("skip");
        QTest::newRow("overwrite") << QStringLiteral("overwrite");
        QTest::newRow("fail") << QStringLiteral("fail");
    }

    void occupied_output_names()
    {
        QFETCH(QString, on_existing);
        SourceSet set(1, QSize(32, 24), small_layout());
        const QString out = set.path("out");
        // A folder at the third cut's name.
        QVERIFY(QDir().mkpath(out + "/0_3.png"));
        QVERIFY(write_file_bytes(set.path("victim.txt"), "keep me"));
        // The link target is relative to out, so 0_1.png points to victim.txt beside out, outside
        // the output folder.
        QVERIFY(QFile::link(QStringLiteral("../victim.txt"), out + "/0_1.png"));
        // created.txt does not exist: 0_2.png dangles, and writing through it would create the
        // file.
        QVERIFY(QFile::link(QStringLiteral("../created.txt"), out + "/0_2.png"));
        const Run run = run_cli({"--batch", "--quiet", "--on-existing", on_existing, "--layout", set.layout, "--out",
                                 out, set.path("a")},
                                set.dir.path());
        // Status 1 in every row, since all three cuts fail.
        QCOMPARE(run.status, CLI_EXIT_FAILED);
        bool ok = false;
        const QList<JsonLine> lines = json_lines(run.out, &ok);
        QVERIFY(ok);
        QCOMPARE(lines.size(), 3);
        // The kind named in each reason, by selection: link, link, folder.
        const QStringList kinds = {QStringLiteral("符号链接"), QStringLiteral("符号链接"), QStringLiteral("文件夹")};
        for (int n = 1; n <= 3; ++n) {
            const JsonLine line = line_of(lines, QStringLiteral("0_%1.png").arg(n));
            QCOMPARE(line.status, QStringLiteral("failed"));
            // Each reason names the output path and the kind of thing found there.
            QCOMPARE(line.reason, QStringLiteral("无法写入文件 %1: 已存在且不是文件 (%2)").arg(line.output, kinds.at(n - 1)));
        }
        // The link's target is unchanged, the dangling target was not created, and all three
        // entries are still what they were.
        QCOMPARE(read_file_bytes(set.path("victim.txt")), QByteArray("keep me"));
        QVERIFY(!QFileInfo::exists(set.path("created.txt")));
        QVERIFY(QFileInfo(out + "/0_1.png").isSymLink());
        QVERIFY(QFileInfo(out + "/0_2.png").isSymLink());
        QVERIFY(QFileInfo(out + "/0_3.png").isDir());
    }

    // A file whose name is not UTF-8 in a scanned folder is cut like any
    // other (it was dropped without a word, and the run said all was done);
    // the JSON lines show its bytes escaped.
    void names_that_are_not_utf8()
    {
        SourceSet set(2, QSize(32, 24), small_layout());
        // The folder's native bytes, so a name with a raw 0xE9 byte can be appended without going
        // through QString.
        const QByteArray folder = QFile::encodeName(set.path("a"));
        // A copy of a/0.png under a name with a Latin-1 byte, which is not valid UTF-8.
        QVERIFY(write_native_file(folder + "/latin1_\xe9.png", read_file_bytes(set.sources.at(0))));
        const Run run = run_cli({"--batch", "--layout", set.layout, "--out", set.path("out"), set.path("a")},
                                set.dir.path());
        QCOMPARE(run.status, CLI_EXIT_OK);
        // The last stderr line is the summary: two sources, six files, nothing skipped or failed.
        QVERIFY2(QString::fromUtf8(run.err).endsWith(
                     QStringLiteral("完成: 源图片 2/2 个 (无法读取 0 个)，写入 6 个文件，跳过 0 个，失败 0 个\n")),
                 run.err.constData());
        bool ok = false;
        const QList<JsonLine> lines = json_lines(run.out, &ok);
        QVERIFY(ok);
        // a/0.png and the copy, three cuts each.
        QCOMPARE(lines.size(), 6);
        // In the JSON lines the byte is written as the text \xE9, both in the output name and in
        // the source path.
        const JsonLine line = line_of(lines, QStringLiteral("latin1_\\xE9_2.png"));
        QCOMPARE(line.source, set.path("a") + QStringLiteral("/latin1_\\xE9.png"));
        QCOMPARE(line.status, QStringLiteral("written"));
        const QByteArray out = QFile::encodeName(set.path("out"));
        // The file itself is found by its raw name and holds selection 2 of the copied image.
        QCOMPARE(read_native_file(out + "/latin1_\xe9_2.png"),
                 single_export_bytes(decode_image_file(set.sources.at(0)), small_layout().selections.at(1)));
        // Removes the files with non-UTF-8 names from both folders before the temporary folder is
        // removed.
        remove_unnamable_files(folder);
        remove_unnamable_files(out);
    }

    // --out inside a folder that is scanned: each rerun cut the files of the
    // run before (4, then 13, then 40). The output folder is not scanned,
    // and no folder that holds a run's manifest.
    void outputs_are_never_sources()
    {
        SourceSet set(2, QSize(32, 24), small_layout());
        const QString a = set.path("a");
        // Twice in a row, because each rerun would otherwise cut the files of the previous one.
        for (int run = 0; run < 2; ++run) {
            // The output folder is the scanned folder a itself. It is skipped as a source, so the
            // run finds nothing to cut and still ends with status 0.
            const Run again = run_cli({"--batch", "--layout", set.layout, "--out", a, a}, set.dir.path());
            QCOMPARE(again.status, CLI_EXIT_OK);
            QVERIFY(again.out.isEmpty());
            QVERIFY2(QString::fromUtf8(again.err).contains(
                         QStringLiteral("跳过文件夹 %1: 是本次导出的输出或清单所在的文件夹\n").arg(a)),
                     again.err.constData());
            // a still holds only its own source.
            QCOMPARE(files_under(a), QStringList{"0.png"});
        }

        QVERIFY(QDir().mkpath(set.path("o1")));
        // The manifest lies inside o1, the output folder of this run.
        const Run first = run_cli({"--batch", "--quiet", "--layout", set.layout, "--out", set.path("o1"), "--manifest",
                                   set.path("o1/m.csv"), a},
                                  set.dir.path());
        QCOMPARE(first.status, CLI_EXIT_OK);
        QCOMPARE(first.out.count('\n'), 3);
        // o1 is given as a source folder to a run with another output folder. It is skipped
        // because it holds a manifest, so only a/0.png's three cuts are made.
        const Run second = run_cli({"--batch", "--layout", set.layout, "--out", set.path("o2"), a, set.path("o1")},
                                   set.dir.path());
        QCOMPARE(second.status, CLI_EXIT_OK);
        QCOMPARE(second.out.count('\n'), 3);
        QVERIFY2(QString::fromUtf8(second.err).contains(
                     QStringLiteral("跳过文件夹 %1: 其中有批量导出的清单\n").arg(set.path("o1"))),
                 second.err.constData());
        QCOMPARE(files_under(set.path("o2")), (QStringList{"0_1.png", "0_2.png", "0_3.png"}));
    }

    // A 4 x 3 source with a layout asking for 2 x 16384 x 16384 pixels: the
    // source is refused with the reason, told once, and nothing is cut.
    void costly_layouts_are_refused()
    {
        QTemporaryDir dir;
        // A 4 x 3 source, 12 pixels.
        QVERIFY(save_image(dir.filePath("tiny.png"), source_image(1, QSize(4, 3)), "png"));
        Layout layout;
        layout.image_size = QSize(4, 3);
        // Two 16384 x 16384 rectangles: 2 × 268435456 = 536870912 pixels. That is above the limit,
        // which is 16 × 12 = 192 raised to its floor of 67108864.
        layout.selections = {make_selection(SHAPE_RECT, 0, 0, 16384, 16384),
                             make_selection(SHAPE_RECT, -16000, -16000, 16384, 16384)};
        write_layout_file(dir.filePath("layout.json"), layout);
        const Run run = run_cli({"--batch", "--quiet", "--layout", dir.filePath("layout.json"), "--out",
                                 dir.filePath("out"), dir.filePath("tiny.png")},
                                dir.path());
        QCOMPARE(run.status, CLI_EXIT_FAILED);
        const QString reason =
            QStringLiteral("选区共 536870912 像素，超过每个源图片的上限 67108864 像素 (源图片像素数的 16 倍，至少 67108864)");
        // The reason appears on stderr once, prefixed by the source path, and in each of the two
        // JSON lines.
        QCOMPARE(QString::fromUtf8(run.err), QStringLiteral("失败: %1: %2\n").arg(dir.filePath("tiny.png"), reason));
        bool ok = false;
        const QList<JsonLine> lines = json_lines(run.out, &ok);
        QVERIFY(ok);
        QCOMPARE(lines.size(), 2);
        for (const JsonLine& line : lines)
            QCOMPARE(line.reason, reason);
        // Nothing is cut: the refusal comes before any selection.
        QCOMPARE(files_under(dir.filePath("out")), QStringList());
    }

    // Stopped by a signal after a few files: every file on disk is whole and
    // reported as written, the status is 128 + the signal; a rerun with
    // skip writes the rest and leaves the finished files untouched.
    void interrupted_and_resumed_data()
    {
        QTest::addColumn<int>("signal_number");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGINT") << int(SIGINT);
    }

    void interrupted_and_resumed()
    {
        QFETCH(int, signal_number);
        Layout layout;
        // A 480 x 360 layout of 12 selections, 150 x 150, in three rows of four, every fourth one
        // a circle. The offsets are fractional: x steps of 100.5, y steps of 100.25.
        layout.image_size = QSize(480, 360);
        for (int i = 0; i < 12; ++i)
            layout.selections << make_selection(i % 4 == 3 ? SHAPE_CIRCLE : SHAPE_RECT, (i % 4) * 100.5,
                                        (i / 4) * 100.25, 150, 150);
        // 48 BMP sources: a/0..23 and b/0..23.
        SourceSet set(48, layout.image_size, layout, "bmp");
        const QString out = set.path("out");
        const QStringList args = {"--batch", "--quiet", "--jobs",       "2",     "--layout", set.layout,
                                  "--out",   out,       "--files-from", set.list};
        // 48 × 12 = 576 outputs in all.
        const int total = 48 * 12;

        // QProcess here, not spawn_cli, so stdout can be read while the run goes on and the signal
        // sent after the sixth line.
        QProcess process;
        process.setProcessEnvironment(headless_environment());
        process.setWorkingDirectory(set.dir.path());
        process.start(BINARY, args);
        QVERIFY(process.waitForStarted());
        QByteArray first_out;
        // Reads until six JSON lines have arrived, or the process has ended.
        while (first_out.count('\n') < 6 && process.state() == QProcess::Running) {
            process.waitForReadyRead(1000);
            first_out += process.readAllStandardOutput();
        }
        // A process that has ended has no id: kill(0, ...) would signal this test's own group.
        const pid_t pid = pid_t(process.processId());
        QVERIFY2(pid > 0 && process.state() == QProcess::Running,
                 "the run ended before it could be interrupted");
        // The signal goes to the program alone, not to its process group.
        QCOMPARE(::kill(pid, signal_number), 0);
        QVERIFY(process.waitForFinished(RUN_TIMEOUT_MS));
        first_out += process.readAllStandardOutput();
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        // An exit with 128 + the signal, not a death by it: 143 for SIGTERM or 130 for SIGINT on
        // Linux.
        QCOMPARE(process.exitCode(), 128 + signal_number);
        // stderr reports the interruption.
        QVERIFY(QString::fromUtf8(process.readAllStandardError()).contains(QStringLiteral("已中断")));

        bool ok = false;
        const QList<JsonLine> first = json_lines(first_out, &ok);
        QVERIFY(ok);
        QSet<QString> written;
        for (const JsonLine& line : first) {
            // Every line before the end reports a written file; no cut is reported failed because
            // of the signal.
            QCOMPARE(line.status, QStringLiteral("written"));
            written.insert(QFileInfo(line.output).fileName());
        }
        QStringList on_disk = files_under(out);
        // Some files, but not all, so the rerun has both old and new work.
        QVERIFY2(on_disk.size() > 0 && on_disk.size() < total, qPrintable(QString::number(on_disk.size())));
        // The files on disk are exactly those reported written: none finished silently, and none
        // reported but left unwritten.
        QCOMPARE(QSet<QString>(on_disk.begin(), on_disk.end()), written);
        QMap<QString, FileStamp> stamps;
        for (const QString& name : on_disk) {
            stamps[name] = stamp(out + '/' + name);
            QImage image;
            // Each file loads as a PNG; a partial file would fail here.
            QVERIFY2(image.load(out + '/' + name, "png"), qPrintable(name));
        }

        // The same arguments. on-existing defaults to skip (see options), so finished files must
        // be kept.
        const Run rerun = run_cli(args, set.dir.path());
        QCOMPARE(rerun.status, CLI_EXIT_OK);
        const QList<JsonLine> second = json_lines(rerun.out, &ok);
        QVERIFY(ok);
        QCOMPARE(second.size(), total);
        for (const JsonLine& line : second) {
            const QString name = QFileInfo(line.output).fileName();
            // Files from the first run are skipped and all others written.
            QCOMPARE(line.status,
                     written.contains(name) ? QStringLiteral("skipped") : QStringLiteral("written"));
        }
        QCOMPARE(files_under(out).size(), total);
        // Each old file keeps its stamp, so none was rewritten.
        for (auto it = stamps.cbegin(); it != stamps.cend(); ++it)
            QVERIFY2(stamp(out + '/' + it.key()) == it.value(), qPrintable(it.key()));
        // Every file, old or new, holds the single export's bytes.
        for (int i = 0; i < set.sources.size(); i += 7) {
            const QImage raster = decode_image_file(set.sources.at(i));
            const QString stem = QFileInfo(set.sources.at(i)).completeBaseName();
            const QString name = (i % 2 ? stem + "~2" : stem) + "_5.png";
            QCOMPARE(read_file_bytes(out + '/' + name), single_export_bytes(raster, layout.selections.at(4)));
        }
    }

    // --shard auto outside a scheduler, or with a scheduler that gives no
    // count: status 2, one line naming what was looked at, nothing written.
    void shard_auto_refused_data()
    {
        QTest::addColumn<QString>("shard");
        // Rows for --shard auto that must be refused, with an optional scheduler variable set for
        // the run.
        QTest::addColumn<QString>("variable"); // NAME=value set for the run, or empty
        QTest::addColumn<QString>("line");
        // No variable at all: the line lists the three variables looked at.
        QTest::newRow("no scheduler")
            << "auto" << ""
            << "--shard auto: 未找到调度器的任务号 (已查看 SLURM_ARRAY_TASK_ID、JOB_COMPLETION_INDEX、PARALLEL_SEQ)";
        QTest::newRow("no scheduler, count given")
            << "auto/4" << ""
            << "--shard auto/4: 未找到调度器的任务号 (已查看 SLURM_ARRAY_TASK_ID、JOB_COMPLETION_INDEX、PARALLEL_SEQ)";
        // JOB_COMPLETION_INDEX gives a task number but no count, so plain auto is refused.
        QTest::newRow("kubernetes without count")
            << "auto" << "JOB_COMPLETION_INDEX=2"
            << "--shard auto: Kubernetes 只给出任务号 (JOB_COMPLETION_INDEX=2)，不给出份数: 请用 --shard auto/N";
        // Task 2 of 2 shards is out of range; the valid tasks are 0 and 1.
        QTest::newRow("slurm task beyond count")
            << "auto/2" << "SLURM_ARRAY_TASK_ID=2" << "--shard auto/2: SLURM_ARRAY_TASK_ID=2 超出 2 份 (第 2 份，应为 0 到 1)";
    }

    void shard_auto_refused()
    {
        QFETCH(QString, shard);
        QFETCH(QString, variable);
        QFETCH(QString, line);
        SourceSet set(2, QSize(32, 24), small_layout());
        // Starts with no scheduler variable, then adds the row's one, if any. The text splits at
        // the first '='.
        QProcessEnvironment env = no_scheduler_environment();
        if (!variable.isEmpty())
            env.insert(variable.section('=', 0, 0), variable.section('=', 1));
        // The whole set folder is snapshotted, so neither out nor m.csv may appear.
        const QMap<QString, QByteArray> before = snapshot(set.dir.path());
        const Run run = run_cli_in(env,
                                   {"--batch", "--layout", set.layout, "--out", set.path("out"), "--shard", shard,
                                    "--manifest", set.path("m.csv"), set.path("a")},
                                   set.dir.path());
        QCOMPARE(run.status, CLI_EXIT_USAGE);
        QCOMPARE(QString::fromUtf8(run.err), line + '\n');
        QVERIFY(run.out.isEmpty());
        QCOMPARE(snapshot(set.dir.path()), before);
    }

    // --shard auto/4 under GNU parallel: each job finds its shard in
    // PARALLEL_SEQ, and together they write the files of one unsharded run;
    // their manifests merge into the whole run's.
    void shard_auto_through_gnu_parallel()
    {
        const QString parallel = QStandardPaths::findExecutable("parallel");
        QVERIFY2(!parallel.isEmpty(), "GNU parallel (Debian package parallel) is needed");
        // Ten sources, a/0..4 and b/0..4.
        SourceSet set(10, QSize(32, 24), small_layout());
        const Run whole = run_cli({"--batch", "--quiet", "--layout", set.layout, "--out", set.path("whole"),
                                   "--files-from", set.list, "--manifest", set.path("whole.csv")},
                                  set.dir.path());
        QCOMPARE(whole.status, CLI_EXIT_OK);
        // Each job is told auto/4; the ::: words only name the manifests. The jobs find their
        // shard in the variables parallel sets, since no_scheduler_environment keeps outer values
        // out.
        const Run sharded = run_program(parallel,
                                        {"--will-cite", "--jobs", "4", BINARY, "--batch", "--quiet", "--jobs", "1",
                                         "--layout", set.layout, "--out", set.path("sharded"), "--files-from",
                                         set.list, "--shard", "auto/4", "--manifest", set.path("m-{}.csv"), ":::",
                                         "0", "1", "2", "3"},
                                        set.dir.path(), {}, no_scheduler_environment());
        QCOMPARE(sharded.status, 0);
        const QStringList files = files_under(set.path("whole"));
        QCOMPARE(files.size(), 10 * 3);
        QCOMPARE(files_under(set.path("sharded")), files);
        for (const QString& name : files)
            QVERIFY(read_file_bytes(set.path("whole/" + name)) == read_file_bytes(set.path("sharded/" + name)));
        for (int shard = 0; shard < 4; ++shard) {
            const LoadedManifest m = load_manifest(set.path(QStringLiteral("m-%1.csv").arg(shard)));
            // Each manifest records one shard, the one matching its file name, out of four.
            QCOMPARE(m.run.shards, QList<int>{shard});
            QCOMPARE(m.run.shard_count, 4);
            // Ten sources over four shards: shards 0 and 1 get three, shards 2 and 3 get two,
            // three records each.
            QCOMPARE(m.records.size(), (shard < 2 ? 3 : 2) * 3);
        }

        // The output file comes first, then the four manifests out of order; the merge must
        // restore the run's order.
        const Run merged = run_cli({"--merge-manifests", set.path("all.csv"), set.path("m-3.csv"), set.path("m-1.csv"),
                                    set.path("m-0.csv"), set.path("m-2.csv")},
                                   set.dir.path());
        QCOMPARE(merged.status, CLI_EXIT_OK);
        // The merge's totals line on stdout: four manifests, all ten sources, 30 cuts written.
        const QJsonObject totals = totals_of(merged.out);
        QCOMPARE(totals.value("manifests").toInt(), 4);
        QCOMPARE(totals.value("sources").toInt(), 10);
        QCOMPARE(totals.value("sources_total").toInt(), 10);
        QCOMPARE(totals.value("written").toInt(), 30);
        QCOMPARE(totals.value("failed").toInt(), 0);
        QVERIFY(QString::fromUtf8(merged.err).startsWith(QStringLiteral("已合并 4 份清单到 %1: 源图片 10/10 个").arg(set.path("all.csv"))));
        // The shards' rows, in order, are the unsharded run's rows.
        QCOMPARE(QString::fromUtf8(read_file_bytes(set.path("all.csv"))).replace("/sharded/", "/whole/"),
                 QString::fromUtf8(read_file_bytes(set.path("whole.csv"))));
        // The merged manifest records all four shards.
        QVERIFY(load_manifest(set.path("all.csv")).run.shards == (QList<int>{0, 1, 2, 3}));

        // Three of four shards: the run is not whole.
        const Run partial = run_cli({"--merge-manifests", set.path("part.csv"), set.path("m-0.csv"), set.path("m-1.csv"),
                                     set.path("m-3.csv")},
                                    set.dir.path());
        // Without shard 2's manifest, 3 + 3 + 2 = 8 sources are recorded, and the merge fails with
        // status 1.
        QCOMPARE(partial.status, CLI_EXIT_FAILED);
        QCOMPARE(totals_of(partial.out).value("sources").toInt(), 8);
        QVERIFY2(partial.err.contains(QStringLiteral("有 2 个源图片没有记录: 缺少第 2 份的清单 (共 4 份)").toUtf8()),
                 partial.err.constData());
    }

    // Two sources damaged: a sharded run fails them; once repaired,
    // --retry-failed with both shards' manifests writes exactly their files,
    // under the names the first run gave (one is a same-name "~2"), and
    // touches nothing else. The merged manifests are then those of a run
    // that never failed.
    void retry_failed_sources()
    {
        SourceSet set(8, QSize(32, 24), small_layout());
        // A clean run of eight sources gives the reference files and manifest.
        const Run reference = run_cli({"--batch", "--quiet", "--layout", set.layout, "--out", set.path("ref"),
                                       "--files-from", set.list, "--manifest", set.path("ref.csv")},
                                      set.dir.path());
        QCOMPARE(reference.status, CLI_EXIT_OK);
        // a/1.png and b/2.png are truncated to 40 bytes and their good bytes saved, to be restored
        // after the sharded run.
        const QStringList damaged = {set.path("a/1.png"), set.path("b/2.png")};
        QMap<QString, QByteArray> good;
        for (const QString& path : damaged) {
            good[path] = read_file_bytes(path);
            QVERIFY(write_file_bytes(path, good[path].left(40)));
        }
        // Two shards into one out folder, each with its own manifest. Each shard holds one damaged
        // source, so both end with status 1.
        for (int shard = 0; shard < 2; ++shard) {
            const Run run = run_cli({"--batch", "--quiet", "--layout", set.layout, "--out", set.path("out"),
                                     "--files-from", set.list, "--shard", QStringLiteral("%1/2").arg(shard),
                                     "--manifest", set.path(QStringLiteral("m%1.csv").arg(shard))},
                                    set.dir.path());
            // a/1.png is the second source of the sorted list, b/2.png the seventh.
            QCOMPARE(run.status, CLI_EXIT_FAILED);
        }
        // Six good sources × 3 = 18 files.
        QCOMPARE(files_under(set.path("out")).size(), 6 * 3);
        // Stamps and manifest bytes are taken before the retry, to prove it touches neither.
        const QMap<QString, FileStamp> before = stamps_under(set.path("out"));
        QMap<QString, QByteArray> manifests_before;
        for (const char* name : {"m0.csv", "m0.csv.run.json", "m1.csv", "m1.csv.run.json"})
            manifests_before.insert(name, read_file_bytes(set.path(name)));
        // The default settings keep the run file of version 1, which earlier
        // versions read and this retry replays.
        QVERIFY(manifests_before.value("m0.csv.run.json").contains("\"version\": 1,"));
        QVERIFY(!manifests_before.value("m0.csv.run.json").contains("\"output\""));
        for (const QString& path : damaged)
            QVERIFY(write_file_bytes(path, good[path]));

        // --retry-failed reads both manifests and writes a new one to retry.csv. Layout and
        // options come from the manifests, not the command line.
        const Run retry = run_cli({"--retry-failed", "--manifest", set.path("retry.csv"), set.path("m0.csv"),
                                   set.path("m1.csv")},
                                  set.dir.path());
        QCOMPARE(retry.status, CLI_EXIT_OK);
        QVERIFY2(retry.err.contains(QStringLiteral("重试 2 份清单中失败的 2 个源图片，新清单: %1").arg(set.path("retry.csv")).toUtf8()),
                 retry.err.constData());
        bool ok = false;
        const QList<JsonLine> lines = json_lines(retry.out, &ok);
        QVERIFY(ok);
        QCOMPARE(lines.size(), 2 * 3);
        QSet<QString> outputs;
        for (const JsonLine& line : lines) {
            QVERIFY2(damaged.contains(line.source), qPrintable(line.source));
            QCOMPARE(line.status, QStringLiteral("written"));
            outputs.insert(QFileInfo(line.output).fileName());
        }
        // b/2.png gets "2~2" as in the first run; a/1.png keeps its plain stem.
        QCOMPARE(outputs, (QSet<QString>{"1_1.png", "1_2.png", "1_3.png", "2~2_1.png", "2~2_2.png", "2~2_3.png"}));
        const QStringList files = files_under(set.path("ref"));
        // After the retry the out folder equals the clean reference, name for name and below byte
        // for byte.
        QCOMPARE(files_under(set.path("out")), files);
        for (const QString& name : files)
            QVERIFY2(read_file_bytes(set.path("ref/" + name)) == read_file_bytes(set.path("out/" + name)), qPrintable(name));
        for (auto it = before.cbegin(); it != before.cend(); ++it)
            QVERIFY2(stamp(set.path("out/" + it.key())) == it.value(), qPrintable(it.key()));
        for (auto it = manifests_before.cbegin(); it != manifests_before.cend(); ++it)
            QVERIFY2(read_file_bytes(set.path(it.key())) == it.value(), qPrintable(it.key()));

        // The retry's manifest holds the two sources, and it replaces their failed rows.
        const LoadedManifest retried = load_manifest(set.path("retry.csv"));
        QCOMPARE(retried.records.size(), 2 * 3);
        // The retry's run records the stem b/2.png was given.
        QCOMPARE(retried.run.stems, (QMap<QString, QString>{{set.path("b/2.png"), "2~2"}}));
        // Merging the two shard manifests and the retry's gives the reference manifest once out is
        // renamed to ref.
        const Run merged = run_cli({"--merge-manifests", set.path("all.csv"), set.path("m0.csv"), set.path("m1.csv"),
                                    set.path("retry.csv")},
                                   set.dir.path());
        QCOMPARE(merged.status, CLI_EXIT_OK);
        QCOMPARE(totals_of(merged.out).value("failed").toInt(), 0);
        QCOMPARE(totals_of(merged.out).value("sources").toInt(), 8);
        QCOMPARE(QString::fromUtf8(read_file_bytes(set.path("all.csv"))).replace("/out/", "/ref/"),
                 QString::fromUtf8(read_file_bytes(set.path("ref.csv"))));

        // Nothing failed any more: nothing to do, nothing written.
        const QMap<QString, QByteArray> settled = snapshot(set.dir.path());
        // A retry of a manifest with no failures writes nothing, not even a new manifest.
        const Run again = run_cli({"--retry-failed", set.path("all.csv")}, set.dir.path());
        QCOMPARE(again.status, CLI_EXIT_OK);
        QVERIFY(again.out.isEmpty());
        QCOMPARE(QString::fromUtf8(again.err), QStringLiteral("1 份清单中没有失败的记录，无需重试\n"));
        QCOMPARE(snapshot(set.dir.path()), settled);
    }

    // Output options, trim and naming template are replayed by a retry: the
    // files it writes equal a clean run's, under the same names; the
    // manifest has a column for each, and the merged manifests equal the
    // clean run's.
    void retry_replays_output_settings_data()
    {
        QTest::addColumn<QStringList>("options");
        // The manifest header's extra columns, after the standard ones, for each row's options.
        QTest::addColumn<QString>("columns"); // after reason
        QTest::newRow("jpeg, scaled, named") << QStringList{"--format", "jpeg", "--quality", "80", "--scale", "0.5",
                                                            "--name", "{stem}/{n:02}"}
                                             << ",format,quality,scale,name_template";
        QTest::newRow("lossless webp, padded") << QStringList{"--format", "webp", "--lossless", "--trim", "trim=off,pad=2"}
                                               << ",format,lossless,trim";
        QTest::newRow("png level, orient") << QStringList{"--png-level", "9", "--orient"} << ",png_level,orient";
    }

    void retry_replays_output_settings()
    {
        QFETCH(QStringList, options);
        QFETCH(QString, columns);
        SourceSet set(4, QSize(32, 24), small_layout());
        // Every run shares the row's options and differs only in its output folder and manifest.
        const auto batch = [&](const QString& out, const QString& manifest) {
            return run_cli(QStringList{"--batch", "--quiet", "--layout", set.layout, "--out", set.path(out),
                                       "--files-from", set.list, "--manifest", set.path(manifest)}
                               + options,
                           set.dir.path());
        };
        QCOMPARE(batch("ref", "ref.csv").status, CLI_EXIT_OK);
        const QByteArray ref_manifest = read_file_bytes(set.path("ref.csv"));
        // The header is the standard columns, then the row's extra columns, ending in CRLF.
        QVERIFY2(ref_manifest.startsWith(manifest_columns().join(',').toUtf8() + columns.toUtf8() + "\r\n"),
                 ref_manifest.left(200).constData());
        // With these options the run file is version 2.
        QVERIFY(read_file_bytes(set.path("ref.csv.run.json")).contains("\"version\": 2,"));

        const QString damaged = set.path("a/1.png");
        const QByteArray good = read_file_bytes(damaged);
        // a/1.png is truncated so the next run fails it; it is restored before the retry.
        QVERIFY(write_file_bytes(damaged, good.left(40)));
        QCOMPARE(batch("out", "m.csv").status, CLI_EXIT_FAILED);
        // Three good sources × 3 files.
        QCOMPARE(files_under(set.path("out")).size(), 3 * 3);
        QVERIFY(write_file_bytes(damaged, good));
        const Run retry = run_cli({"--retry-failed", "--quiet", "--manifest", set.path("r.csv"), set.path("m.csv")},
                                  set.dir.path());
        QCOMPARE(retry.status, CLI_EXIT_OK);
        // Three lines, one per selection of the repaired source.
        QCOMPARE(retry.out.count('\n'), 3);

        const QStringList files = files_under(set.path("ref"));
        QCOMPARE(files.size(), 4 * 3);
        QCOMPARE(files_under(set.path("out")), files);
        for (const QString& name : files)
            QVERIFY2(read_file_bytes(set.path("ref/" + name)) == read_file_bytes(set.path("out/" + name)),
                     qPrintable(name));
        // The retry's run records the same settings as the clean run.
        QVERIFY(load_manifest(set.path("r.csv")).run.settings == load_manifest(set.path("ref.csv")).run.settings);
        const Run merged =
            run_cli({"--merge-manifests", set.path("all.csv"), set.path("m.csv"), set.path("r.csv")}, set.dir.path());
        QCOMPARE(merged.status, CLI_EXIT_OK);
        QCOMPARE(QString::fromUtf8(read_file_bytes(set.path("all.csv"))).replace("/out/", "/ref/"),
                 QString::fromUtf8(ref_manifest));
    }

    // A source that is gone by the retry fails again with its reason in the
    // JSON line and in the new manifest (beside the first one, by default);
    // nothing else is written.
    void retry_of_vanished_source()
    {
        SourceSet set(4, QSize(32, 24), small_layout());
        // a/1.png holds no image, so the first run fails it.
        QVERIFY(write_file_bytes(set.path("a/1.png"), "not an image"));
        const Run first = run_cli({"--batch", "--quiet", "--layout", set.layout, "--out", set.path("out"),
                                   "--files-from", set.list, "--manifest", set.path("m.csv")},
                                  set.dir.path());
        QCOMPARE(first.status, CLI_EXIT_FAILED);
        // Removed after the first run, so the retry finds the file gone.
        QVERIFY(QFile::remove(set.path("a/1.png")));
        const QMap<QString, QByteArray> before = snapshot(set.path("out"));

        // No --manifest is given, so the retry names its own manifest.
        const Run retry = run_cli({"--retry-failed", "--quiet", set.path("m.csv")}, set.dir.path());
        QCOMPARE(retry.status, CLI_EXIT_FAILED);
        bool ok = false;
        const QList<JsonLine> lines = json_lines(retry.out, &ok);
        QVERIFY(ok);
        QCOMPARE(lines.size(), 3);
        for (const JsonLine& line : lines) {
            QCOMPARE(line.source, set.path("a/1.png"));
            QCOMPARE(line.status, QStringLiteral("failed"));
            QCOMPARE(line.reason, QStringLiteral("文件不存在"));
        }
        // The out folder is unchanged: the vanished source left no file.
        QCOMPARE(snapshot(set.path("out")), before);
        // The default retry manifest, named manifest-retry-*.csv, lies beside the first one.
        QStringList written = QDir(set.dir.path()).entryList({"manifest-retry-*.csv"}, QDir::Files);
        QCOMPARE(written.size(), 1);
        const LoadedManifest retried = load_manifest(set.path(written.first()));
        QCOMPARE(retried.records.size(), 3);
        QCOMPARE(retried.records.first().reason, QStringLiteral("文件不存在"));
        QCOMPARE(retried.records.first().status, CutStatus::Failed);
    }

    // A run with --grid is retried with the same grid: the source that could
    // not be read had one row numbered 0 and gets its cells now.
    void retry_of_generated_selections()
    {
        QTemporaryDir dir;
        // Two 40 x 20 sources; y.png is cut to 30 bytes so the first run cannot read it.
        QVERIFY(source_image(1, QSize(40, 20)).save(dir.filePath("x.png")));
        QVERIFY(source_image(2, QSize(40, 20)).save(dir.filePath("y.png")));
        const QByteArray y = read_file_bytes(dir.filePath("y.png"));
        QVERIFY(write_file_bytes(dir.filePath("y.png"), y.left(30)));
        // One row of two columns: two 20 x 20 cells per source.
        const QStringList grid = {"--batch", "--quiet", "--grid", "cols=2,rows=1", "--out", dir.filePath("out"),
                                  "--manifest", dir.filePath("m.csv"), dir.filePath("x.png"), dir.filePath("y.png")};
        QCOMPARE(run_cli(grid, dir.path()).status, CLI_EXIT_FAILED);
        // Only x.png's two cells are written.
        QCOMPARE(files_under(dir.filePath("out")), (QStringList{"x_1.png", "x_2.png"}));
        const QMap<QString, FileStamp> before = stamps_under(dir.filePath("out"));
        QVERIFY(write_file_bytes(dir.filePath("y.png"), y));

        // The retry replays the grid from the manifest.
        const Run retry = run_cli({"--retry-failed", "--quiet", "--manifest", dir.filePath("r.csv"), dir.filePath("m.csv")},
                                  dir.path());
        QCOMPARE(retry.status, CLI_EXIT_OK);
        // The repaired y.png's two cells.
        QCOMPARE(retry.out.count('\n'), 2);
        QCOMPARE(files_under(dir.filePath("out")), (QStringList{"x_1.png", "x_2.png", "y_1.png", "y_2.png"}));
        for (auto it = before.cbegin(); it != before.cend(); ++it)
            QVERIFY(stamp(dir.filePath("out/" + it.key())) == it.value());
        const QImage raster = decode_image_file(dir.filePath("y.png"));
        // The second cell is the rectangle at (20, 0), 20 x 20.
        QCOMPARE(read_file_bytes(dir.filePath("out/y_2.png")),
                 single_export_bytes(raster, make_selection(SHAPE_RECT, 20, 0, 20, 20)));
        // The retry's manifest records the same grid as the first run's.
        QCOMPARE(load_manifest(dir.filePath("r.csv")).run.grid, load_manifest(dir.filePath("m.csv")).run.grid);
    }

    // Manifests that cannot be merged or retried: status 2, one line, and not
    // one file added, removed or changed, for --merge-manifests and
    // --retry-failed alike.
    void manifests_refused_data()
    {
        // input names the fixture manifests_refused builds; each message expected in full.
        QTest::addColumn<QString>("input");      // what is given: see manifests_refused()
        QTest::addColumn<QString>("merge_line"); // {d} stands for the folder
        QTest::addColumn<QString>("retry_line"); // the same as merge_line when empty
        QTest::newRow("not ours") << "plain.csv"
                                  << "无法读取清单 {d}/plain.csv: 没有可用的运行记录 {d}/plain.csv.run.json (文件不存在；"
                                     "只有命令行 --manifest 写出的清单带有运行记录)"
                                  << "";
        QTest::newRow("damaged") << "damaged"
                                 << "无法读取清单 {d}/m0.csv: 清单与运行记录 {d}/m0.csv.run.json 不符 (清单被改动、截断或换过)"
                                 << "";
        QTest::newRow("another version")
            << "version 2" << "无法读取清单 {d}/m0.csv: 运行记录 {d}/m0.csv.run.json 无效: version 必须是 1 (文件为 2)"
            << "";
        QTest::newRow("damaged option")
            << "bad option"
            << "无法读取清单 {d}/m0.csv: 运行记录 {d}/m0.csv.run.json 无效: output 无效: --format 的值无效: \"gif\" "
               "(应为 png、jpeg、webp 或 source)"
            << "";
        QTest::newRow("other output options")
            << "other options"
            << "清单 {d}/q1.csv 与 {d}/m0.csv 不是同一次运行: 输出设置不同 (默认 与 --format jpeg)" << "";
        QTest::newRow("another layout") << "other layout" << "清单 {d}/o1.csv 与 {d}/m0.csv 不是同一次运行: 布局不同"
                                        << "";
        QTest::newRow("another prefix")
            << "other prefix" << "清单 {d}/p1.csv 与 {d}/m0.csv 不是同一次运行: --prefix 不同 (\"\" 与 \"x\")" << "";
        QTest::newRow("missing") << "missing" << "无法读取清单 {d}/none.csv: 文件不存在" << "";
        // The output is one of the inputs; merge and retry word it differently.
        QTest::newRow("into an input") << "out is input" << "--merge-manifests 的 OUT 不能是要合并的清单: {d}/m1.csv"
                                       << "--manifest 不能是要重试的清单: {d}/m1.csv";
        QTest::newRow("over an input's run file")
            << "out is run file" << "--merge-manifests 的 OUT 不能是要合并的清单: {d}/m1.csv"
            << "--manifest 不能是要重试的清单: {d}/m1.csv";
        QTest::newRow("folder missing") << "out folder missing" << "无法写入清单 {d}/no/all.csv: 文件夹不存在: {d}/no"
                                        << "";
    }

    void manifests_refused()
    {
        QFETCH(QString, input);
        QFETCH(QString, merge_line);
        QFETCH(QString, retry_line);
        SourceSet set(4, QSize(32, 24), small_layout());
        QVERIFY(write_file_bytes(set.path("a/1.png"), "not an image"));
        const QString d = set.dir.path();
        // Runs one shard of two with the given layout and optional prefix, writing its manifest to
        // name; returns its status.
        const auto shard_run = [&](const QString& layout, const QString& prefix, const QString& name, int shard) {
            QStringList args = {"--batch", "--quiet", "--layout", layout, "--out", set.path("out"), "--files-from",
                                set.list, "--shard", QStringLiteral("%1/2").arg(shard), "--manifest", set.path(name)};
            if (!prefix.isEmpty())
                args << "--prefix" << prefix;
            return run_cli(args, d).status;
        };
        // a/1.png, which cannot be read, is in shard 1.
        QCOMPARE(shard_run(set.layout, {}, "m0.csv", 0), CLI_EXIT_OK);
        QCOMPARE(shard_run(set.layout, {}, "m1.csv", 1), CLI_EXIT_FAILED);
        QStringList manifests = {set.path("m0.csv"), set.path("m1.csv")};
        QString out = set.path("all.csv");
        if (input == "plain.csv") {
            // A copy of m1.csv without its run file beside it.
            QVERIFY(QFile::copy(set.path("m1.csv"), set.path("plain.csv")));
            manifests = QStringList{set.path("plain.csv")};
        } else if (input == "damaged") {
            // Changes the manifest text only; its run file no longer matches.
            QVERIFY(write_file_bytes(set.path("m0.csv"), read_file_bytes(set.path("m0.csv")).replace("written", "skipped")));
        } else if (input == "version 2") {
            const QString run_file = set.path("m0.csv.run.json");
            // Only the run file's version changes.
            QVERIFY(write_file_bytes(run_file, read_file_bytes(run_file).replace("\"version\": 1", "\"version\": 2")));
        } else if (input == "bad option") {
            // The file still matches its manifest: only the option is wrong.
            const QString run_file = set.path("m0.csv.run.json");
            // The version is set to 2 and output, trim and name_template added after on_existing,
            // with output naming an unknown format.
            QVERIFY(write_file_bytes(run_file, read_file_bytes(run_file)
                                                   .replace("\"version\": 1", "\"version\": 2")
                                                   .replace("\"on_existing\": \"skip\",",
                                                            "\"on_existing\": \"skip\", \"output\": \"format=gif\", "
                                                            "\"trim\": null, \"name_template\": \"\",")));
        } else if (input == "other options") {
            // Shard 1 again, but with --format jpeg, so its output settings differ from m0.csv's.
            const Run run = run_cli({"--batch", "--quiet", "--layout", set.layout, "--out", set.path("out"),
                                     "--files-from", set.list, "--shard", "1/2", "--format", "jpeg", "--manifest",
                                     set.path("q1.csv")},
                                    d);
            QCOMPARE(run.status, CLI_EXIT_FAILED);
            manifests = QStringList{set.path("m0.csv"), set.path("q1.csv")};
        } else if (input == "other layout") {
            // The same layout minus its last selection.
            Layout other = small_layout();
            other.selections.removeLast();
            write_layout_file(set.path("other.json"), other);
            QCOMPARE(shard_run(set.path("other.json"), {}, "o1.csv", 1), CLI_EXIT_FAILED);
            manifests = QStringList{set.path("m0.csv"), set.path("o1.csv")};
        } else if (input == "other prefix") {
            QCOMPARE(shard_run(set.layout, "x", "p1.csv", 1), CLI_EXIT_FAILED);
            manifests = QStringList{set.path("m0.csv"), set.path("p1.csv")};
        } else if (input == "missing") {
            // A manifest that does not exist is added to the two good ones.
            manifests << set.path("none.csv");
        } else if (input == "out is input") {
            // The output is one of the inputs.
            out = set.path("m1.csv");
        } else if (input == "out is run file") {
            // The output is an input's run file, which counts as that input.
            out = set.path("m1.csv.run.json");
        } else if (input == "out folder missing") {
            // The output's folder no/ does not exist.
            out = set.path("no/all.csv");
        }
        // Taken after every fixture, so both runs below must leave the folder as it stands.
        const QMap<QString, QByteArray> before = snapshot(d);
        if (retry_line.isEmpty())
            retry_line = merge_line;
        // The same inputs are given to --merge-manifests and then to --retry-failed. Each must
        // refuse with status 2, one line and no change.
        for (const bool merge : {true, false}) {
            const QStringList args = merge ? QStringList{"--merge-manifests", out} + manifests
                                           : QStringList{"--retry-failed", "--manifest", out} + manifests;
            const Run run = run_cli(args, d);
            QCOMPARE(run.status, CLI_EXIT_USAGE);
            QCOMPARE(QString::fromUtf8(run.err), QString(merge ? merge_line : retry_line).replace("{d}", d) + '\n');
            QVERIFY(run.out.isEmpty());
            QCOMPARE(snapshot(d), before);
        }
    }

    void retry_and_merge_usage_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("line");
        // Retry keeps the original layout and options, so --layout, --prefix and --shard are
        // refused.
        QTest::newRow("retry with a layout") << QStringList{"--retry-failed", "--layout", "l.json", "m.csv"}
                                             << "--retry-failed 沿用原运行的布局与选项，不能再给出 --layout";
        QTest::newRow("retry with a prefix") << QStringList{"--retry-failed", "m.csv", "--prefix", "p"}
                                             << "--retry-failed 沿用原运行的布局与选项，不能再给出 --prefix";
        QTest::newRow("retry with a shard") << QStringList{"--retry-failed", "--shard", "0/2", "m.csv"}
                                            << "--retry-failed 沿用原运行的布局与选项，不能再给出 --shard";
        QTest::newRow("retry without manifests") << QStringList{"--retry-failed", "--jobs", "2"}
                                                 << "没有清单: 请在 --retry-failed 后给出要重试的清单";
        QTest::newRow("merge without manifests") << QStringList{"--merge-manifests", "all.csv"}
                                                 << "没有清单: 请在 --merge-manifests OUT 后给出要合并的清单";
        QTest::newRow("merge with jobs") << QStringList{"--merge-manifests", "all.csv", "--jobs", "2", "m.csv"}
                                         << "--merge-manifests 不能与 --jobs 同时给出";
        QTest::newRow("merge without out") << QStringList{"--merge-manifests"} << "选项 --merge-manifests 缺少取值";
        // Only one of --batch, --retry-failed and --merge-manifests may be given.
        QTest::newRow("batch and retry") << QStringList{"--batch", "--retry-failed", "m.csv"}
                                         << "--batch、--retry-failed 与 --merge-manifests 只能给出一个";
        QTest::newRow("retry and merge") << QStringList{"--retry-failed", "--merge-manifests", "a.csv", "m.csv"}
                                         << "--batch、--retry-failed 与 --merge-manifests 只能给出一个";
    }

    void retry_and_merge_usage()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, line);
        // Each command line must first be taken as a command-line run, so the refusal comes from
        // the batch parser and not from the window.
        QVERIFY(is_command_line_run(QStringList{"quillane"} + args));
        QTemporaryDir dir;
        const Run run = run_cli(args, dir.path());
        QCOMPARE(run.status, CLI_EXIT_USAGE);
        QCOMPARE(QString::fromUtf8(run.err), line + '\n');
        // The empty scratch folder stays empty.
        QVERIFY(files_under(dir.path()).isEmpty());
    }
};

// Runs the private slots in order; each _data slot supplies the rows of the slot with the same
// name.
QTEST_MAIN(TestCli)
#include "tst_cli.moc"
