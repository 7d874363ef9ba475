/*
 * Implements the window test helpers by reading ImageCropperWindow's members directly: its image
 * processor, tip list, tool bar, view and shape previews. The modal helpers poll with zero-delay
 * timers until the box is the active modal widget, so they are armed before the call that opens
 * it. ExitRecorder swaps the window's static exit hook for one that records statuses and restores
 * the earlier hook when destroyed; measure_targets builds a throwaway window under one to read
 * control positions.
 */
#include "window_support.h"

#include "custom_view.h"
#include "image_processor.h"
#include "main_window.h"
#include "test_support.h"

#include <QAction>
#include <QGraphicsScene>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QToolBar>
#include <QtTest>

bool open_in_window(ImageCropperWindow& window, const QImage& image, const QString& path)
{
    // If the PNG cannot be written the window is never asked to load.
    if (!image.save(path, "PNG"))
        return false;
    window._load_image(path);
    // Success is judged by the processor holding an image after the load, not by the save alone.
    return window.image_processor->has_image();
}

QStringList tip_texts(const ImageCropperWindow& window)
{
    QStringList texts;
    for (const QLabel* tip : window.active_tooltips)
        texts << tip->text();
    return texts;
}

QString last_tip(const ImageCropperWindow& window)
{
    // An empty QString when no tip is showing.
    return window.active_tooltips.isEmpty() ? QString() : window.active_tooltips.last()->text();
}

QList<ShapeItem*> shapes_on_scene(QGraphicsScene* scene, Qt::SortOrder order)
{
    QList<ShapeItem*> shapes;
    for (QGraphicsItem* item : scene->items(order)) {
        // qgraphicsitem_cast keeps only ShapeItem items and skips every other item on the scene.
        if (auto* shape = qgraphicsitem_cast<ShapeItem*>(item))
            shapes << shape;
    }
    return shapes;
}

void close_next_message_box(QString* text)
{
    // The timer fires once the caller's dialog loop runs; until the box is active it re-arms
    // itself each pass, so text must stay valid until a box appears.
    QTimer::singleShot(0, [text] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) {
            close_next_message_box(text); // not shown yet
            return;
        }
        *text = box->text();
        box->accept();
    });
}

void send_mouse_move(QWidget* widget, const QPoint& at, Qt::MouseButtons buttons)
{
    // The triggering button is NoButton, as for any move; the held buttons go in the buttons
    // argument.
    QMouseEvent event(QEvent::MouseMove, at, widget->mapToGlobal(at), Qt::NoButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

QAction* tool_bar_action(const ImageCropperWindow& window, const QString& text)
{
    for (QAction* action : window.tool_bar->actions()) {
        if (action->text() == text)
            return action;
    }
    return nullptr;
}

ExitRecorder::ExitRecorder()
    : saved_(ImageCropperWindow::exit_hook)
{
    // The hook captures this, so it is valid only while the recorder lives; the destructor puts
    // the saved hook back.
    ImageCropperWindow::exit_hook = [this](int status) { statuses << status; };
}

ExitRecorder::~ExitRecorder()
{
    ImageCropperWindow::exit_hook = saved_;
}

void reset_quit_state()
{
    // exec returns as soon as the queued exit(0) runs, so the application loop spins for about one
    // pass.
    QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
}

namespace {

QPoint centre_in(const QWidget* widget, const QWidget* window)
{
    return widget->mapTo(window, widget->rect().center());
}

} // namespace

ScreenTargets measure_targets(const QString& image_path)
{
    // Records any exit this window asks for instead of ending the process.
    ExitRecorder no_exit;
    ImageCropperWindow window(test_settings(), test_preferences());
    window.showNormal();
    // An unexposed window yields default targets: an invalid size and null points.
    if (!QTest::qWaitForWindowExposed(&window))
        return {};
    window._load_image(image_path);
    // Lets the load's pending events run before positions are read.
    QCoreApplication::processEvents();
    const QImage& image = window.image_processor->image;
    // The image centre goes from scene coordinates to the viewport here, then to the window below.
    const QPoint in_viewport = window.view->mapFromScene(QPointF(image.width() / 2.0, image.height() / 2.0));
    ScreenTargets targets;
    targets.window_size = window.size();
    targets.paste_button = centre_in(
        window.tool_bar->widgetForAction(tool_bar_action(window, QStringLiteral("粘贴图片"))), &window);
    targets.export_button =
        centre_in(window.tool_bar->widgetForAction(tool_bar_action(window, QStringLiteral("全部导出"))), &window);
    targets.exit_button =
        centre_in(window.tool_bar->widgetForAction(tool_bar_action(window, QStringLiteral("退出"))), &window);
    targets.square_tile = centre_in(window.shape_previews.value(QStringLiteral("正方形")), &window);
    targets.image_centre = window.view->viewport()->mapTo(&window, in_viewport);
    window.hide();
    return targets;
}

QString menu_title(const QAction* entry)
{
    QString text = entry->text();
    // Strips a trailing "(&X)" group first, then any other '&': "视图(&V)" gives "视图" and "&File"
    // gives "File".
    text.remove(QRegularExpression(QStringLiteral("\\(&.\\)$")));
    return text.remove(QLatin1Char('&'));
}
