// The keyboard alone, on the real program under a real display: an image
// named on the command line, a square added with Ctrl+1, moved with the
// arrow keys, exported with Ctrl+S and the program closed with Esc, not
// one mouse event on the way.
#include "program_support.h"
#include "test_support.h"

#include <QDir>
#include <QImage>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QtTest>

namespace {

QProcessEnvironment isolated_environment(const QString& config_home)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The preferences (recent files, language) of this run only.
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config_home);
    return env;
}

QString key(const char* keys)
{
    return xdotool({QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("50"), QString::fromLatin1(keys)});
}

} // namespace

class TestKeyboardX11 : public QObject
{
    Q_OBJECT

private slots:
    void add_move_and_export_with_keys_only();
};

void TestKeyboardX11::add_move_and_export_with_keys_only()
{
    int code = -1;
    xdotool({QStringLiteral("version")}, &code);
    QVERIFY2(code == 0, "xdotool is needed");
    ProgramFolder folder;
    QVERIFY(folder.populate());
    QTemporaryDir working_dir;
    QTemporaryDir config_home;
    QVERIFY(working_dir.isValid() && config_home.isValid());
    const QString log_path = working_dir.filePath(QStringLiteral("app.log"));
    const QString image_path = working_dir.filePath(QStringLiteral("keys.png"));
    const QImage source = pattern_image(600, 400);
    QVERIFY(source.save(image_path, "PNG"));

    // The pointer away from the window, so that the selection goes to the
    // middle of the image and not to the pointer.
    xdotool({QStringLiteral("mousemove"), QStringLiteral("1590"), QStringLiteral("990")});
    RunningProgram program(folder.binary(), working_dir.path(), {image_path},
                           isolated_environment(config_home.path()));
    const QString window_id = program.wait_for_window();
    QVERIFY2(!window_id.isEmpty(), "the program showed no window");
    QVERIFY(wait_for_log_message(log_path, QStringLiteral("图片加载成功，尺寸: 600x400")));
    xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), window_id});

    key("ctrl+1");
    QVERIFY2(wait_for_log_message(log_path, QStringLiteral("形状添加成功，当前总形状数: 1")), "Ctrl+1 added nothing");
    QVERIFY(log_messages(log_path).contains(QStringLiteral("拖放形状: 正方形, 位置: (300.0, 200.0)")));
    // The canvas has the focus now: the arrows move the new selection.
    for (const char* arrow : {"Right", "Right", "Right", "Down", "Down"})
        key(arrow);
    key("ctrl+s");
    QVERIFY2(wait_for_log_message(log_path, QStringLiteral("导出完成，成功导出 1 张")), "Ctrl+S did not export");

    const QStringList exported =
        QDir(folder.file(QStringLiteral("output"))).entryList({QStringLiteral("*.png")}, QDir::Files);
    QCOMPARE(exported.size(), 1);
    const QImage cut = QImage(QDir(folder.file(QStringLiteral("output"))).filePath(exported.first()))
                           .convertToFormat(QImage::Format_RGBA8888);
    QCOMPARE(cut, source.copy(QRect(200 + 3, 100 + 2, 200, 200)));

    key("Escape");
    QVERIFY2(program.wait_for_exit(), "Esc did not end the program");
    QVERIFY(program.exited_with_success());
    // The image named on the command line is not kept in 最近打开, and a
    // portable program writes nothing into the user's folders.
    QVERIFY(QDir(config_home.path()).isEmpty());
}

QTEST_MAIN(TestKeyboardX11)
#include "tst_keyboard_x11.moc"
