// The install target and the two modes of the real program. `cmake --install`
// puts the program into a fresh prefix; the tree is checked file by file and
// by the desktop's own validators. Then the program is started under a real
// display, from the installed tree and from copies of the built program in
// a writable and in a read-only folder, each with an image named on the
// command line: where its settings, log and save folder go, what it writes
// beside itself (in installed mode: nothing), that it found its icons, and
// that it opened the image and closes with status 0.

#include "config.h"
#include "program_support.h"
#include "test_paths.h"
#include "test_support.h"
#include "file_names.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// User and group id given to the scratch folders and passed to setpriv when the read-only copy
// must run as a plain user under a root test run.
constexpr uid_t NOBODY = 65534;

// Every file below folder, as paths relative to it, sorted.
QStringList files_below(const QString& folder)
{
    // Recurses into subfolders and includes hidden and system files but lists only files, so an
    // empty folder never shows up; sorting makes the result comparable with a fixed expected list.
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(folder).relativeFilePath(it.next());
    files.sort();
    return files;
}

// One level only, files and folders alike, with . and .. left out, so an empty folder gives an
// empty list; sorting by name lets results be compared as lists.
QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                                  QDir::Name);
}

// Masks with 07777 so the setuid, setgid and sticky bits count along with the permission bits; a
// path that cannot be stat'ed gives -1, which never equals 0755 or 0644.
int file_mode(const QString& path)
{
    struct stat info;
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
}

bool set_mode(const QString& path, mode_t mode)
{
    return ::chmod(QFile::encodeName(path).constData(), mode) == 0;
}

// Changing the owner needs privilege; this is only called when the test runs as root.
bool give_to_nobody(const QString& path)
{
    return ::chown(QFile::encodeName(path).constData(), NOBODY, NOBODY) == 0;
}

// The desktop entry's keys; a line-based reader, so that a key with a
// locale ("Name[zh_CN]") stays as written.
QMap<QString, QString> desktop_keys(const QString& path)
{
    // Lines are split at the first '=', so a value may itself hold '='. Group headers such as
    // [Desktop Entry] have no '=' and are skipped. A key seen twice keeps its last value, because
    // insert replaces it. For example, "Name[zh_CN]=Quillane 选区裁剪" gives the key "Name[zh_CN]".
    QMap<QString, QString> keys;
    for (const QString& line : QString::fromUtf8(read_file_bytes(path)).split(QLatin1Char('\n'))) {
        const int at = line.indexOf(QLatin1Char('='));
        if (at > 0 && !line.startsWith(QLatin1Char('#')))
            keys.insert(line.left(at), line.mid(at + 1));
    }
    return keys;
}

enum class Layout { InstalledTree, WritableCopy, ReadOnlyCopy };

} // namespace

// Lets Layout be used as a QTest data column and read back with QFETCH.
Q_DECLARE_METATYPE(Layout)

class TestInstall : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void installed_tree_holds_exactly_these_files();
    void desktop_entry_passes_its_validator();
    void metadata_passes_appstream_validation();
    void application_icon_at_every_size();
    void program_modes_data();
    void program_modes();

private:
    // Holds the install prefix, filled once in initTestCase and shared by every test slot; it is
    // removed when the test object is destroyed.
    QTemporaryDir prefix_;
};

void TestInstall::initTestCase()
{
    QVERIFY(prefix_.isValid());
    // The read-only copy's user must reach the installed tree too.
    QVERIFY(set_mode(prefix_.path(), 0755));
    // The install runs once, before every other slot; its output is shown if the exit status is
    // not 0.
    const CommandResult install = run_command(
        QStringLiteral(CMAKE_COMMAND_PATH), {QStringLiteral("--install"), QStringLiteral(QUILLANE_BUILD_DIR),
                                             QStringLiteral("--prefix"), prefix_.path()});
    QVERIFY2(install.exit_code == 0, qPrintable(install.output));
}

void TestInstall::installed_tree_holds_exactly_these_files()
{
    // An exact list comparison, so any extra or missing file fails the test.
    QCOMPARE(files_below(prefix_.path()), installed_files());
    const QDir prefix(prefix_.path());
    for (const QString& file : installed_files()) {
        // Files under BIN must be exactly 0755 and all others exactly 0644; a setuid bit or a
        // group write bit would fail the check.
        const int expected_mode = file.startsWith(BIN + QLatin1Char('/')) ? 0755 : 0644;
        QVERIFY2(file_mode(prefix.filePath(file)) == expected_mode, qPrintable(file));
    }
    for (const QString& icon : resource_icons()) {
        const QByteArray installed =
            read_file_bytes(prefix.filePath(DATA + QStringLiteral("/quillane/res/") + icon));
        // A non-empty read ensures the byte comparison below cannot pass on two empty reads.
        QVERIFY2(!installed.isEmpty(), qPrintable(icon));
        QVERIFY2(installed == read_file_bytes(QStringLiteral(QUILLANE_SOURCE_DIR "/res/") + icon),
                 qPrintable(icon));
    }
}

void TestInstall::desktop_entry_passes_its_validator()
{
    const QString entry =
        QDir(prefix_.path()).filePath(DATA + QStringLiteral("/applications/quillane.desktop"));
    // desktop-file-validate reports errors through its exit status.
    const CommandResult validated = run_command(QStringLiteral("desktop-file-validate"), {entry});
    QVERIFY2(validated.exit_code == 0, qPrintable(validated.output));
    // Hints and warnings print without failing; none is wanted either.
    QVERIFY2(validated.output.isEmpty(), qPrintable(validated.output));

    const QMap<QString, QString> keys = desktop_keys(entry);
    QCOMPARE(keys.value(QStringLiteral("Type")), QStringLiteral("Application"));
    QCOMPARE(keys.value(QStringLiteral("Name")), QStringLiteral("Quillane"));
    QCOMPARE(keys.value(QStringLiteral("Name[zh_CN]")), QStringLiteral("Quillane 选区裁剪"));
    // One image per window: a desktop starts one window per chosen file.
    QCOMPARE(keys.value(QStringLiteral("Exec")), QStringLiteral("quillane %f"));
    QCOMPARE(keys.value(QStringLiteral("Categories")), QStringLiteral("Graphics;2DGraphics;"));
    QCOMPARE(keys.value(QStringLiteral("MimeType")),
             QStringLiteral("image/png;image/jpeg;image/bmp;image/gif;"));
    QCOMPARE(keys.value(QStringLiteral("Icon")), QStringLiteral("quillane"));
    QVERIFY(QFileInfo(QDir(prefix_.path()).filePath(BIN + QStringLiteral("/quillane"))).isExecutable());
}

void TestInstall::metadata_passes_appstream_validation()
{
    const QString metadata =
        QDir(prefix_.path()).filePath(DATA + QStringLiteral("/metainfo/quillane.metainfo.xml"));
    // --no-net keeps the validator from checking anything online; --pedantic also reports hints,
    // which are printed with a "P:" prefix.
    const CommandResult validated =
        run_command(QStringLiteral("appstreamcli"), {QStringLiteral("validate"), QStringLiteral("--no-net"),
                                                     QStringLiteral("--pedantic"), metadata});
    QVERIFY2(validated.exit_code == 0, qPrintable(validated.output));
    // Pedantic hints do not fail the validation; none is wanted either.
    QVERIFY2(!validated.output.contains(QLatin1String("P:")), qPrintable(validated.output));

    QFile file(metadata);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&file);
    QStringList releases;
    QString launchable;
    // Collects the version of every release element and keeps the text of the last launchable
    // element.
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == QLatin1String("release"))
            releases << xml.attributes().value(QStringLiteral("version")).toString();
        else if (xml.isStartElement() && xml.name() == QLatin1String("launchable"))
            launchable = xml.readElementText();
    }
    QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
    // There must be exactly one release, and it must match the project version; the next line ties
    // the program's own version string to the same value.
    QCOMPARE(releases, QStringList{QStringLiteral(QUILLANE_PROJECT_VERSION)});
    QCOMPARE(APP_VERSION, QStringLiteral(QUILLANE_PROJECT_VERSION));
    QCOMPARE(launchable, QStringLiteral("quillane.desktop"));
}

void TestInstall::application_icon_at_every_size()
{
    // For the 16-pixel icon, for example, the pixel at (0,0) must be fully transparent and the
    // pixel at (8,8) fully opaque.
    for (int size : THEME_SIZES) {
        const QImage icon(QDir(prefix_.path()).filePath(theme_icon(size)));
        QVERIFY2(icon.size() == QSize(size, size), qPrintable(theme_icon(size)));
        QVERIFY(icon.hasAlphaChannel());
        // The photo card leaves the corners clear and fills the middle.
        QCOMPARE(qAlpha(icon.pixel(0, 0)), 0);
        QCOMPARE(qAlpha(icon.pixel(size / 2, size / 2)), 255);
    }
    // The largest is the window icon itself, drawn by the same code.
    const QImage largest(QDir(prefix_.path()).filePath(theme_icon(256)));
    // Both images are converted to ARGB32 first, so a different stored format alone cannot make
    // equal pixels compare unequal.
    QCOMPARE(
        largest.convertToFormat(QImage::Format_ARGB32),
        QImage(QStringLiteral(QUILLANE_SOURCE_DIR "/res/ico.png")).convertToFormat(QImage::Format_ARGB32));
}

void TestInstall::program_modes_data()
{
    // Four rows, and only the writable copy runs portable; the read-only copy must fall back to
    // the user's folders even though it runs from a copy.
    QTest::addColumn<Layout>("layout");
    QTest::addColumn<bool>("xdg_set");
    QTest::newRow("installed tree, XDG variables unset") << Layout::InstalledTree << false;
    QTest::newRow("installed tree, XDG variables set") << Layout::InstalledTree << true;
    QTest::newRow("writable copy, XDG variables set: portable") << Layout::WritableCopy << true;
    QTest::newRow("read-only copy, XDG variables unset") << Layout::ReadOnlyCopy << false;
}

void TestInstall::program_modes()
{
    QFETCH(Layout, layout);
    QFETCH(bool, xdg_set);
    // Root ignores permission bits, so a read-only folder would still be writable for it; as root,
    // the read-only row runs the program as NOBODY instead.
    const bool as_root = ::geteuid() == 0;

    QTemporaryDir scratch;
    QVERIFY(scratch.isValid());
    // 0755 lets NOBODY pass through the scratch folder to reach its own subfolders and the copied
    // X authority file.
    QVERIFY(set_mode(scratch.path(), 0755));
    // A resolved path keeps the paths in the expected log messages in canonical form.
    const QDir root(QFileInfo(scratch.path()).canonicalFilePath());
    const QString home = root.filePath(QStringLiteral("home"));
    const QString work = root.filePath(QStringLiteral("work"));
    const QString config_home = root.filePath(QStringLiteral("config"));
    const QString state_home = root.filePath(QStringLiteral("state"));
    for (const QString& folder : {home, work, config_home, state_home}) {
        QVERIFY(QDir().mkpath(folder));
        // The read-only copy runs as a plain user when the test runs as root.
        if (layout == Layout::ReadOnlyCopy && as_root)
            QVERIFY(give_to_nobody(folder));
    }
    // A name with non-ASCII characters and a space checks that the argument passes through
    // unchanged; the 64x48 size must match the size line expected in the log.
    const QString image = QDir(work).filePath(QStringLiteral("照片 1.png"));
    QVERIFY(pattern_image(64, 48).save(image));

    ProgramFolder copy;
    QString program_folder = QDir(prefix_.path()).filePath(BIN);
    if (layout != Layout::InstalledTree) {
        QVERIFY(copy.populate());
        program_folder = copy.path();
        // 0555 takes away the write bit, so the program cannot create anything beside itself; as
        // root this only holds because the program runs as NOBODY.
        QVERIFY(set_mode(program_folder, layout == Layout::ReadOnlyCopy ? 0555 : 0755));
    }
    const QString binary = QDir(program_folder).filePath(QStringLiteral("quillane"));
    // Snapshots taken before the run, checked after it to prove the program wrote nothing into the
    // prefix or its own folder.
    const QStringList prefix_before = files_below(prefix_.path());
    const QStringList program_folder_before = entries(program_folder);

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home);
    // All four XDG variables are removed first, so rows without them fall back to HOME/.config and
    // HOME/.local/state rather than the runner's own values.
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME"})
        env.remove(QString::fromLatin1(name));
    if (xdg_set) {
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), config_home);
        env.insert(QStringLiteral("XDG_STATE_HOME"), state_home);
    }
    QString launcher = binary;
    QStringList arguments = {image};
    if (layout == Layout::ReadOnlyCopy && as_root) {
        // A copy of the display's key that the plain user may read.
        if (!env.value(QStringLiteral("XAUTHORITY")).isEmpty()) {
            const QString xauthority = root.filePath(QStringLiteral("Xauthority"));
            QVERIFY(QFile::copy(env.value(QStringLiteral("XAUTHORITY")), xauthority));
            QVERIFY(set_mode(xauthority, 0644));
            env.insert(QStringLiteral("XAUTHORITY"), xauthority);
        }
        // setpriv sets both the real and effective user and group to NOBODY and drops
        // supplementary groups before running the program with the image.
        launcher = QStringLiteral("setpriv");
        arguments =
            QStringList{QStringLiteral("--reuid=%1").arg(NOBODY), QStringLiteral("--regid=%1").arg(NOBODY),
                        QStringLiteral("--clear-groups"), binary, image};
    }

    const bool portable = layout == Layout::WritableCopy;
    // Without XDG variables and with home at R/home, the expected files are
    // R/home/.config/quillane/config.json, R/home/.local/state/quillane/app.log and the save
    // folder R/home/Pictures/Quillane.
    const QString user_config = xdg_set ? config_home : QDir(home).filePath(QStringLiteral(".config"));
    const QString user_state = xdg_set ? state_home : QDir(home).filePath(QStringLiteral(".local/state"));
    const QString config_file = portable ? QDir(program_folder).filePath(QStringLiteral("config.json"))
                                         : QDir(user_config).filePath(QStringLiteral("quillane/config.json"));
    const QString save_path = portable ? QDir(program_folder).filePath(QStringLiteral("output"))
                                       : QDir(home).filePath(QStringLiteral("Pictures/Quillane"));
    // In portable mode the log is expected in work, the folder handed to RunningProgram, and not
    // beside the program.
    const QString log_path = portable ? QDir(work).filePath(QStringLiteral("app.log"))
                                      : QDir(user_state).filePath(QStringLiteral("quillane/app.log"));
    QStringList expected_log = FIRST_START_MESSAGES;
    if (!portable) {
        // The installed-mode line goes at index 1, right after the first start message; the
        // portable run has no such line.
        expected_log.insert(1, QStringLiteral("以安装模式运行，配置文件: %1，默认保存目录: %2，日志文件: %3")
                                   .arg(config_file, save_path, log_path));
    }
    expected_log << QStringLiteral("加载图片: %1").arg(image) << QStringLiteral("图片加载成功，尺寸: 64x48");

    {
        // The block ends the program object's life before the files it left behind are checked.
        RunningProgram program(launcher, work, arguments, env);
        const QString window_id = program.wait_for_window();
        QVERIFY2(!window_id.isEmpty(), "the program showed no window");
        // Waiting for the last expected message first means the log is read only after every
        // expected line is there.
        QVERIFY2(wait_for_log_message(log_path, expected_log.last()), qPrintable(log_path));
        const QList<LogLine> lines = read_log(log_path);
        QStringList messages;
        for (const LogLine& line : lines) {
            // Every line must be INFO, so any warning or error fails the test and shows its
            // message.
            QVERIFY2(line.level == QStringLiteral("INFO"), qPrintable(line.message));
            messages << line.message;
        }
        QCOMPARE(messages, expected_log);
        QCOMPARE(xdotool({QStringLiteral("getwindowname"), window_id}),
                 QStringLiteral("Quillane v1.1 - Zentrobel"));
        // ico.png was found: in res/ beside the copy, under share/ when installed.
        QCOMPARE(window_icon_size(window_id), QStringLiteral("256 x 256"));

        // --sync waits until the window has focus, so the Escape key goes to it.
        xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), window_id});
        xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
        QVERIFY2(program.wait_for_exit(), "Esc did not end the program");
        QVERIFY(program.exited_with_success());
        QCOMPARE(log_messages(log_path).last(), EXIT_MESSAGE);
    }

    // The config file must hold exactly the default settings, with the save folder of this mode.
    QCOMPARE(read_file_bytes(config_file),
             serialize_config(DEFAULT_FILE_PREFIX, save_path, DEFAULT_NAMING_MODE, DEFAULT_SHOW_CUSTOM_TEXT));
    QVERIFY(QFileInfo(save_path).isDir());
    // The installed tree stays unchanged in every mode, including the runs from it.
    QCOMPARE(files_below(prefix_.path()), prefix_before);
    if (portable) {
        // The portable folder holds exactly the copied program files plus config.json and output,
        // nothing more.
        QCOMPARE(entries(program_folder),
                 QStringList({QStringLiteral("config.json"), QStringLiteral("output"),
                              QStringLiteral("quillane"), QStringLiteral("res"), QStringLiteral("translations")}));
        QCOMPARE(entries(work), QStringList({QStringLiteral("app.log"), QStringLiteral("照片 1.png")}));
        // The user's folders stay untouched.
        QVERIFY(entries(config_home).isEmpty());
        QVERIFY(entries(state_home).isEmpty());
        QVERIFY(!QFileInfo::exists(QDir(home).filePath(QStringLiteral("Pictures"))));
    } else {
        // Outside portable mode, the program folder and work must look as they did before the run,
        // apart from nothing: only the image stays in work.
        QCOMPARE(entries(program_folder), program_folder_before);
        QCOMPARE(entries(work), QStringList{QStringLiteral("照片 1.png")});
        // With the variables unset, the program must use the folders under HOME, so the XDG
        // folders stay empty.
        if (!xdg_set) {
            QVERIFY(entries(config_home).isEmpty());
            QVERIFY(entries(state_home).isEmpty());
        }
    }
    // The write bit comes back so the copy's files can be deleted afterwards; files in a folder
    // without write permission cannot be removed.
    if (layout == Layout::ReadOnlyCopy)
        QVERIFY(set_mode(program_folder, 0755));
}

int main(int argc, char* argv[])
{
    // A QGuiApplication is created before the test slots run, since they load images through
    // QImage.
    QGuiApplication app(argc, argv);
    TestInstall test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_install_x11.moc"
