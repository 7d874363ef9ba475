// Measures the canvas work a user feels while arranging selections:
//  - snapping: with 1,000 selections on the scene, the pure snap function,
//    the snapping a move event does (gathering the others' rectangles, then
//    snapping), and a whole move event sent through the scene;
//  - painting: a repaint of a 1280 x 800 viewport over a 6000 x 4000 image
//    at 10 % and 100 % zoom, with and without the checkerboard under the
//    image, with and without the selections.
//
//   bench_canvas
//
// The scene is generated from fixed seeds, so two runs do the same work.

#include "custom_view.h"
#include "shape_item.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QGraphicsSceneMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cstdio>
#include <random>
#include <vector>

namespace {

// The image and selection counts match the sizes named in the header comment.
constexpr int IMAGE_WIDTH = 6000;
constexpr int IMAGE_HEIGHT = 4000;
constexpr int SELECTION_COUNT = 1000;
constexpr int SNAP_CALLS = 2000;
constexpr int MOVE_EVENTS = 500;
constexpr int REPAINTS = 25;
const QSize VIEWPORT(1280, 800);

// Inclusive range, e.g. lo 50 and hi 400 give 351 possible values.
int uniform(std::mt19937& random, int lo, int hi)
{
    return lo + int(random() % std::uint32_t(hi - lo + 1));
}

struct Stats
{
    double median = 0;
    double p95 = 0;
    double max = 0;
};

// Takes a copy and sorts it; the median is the upper middle element and p95 sits at index size *
// 95 / 100, clamped to the last, e.g. 2000 samples use indices 1000 and 1900; no samples give all
// zeros.
Stats stats_of(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    if (values.empty())
        return {};
    return {values[values.size() / 2], values[std::min(values.size() - 1, values.size() * 95 / 100)],
            values.back()};
}

void print_stats(const char* what, const char* unit, const Stats& s)
{
    std::printf("%-52s %10.3f %10.3f %10.3f  %s\n", what, s.median, s.p95, s.max, unit);
}

// A photo-sized picture with alpha, premultiplied as the loaded pixmaps are.
QPixmap make_picture()
{
    // Premultiplied ARGB to match how the loaded pixmaps are stored, so painting does not measure
    // a format conversion.
    QImage image(IMAGE_WIDTH, IMAGE_HEIGHT, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < IMAGE_HEIGHT; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < IMAGE_WIDTH; ++x)
            row[x] = qPremultiply(qRgba(x * 255 / IMAGE_WIDTH, y * 255 / IMAGE_HEIGHT, (x ^ y) & 0xFF,
                                        y > IMAGE_HEIGHT * 2 / 3 ? 160 : 255));
    }
    return QPixmap::fromImage(std::move(image));
}

// Sizes and places as a user makes them: 50-400 px, all over the image, a
// few hanging past an edge; squares, rectangles and circles, some rounded.
std::vector<ShapeItem*> add_selections(QGraphicsScene& scene)
{
    static const QString TYPES[] = {QStringLiteral("正方形"), QStringLiteral("矩形"), QStringLiteral("圆形")};
    // A fixed seed makes every run build the same scene.
    std::mt19937 random(1000);
    std::vector<ShapeItem*> items;
    for (int i = 0; i < SELECTION_COUNT; ++i) {
        // The shape strings cycle with i % 3, so type index 2 is never rounded.
        const QString& type = TYPES[i % 3];
        auto* item = new ShapeItem(type, uniform(random, 50, 400), qreal(uniform(random, 50, 400)));
        // Rounded when i % 4 == 0 and i % 3 != 2, e.g. i = 0, 4, 8, 12, 16 but not 20.
        if (i % 3 != 2 && i % 4 == 0)
            item->corner_radius = 20;
        // Positions start at -100, so some selections hang past the top or left edge.
        item->setPos(uniform(random, -100, IMAGE_WIDTH - 100), uniform(random, -100, IMAGE_HEIGHT - 100));
        scene.addItem(item);
        items.push_back(item);
    }
    return items;
}

// What ShapeItem::snap_after_move does for a move event.
QPointF snap_like_a_move(ShapeItem* mover)
{
    QGraphicsScene* scene = mover->scene();
    QVector<QRectF> others;
    // The full item list is gathered on every call, which is exactly the cost this measurement
    // includes.
    for (QGraphicsItem* item : scene->items(Qt::DescendingOrder)) {
        auto* other = qgraphicsitem_cast<ShapeItem*>(item);
        // The cast filters out the pixmap item; the mover itself is excluded.
        if (other && other != mover)
            others.append(other->sceneBoundingRect());
    }
    return snap_correction(mover->sceneBoundingRect(), scene->sceneRect(), others, false,
                           mover->snap_threshold);
}

void bench_snapping(QGraphicsScene& scene, const std::vector<ShapeItem*>& items)
{
    std::mt19937 random(7);
    QVector<QRectF> others;
    // Collected once, outside the timing, to time snap_correction alone.
    for (QGraphicsItem* item : scene.items(Qt::DescendingOrder)) {
        if (auto* shape = qgraphicsitem_cast<ShapeItem*>(item))
            others.append(shape->sceneBoundingRect());
    }
    // Dropping one entry leaves 999 rectangles, the count printed in the row label.
    others.removeLast();

    std::vector<double> pure, gathered, events;
    QElapsedTimer timer;
    double sink = 0;
    for (int i = 0; i < SNAP_CALLS; ++i) {
        // Random rectangles anywhere on the image, some starting slightly past the top or left
        // edge.
        const QRectF moving(uniform(random, -50, IMAGE_WIDTH), uniform(random, -50, IMAGE_HEIGHT),
                            uniform(random, 52, 402), uniform(random, 52, 402));
        timer.start();
        // No threshold is passed, so the function's default applies.
        const QPointF d = snap_correction(moving, scene.sceneRect(), others, false);
        pure.push_back(timer.nsecsElapsed() / 1e6);
        sink += d.x() + d.y();
    }
    ShapeItem* mover = items.front();
    for (int i = 0; i < SNAP_CALLS; ++i) {
        mover->setPos(uniform(random, 0, IMAGE_WIDTH - 400), uniform(random, 0, IMAGE_HEIGHT - 400));
        timer.start();
        const QPointF d = snap_like_a_move(mover);
        gathered.push_back(timer.nsecsElapsed() / 1e6);
        sink += d.x() + d.y();
    }

    // A drag of the topmost selection through the scene, as the view would
    // send it.
    mover = items.back();
    // A known start position, used after the drag to tell whether it moved.
    mover->setPos(IMAGE_WIDTH / 2.0, IMAGE_HEIGHT / 2.0);
    // Only the mover is selected, so the drag moves it alone.
    scene.clearSelection();
    mover->setSelected(true);
    const QPointF grab = mover->sceneBoundingRect().center();
    // The press at the item's centre, with its button-down position set, lets the scene make that
    // item the mouse grabber.
    QGraphicsSceneMouseEvent press(QEvent::GraphicsSceneMousePress);
    press.setButton(Qt::LeftButton);
    press.setButtons(Qt::LeftButton);
    press.setScenePos(grab);
    press.setButtonDownScenePos(Qt::LeftButton, grab);
    QApplication::sendEvent(&scene, &press);
    QPointF at = grab;
    for (int i = 0; i < MOVE_EVENTS; ++i) {
        // Each step goes 3 and 1.7 px further from the grab point, reaching (1497, 848.3) after
        // 499 steps.
        const QPointF next = grab + QPointF(3.0 * i, 1.7 * i);
        QGraphicsSceneMouseEvent move(QEvent::GraphicsSceneMouseMove);
        move.setButtons(Qt::LeftButton);
        move.setScenePos(next);
        // The previous position gives the scene the per-event delta.
        move.setLastScenePos(at);
        move.setButtonDownScenePos(Qt::LeftButton, grab);
        timer.start();
        QApplication::sendEvent(&scene, &move);
        events.push_back(timer.nsecsElapsed() / 1e6);
        at = next;
    }
    // The release ends the grab and the move.
    QGraphicsSceneMouseEvent release(QEvent::GraphicsSceneMouseRelease);
    release.setButton(Qt::LeftButton);
    release.setScenePos(at);
    QApplication::sendEvent(&scene, &release);

    std::printf("snapping with %d selections on the scene (%s moved during the drag)\n", SELECTION_COUNT,
                mover->pos() != QPointF(IMAGE_WIDTH / 2.0, IMAGE_HEIGHT / 2.0) ? "the selection" : "NOTHING");
    std::printf("%-52s %10s %10s %10s\n", "", "median", "p95", "max");
    print_stats("snap_correction over 999 rectangles", "ms", stats_of(pure));
    print_stats("gather rectangles + snap_correction (per move)", "ms", stats_of(gathered));
    print_stats("whole move event through the scene", "ms", stats_of(events));
    // Reads `sink` so the snap results are used; the equality is not expected to hold.
    if (sink == 1e300)
        std::printf("\n");
}

Stats time_repaints(CustomGraphicsView& view)
{
    // Pending updates from show() and visibility changes are handled here so they do not land in
    // the first timed repaint.
    QApplication::processEvents();
    std::vector<double> times;
    QElapsedTimer timer;
    for (int i = 0; i < REPAINTS; ++i) {
        timer.start();
        // repaint() paints synchronously, so the timer covers the whole paint.
        view.viewport()->repaint();
        times.push_back(timer.nsecsElapsed() / 1e6);
    }
    return stats_of(times);
}

void bench_painting(QGraphicsScene& scene, const std::vector<ShapeItem*>& items)
{
    // Set up as the main window sets up its canvas.
    CustomGraphicsView view(&scene);
    view.setDragMode(QGraphicsView::ScrollHandDrag);
    view.setBackgroundBrush(QColor(245, 245, 245));
    view.setRenderHint(QPainter::Antialiasing);
    view.setSceneRect(0, 0, IMAGE_WIDTH, IMAGE_HEIGHT);
    // The viewport is exactly 1280 x 800; the frame is then added on both sides of the outer
    // widget.
    view.viewport()->resize(VIEWPORT);
    view.resize(VIEWPORT + QSize(2 * view.frameWidth(), 2 * view.frameWidth()));
    view.show();

    std::printf("\nrepaint of a %dx%d viewport over a %dx%d image\n", VIEWPORT.width(), VIEWPORT.height(),
                IMAGE_WIDTH, IMAGE_HEIGHT);
    std::printf("%-52s %10s %10s %10s\n", "", "median", "p95", "max");
    // At 0.1 the whole 6000 x 4000 image is 600 x 400 on screen; at 1.0 a 1280 x 800 piece around
    // the centre is shown.
    for (const qreal zoom : {0.1, 1.0}) {
        view.resetTransform();
        view.scale(zoom, zoom);
        view.centerOn(IMAGE_WIDTH / 2.0, IMAGE_HEIGHT / 2.0);
        for (ShapeItem* item : items)
            item->setVisible(false);
        // The first row uses an empty QRectF, the second the image's rectangle, as the main window
        // does.
        view.set_checkerboard_rect(QRectF());
        const Stats plain = time_repaints(view);
        // As the main window shows an image: the checkerboard under it.
        view.set_checkerboard_rect(QRectF(0, 0, IMAGE_WIDTH, IMAGE_HEIGHT));
        const Stats bare = time_repaints(view);
        for (ShapeItem* item : items)
            item->setVisible(true);
        const Stats full = time_repaints(view);
        const QByteArray no_checker = QStringLiteral("zoom %1 %, image only, no checkerboard").arg(int(zoom * 100)).toUtf8();
        print_stats(no_checker.constData(), "ms", plain);
        const QByteArray label = QStringLiteral("zoom %1 %, image only").arg(int(zoom * 100)).toUtf8();
        print_stats(label.constData(), "ms", bare);
        // Counts the items under the viewport mapped to scene coordinates, minus one for the
        // pixmap, which covers the viewport at both zooms.
        const int shown = scene.items(view.mapToScene(view.viewport()->rect())).size() - 1;
        const QByteArray with = QStringLiteral("zoom %1 %, image + selections (%2 in view)")
                                    .arg(int(zoom * 100))
                                    .arg(shown)
                                    .toUtf8();
        print_stats(with.constData(), "ms", full);
    }
}

} // namespace

int main(int argc, char** argv)
{
    // Uses the offscreen platform unless one is set, so the benchmark runs without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QGraphicsScene scene;
    // Added before the selections, so at equal z the pixmap paints under them.
    scene.addPixmap(make_picture())->setPos(0, 0);
    const std::vector<ShapeItem*> items = add_selections(scene);
    bench_snapping(scene, items);
    bench_painting(scene, items);
    return 0;
}
