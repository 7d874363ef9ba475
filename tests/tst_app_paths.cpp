// Portable and installed mode: which paths each set of inputs gives, the
// writability probe (as root and as a plain user), the installed layout and
// its icons, and the folders made before the log opens.

#include "app_paths.h"
#include "config.h"
#include "test_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// A fixed program folder and a home folder with a non-ASCII name; the pure path tests only compute
// paths from them and create nothing there.
const QString PROGRAM = QStringLiteral("/opt/quillane");
const QString HOME = QStringLiteral("/home/用户");

// Hidden and system entries are included and sorted by name, so a leftover dot-file from a probe
// would show up in a comparison.
QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                                  QDir::Name);
}

// Calls chmod on the path in the file system's encoding and returns true when it succeeds.
bool set_mode(const QString& path, mode_t mode)
{
    return ::chmod(QFile::encodeName(path).constData(), mode) == 0;
}

// Creates an empty file; the QFile destructor closes it.
bool make_file(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly);
}

// Restores an environment variable when it goes out of scope.
class EnvironmentVariable
{
public:
    // Whether the variable was set is stored separately from its value, because set to empty and
    // unset are different states to restore.
    explicit EnvironmentVariable(const char* name)
        : name_(name)
        , was_set_(qEnvironmentVariableIsSet(name))
        , value_(qgetenv(name))
    {
    }
    ~EnvironmentVariable()
    {
        if (was_set_)
            qputenv(name_, value_);
        else
            qunsetenv(name_);
    }
    // Copying is disabled, so each saved state is restored only once.
    EnvironmentVariable(const EnvironmentVariable&) = delete;
    EnvironmentVariable& operator=(const EnvironmentVariable&) = delete;

private:
    const char* name_;
    bool was_set_;
    QByteArray value_;
};

} // namespace

// Registers RunMode so it can be used as a column in the data tables.
Q_DECLARE_METATYPE(RunMode)

class TestAppPaths : public QObject
{
    Q_OBJECT

private slots:
    void paths_for_inputs_data();
    void paths_for_inputs();
    void writability_probe_data();
    void writability_probe();
    void read_only_folder_for_a_plain_user();
    void installed_layout_and_icons_data();
    void installed_layout_and_icons();
    void start_up_line_only_in_installed_mode();
    void user_folders_made_only_in_installed_mode();
    void this_process_runs_portable();
};

// The table shows the rules: a writable program folder outside an installed tree gives portable
// paths beside the program and a relative log, and any other case gives user paths. XDG folders
// count only when absolute, and trailing or doubled slashes are normalised. Example: "/x//state/"
// gives /x/state/quillane/app.log.
void TestAppPaths::paths_for_inputs_data()
{
    QTest::addColumn<bool>("writable");
    QTest::addColumn<bool>("installed_layout");
    QTest::addColumn<QString>("xdg_config_home");
    QTest::addColumn<QString>("xdg_state_home");
    QTest::addColumn<QString>("home");
    QTest::addColumn<QString>("pictures");
    QTest::addColumn<RunMode>("mode");
    QTest::addColumn<QString>("config_file");
    QTest::addColumn<QString>("save_path");
    QTest::addColumn<QString>("log_file");

    const QString unset;
    const QString pictures = HOME + QStringLiteral("/Pictures");
    const QString xdg_config = QStringLiteral("/x/cfg");
    const QString xdg_state = QStringLiteral("/x/state");
    const QString user_config = HOME + QStringLiteral("/.config/quillane/config.json");
    const QString user_save = HOME + QStringLiteral("/Pictures/Quillane");
    const QString user_log = HOME + QStringLiteral("/.local/state/quillane/app.log");
    const QString xdg_config_file = QStringLiteral("/x/cfg/quillane/config.json");
    const QString xdg_log = QStringLiteral("/x/state/quillane/app.log");
    const QString beside_config = PROGRAM + QStringLiteral("/config.json");
    const QString beside_save = PROGRAM + QStringLiteral("/output");
    // The portable log path is relative, not placed inside the program folder.
    const QString working_log = QStringLiteral("app.log");
    const RunMode portable = RunMode::Portable;
    const RunMode installed = RunMode::Installed;

    QTest::newRow("writable folder: portable") << true << false << unset << unset << HOME << pictures
                                               << portable << beside_config << beside_save << working_log;
    QTest::newRow("writable folder, XDG set: still portable")
        << true << false << xdg_config << xdg_state << HOME << pictures << portable << beside_config
        << beside_save << working_log;
    QTest::newRow("read-only folder, XDG unset") << false << false << unset << unset << HOME << pictures
                                                 << installed << user_config << user_save << user_log;
    QTest::newRow("read-only folder, XDG set")
        << false << false << xdg_config << xdg_state << HOME << pictures << installed << xdg_config_file
        << user_save << xdg_log;
    // Relative XDG values are ignored as if they were unset, so the defaults under the home folder
    // apply.
    QTest::newRow("read-only folder, XDG relative: ignored")
        << false << false << QStringLiteral("cfg") << QStringLiteral("./state") << HOME << pictures
        << installed << user_config << user_save << user_log;
    QTest::newRow("read-only folder, XDG with extra slashes")
        << false << false << QStringLiteral("/x/cfg/") << QStringLiteral("/x//state/") << HOME << pictures
        << installed << xdg_config_file << user_save << xdg_log;
    // Root may write to /usr/bin; an installed tree is never portable.
    QTest::newRow("installed tree, writable folder") << true << true << unset << unset << HOME << pictures
                                                     << installed << user_config << user_save << user_log;
    QTest::newRow("installed tree, read-only folder, XDG set")
        << false << true << xdg_config << xdg_state << HOME << pictures << installed << xdg_config_file
        << user_save << xdg_log;
    // The save folder lies under the Pictures folder given in the inputs; when that folder is
    // unset or relative, it falls back to HOME/Pictures/Quillane.
    QTest::newRow("pictures folder named by the user's folders")
        << false << false << unset << unset << HOME << QStringLiteral("/data/图片") << installed
        << user_config << QStringLiteral("/data/图片/Quillane") << user_log;
    QTest::newRow("pictures folder unknown") << false << false << unset << unset << HOME << unset << installed
                                             << user_config << user_save << user_log;
    QTest::newRow("pictures folder relative")
        << false << false << unset << unset << HOME << QStringLiteral("Pictures") << installed << user_config
        << user_save << user_log;
    // Without a home folder the user paths start at the root, for example
    // /.config/quillane/config.json.
    QTest::newRow("no home folder") << false << false << unset << unset << unset << unset << installed
                                    << QStringLiteral("/.config/quillane/config.json")
                                    << QStringLiteral("/Pictures/Quillane")
                                    << QStringLiteral("/.local/state/quillane/app.log");
}

void TestAppPaths::paths_for_inputs()
{
    QFETCH(bool, writable);
    QFETCH(bool, installed_layout);
    QFETCH(QString, xdg_config_home);
    QFETCH(QString, xdg_state_home);
    QFETCH(QString, home);
    QFETCH(QString, pictures);
    QFETCH(RunMode, mode);
    QFETCH(QString, config_file);
    QFETCH(QString, save_path);
    QFETCH(QString, log_file);

    // paths_for is fed only these fields, so each row fixes its result completely.
    PathInputs inputs;
    inputs.program_folder = PROGRAM;
    inputs.program_folder_writable = writable;
    inputs.installed_layout = installed_layout;
    inputs.xdg_config_home = xdg_config_home;
    inputs.xdg_state_home = xdg_state_home;
    inputs.home = home;
    inputs.pictures = pictures;
    const AppPaths paths = paths_for(inputs);
    QCOMPARE(paths.mode, mode);
    QCOMPARE(paths.config_file, config_file);
    QCOMPARE(paths.default_save_path, save_path);
    QCOMPARE(paths.log_file, log_file);
    // In installed mode none of the three paths may lie inside the program folder.
    if (mode == RunMode::Installed) {
        for (const QString& path : {paths.config_file, paths.default_save_path, paths.log_file})
            QVERIFY2(!path.startsWith(PROGRAM), qPrintable(path));
    }
}

void TestAppPaths::writability_probe_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("writable");
    QTest::newRow("folder") << "folder" << true;
    QTest::newRow("missing folder") << "missing" << false;
    QTest::newRow("a file, not a folder") << "file" << false;
    QTest::newRow("folder with a Chinese name") << "程序 文件夹" << true;
}

void TestAppPaths::writability_probe()
{
    QFETCH(QString, name);
    QFETCH(bool, writable);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("folder")));
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("程序 文件夹")));
    QVERIFY(make_file(dir.filePath(QStringLiteral("file"))));
    // Both the parent folder and the probed folder are listed before the probe; for the missing
    // folder and the plain file the inner listing is simply empty.
    const QStringList before = entries(dir.path());
    const QStringList inside_before = entries(dir.filePath(name));

    QCOMPARE(folder_is_writable(dir.filePath(name)), writable);
    // The probe file is gone again, and nothing else appeared.
    QCOMPARE(entries(dir.path()), before);
    QCOMPARE(entries(dir.filePath(name)), inside_before);
}

// Root writes into a folder whatever its mode says, so the plain user's
// answer comes from a child that has given up root.
void TestAppPaths::read_only_folder_for_a_plain_user()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(set_mode(dir.path(), 0755));
    const QString read_only = dir.filePath(QStringLiteral("read-only"));
    const QString open = dir.filePath(QStringLiteral("open"));
    QVERIFY(QDir().mkdir(read_only) && QDir().mkdir(open));
    QVERIFY(set_mode(read_only, 0555));
    QVERIFY(set_mode(open, 0777));

    // The codes start at 10 and are kept apart, so a failure to drop privileges can't be mistaken
    // for an answer from the probe.
    enum { NotWritable = 10, Writable = 11, NoUserChange = 12 };
    const auto answer_as_user = [](const QString& folder) {
        // The lambda's int result is compared with the codes above; folder is captured by
        // reference, which stays valid for the duration of the call.
        return run_with_file_size_limit(1LL << 40, [&] {
            if (!become_unprivileged())
                return int(NoUserChange);
            return int(folder_is_writable(folder) ? Writable : NotWritable);
        });
    };
    QCOMPARE(answer_as_user(read_only), int(NotWritable));
    QCOMPARE(answer_as_user(open), int(Writable));
    QVERIFY(entries(read_only).isEmpty());
    QVERIFY(entries(open).isEmpty());
    // What this process sees: root ignores the mode, a plain user does not.
    QCOMPARE(folder_is_writable(read_only), ::geteuid() == 0);
    QVERIFY(entries(read_only).isEmpty());
    // The original mode is restored before the temporary folder is removed.
    QVERIFY(set_mode(read_only, 0755));
}

void TestAppPaths::installed_layout_and_icons_data()
{
    QTest::addColumn<bool>("res_beside");
    QTest::addColumn<bool>("res_installed");
    QTest::addColumn<bool>("res_beside_is_file");
    QTest::addColumn<bool>("installed_layout");
    QTest::addColumn<bool>("icons_installed");

    // The installed layout is reported only when no res folder sits beside bin but one exists in
    // the installed data folder; a plain file named res beside bin does not count as a folder.
    QTest::newRow("build folder: res beside") << true << false << false << false << false;
    QTest::newRow("installed tree") << false << true << false << true << true;
    QTest::newRow("res beside wins over installed icons") << true << true << false << false << false;
    QTest::newRow("no icons anywhere") << false << false << false << false << false;
    QTest::newRow("a file named res beside") << false << true << true << true << true;
}

void TestAppPaths::installed_layout_and_icons()
{
    QFETCH(bool, res_beside);
    QFETCH(bool, res_installed);
    QFETCH(bool, res_beside_is_file);
    QFETCH(bool, installed_layout);
    QFETCH(bool, icons_installed);

    QTemporaryDir prefix;
    QVERIFY(prefix.isValid());
    const QString bin = prefix.filePath(QStringLiteral("bin"));
    QVERIFY(QDir().mkpath(bin));
    const QString beside = QDir(bin).filePath(QStringLiteral("res"));
    // The installed data folder must lie inside the same prefix, which keeps the test inside its
    // temporary tree.
    const QString installed = QDir(installed_data_folder(bin)).filePath(QStringLiteral("res"));
    QVERIFY2(installed.startsWith(prefix.path() + QLatin1Char('/')), qPrintable(installed));
    if (res_beside)
        QVERIFY(QDir().mkpath(beside));
    if (res_beside_is_file)
        QVERIFY(make_file(beside));
    if (res_installed)
        QVERIFY(QDir().mkpath(installed));

    QCOMPARE(is_installed_layout(bin), installed_layout);
    // cleanPath normalises the returned path before it is compared, so dot segments or doubled
    // slashes in it don't matter.
    QCOMPARE(QDir::cleanPath(resource_folder(bin)), icons_installed ? installed : beside);
}

void TestAppPaths::start_up_line_only_in_installed_mode()
{
    PathInputs inputs;
    inputs.program_folder = PROGRAM;
    inputs.home = HOME;
    inputs.pictures = HOME + QStringLiteral("/Pictures");
    // With the writable flag left at its default the result is portable and the message is empty;
    // only after the flag is set to false does the installed-mode line appear, listing all three
    // paths.
    QCOMPARE(run_mode_message(paths_for(inputs)), QString());

    inputs.program_folder_writable = false;
    QCOMPARE(run_mode_message(paths_for(inputs)),
             QStringLiteral("以安装模式运行，配置文件: /home/用户/.config/quillane/config.json，"
                            "默认保存目录: /home/用户/Pictures/Quillane，"
                            "日志文件: /home/用户/.local/state/quillane/app.log"));
}

void TestAppPaths::user_folders_made_only_in_installed_mode()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    PathInputs inputs;
    // None of the program, home or state folders exists yet inside the temporary folder.
    inputs.program_folder = dir.filePath(QStringLiteral("program"));
    inputs.home = dir.filePath(QStringLiteral("home"));
    inputs.xdg_state_home = dir.filePath(QStringLiteral("state"));

    // In portable mode nothing at all is created.
    make_user_folders(paths_for(inputs));
    QVERIFY(entries(dir.path()).isEmpty());

    inputs.program_folder_writable = false;
    const AppPaths installed = paths_for(inputs);
    // In installed mode the config folder under home and the state folder are created.
    make_user_folders(installed);
    QVERIFY(QFileInfo(dir.filePath(QStringLiteral("home/.config/quillane"))).isDir());
    QVERIFY(QFileInfo(dir.filePath(QStringLiteral("state/quillane"))).isDir());
    // The files themselves come later, and the save folder is the settings
    // store's to make.
    QVERIFY(!QFileInfo::exists(installed.config_file));
    QVERIFY(!QFileInfo::exists(installed.log_file));
    QVERIFY(!QFileInfo::exists(installed.default_save_path));
    // Only home and state appear; the program folder itself is never created.
    QCOMPARE(entries(dir.path()), QStringList({QStringLiteral("home"), QStringLiteral("state")}));
}

// The test binaries' folder is a writable folder without an installed tree
// around it, as the build folder is: portable, exactly as documented.
void TestAppPaths::this_process_runs_portable()
{
    // Both variables are saved so that the test leaves the environment as it found it.
    EnvironmentVariable config_home("XDG_CONFIG_HOME");
    EnvironmentVariable state_home("XDG_STATE_HOME");
    qputenv("XDG_CONFIG_HOME", "/x/配置");
    qunsetenv("XDG_STATE_HOME");
    // The inputs are read from the environment and the process: a set XDG_CONFIG_HOME is passed
    // through as given, and an unset XDG_STATE_HOME arrives as an empty string.
    const PathInputs inputs = current_path_inputs();
    QCOMPARE(inputs.program_folder, QCoreApplication::applicationDirPath());
    QVERIFY(inputs.program_folder_writable);
    QVERIFY(!inputs.installed_layout);
    QCOMPARE(inputs.xdg_config_home, QStringLiteral("/x/配置"));
    QCOMPARE(inputs.xdg_state_home, QString());
    QCOMPARE(inputs.home, QDir::homePath());
    QCOMPARE(inputs.pictures, QStandardPaths::writableLocation(QStandardPaths::PicturesLocation));

    // In portable mode the global paths put config.json and the output folder beside the
    // executable, and the log path stays relative.
    QCOMPARE(app_paths().mode, RunMode::Portable);
    QCOMPARE(CONFIG_FILE(),
             QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("config.json")));
    QCOMPARE(DEFAULT_SAVE_PATH(),
             QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("output")));
    QCOMPARE(app_paths().log_file, QStringLiteral("app.log"));
}

// QTEST_GUILESS_MAIN creates only a core application, as these tests use no widgets.
QTEST_GUILESS_MAIN(TestAppPaths)
#include "tst_app_paths.moc"
