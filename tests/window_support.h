#pragma once

// Helpers for the tests that drive the main window.
#include <QApplication>
#include <QList>
#include <QPoint>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>

class ImageCropperWindow;
class QAction;
class QGraphicsScene;
class QImage;
class QWidget;
class ShapeItem;

// Saves image as a PNG at path and opens that file in the window; true when
// the window then holds an image.
bool open_in_window(ImageCropperWindow& window, const QImage& image, const QString& path);

// The texts of the tips shown now, oldest first, and the newest one.
QStringList tip_texts(const ImageCropperWindow& window);
QString last_tip(const ImageCropperWindow& window);

// The selections on a scene, in stacking order.
QList<ShapeItem*> shapes_on_scene(QGraphicsScene* scene, Qt::SortOrder order = Qt::AscendingOrder);

// Closes the next modal message box once it shows and records its text.
void close_next_message_box(QString* text);

// Runs fn on the next modal dialog of type T once it shows.
template <class T>
void on_next_modal(std::function<void(T*)> fn)
{
    QTimer::singleShot(0, [fn] {
        auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget());
        if (!dialog) {
            on_next_modal<T>(fn);
            return;
        }
        fn(dialog);
    });
}

// A mouse move with buttons held (QTest::mouseMove sends none).
void send_mouse_move(QWidget* widget, const QPoint& at, Qt::MouseButtons buttons = Qt::LeftButton);

// The tool bar's action with this text, or null.
QAction* tool_bar_action(const ImageCropperWindow& window, const QString& text);

// A menu bar entry's title as it reads, without its mnemonic: "视图" for
// "视图(&V)".
QString menu_title(const QAction* entry);

// Swaps the window's process exit for a recorder while it lives.
class ExitRecorder
{
public:
    ExitRecorder();
    ~ExitRecorder();
    ExitRecorder(const ExitRecorder&) = delete;
    ExitRecorder& operator=(const ExitRecorder&) = delete;
    QList<int> statuses;

private:
    std::function<void(int)> saved_;
};

// After QApplication::quit() every nested event loop (dialogs, drags, a
// command waiting for its work) returns at once until the application's own
// loop has run; the window's close path calls quit(), so each close in a
// test is followed by one brief run of that loop.
void reset_quit_state();

// Where the real window's controls are, relative to its top-left corner,
// read from an identical window built in this process under the same
// display, with the image at image_path loaded.
struct ScreenTargets
{
    QSize window_size;
    QPoint paste_button;
    QPoint export_button;
    QPoint exit_button;
    QPoint square_tile;
    QPoint image_centre;
};

ScreenTargets measure_targets(const QString& image_path);
