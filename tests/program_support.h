#pragma once

// Helpers for the tests that run the built or installed program as its own
// process under a real X display and drive it from outside with xdotool.
#include <QList>
#include <QPoint>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>

// The log of a first start in a program folder without config.json, and the
// last line of every close.
extern const QStringList FIRST_START_MESSAGES;
extern const QString EXIT_MESSAGE;

// Generous, because the sanitizer build starts slowly.
constexpr int WAIT_MS = 30000;

// Polls condition, running the event loop in between, until it holds or
// timeout_ms have passed; false on time-out.
bool wait_until(const std::function<bool()>& condition, int timeout_ms = WAIT_MS);

// Runs a command-line tool to its end and returns its standard output.
QString run_tool(const QString& program, const QStringList& args, int* exit_code = nullptr);
QString xdotool(const QStringList& args, int* exit_code = nullptr);

// Runs a command to its end (killed after timeout_ms) and returns its exit
// status (-1 when it did not run or end normally) and everything it printed.
struct CommandResult
{
    int exit_code = -1;
    QString output;
};
CommandResult run_command(const QString& program, const QStringList& args, int timeout_ms = 120000,
                          const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment());

struct LogLine
{
    QString level;
    QString file;
    QString message;
};

// The lines of an app.log; a line without the log layout comes back with an
// empty level.
QList<LogLine> read_log(const QString& path);
QStringList log_messages(const QString& path);
bool wait_for_log_message(const QString& log_path, const QString& message);

struct WindowGeometry
{
    QPoint origin;
    QSize size;
};

WindowGeometry window_geometry(const QString& window_id);

// The size of the window icon's first picture as the window manager reads
// it, e.g. "256 x 256"; empty when the window has none.
QString window_icon_size(const QString& window_id);

// A left-button drag with the real pointer, in small steps, as a hand would.
void drag_with_pointer(const QPoint& from, const QPoint& to);
void click_at(const QPoint& at);

// A fresh program folder: a copy of the built program with its res/ folder.
class ProgramFolder
{
public:
    bool populate();
    // Canonical, as the program sees its own folder.
    QString path() const;
    QString file(const QString& name) const;
    QString binary() const;

private:
    QTemporaryDir dir_;
};

// Where an install puts the program and its data, relative to its prefix.
extern const QString BIN;
extern const QString DATA;
// The sizes of the application icon in the desktop's icon theme.
extern const QList<int> THEME_SIZES;
QString theme_icon(int size);
// The file names in res/ of the sources.
QStringList resource_icons();
// Every file an install puts under its prefix, relative to it, sorted.
QStringList installed_files();

// The program running in its own process on the xcb platform; killed if a
// test leaves it running, and its stderr (log lines, sanitizer reports)
// shown when the test failed.
class RunningProgram
{
public:
    RunningProgram(const QString& binary, const QString& working_dir, const QStringList& arguments = {},
                   const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment());
    ~RunningProgram();
    RunningProgram(const RunningProgram&) = delete;
    RunningProgram& operator=(const RunningProgram&) = delete;

    // The id of the program's visible main window, or empty when it did not
    // show one in time.
    QString wait_for_window();
    bool wait_for_exit();
    bool exited_with_success() const;

    QProcess process;
};
