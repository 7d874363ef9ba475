// Tests that need a real X display: the built program run as its own
// process and driven from outside with xdotool and xclip, and the in-process
// window under the xcb platform (real clipboard, real window activation).

#include "config.h"
#include "custom_view.h"
#include "image_processor.h"
#include "layout.h"
#include "main_window.h"
#include "program_support.h"
#include "shape_item.h"
#include "shape_manager.h"
#include "test_paths.h"
#include "test_support.h"
#include "window_support.h"
#include "shapes.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QToolBar>
#include <QtTest>

#include <dlfcn.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <functional>

namespace {

// Returns true only when the file opened and every byte was written. WriteOnly with Truncate
// replaces any earlier content rather than appending, which the second start relies on when it
// rewrites config.json.
bool write_file(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// What a window manager's close button does: send the window a
// WM_DELETE_WINDOW request. libxcb is loaded at run time because the tests
// link only Qt.
bool send_close_request(quint32 window)
{
    // Each failure returns false, so the caller's QVERIFY reports it instead of waiting for an
    // exit that never comes. The failures are a missing library, any missing symbol, a connection
    // error or an atom the server cannot give.
    void* lib = dlopen("libxcb.so.1", RTLD_NOW | RTLD_LOCAL);
    if (!lib)
        return false;
    // All seven entry points are looked up first, and the connection is opened only when every
    // pointer is non-null.
    const auto connect = reinterpret_cast<decltype(&xcb_connect)>(dlsym(lib, "xcb_connect"));
    const auto has_error =
        reinterpret_cast<decltype(&xcb_connection_has_error)>(dlsym(lib, "xcb_connection_has_error"));
    const auto intern = reinterpret_cast<decltype(&xcb_intern_atom)>(dlsym(lib, "xcb_intern_atom"));
    const auto intern_reply = reinterpret_cast<decltype(&xcb_intern_atom_reply)>(dlsym(lib, "xcb_intern_atom_reply"));
    const auto send = reinterpret_cast<decltype(&xcb_send_event)>(dlsym(lib, "xcb_send_event"));
    const auto flush = reinterpret_cast<decltype(&xcb_flush)>(dlsym(lib, "xcb_flush"));
    const auto disconnect = reinterpret_cast<decltype(&xcb_disconnect)>(dlsym(lib, "xcb_disconnect"));
    bool sent = false;
    if (connect && has_error && intern && intern_reply && send && flush && disconnect) {
        // A null display name connects to the display named by DISPLAY, the same server the
        // program under test and xdotool use.
        xcb_connection_t* connection = connect(nullptr, nullptr);
        // Interns with only_if_exists set to 0, so the server creates the atom if needed. A failed
        // request gives a null reply, which becomes XCB_ATOM_NONE. The reply is released with
        // free, as libxcb replies require.
        const auto atom = [&](const char* name) {
            xcb_intern_atom_reply_t* reply =
                intern_reply(connection, intern(connection, 0, std::strlen(name), name), nullptr);
            const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
            std::free(reply);
            return value;
        };
        if (!has_error(connection)) {
            // The struct is zeroed because xcb_send_event sends all 32 bytes of it, so unused
            // fields must not carry stack contents.
            xcb_client_message_event_t event;
            std::memset(&event, 0, sizeof event);
            event.response_type = XCB_CLIENT_MESSAGE;
            // Format 32 makes data32 the meaning of the payload: word 0 names the protocol being
            // invoked and word 1 carries its timestamp.
            event.format = 32;
            event.window = window;
            event.type = atom("WM_PROTOCOLS");
            event.data.data32[0] = atom("WM_DELETE_WINDOW");
            event.data.data32[1] = XCB_CURRENT_TIME;
            if (event.type != XCB_ATOM_NONE && event.data.data32[0] != XCB_ATOM_NONE) {
                // With propagate 0 and an empty event mask, X delivers the event to the client
                // that created the window, which is the program under test.
                send(connection, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
                // A round trip, so that the server has handled the event
                // before the connection closes; a request still buffered at
                // the close can be dropped.
                sent = flush(connection) > 0 && atom("WM_DELETE_WINDOW") != XCB_ATOM_NONE;
            }
        }
        // The connection is closed only after the round trip inside the flush check has finished.
        disconnect(connection);
    }
    // Reached on every path after a successful dlopen, including when a symbol was missing.
    dlclose(lib);
    return sent;
}

// Puts a file on the CLIPBOARD selection from another process for as long as
// this object lives.
class ForeignClipboard
{
public:
    // A failed start is not reported here. offered() is the check that xclip really owns the
    // selection before a test depends on it.
    ForeignClipboard(const QString& file, const QString& mime_type)
    {
        // -quiet keeps xclip in the foreground, so it can be stopped.
        owner_.start(QStringLiteral("xclip"), {QStringLiteral("-quiet"), QStringLiteral("-selection"),
                                               QStringLiteral("clipboard"), QStringLiteral("-t"), mime_type,
                                               QStringLiteral("-i"), file});
        owner_.waitForStarted(10000);
        mime_type_ = mime_type;
    }
    // Killing xclip gives up the selection, so the foreign owner ends with the object's scope.
    // Waiting up to five seconds reaps the process before the QProcess is destroyed.
    ~ForeignClipboard()
    {
        owner_.kill();
        owner_.waitForFinished(5000);
    }
    // Asks for the TARGETS list through a second xclip and polls until the MIME type appears as a
    // whole line. Matching whole lines keeps "image/png" from matching a longer type name.
    bool offered() const
    {
        return wait_until([this] {
            const QString targets = run_tool(QStringLiteral("xclip"), {QStringLiteral("-o"), QStringLiteral("-selection"),
                                                                       QStringLiteral("clipboard"), QStringLiteral("-t"),
                                                                       QStringLiteral("TARGETS")});
            return targets.split(QLatin1Char('\n')).contains(mime_type_);
        });
    }

private:
    // The xclip process that holds the selection; it lives exactly as long as this object.
    QProcess owner_;
    QString mime_type_;
};

// Returns false if either wait times out. Exposure is awaited before activation, since an unmapped
// window cannot become active. activateWindow asks the window system for activation, and
// setActiveWindow makes Qt treat the window as active too.
bool show_active(QWidget& window)
{
    window.showNormal();
    if (!QTest::qWaitForWindowExposed(&window))
        return false;
    window.activateWindow();
    QApplication::setActiveWindow(&window);
    return QTest::qWaitForWindowActive(&window);
}

// Every pixel names where it came from: (x % 256, y % 256, (x / 256) * 16 + y / 256, 255).
QImage self_locating_image(int w, int h)
{
    // Format_RGBA8888 keeps each pixel's bytes in R, G, B, A order, which is why the scan line is
    // written by byte offset. Example: pixel (300, 10) gets (44, 10, 16, 255). The encoding
    // identifies a pixel uniquely only while x and y are both below 4096, because y / 256 must
    // stay under 16.
    QImage image(w, h, QImage::Format_RGBA8888);
    for (int y = 0; y < h; ++y) {
        uchar* row = image.scanLine(y);
        for (int x = 0; x < w; ++x) {
            row[4 * x + 0] = static_cast<uchar>(x % 256);
            row[4 * x + 1] = static_cast<uchar>(y % 256);
            row[4 * x + 2] = static_cast<uchar>((x / 256) * 16 + y / 256);
            row[4 * x + 3] = 255;
        }
    }
    return image;
}

QPoint source_location(QRgb pixel)
{
    // Undoes the encoding. For red 44, green 10, blue 16: blue / 16 = 1 gives x = 256 + 44 = 300,
    // and blue % 16 = 0 gives y = 0 * 256 + 10 = 10.
    return {qBlue(pixel) / 16 * 256 + qRed(pixel), qBlue(pixel) % 16 * 256 + qGreen(pixel)};
}

QByteArray settings_file(const QString& prefix, const QString& save_path, const QString& naming_mode, bool custom_text)
{
    // Builds the config file text with four-space indentation and a fixed key order. The
    // first-start test compares the file the program writes against this byte for byte, so any
    // change in layout here changes that expectation.
    return QStringLiteral("{\n    \"file_prefix\": \"%1\",\n    \"save_path\": \"%2\",\n    \"naming_mode\": \"%3\",\n"
                          "    \"show_custom_text\": %4\n}")
        .arg(prefix, save_path, naming_mode, custom_text ? QStringLiteral("true") : QStringLiteral("false"))
        .toUtf8();
}

// The three ways the in-process window is ended in the close-paths test, one data row each.
enum class CloseWay { CloseButton, ExitAction, EscInPrefixField };

} // namespace

// Registers the enum so that QTest data columns and QFETCH can hold it. The macro has to stand at
// global scope, outside the anonymous namespace.
Q_DECLARE_METATYPE(CloseWay)

class TestAppX11 : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before the tests. It stops the run early unless the platform is xcb, xdotool
    // answers with status 0 and the built binary is executable.
    void initTestCase();
    void first_and_second_start_of_the_program();
    void start_with_a_fifo_as_config_json();
    void keyboard_focus_and_shortcut_routing();
    void paste_image_from_the_clipboard();
    void paste_checks_a_foreign_image_before_decoding_data();
    void paste_checks_a_foreign_image_before_decoding();
    void end_to_end_paste_drag_and_export();
    void a_dropped_tile_moves_with_the_arrow_keys();
    void closing_during_an_export_waits_for_the_files_in_progress();
    // Last: closing calls QApplication::quit(), after which no nested event
    // loop (dialogs, drags) can run in this process any more.
    void close_paths_log_and_exit_with_status_0_data();
    void close_paths_log_and_exit_with_status_0();
};

void TestAppX11::initTestCase()
{
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    int code = -1;
    xdotool({QStringLiteral("version")}, &code);
    QCOMPARE(code, 0);
    QVERIFY(QFileInfo(QStringLiteral(QUILLANE_BINARY)).isExecutable());
}

// Checks the first start's log and config, then a second start over the same folders with the
// custom text turned off.
void TestAppX11::first_and_second_start_of_the_program()
{
    ProgramFolder folder;
    QVERIFY(folder.populate());
    QTemporaryDir working_dir;
    QVERIFY(working_dir.isValid());
    // The log is expected in the working directory, not beside the binary; that is checked further
    // down.
    const QString log_path = working_dir.filePath(QStringLiteral("app.log"));
    QSize first_start_size;

    {
        // This scope ends the first RunningProgram before the second one is built, so the two runs
        // never overlap on the same folder.
        RunningProgram program(folder.binary(), working_dir.path());
        const QString window_id = program.wait_for_window();
        QVERIFY2(!window_id.isEmpty(), "the program showed no window");
        // Waits until at least as many log lines exist as the expected first-start list holds
        // before comparing them, since the log is still growing while the window appears.
        QVERIFY(wait_until([&] { return log_messages(log_path).size() >= FIRST_START_MESSAGES.size(); }));

        const QList<LogLine> lines = read_log(log_path);
        QStringList messages;
        for (const LogLine& line : lines) {
            // Every first-start line must be INFO. The message is the failure text, so the
            // offending line is shown.
            QVERIFY2(line.level == QStringLiteral("INFO"), qPrintable(line.message));
            messages << line.message;
        }
        QCOMPARE(messages, FIRST_START_MESSAGES);
        QVERIFY(!QFileInfo::exists(folder.file(QStringLiteral("app.log"))));

        const QString save_path = folder.file(QStringLiteral("output"));
        QCOMPARE(read_file_bytes(folder.file(QStringLiteral("config.json"))),
                 settings_file(QStringLiteral("Zentrobel"), save_path, QStringLiteral("prefix_with_datetime"), true));
        QVERIFY(QFileInfo(save_path).isDir());

        // With the custom text on, the title ends in the prefix; the second start, with it off,
        // expects the bare title.
        QCOMPARE(xdotool({QStringLiteral("getwindowname"), window_id}), QStringLiteral("Quillane v1.1 - Zentrobel"));
        // Compared at the end, so that a wrong size does not hide the close path.
        first_start_size = window_geometry(window_id).size;

        // windowfocus --sync returns once the window has the focus, so the following Escape
        // reaches the program.
        xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), window_id});
        xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
        QVERIFY2(program.wait_for_exit(), "Esc did not end the program");
        QVERIFY(program.exited_with_success());
        QCOMPARE(log_messages(log_path).last(), EXIT_MESSAGE);
    }

    // Second start in the same folders, with the custom text switched off and
    // closed the way a window manager's close button does it.
    QVERIFY(write_file(folder.file(QStringLiteral("config.json")),
                       settings_file(QStringLiteral("Zentrobel"), folder.file(QStringLiteral("output")),
                                     QStringLiteral("prefix_with_datetime"), false)));
    RunningProgram program(folder.binary(), working_dir.path());
    const QString window_id = program.wait_for_window();
    QVERIFY2(!window_id.isEmpty(), "the program showed no window");
    QCOMPARE(xdotool({QStringLiteral("getwindowname"), window_id}), QStringLiteral("Quillane v1.1"));
    // The close request is sent only after the log line that follows show(), so it reaches a
    // window that is already up.
    QVERIFY(wait_for_log_message(log_path, QStringLiteral("主窗口show()调用完成")));
    QVERIFY(send_close_request(window_id.toUInt()));
    QVERIFY2(program.wait_for_exit(), "the close request did not end the program");
    QVERIFY(program.exited_with_success());
    const QStringList messages = log_messages(log_path);
    // The first run's log ended in the exit message; the second run's last line must be the exit
    // message too.
    QCOMPARE(messages.count(QStringLiteral("Quillane 程序启动")), 2); // appended, never truncated
    QVERIFY(messages.contains(QStringLiteral("配置加载成功")));
    QCOMPARE(messages.last(), EXIT_MESSAGE);
    // 1200 x 800 is the size the first start opened with.
    QCOMPARE(first_start_size, QSize(1200, 800));
}

// Reading it would block for ever, with no window: it is refused unopened.
void TestAppX11::start_with_a_fifo_as_config_json()
{
    ProgramFolder folder;
    QVERIFY(folder.populate());
    const QString config_path = folder.file(QStringLiteral("config.json"));
    QVERIFY(make_fifo(config_path));
    QTemporaryDir working_dir;
    QVERIFY(working_dir.isValid());
    const QString log_path = working_dir.filePath(QStringLiteral("app.log"));

    RunningProgram program(folder.binary(), working_dir.path());
    const QString window_id = program.wait_for_window();
    QVERIFY2(!window_id.isEmpty(), "the program showed no window");
    QVERIFY(wait_for_log_message(log_path, QStringLiteral("主窗口show()调用完成")));
    // The exact message is required, so a different reason, such as a read error, fails the test.
    QVERIFY(log_messages(log_path).contains(QStringLiteral("配置加载失败: 不是文件，使用默认配置")));
    QCOMPARE(xdotool({QStringLiteral("getwindowname"), window_id}),
             QStringLiteral("Quillane v1.1 - Zentrobel"));
    xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), window_id});
    xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
    QVERIFY2(program.wait_for_exit(), "Esc did not end the program");
    QVERIFY(program.exited_with_success());
    const QFileInfo config(config_path);
    QVERIFY(config.exists() && !config.isFile()); // still the FIFO
}

// The same keys act on different targets depending on focus: typed text in the prefix field, moves
// and deletion on the canvas.
void TestAppX11::keyboard_focus_and_shortcut_routing()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString image_path = dir.filePath(QStringLiteral("small.png"));
    // A 120 x 90 image; the drop below, at (60, 45), is its centre, so the new shape lands on the
    // image.
    QVERIFY(pattern_image(120, 90).save(image_path));

    ImageCropperWindow window(test_settings(), test_preferences());
    QVERIFY(show_active(window));
    // The deferred focus step, not the first text field, decides the focus.
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(window.view));
    QVERIFY(window.view->hasFocus());

    window._load_image(image_path);
    QVERIFY(window.image_processor->has_image());
    window._handle_shape_drop(QStringLiteral("正方形"), QPointF(60, 45));
    QCOMPARE(window.shape_manager->shapes.size(), 1);
    ShapeItem* selection = window.shape_manager->shapes.first();
    QVERIFY(selection->isSelected());
    // Kept so later steps can prove that keys sent to the text field did not move the shape.
    const QPointF start = selection->pos();

    window.prefix_input->setText(QStringLiteral("ab"));
    window.prefix_input->setFocus();
    QTRY_VERIFY(window.prefix_input->hasFocus());
    QTest::keyClick(window.prefix_input, 'W');
    QCOMPARE(window.prefix_input->text(), QStringLiteral("abW"));
    QCOMPARE(selection->pos(), start);
    // With the cursor at 0, Delete removes the leading 'a', turning "abW" into "bW". The shape
    // must still be in the scene, selected, and the only one.
    window.prefix_input->setCursorPosition(0);
    QTest::keyClick(window.prefix_input, Qt::Key_Delete);
    QCOMPARE(window.prefix_input->text(), QStringLiteral("bW"));
    QCOMPARE(window.shape_manager->shapes.size(), 1);
    QCOMPARE(selection->scene(), window.scene);
    QVERIFY(selection->isSelected());

    window.view->setFocus();
    QTRY_VERIFY(window.view->hasFocus());
    // On the canvas, W moves the selection up by 5 scene units and Delete removes it. The text
    // field keeps "bW", so neither key went there.
    QTest::keyClick(window.view, 'W');
    QCOMPARE(selection->pos(), start + QPointF(0, -5));
    QTest::keyClick(window.view, Qt::Key_Delete);
    QVERIFY(window.shape_manager->shapes.isEmpty());
    QCOMPARE(window.prefix_input->text(), QStringLiteral("bW"));
}

void TestAppX11::paste_image_from_the_clipboard()
{
    ImageCropperWindow window(test_settings(), test_preferences());
    QVERIFY(show_active(window));
    QClipboard* clipboard = QGuiApplication::clipboard();
    // The lambda gives, for example, (3, 2) the value 3 * 37 + 2 * 11 = 133, so neighbouring
    // pixels differ and a shifted or mirrored paste would not compare equal.
    const QImage pasted = pattern_image(7, 5, [](int x, int y) { return (x * 37 + y * 11) % 256; });

    clipboard->setImage(pasted);
    window._paste_image();
    QCOMPARE(window.image_processor->image.size(), QSize(7, 5));
    QCOMPARE(window.image_processor->image.pixelColor(3, 2), pasted.pixelColor(3, 2));
    QCOMPARE(window.image_processor->image, pasted);
    QVERIFY(tip_texts(window).contains(QStringLiteral("图片粘贴成功")));

    // Clears older tips first, so only the tip from this paste is seen. It passes only when that
    // tip is the single no-image message and the image and pixmap from the earlier paste are kept.
    const auto without_image = [&](const std::function<void()>& fill) {
        qDeleteAll(window.active_tooltips);
        window.active_tooltips.clear();
        fill();
        window._paste_image();
        return tip_texts(window) == QStringList{QStringLiteral("剪贴板中无图片")} &&
               window.image_processor->image == pasted && !window.image_processor->pixmap.isNull();
    };
    QVERIFY2(without_image([&] { clipboard->setText(QStringLiteral("hello")); }), "text only");
    QVERIFY2(without_image([&] { clipboard->clear(); }), "empty clipboard");
}

void TestAppX11::paste_checks_a_foreign_image_before_decoding_data()
{
    // Each row gives the MIME type offered, the file holding the bytes, and the text expected
    // after the paste-failure prefix in the error log line.
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("error");

    QTest::newRow("gif claiming 23170 x 23170") << "image/gif"
                                                << "big.gif"
                                                << "图片尺寸过大 (23170x23170)";
    QTest::newRow("svg showing itself") << "image/svg+xml"
                                        << "self.svg"
                                        << "不支持的图片格式 (svg)";
}

// Another program's image is read from its encoded bytes and checked before
// it is decoded: an oversized one is refused at once, an SVG that shows
// itself without being parsed.
void TestAppX11::paste_checks_a_foreign_image_before_decoding()
{
    QFETCH(QString, type);
    QFETCH(QString, name);
    QFETCH(QString, error);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Both files are written for every row; the row's name picks which one xclip offers.
    const QString path = dir.filePath(name);
    QVERIFY(write_file(dir.filePath(QStringLiteral("big.gif")),
                       gif_file(QSize(23170, 23170), QSize(23170, 23170), 4)));
    // The SVG's only content is an image element whose link is the SVG file's own path.
    QVERIFY(write_file(dir.filePath(QStringLiteral("self.svg")),
                       QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" "
                                      "xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"9\" height=\"9\">"
                                      "<image xlink:href=\"%1\" width=\"9\" height=\"9\"/></svg>")
                           .arg(dir.filePath(QStringLiteral("self.svg")))
                           .toUtf8()));

    ImageCropperWindow window;
    QVERIFY(show_active(window));
    // A Qt-side image is pasted first, so the last check can prove the failed paste left it in
    // place.
    const QImage previous = pattern_image(7, 5);
    QGuiApplication::clipboard()->setImage(previous);
    window._paste_image();
    QCOMPARE(window.image_processor->image, previous);

    // From here xclip owns the clipboard and offers the file's raw bytes under the row's type.
    ForeignClipboard clipboard(path, type);
    QVERIFY2(clipboard.offered(), "xclip did not take the clipboard");
    qDeleteAll(window.active_tooltips);
    window.active_tooltips.clear();
    // Capture starts just before the paste under test, so the earlier paste's messages are not in
    // it.
    LogCapture log;
    window._paste_image();
    // The error must start with the failure prefix followed by the row's text. On failure, all
    // captured messages joined with '|' are shown.
    QVERIFY2(log.has_prefix(qlog::Level::Error, QStringLiteral("粘贴图片失败: ") + error),
             qPrintable(log.messages().join(QLatin1Char('|'))));
    QCOMPARE(tip_texts(window), QStringList{QStringLiteral("粘贴失败")});
    QCOMPARE(window.image_processor->image, previous);
}

void TestAppX11::end_to_end_paste_drag_and_export()
{
    ProgramFolder folder;
    QVERIFY(folder.populate());
    const QString save_path = folder.file(QStringLiteral("output"));
    QVERIFY(write_file(folder.file(QStringLiteral("config.json")),
                       settings_file(QStringLiteral("e2e"), save_path, QStringLiteral("prefix_only"), true)));
    QTemporaryDir working_dir;
    QVERIFY(working_dir.isValid());
    const QString log_path = working_dir.filePath(QStringLiteral("app.log"));
    const QString source_path = working_dir.filePath(QStringLiteral("source.png"));
    // Each pixel of the exported cut decodes to its source position, so the cut's placement can be
    // read back from the file alone.
    const QImage source = self_locating_image(640, 480);
    QVERIFY(source.save(source_path));

    // Screen positions are measured for this image. The real window's size is compared with the
    // measured size below, so the positions fit the program's window.
    const ScreenTargets targets = measure_targets(source_path);
    QVERIFY(targets.window_size.isValid());

    // Held from before the start until the end of the test, so the tool bar's paste reads this
    // PNG.
    ForeignClipboard clipboard(source_path, QStringLiteral("image/png"));
    QVERIFY2(clipboard.offered(), "xclip did not take the clipboard");

    RunningProgram program(folder.binary(), working_dir.path());
    const QString window_id = program.wait_for_window();
    QVERIFY2(!window_id.isEmpty(), "the program showed no window");
    QVERIFY(wait_for_log_message(log_path, QStringLiteral("主窗口show()调用完成")));
    const WindowGeometry geometry = window_geometry(window_id);
    QCOMPARE(geometry.size, targets.window_size);
    xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), window_id});

    // Each target is an offset inside the window, added to the window's origin on the screen.
    click_at(geometry.origin + targets.paste_button);
    QVERIFY2(wait_for_log_message(log_path, QStringLiteral("剪贴板图片粘贴成功")), "paste from the tool bar failed");
    QVERIFY(log_messages(log_path).contains(QStringLiteral("剪贴板图片尺寸: 640x480")));

    drag_with_pointer(geometry.origin + targets.square_tile, geometry.origin + targets.image_centre);
    QVERIFY2(wait_for_log_message(log_path, QStringLiteral("形状添加成功，当前总形状数: 1")), "the tile drop failed");

    // Sent to whatever has the focus, which is the program after the earlier windowfocus --sync.
    xdotool({QStringLiteral("key"), QStringLiteral("ctrl+s")});
    QVERIFY2(wait_for_log_message(log_path, QStringLiteral("导出完成，成功导出 1 张")), "Ctrl+S did not export");

    const QString exported = QDir(save_path).filePath(QStringLiteral("e2e_1.png"));
    // The first 26 bytes are the 8-byte signature, the IHDR length and type (4 + 4), width and
    // height (4 + 4), then bit depth and colour type at offsets 24 and 25.
    const QByteArray header = read_file_bytes(exported).left(26);
    QCOMPARE(header.left(8), QByteArray("\x89PNG\r\n\x1a\n", 8));
    QCOMPARE(header.mid(12, 4), QByteArray("IHDR"));
    QCOMPARE(static_cast<int>(header.at(24)), 8); // bit depth
    QCOMPARE(static_cast<int>(header.at(25)), 6); // colour type RGBA
    const QImage cut = QImage(exported).convertToFormat(QImage::Format_RGBA8888);
    QCOMPARE(cut.size(), QSize(200, 200));
    QCOMPARE(qAlpha(cut.pixel(0, 0)), 255);
    // The cut's top-left pixel decodes to where it was taken from. For a 200 x 200 cut centred on
    // (320, 240), that is (220, 140).
    const QPoint offset = source_location(cut.pixel(0, 0));
    // Centred on the drop point, the image's centre, give or take a pixel.
    QVERIFY2((offset - QPoint(220, 140)).manhattanLength() <= 4, qPrintable(QStringLiteral("offset %1,%2")
                                                                                 .arg(offset.x())
                                                                                 .arg(offset.y())));
    // A full comparison with the same rectangle of the source shows the cut is copied pixel for
    // pixel, without scaling or shifting.
    const QImage expected = source.copy(QRect(offset, QSize(200, 200)));
    QCOMPARE(cut, expected);

    // The exit button is clicked, not pressed by key, so the tool bar path to exit is covered end
    // to end.
    click_at(geometry.origin + targets.exit_button);
    QVERIFY2(program.wait_for_exit(), "退出 did not end the program");
    QVERIFY(program.exited_with_success());
    QCOMPARE(log_messages(log_path).last(), EXIT_MESSAGE);
}

// The hand that dropped a tile goes to the arrow keys: the new selection
// moves with them at once, without a click on the canvas first (the press on
// the tile must leave the keyboard focus with the canvas).
void TestAppX11::a_dropped_tile_moves_with_the_arrow_keys()
{
    ProgramFolder folder;
    QVERIFY(folder.populate());
    const QString save_path = folder.file(QStringLiteral("output"));
    QVERIFY(write_file(folder.file(QStringLiteral("config.json")),
                       settings_file(QStringLiteral("keys"), save_path, QStringLiteral("prefix_only"), true)));
    QTemporaryDir working_dir;
    QVERIFY(working_dir.isValid());
    const QString log_path = working_dir.filePath(QStringLiteral("app.log"));
    const QString source_path = working_dir.filePath(QStringLiteral("source.png"));
    QVERIFY(self_locating_image(640, 480).save(source_path));

    const ScreenTargets targets = measure_targets(source_path);
    QVERIFY(targets.window_size.isValid());
    // The image path is passed as an argument, so it loads at start without any paste.
    RunningProgram program(folder.binary(), working_dir.path(), {source_path});
    const QString window_id = program.wait_for_window();
    QVERIFY2(!window_id.isEmpty(), "the program showed no window");
    QVERIFY(wait_for_log_message(log_path, QStringLiteral("图片加载成功，尺寸: 640x480")));
    const WindowGeometry geometry = window_geometry(window_id);
    QCOMPARE(geometry.size, targets.window_size);
    xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), window_id});

    drag_with_pointer(geometry.origin + targets.square_tile, geometry.origin + targets.image_centre);
    QVERIFY2(wait_for_log_message(log_path, QStringLiteral("形状添加成功，当前总形状数: 1")), "the tile drop failed");
    const QString exported = QDir(save_path).filePath(QStringLiteral("keys_1.png"));
    const QString done = QStringLiteral("导出完成，成功导出 1 张");
    // Under prefix_only each export rewrites keys_1.png, so the lambda waits until the done line
    // has appeared exactly that many times. It returns (-1, -1) on timeout, a value
    // source_location can never give, since all its parts are non-negative.
    const auto export_offset = [&](int exports) {
        xdotool({QStringLiteral("key"), QStringLiteral("ctrl+s")});
        if (!wait_until([&] { return log_messages(log_path).count(done) == exports; }))
            return QPoint(-1, -1);
        return source_location(QImage(exported).convertToFormat(QImage::Format_RGBA8888).pixel(0, 0));
    };
    const QPoint dropped = export_offset(1);
    QVERIFY2(dropped != QPoint(-1, -1), "Ctrl+S did not export");

    // Three Right and two Down keys; the expected difference of (3, 2) means each arrow press
    // moves the tile by one source pixel.
    xdotool({QStringLiteral("key"), QStringLiteral("Right"), QStringLiteral("Right"), QStringLiteral("Right"),
             QStringLiteral("Down"), QStringLiteral("Down")});
    const QPoint moved = export_offset(2);
    QCOMPARE(moved - dropped, QPoint(3, 2));

    // No windowfocus here: the program has kept the focus since the drag.
    xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
    QVERIFY2(program.wait_for_exit(), "Esc did not end the program");
    QVERIFY(program.exited_with_success());
}

// The close button pressed right after 全部导出, before the progress dialog
// shows: the export stops after the files in progress, logs its end, and
// only then does the program end, with status 0 and its closing line.
void TestAppX11::closing_during_an_export_waits_for_the_files_in_progress()
{
    ProgramFolder folder;
    QVERIFY(folder.populate());
    const QString save_path = folder.file(QStringLiteral("output"));
    QVERIFY(QDir().mkpath(save_path));
    QVERIFY(write_file(folder.file(QStringLiteral("config.json")),
                       settings_file(QStringLiteral("cut"), save_path, QStringLiteral("prefix_only"), true)));
    QTemporaryDir working_dir;
    QVERIFY(working_dir.isValid());
    const QString log_path = working_dir.filePath(QStringLiteral("app.log"));
    const QString image_path = working_dir.filePath(QStringLiteral("noise.png"));
    // Sixteen rectangles, each 16 pixels narrower than the 1800 x 1800 image and full height, so
    // every exported file must be 1784 x 1800.
    const QSize size(1800, 1800);
    QVERIFY(noisy_image(size.width(), size.height()).save(image_path));
    constexpr int count = 16;
    Layout layout;
    layout.image_size = size;
    for (int i = 0; i < count; ++i)
        layout.selections << make_selection(SHAPE_RECT, i, 0, size.width() - 16, size.height());
    const QString layout_path = working_dir.filePath(QStringLiteral("layout.json"));
    write_layout_file(layout_path, layout);

    const ScreenTargets targets = measure_targets(image_path);
    QVERIFY(targets.window_size.isValid());

    RunningProgram program(folder.binary(), working_dir.path(), {image_path});
    const QString window_id = program.wait_for_window();
    QVERIFY2(!window_id.isEmpty(), "the program showed no window");
    QVERIFY(wait_for_log_message(log_path, QStringLiteral("图片加载成功，尺寸: 1800x1800")));
    const WindowGeometry geometry = window_geometry(window_id);
    QCOMPARE(geometry.size, targets.window_size);
    const QStringList find_dialog = {QStringLiteral("search"), QStringLiteral("--name"), QStringLiteral("载入选区布局")};
    QString dialog_id;
    // Keys reach the window once it has the focus, which a slow start may
    // not have given it yet: the shortcut is pressed again until the dialog shows.
    for (int attempt = 0; attempt < 3 && dialog_id.isEmpty(); ++attempt) {
        xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), window_id});
        xdotool({QStringLiteral("key"), QStringLiteral("ctrl+shift+o")});
        // The result is not checked here; the loop stops once the search returns an id.
        wait_until([&] { return !xdotool(find_dialog).isEmpty(); }, 10000);
        // xdotool search prints one id per line; the first match is used.
        dialog_id = xdotool(find_dialog).section(QLatin1Char('\n'), 0, 0);
    }
    QVERIFY2(!dialog_id.isEmpty(), "no layout file dialog");
    const QString loaded = QStringLiteral("选区布局已载入: %1 (%2 个选区)").arg(layout_path).arg(count);
    // The dialog may show before it takes keys (a slow sanitizer build): the
    // path is typed again while the dialog is still there.
    for (int attempt = 0; attempt < 3 && !log_messages(log_path).contains(loaded); ++attempt) {
        // Stops typing once the dialog has closed, whether or not the layout loaded.
        if (xdotool(find_dialog).isEmpty())
            break;
        xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), dialog_id});
        xdotool({QStringLiteral("key"), QStringLiteral("ctrl+a")});
        // A 5 ms delay between keystrokes; Ctrl+A first replaces any text already in the field.
        xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("5"), layout_path});
        xdotool({QStringLiteral("key"), QStringLiteral("Return")});
        wait_until([&] { return log_messages(log_path).contains(loaded) || xdotool(find_dialog).isEmpty(); }, 10000);
    }
    QVERIFY2(wait_for_log_message(log_path, loaded), "the layout did not load");
    // The click (a button needs no keyboard focus) and the close request
    // queue up in this order: the close arrives while the export runs.
    click_at(geometry.origin + targets.export_button);
    QVERIFY(send_close_request(window_id.toUInt()));
    QVERIFY2(program.wait_for_exit(), "the close did not end the program");
    QVERIFY(program.exited_with_success());

    const QStringList messages = log_messages(log_path);
    // The shutdown line must come after the export's start line, which shows that the close
    // arrived while the export ran.
    const int started = messages.indexOf(QStringLiteral("开始导出 %1 个选区到: %2").arg(count).arg(save_path));
    const int asked = messages.indexOf(QStringLiteral("正在结束后台任务，结束后退出"));
    QVERIFY2(started >= 0 && asked > started, qPrintable(messages.join(QLatin1Char('\n'))));
    // Hidden and System are included, so any file the export left in the folder is counted.
    const QStringList written = QDir(save_path).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    QVERIFY(written.size() < count);
    // The second-to-last log line reports the cancellation with exactly the number of files on
    // disk, and the exit line follows it.
    QCOMPARE(messages.at(messages.size() - 2), QStringLiteral("导出已取消，已导出 %1 张").arg(written.size()));
    QCOMPARE(messages.last(), EXIT_MESSAGE);
    // Names must run from cut_1 with no gap, and each must load at full size, so every file that
    // was started was also finished.
    for (int n = 1; n <= written.size(); ++n) {
        const QString name = QStringLiteral("cut_%1.png").arg(n);
        QVERIFY2(written.contains(name), qPrintable(written.join(QLatin1Char(' '))));
        QCOMPARE(QImage(QDir(save_path).filePath(name)).size(), QSize(size.width() - 16, size.height()));
    }
}

void TestAppX11::close_paths_log_and_exit_with_status_0_data()
{
    // One row per CloseWay, named after the way the window is closed.
    QTest::addColumn<CloseWay>("way");
    QTest::newRow("close button") << CloseWay::CloseButton;
    QTest::newRow("退出 tool bar button") << CloseWay::ExitAction;
    QTest::newRow("Esc in the prefix field") << CloseWay::EscInPrefixField;
}

void TestAppX11::close_paths_log_and_exit_with_status_0()
{
    QFETCH(CloseWay, way);
    // Records the exit statuses requested during this test; it must end with exactly one, 0.
    ExitRecorder exits;
    ImageCropperWindow window(test_settings(), test_preferences());
    QVERIFY(show_active(window));
    // Started after the window is shown, so the last captured line must be the exit message.
    LogCapture log;

    switch (way) {
    case CloseWay::CloseButton:
        // The title bar's button ends in QWidget::close(), as here.
        window.close();
        break;
    case CloseWay::ExitAction: {
        QAction* exit_action = tool_bar_action(window, QStringLiteral("退出"));
        QVERIFY(exit_action);
        QTest::mouseClick(window.tool_bar->widgetForAction(exit_action), Qt::LeftButton);
        break;
    }
    case CloseWay::EscInPrefixField:
        window.prefix_input->setFocus();
        QTRY_VERIFY(window.prefix_input->hasFocus());
        QTest::keyClick(window.prefix_input, Qt::Key_Escape);
        break;
    }

    // Checked right after the action, with no waiting, so the exit has to happen synchronously
    // during the close.
    QCOMPARE(exits.statuses, QList<int>{0});
    QVERIFY(!log.lines.isEmpty());
    QCOMPARE(log.lines.last().first, qlog::Level::Info);
    QCOMPARE(log.lines.last().second, EXIT_MESSAGE);
    // The window must be hidden after any of the three ways.
    QVERIFY(!window.isVisible());
}

int main(int argc, char* argv[])
{
    // Like the program: no forced 96 dpi (QTEST_MAIN would set it), so that
    // the window built here has the real one's layout.
    QApplication app(argc, argv);
    TestAppX11 test;
    // argc and argv are passed on, so the usual QTest options, such as selecting single tests,
    // still work.
    return QTest::qExec(&test, argc, argv);
}

#include "tst_app_x11.moc"
