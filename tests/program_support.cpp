/*
 * Starts the program under test and outside X tools as child processes, and reads back what they
 * leave: log lines, window ids, geometry and icon sizes, plus the file lists an install should
 * produce. Tools go through run_tool or run_command, which block until the child ends. xdotool
 * wraps run_tool for window searches and pointer gestures. ProgramFolder copies the built binary
 * with its res and translations folders into a temporary directory, and a RunningProgram can start
 * it there. wait_until runs the event loop between checks, so a wait for a window or a log line
 * keeps events flowing.
 */
#include "program_support.h"
#include "test_paths.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>
#include <QtTest>

// Each entry is compared with a whole LogLine::message, the text after the file and line fields,
// so it must match that text exactly.
const QStringList FIRST_START_MESSAGES = {
    QStringLiteral("Quillane 程序启动"),
    QStringLiteral("QApplication创建完成"),
    QStringLiteral("配置文件不存在，自动生成默认配置文件"),
    QStringLiteral("配置保存成功"),
    QStringLiteral("窗口大小设置完成"),
    QStringLiteral("主窗口初始化完成"),
    QStringLiteral("主窗口创建完成，准备显示"),
    QStringLiteral("主窗口show()调用完成"),
};
const QString EXIT_MESSAGE = QStringLiteral("程序退出");

bool wait_until(const std::function<bool()>& condition, int timeout_ms)
{
    // The condition is checked before the deadline is tested. With timeout 120 the checks fall
    // near 0, 50, 100 and 150 ms, and a condition that becomes true by the 150 ms check still
    // counts. A condition true on the first call returns true even with a timeout of 0.
    QDeadlineTimer deadline(timeout_ms);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        // qWait processes events while it sleeps, so QProcess signals and window events keep
        // arriving during the wait.
        QTest::qWait(50);
    }
    return true;
}

QString run_tool(const QString& program, const QStringList& args, int* exit_code)
{
    QProcess tool;
    tool.start(program, args);
    // Short-circuits: if the tool does not start within 10 s, there is no wait for its end. Either
    // failure counts as unfinished, and the tool is killed.
    const bool finished = tool.waitForStarted(10000) && tool.waitForFinished(20000);
    if (!finished)
        tool.kill();
    if (exit_code)
        *exit_code = finished && tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1;
    // Only standard output is returned, including whatever a killed tool had already printed.
    // Trimming drops the tools' trailing newline.
    return QString::fromUtf8(tool.readAllStandardOutput()).trimmed();
}

QString xdotool(const QStringList& args, int* exit_code)
{
    return run_tool(QStringLiteral("xdotool"), args, exit_code);
}

CommandResult run_command(const QString& program, const QStringList& args, int timeout_ms,
                          const QProcessEnvironment& environment)
{
    QProcess command;
    command.setProcessEnvironment(environment);
    // The channels are merged, so output holds stdout and stderr interleaved as printed, which
    // gives a failure message the whole picture.
    command.setProcessChannelMode(QProcess::MergedChannels);
    command.start(program, args);
    // A command that never starts returns -1, and output holds the reason instead of printed text.
    if (!command.waitForStarted(10000))
        return {-1, QStringLiteral("%1 did not start: %2").arg(program, command.errorString())};
    if (!command.waitForFinished(timeout_ms)) {
        // After the kill, up to 5 s are allowed for the child to end so its remaining output can
        // be read. That output is not trimmed.
        command.kill();
        command.waitForFinished(5000);
        return {-1, QStringLiteral("%1 did not end in time:\n").arg(program)
                        + QString::fromUtf8(command.readAll())};
    }
    // A crash returns -1 whatever exitCode holds.
    return {command.exitStatus() == QProcess::NormalExit ? command.exitCode() : -1,
            QString::fromUtf8(command.readAll()).trimmed()};
}

QList<LogLine> read_log(const QString& path)
{
    // The layout is a timestamp with milliseconds, a level, a bare .cpp file name (no path
    // separators, colons or spaces) with a line number, and the message, joined by " - ". The line
    // number is matched but not kept.
    static const QRegularExpression layout(QStringLiteral(
        R"(^(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2},\d{3}) - (DEBUG|INFO|WARNING|ERROR) - ([^\s:/\\]+\.cpp):\d+ - (.*)$)"));
    QFile file(path);
    QList<LogLine> lines;
    // A missing or unreadable log gives an empty list, which wait_for_log_message treats as "not
    // yet".
    if (!file.open(QIODevice::ReadOnly))
        return lines;
    for (const QString& text :
         QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QRegularExpressionMatch match = layout.match(text);
        // The pattern only checks digit counts, so the time is parsed as well. A month of 13 or an
        // hour of 25 makes the line count as one without the layout.
        const bool valid_time =
            match.hasMatch()
            && QDateTime::fromString(match.captured(1), QStringLiteral("yyyy-MM-dd HH:mm:ss,zzz")).isValid();
        // A line without the layout keeps its whole text as the message, with empty level and
        // file, so log_messages still lists it.
        lines << (valid_time ? LogLine{match.captured(2), match.captured(3), match.captured(4)}
                             : LogLine{QString(), QString(), text});
    }
    return lines;
}

QStringList log_messages(const QString& path)
{
    QStringList messages;
    for (const LogLine& line : read_log(path))
        messages << line.message;
    return messages;
}

bool wait_for_log_message(const QString& log_path, const QString& message)
{
    // The whole log is read again on every poll, so a message written before this call is found
    // too.
    return wait_until([&] { return log_messages(log_path).contains(message); });
}

WindowGeometry window_geometry(const QString& window_id)
{
    // With --shell, xdotool prints KEY=value lines, and each is split at its first '='. For
    // example, "WIDTH=800" stores 800 under WIDTH. Keys missing from the output, for instance when
    // xdotool fails, come out as 0.
    QMap<QString, int> values;
    const QString shell =
        xdotool({QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), window_id});
    for (const QString& line : shell.split(QLatin1Char('\n')))
        values[line.section(QLatin1Char('='), 0, 0)] = line.section(QLatin1Char('='), 1).toInt();
    return {QPoint(values.value(QStringLiteral("X")), values.value(QStringLiteral("Y"))),
            QSize(values.value(QStringLiteral("WIDTH")), values.value(QStringLiteral("HEIGHT")))};
}

QString window_icon_size(const QString& window_id)
{
    // -len counts bytes: the width and the height, not the pixels.
    const QString text =
        run_tool(QStringLiteral("xprop"), {QStringLiteral("-id"), window_id, QStringLiteral("-len"),
                                           QStringLiteral("8"), QStringLiteral("_NET_WM_ICON")});
    // Only the first match is used. No match gives an empty string.
    static const QRegularExpression size(QStringLiteral(R"(Icon \((\d+ x \d+)\))"));
    return size.match(text).captured(1);
}

void drag_with_pointer(const QPoint& from, const QPoint& to)
{
    // The whole gesture goes to one xdotool call as chained commands, timed by xdotool's own
    // sleeps. The half-second pause after the press comes before any motion.
    QStringList args = {QStringLiteral("mousemove"), QString::number(from.x()), QString::number(from.y()),
                        QStringLiteral("sleep"),     QStringLiteral("0.2"),     QStringLiteral("mousedown"),
                        QStringLiteral("1"),         QStringLiteral("sleep"),   QStringLiteral("0.5")};
    constexpr int steps = 12;
    for (int i = 1; i <= steps; ++i) {
        // Steps are spread evenly between the two points. With from (0,0) and to (120,60), step 6
        // is at (60,30) and step 12 lands exactly on to. QPoint division rounds each coordinate.
        const QPoint at = from + (to - from) * i / steps;
        args << QStringLiteral("mousemove") << QString::number(at.x()) << QString::number(at.y())
             << QStringLiteral("sleep") << QStringLiteral("0.05");
    }
    // Linger over the target so the drop site has answered before the release.
    for (const QPoint& wiggle : {QPoint(1, 0), QPoint(0, 0)}) {
        // A 1-pixel move, then a move back, gives fresh motion events over the target. The release
        // then happens at the exact target point.
        args << QStringLiteral("mousemove") << QString::number(to.x() + wiggle.x())
             << QString::number(to.y() + wiggle.y()) << QStringLiteral("sleep") << QStringLiteral("0.2");
    }
    args << QStringLiteral("mouseup") << QStringLiteral("1");
    xdotool(args);
}

void click_at(const QPoint& at)
{
    xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
             QStringLiteral("sleep"), QStringLiteral("0.1"), QStringLiteral("click"), QStringLiteral("1")});
}

// Install locations fixed by the build configuration. installed_files builds every expected path
// from these two.
const QString BIN = QStringLiteral(QUILLANE_INSTALL_BINDIR);
const QString DATA = QStringLiteral(QUILLANE_INSTALL_DATADIR);
const QList<int> THEME_SIZES = {16, 32, 48, 64, 128, 256};

QString theme_icon(int size)
{
    // Both %1 are filled by the one arg call, so size 48 gives
    // .../icons/hicolor/48x48/apps/quillane.png.
    return DATA + QStringLiteral("/icons/hicolor/%1x%1/apps/quillane.png").arg(size);
}

QStringList resource_icons()
{
    // Lists the source tree's res folder when the test runs, so the expected install list follows
    // the files actually there. Subfolders are not listed.
    return QDir(QStringLiteral(QUILLANE_SOURCE_DIR "/res")).entryList(QDir::Files, QDir::Name);
}

QStringList installed_files()
{
    QStringList files = {BIN + QStringLiteral("/quillane"),
                         DATA + QStringLiteral("/applications/quillane.desktop"),
                         DATA + QStringLiteral("/metainfo/quillane.metainfo.xml")};
    for (int size : THEME_SIZES)
        files << theme_icon(size);
    for (const QString& icon : resource_icons())
        files << DATA + QStringLiteral("/quillane/res/") + icon;
    files << DATA + QStringLiteral("/quillane/translations/quillane_en.qm");
    // Sorted so it can be compared directly with a sorted listing such as the one files_under
    // returns.
    files.sort();
    return files;
}

bool ProgramFolder::populate()
{
    // A temporary directory that could not be created leaves nowhere to copy to.
    if (!dir_.isValid())
        return false;
    const QFileInfo built(QStringLiteral(QUILLANE_BINARY));
    // QFile::copy does not overwrite an existing target, so populate succeeds only once per
    // folder.
    if (!QFile::copy(built.absoluteFilePath(), binary()))
        return false;
    // The built binary's permissions, including its executable bit, are applied to the copy.
    QFile::setPermissions(binary(), QFile::permissions(built.absoluteFilePath()));
    // The icons and the English translation, as the build folder has them.
    for (const QString& folder : {QStringLiteral("res"), QStringLiteral("translations")}) {
        // Sources are taken from beside the built binary, not from the source tree. A missing
        // folder yields no files, but its empty target folder is still created.
        const QDir from(built.dir().filePath(folder));
        QDir(path()).mkpath(folder);
        QDirIterator files(from.path(), QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString source = files.next();
            // The relative layout is kept: res/a/b.png beside the binary becomes
            // path()/res/a/b.png.
            const QString target = QDir(path()).filePath(folder + QLatin1Char('/') + from.relativeFilePath(source));
            // QFile::copy does not create missing folders, so each one is made first.
            QDir().mkpath(QFileInfo(target).absolutePath());
            if (!QFile::copy(source, target))
                return false;
        }
    }
    return true;
}

QString ProgramFolder::path() const
{
    // canonicalFilePath is empty when the folder does not exist.
    return QFileInfo(dir_.path()).canonicalFilePath();
}

QString ProgramFolder::file(const QString& name) const
{
    return QDir(path()).filePath(name);
}

QString ProgramFolder::binary() const
{
    return file(QStringLiteral("quillane"));
}

RunningProgram::RunningProgram(const QString& binary, const QString& working_dir,
                               const QStringList& arguments, const QProcessEnvironment& environment)
{
    QProcessEnvironment env = environment;
    // The caller's environment is kept, and only the platform is forced to xcb, so the program
    // opens real X windows that xdotool and xprop can find.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(working_dir);
    process.start(binary, arguments);
    // A failed start is not reported here. wait_for_window then sees a process that is not running
    // and returns empty.
    process.waitForStarted(WAIT_MS);
}

RunningProgram::~RunningProgram()
{
    if (process.state() != QProcess::NotRunning) {
        // The kill is followed by a wait of up to 5 s, so the child is reaped before the QProcess
        // is destroyed.
        process.kill();
        process.waitForFinished(5000);
    }
    // stderr is read only here, so everything the program printed during the test is still
    // buffered.
    if (QTest::currentTestFailed())
        qWarning("program stderr:\n%s", process.readAllStandardError().constData());
}

QString RunningProgram::wait_for_window()
{
    QString id;
    // --all requires both the pid and the name pattern to match, and only visible windows are
    // searched.
    const QStringList args = {QStringLiteral("search"),
                              QStringLiteral("--all"),
                              QStringLiteral("--onlyvisible"),
                              QStringLiteral("--pid"),
                              QString::number(process.processId()),
                              QStringLiteral("--name"),
                              QStringLiteral("^Quillane")};
    wait_until([&] {
        // Ends the wait as soon as the process is no longer running, with id empty, so a crash at
        // start does not wait the full WAIT_MS.
        if (process.state() != QProcess::Running)
            return true;
        // When several windows match, the first one listed is used.
        id = xdotool(args).section(QLatin1Char('\n'), 0, 0);
        return !id.isEmpty();
    });
    return id;
}

bool RunningProgram::wait_for_exit()
{
    // Returns false on time-out, and also when the process had already finished before the call.
    return process.waitForFinished(WAIT_MS);
}

bool RunningProgram::exited_with_success() const
{
    // The state is checked first, so a running process never reads as success. A crash is a
    // failure even with exit code 0.
    return process.state() == QProcess::NotRunning && process.exitStatus() == QProcess::NormalExit
           && process.exitCode() == 0;
}
