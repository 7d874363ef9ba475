// The Debian package, made the way scripts/package makes it: CPack's DEB
// generator on this build tree. Its name, fields and files are checked; then
// it is installed as a user installs it, with `apt-get install ./….deb`
// (when the test runs as root and no quillane package is installed yet;
// otherwise it is unpacked with dpkg-deb into a folder, which runs the same
// files). The installed program is started under the real display with an
// image named on the command line, a square is dragged onto the image,
// Ctrl+S exports it into ~/Pictures/Quillane and Esc closes the program with
// status 0. A package installed by apt is removed again at the end.

#include "config.h"
#include "program_support.h"
#include "test_paths.h"
#include "test_support.h"
#include "window_support.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

namespace {

const QString PACKAGE = QStringLiteral("quillane");

QString package_status()
{
    return run_command(QStringLiteral("dpkg-query"),
                       {QStringLiteral("-W"), QStringLiteral("-f=${Status} ${Version}"), PACKAGE})
        .output;
}

bool package_installed()
{
    return package_status().startsWith(QLatin1String("install ok installed"));
}

QProcessEnvironment apt_environment()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DEBIAN_FRONTEND"), QStringLiteral("noninteractive"));
    return env;
}

// Removes the package installed by the test when it goes out of scope, so
// that a failed check does not leave it behind.
class InstalledPackage
{
public:
    ~InstalledPackage()
    {
        if (installed_)
            remove();
    }
    CommandResult install(const QString& deb)
    {
        const CommandResult result = run_command(
            QStringLiteral("apt-get"),
            {QStringLiteral("install"), QStringLiteral("-y"), QStringLiteral("--no-install-recommends"), deb},
            300000, apt_environment());
        installed_ = package_installed();
        return result;
    }
    CommandResult remove()
    {
        installed_ = false;
        return run_command(QStringLiteral("apt-get"),
                           {QStringLiteral("remove"), QStringLiteral("-y"), PACKAGE}, 300000,
                           apt_environment());
    }

private:
    bool installed_ = false;
};

QString field(const QString& deb, const QString& name)
{
    return run_command(QStringLiteral("dpkg-deb"), {QStringLiteral("--field"), deb, name}).output;
}

// The files of the package as installed paths relative to /usr, sorted.
QStringList package_files(const QString& deb)
{
    const CommandResult listing =
        run_command(QStringLiteral("dpkg-deb"), {QStringLiteral("--contents"), deb});
    QStringList files;
    for (const QString& line : listing.output.split(QLatin1Char('\n'))) {
        // -rw-r--r-- root/root 554 2026-12-15 12:42 ./usr/share/applications/quillane.desktop
        if (!line.startsWith(QLatin1Char('-')))
            continue;
        const QString path = line.section(QLatin1Char(' '), -1);
        files << (path.startsWith(QLatin1String("./usr/")) ? path.mid(6) : path);
    }
    files.sort();
    return files;
}

} // namespace

class TestPackage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void package_name_fields_and_files();
    void installed_package_opens_exports_and_closes();

private:
    QTemporaryDir output_;
    QString deb_;
};

void TestPackage::initTestCase()
{
    QVERIFY(output_.isValid());
    const CommandResult packed = run_command(
        QStringLiteral(CPACK_COMMAND_PATH),
        {QStringLiteral("-G"), QStringLiteral("DEB"), QStringLiteral("--config"),
         QStringLiteral(QUILLANE_BUILD_DIR "/CPackConfig.cmake"), QStringLiteral("-B"), output_.path()},
        600000);
    QVERIFY2(packed.exit_code == 0, qPrintable(packed.output));
    const QStringList debs = QDir(output_.path()).entryList({QStringLiteral("*.deb")}, QDir::Files);
    QCOMPARE(debs.size(), 1);
    deb_ = QDir(output_.path()).filePath(debs.first());
}

void TestPackage::package_name_fields_and_files()
{
    const QString architecture =
        run_command(QStringLiteral("dpkg"), {QStringLiteral("--print-architecture")}).output;
    QVERIFY(!architecture.isEmpty());
    QCOMPARE(
        QFileInfo(deb_).fileName(),
        QStringLiteral("quillane_%1_%2.deb").arg(QStringLiteral(QUILLANE_PROJECT_VERSION), architecture));
    QCOMPARE(field(deb_, QStringLiteral("Package")), PACKAGE);
    QCOMPARE(field(deb_, QStringLiteral("Version")), QStringLiteral(QUILLANE_PROJECT_VERSION));
    QCOMPARE(field(deb_, QStringLiteral("Architecture")), architecture);
    QCOMPARE(field(deb_, QStringLiteral("Section")), QStringLiteral("graphics"));

    // Named by hand: the font and Qt's translations; found by dpkg-shlibdeps:
    // every library the program links.
    QStringList depends;
    for (const QString& entry : field(deb_, QStringLiteral("Depends")).split(QLatin1Char(',')))
        depends << entry.trimmed().section(QLatin1Char(' '), 0, 0);
    for (const char* needed : {"fonts-noto-cjk", "qttranslations5-l10n", "libqt5widgets5", "libqt5gui5",
                               "libqt5core5a", "libdeflate0", "libstdc++6", "libc6"})
        QVERIFY2(depends.contains(QLatin1String(needed)),
                 qPrintable(needed + QStringLiteral(" in ") + depends.join(',')));

    QCOMPARE(package_files(deb_), installed_files());
}

void TestPackage::installed_package_opens_exports_and_closes()
{
    QTemporaryDir scratch;
    QVERIFY(scratch.isValid());
    const QDir root(QFileInfo(scratch.path()).canonicalFilePath());
    const QString home = root.filePath(QStringLiteral("home"));
    const QString work = root.filePath(QStringLiteral("work"));
    QVERIFY(QDir().mkpath(home) && QDir().mkpath(work));
    const QString source_path = QDir(work).filePath(QStringLiteral("source.png"));
    QVERIFY(pattern_image(640, 480).save(source_path));

    InstalledPackage package;
    QString program_folder;
    const bool by_apt = ::geteuid() == 0 && !package_installed();
    if (by_apt) {
        const CommandResult installed = package.install(deb_);
        QVERIFY2(installed.exit_code == 0, qPrintable(installed.output));
        QCOMPARE(package_status(), QStringLiteral("install ok installed %1").arg(QUILLANE_PROJECT_VERSION));
        program_folder = QStringLiteral("/usr/") + BIN;
    } else {
        qInfo(
            "not installing with apt-get (not root, or a quillane package is installed): unpacking instead");
        const QString unpacked = root.filePath(QStringLiteral("unpacked"));
        const CommandResult extracted =
            run_command(QStringLiteral("dpkg-deb"), {QStringLiteral("--extract"), deb_, unpacked});
        QVERIFY2(extracted.exit_code == 0, qPrintable(extracted.output));
        program_folder = QDir(unpacked).filePath(QStringLiteral("usr/") + BIN);
    }
    const ScreenTargets targets = measure_targets(source_path);
    QVERIFY(targets.window_size.isValid());

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home);
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME"})
        env.remove(QString::fromLatin1(name));
    const QString log_path = QDir(home).filePath(QStringLiteral(".local/state/quillane/app.log"));
    const QString save_path = QDir(home).filePath(QStringLiteral("Pictures/Quillane"));

    {
        RunningProgram program(QDir(program_folder).filePath(QStringLiteral("quillane")), work, {source_path},
                               env);
        const QString window_id = program.wait_for_window();
        QVERIFY2(!window_id.isEmpty(), "the program showed no window");
        QVERIFY2(wait_for_log_message(log_path, QStringLiteral("图片加载成功，尺寸: 640x480")),
                 qPrintable(log_messages(log_path).join(QLatin1Char('\n'))));
        QVERIFY(log_messages(log_path).contains(
            QStringLiteral("以安装模式运行，配置文件: %1，默认保存目录: %2，日志文件: %3")
                .arg(QDir(home).filePath(QStringLiteral(".config/quillane/config.json")), save_path,
                     log_path)));
        QCOMPARE(window_icon_size(window_id), QStringLiteral("256 x 256"));
        const WindowGeometry geometry = window_geometry(window_id);
        QCOMPARE(geometry.size, targets.window_size);
        xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), window_id});

        drag_with_pointer(geometry.origin + targets.square_tile, geometry.origin + targets.image_centre);
        QVERIFY2(wait_for_log_message(log_path, QStringLiteral("形状添加成功，当前总形状数: 1")),
                 "the tile drop failed");
        xdotool({QStringLiteral("key"), QStringLiteral("ctrl+s")});
        QVERIFY2(wait_for_log_message(log_path, QStringLiteral("导出完成，成功导出 1 张")),
                 "Ctrl+S did not export");

        xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
        QVERIFY2(program.wait_for_exit(), "Esc did not end the program");
        QVERIFY(program.exited_with_success());
        QCOMPARE(log_messages(log_path).last(), EXIT_MESSAGE);
    }

    const QStringList exported = QDir(save_path).entryList(QDir::Files);
    QCOMPARE(exported.size(), 1);
    QVERIFY2(
        QRegularExpression(QStringLiteral("^Zentrobel_\\d{14}_1\\.png$")).match(exported.first()).hasMatch(),
        qPrintable(exported.first()));
    const QString cut_path = QDir(save_path).filePath(exported.first());
    const QByteArray header = read_file_bytes(cut_path).left(26);
    QCOMPARE(header.mid(12, 4), QByteArray("IHDR"));
    QCOMPARE(static_cast<int>(header.at(25)), 6); // colour type RGBA
    const QImage cut(cut_path);
    QCOMPARE(cut.size(), QSize(200, 200));
    QCOMPARE(qAlpha(cut.pixel(0, 0)), 255);
    QCOMPARE(qAlpha(cut.pixel(199, 199)), 255);
    // Installed mode never writes beside the program, nor into the working
    // directory.
    QVERIFY(!QFileInfo::exists(QDir(program_folder).filePath(QStringLiteral("config.json"))));
    QVERIFY(!QFileInfo::exists(QDir(program_folder).filePath(QStringLiteral("output"))));
    QCOMPARE(QDir(work).entryList(QDir::Files), QStringList{QStringLiteral("source.png")});

    if (by_apt) {
        const CommandResult removed = package.remove();
        QVERIFY2(removed.exit_code == 0, qPrintable(removed.output));
        QVERIFY(!package_installed());
        QVERIFY(!QFileInfo::exists(QDir(program_folder).filePath(QStringLiteral("quillane"))));
    }
}

int main(int argc, char* argv[])
{
    // Like the program: no forced 96 dpi (QTEST_MAIN would set it), so that
    // the window measured here has the real one's layout.
    QApplication app(argc, argv);
    TestPackage test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_package_x11.moc"
