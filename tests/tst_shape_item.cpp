/*
 * Tests selections drawn over an image, first through the pure rules behind ShapeItem, each fed
 * from a data table. These rules find which edge band a point lies on and its cursor, how a handle
 * changes the rectangle, how a moved region snaps, how palette tiles and drag images are sized and
 * how a drag turns the angle. The same behaviour is then driven end to end through a QGraphicsView
 * with synthesised mouse events. Canvas holds the scene and view, FakeHost plays the main window
 * through ShapeHost, and render_item draws one item alone so painting can be checked pixel by
 * pixel. The last tests show that resize reporting and rounded palette tiles depend on the host
 * being the active window.
 */
#include "config.h"
#include "shape_item.h"
#include "test_support.h"

#include <QApplication>
#include <QDrag>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QLineF>
#include <QtMath>
#include <QtTest>

#include <cmath>

#include <memory>

// QFETCH of a Qt::CursorShape column needs the type registered as a metatype.
Q_DECLARE_METATYPE(Qt::CursorShape)

namespace {

// Shape type keys passed to ShapeItem, ShapePreview and the rule functions; the tables show square
// and circle behaving alike and rect apart.
const QString SQUARE = QStringLiteral("正方形");
const QString RECT = QStringLiteral("矩形");
const QString CIRCLE = QStringLiteral("圆形");

// A region's bounding rectangle: grown by half the 2-unit pen on every side.
QRectF grown(const QRectF& region)
{
    // The 2-wide pen is centred on the outline, so 1 unit lies outside: region (0, 0, 100, 100)
    // becomes (-1, -1, 102, 102), the bounding rectangle snapping works on.
    return region.adjusted(-1, -1, 1, 1);
}

QPixmap image_pixmap(int w, int h)
{
    QPixmap pixmap(w, h);
    pixmap.fill(Qt::darkGreen);
    return pixmap;
}

// The item starts without a parent; addItem hands it to the scene, which deletes its items with
// itself, so tests never delete placed items.
ShapeItem* place(QGraphicsScene& scene, const QString& type, qreal w, qreal h, const QPointF& pos,
                 bool is_preview = false)
{
    auto* item = new ShapeItem(type, w, h, nullptr, is_preview);
    item->setPos(pos);
    scene.addItem(item);
    return item;
}

// A view on a scene that holds an 800 x 600 image, driven with real mouse
// events on its viewport. Scale 1, so a viewport step is the same scene step.
struct Canvas
{
    explicit Canvas(QWidget* parent = nullptr)
        : view(&scene, parent)
    {
        // The image sits at the scene origin, so scene coordinates are image pixels; the viewport
        // is larger than the 800 x 600 scene rectangle, so every point the tests touch is on
        // screen.
        image = scene.addPixmap(image_pixmap(800, 600));
        // Sets only the view's rectangle; the scene's own sceneRect still grows with items, which
        // the scene-rectangle test depends on.
        view.setSceneRect(0, 0, 800, 600);
        view.setGeometry(0, 0, 1200, 900);
    }

    // Viewport points are whole pixels, so scene points round on the way in; at scale 1 the tests
    // use whole scene coordinates to keep steps exact.
    QPoint at(const QPointF& scene_point) const { return view.mapFromScene(scene_point); }
    QPointF scene_at(const QPoint& viewport_point) const { return view.mapToScene(viewport_point); }
    void press(const QPoint& vp) { QTest::mousePress(view.viewport(), Qt::LeftButton, Qt::NoModifier, vp); }
    void release(const QPoint& vp)
    {
        QTest::mouseRelease(view.viewport(), Qt::LeftButton, Qt::NoModifier, vp);
    }
    // QTest::mouseMove sends no buttons, so a held-button move is sent by hand.
    void move(const QPoint& vp, Qt::MouseButtons buttons = Qt::LeftButton)
    {
        // The event's button is NoButton, as for any move; the held buttons go in the buttons
        // field, and the global position is derived from the viewport point.
        QMouseEvent event(QEvent::MouseMove, vp, view.viewport()->mapToGlobal(vp), Qt::NoButton, buttons,
                          Qt::NoModifier);
        QApplication::sendEvent(view.viewport(), &event);
    }
    void hover(const QPointF& scene_point) { move(at(scene_point), Qt::NoButton); }

    // scene must stay declared before view: members are built in declaration order and view's
    // constructor takes &scene, and teardown in reverse removes the view first.
    QGraphicsScene scene;
    QGraphicsView view;
    // Owned by the scene like every item added to it.
    QGraphicsPixmapItem* image = nullptr;
};

// The main window as the selections see it.
class FakeHost
    : public QWidget
    , public ShapeHost
{
public:
    // Records the item with its rectangle and width at the moment of each call, so tests can see
    // the item was updated before it reported.
    void preview_resized(ShapeItem* item) override
    {
        resized.append(item);
        rects_seen.append(item->rect());
        widths_seen.append(item->width);
    }
    // QMap::value gives 0 for a type with no entry, so unset shapes get square corners.
    int configured_corner_radius(const QString& shape_type) const override { return radii.value(shape_type); }

    QList<ShapeItem*> resized;
    QList<QRectF> rects_seen;
    QList<qreal> widths_seen;
    QMap<QString, int> radii;
};

// The item drawn alone; pixel (x + 10, y + 10) shows item point (x, y).
QImage render_item(ShapeItem* item)
{
    // A scene of its own; the item is removed again before this scene is destroyed, so ownership
    // stays with the caller.
    QGraphicsScene scene;
    scene.addItem(item);
    // A 10-pixel transparent margin on each side catches anything drawn outside the rectangle; the
    // qreal sizes are truncated to int.
    QImage image(item->rect().width() + 20, item->rect().height() + 20, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        // The painter is scoped so it has finished on the image before the item is removed and the
        // image returned.
        QPainter painter(&image);
        // Source and target are the same size, so rendering is at scale 1 and item point (0, 0)
        // lands on pixel (10, 10).
        const QRectF source(-10, -10, image.width(), image.height());
        scene.render(&painter, QRectF(QPointF(0, 0), source.size()), source);
    }
    scene.removeItem(item);
    return image;
}

void make_active(QWidget* window)
{
    window->show();
    QApplication::setActiveWindow(window);
    // A failing QVERIFY only returns from this helper, so callers check QTest::currentTestFailed
    // afterwards.
    QVERIFY(QTest::qWaitForWindowActive(window));
}

} // namespace

class TestShapeItem : public QObject
{
    Q_OBJECT

private slots:
    void handles_data();
    void handles();
    void small_items_are_on_a_band_everywhere_data();
    void small_items_are_on_a_band_everywhere();
    void band_widths();

    void construction_data();
    void construction();
    void defaults();

    void paint_data();
    void paint();

    void resize_rule_data();
    void resize_rule();

    void snap_rule_data();
    void snap_rule();

    void tile_geometry_data();
    void tile_geometry();
    void drag_image_data();
    void drag_image();
    void drag_pixmap_draws_an_unselected_selection();
    void huge_drag_image_is_scaled_down();
    void drag_image_ratio_table_data();
    void drag_image_ratio_table();
    void drag_pixmap_at_double_density();

    void hover_cursors_follow_the_bands();
    void resize_by_mouse_keeps_position_and_selection();
    void press_that_selects_moves_and_snaps_to_scene_edge();
    void preview_snaps_to_scene_edges_only();
    void only_the_pressed_selection_snaps();
    void scene_rectangle_grows_and_never_shrinks();
    void turned_selections_turn_resize_and_snap();
    void dragged_angle_rule_data();
    void dragged_angle_rule();

    void active_host_gets_resize_steps_and_gives_tile_radius();
    void other_active_window_means_no_sync_and_sharp_tiles();
};

// ---- Handles ----

void TestShapeItem::handles_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QRectF>("rect");
    QTest::addColumn<QPointF>("p");
    QTest::addColumn<QString>("tag");
    QTest::addColumn<Qt::CursorShape>("cursor");

    // Rect bands are 8 wide and include their limit: on a 200-wide rectangle x = 8 and x = 192 are
    // on bands, x = 8.5 is free, and points just outside still count since the outline's outer
    // half lies there.
    const QRectF r(0, 0, 200, 100);
    QTest::newRow("rect top_left") << RECT << r << QPointF(5, 5) << "top_left" << Qt::SizeFDiagCursor;
    QTest::newRow("rect bottom") << RECT << r << QPointF(100, 95) << "bottom" << Qt::SizeVerCursor;
    QTest::newRow("rect right") << RECT << r << QPointF(194, 50) << "right" << Qt::SizeHorCursor;
    QTest::newRow("rect inside") << RECT << r << QPointF(100, 50) << "" << Qt::ArrowCursor;
    QTest::newRow("rect left limit 8") << RECT << r << QPointF(8, 50) << "left" << Qt::SizeHorCursor;
    QTest::newRow("rect 8.5 inside") << RECT << r << QPointF(8.5, 50) << "" << Qt::ArrowCursor;
    QTest::newRow("rect right limit 192") << RECT << r << QPointF(192, 50) << "right" << Qt::SizeHorCursor;
    QTest::newRow("rect top") << RECT << r << QPointF(100, 8) << "top" << Qt::SizeVerCursor;
    QTest::newRow("rect top_right") << RECT << r << QPointF(195, 5) << "top_right" << Qt::SizeBDiagCursor;
    QTest::newRow("rect bottom_left") << RECT << r << QPointF(5, 95) << "bottom_left" << Qt::SizeBDiagCursor;
    QTest::newRow("rect bottom_right")
        << RECT << r << QPointF(195, 95) << "bottom_right" << Qt::SizeFDiagCursor;
    QTest::newRow("rect outer half of outline")
        << RECT << r << QPointF(-1, 50) << "left" << Qt::SizeHorCursor;
    QTest::newRow("rect moved top-left")
        << RECT << QRectF(-20, -10, 220, 110) << QPointF(-15, 50) << "left" << Qt::SizeHorCursor;
    // At 16 wide, x = 8 is exactly 8 from both sides and classification reports left; at 17 wide
    // the centre 8.5 is free.
    QTest::newRow("rect 16 wide: both sides, left first")
        << RECT << QRectF(0, 0, 16, 100) << QPointF(8, 50) << "left" << Qt::SizeHorCursor;
    QTest::newRow("rect 17 wide: centre is free")
        << RECT << QRectF(0, 0, 17, 100) << QPointF(8.5, 50) << "" << Qt::ArrowCursor;

    // Squares and circles use a 15-wide band with the same diagonal cursor on every edge and
    // corner; on a 30 square the centre is 15 from all four sides and reads as top_left.
    const QRectF s(0, 0, 200, 200);
    QTest::newRow("square top at 14") << SQUARE << s << QPointF(100, 14) << "top" << Qt::SizeFDiagCursor;
    QTest::newRow("square top limit 15") << SQUARE << s << QPointF(100, 15) << "top" << Qt::SizeFDiagCursor;
    QTest::newRow("square inside at 16") << SQUARE << s << QPointF(100, 16) << "" << Qt::ArrowCursor;
    QTest::newRow("square right") << SQUARE << s << QPointF(190, 100) << "right" << Qt::SizeFDiagCursor;
    QTest::newRow("square top_right")
        << SQUARE << s << QPointF(190, 10) << "top_right" << Qt::SizeFDiagCursor;
    QTest::newRow("circle left") << CIRCLE << s << QPointF(5, 100) << "left" << Qt::SizeFDiagCursor;
    QTest::newRow("circle bottom_left")
        << CIRCLE << s << QPointF(5, 195) << "bottom_left" << Qt::SizeFDiagCursor;
    QTest::newRow("square 30: centre on all bands")
        << SQUARE << QRectF(0, 0, 30, 30) << QPointF(15, 15) << "top_left" << Qt::SizeFDiagCursor;
    QTest::newRow("square 31: centre is free")
        << SQUARE << QRectF(0, 0, 31, 31) << QPointF(15.5, 15.5) << "" << Qt::ArrowCursor;
}

void TestShapeItem::handles()
{
    QFETCH(QString, type);
    QFETCH(QRectF, rect);
    QFETCH(QPointF, p);
    QFETCH(QString, tag);
    QFETCH(Qt::CursorShape, cursor);

    // The band width follows from the type alone; the flags for the point are named by
    // classify_handle and turned into a cursor by handle_cursor.
    const HandleFlags flags = handle_flags(p, rect, handle_band_width(type));
    QCOMPARE(classify_handle(flags), tag);
    QCOMPARE(handle_cursor(type, flags), cursor);
}

void TestShapeItem::small_items_are_on_a_band_everywhere_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QRectF>("rect");
    QTest::newRow("rect 16 wide") << RECT << QRectF(0, 0, 16, 100);
    QTest::newRow("rect 16 high") << RECT << QRectF(0, 0, 200, 16);
    QTest::newRow("square 30") << SQUARE << QRectF(0, 0, 30, 30);
    QTest::newRow("circle 30") << CIRCLE << QRectF(0, 0, 30, 30);
}

// Walks the rectangle in half-unit steps, edges included, and fails at the first point that
// classify_handle leaves unnamed.
void TestShapeItem::small_items_are_on_a_band_everywhere()
{
    QFETCH(QString, type);
    QFETCH(QRectF, rect);
    const qreal band = handle_band_width(type);
    for (qreal x = rect.left(); x <= rect.right(); x += 0.5) {
        for (qreal y = rect.top(); y <= rect.bottom(); y += 0.5) {
            if (classify_handle(handle_flags(QPointF(x, y), rect, band)).isEmpty())
                QFAIL(qPrintable(QStringLiteral("(%1, %2) is on no band").arg(x).arg(y)));
        }
    }
}

void TestShapeItem::band_widths()
{
    QCOMPARE(handle_band_width(SQUARE), 15.0);
    QCOMPARE(handle_band_width(CIRCLE), 15.0);
    QCOMPARE(handle_band_width(RECT), 8.0);
}

// ---- Construction ----

void TestShapeItem::construction_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<qreal>("width");
    QTest::addColumn<qreal>("height"); // negative: left out
    QTest::addColumn<QSizeF>("size");
    // Circles and squares take the smaller given side for both; a missing height copies the width
    // for every type.
    QTest::newRow("circle takes the smaller side") << CIRCLE << 300.0 << 120.0 << QSizeF(120, 120);
    QTest::newRow("square takes the smaller side") << SQUARE << 90.0 << 250.0 << QSizeF(90, 90);
    QTest::newRow("rect keeps both") << RECT << 300.0 << 120.0 << QSizeF(300, 120);
    QTest::newRow("rect without height") << RECT << 300.0 << -1.0 << QSizeF(300, 300);
    QTest::newRow("circle without height") << CIRCLE << 75.5 << -1.0 << QSizeF(75.5, 75.5);
}

void TestShapeItem::construction()
{
    QFETCH(QString, type);
    QFETCH(qreal, width);
    QFETCH(qreal, height);
    QFETCH(QSizeF, size);
    // A negative height picks the two-argument constructor; the item is never added to a scene.
    const ShapeItem item = height < 0 ? ShapeItem(type, width) : ShapeItem(type, width, height);
    QCOMPARE(item.rect(), QRectF(QPointF(0, 0), size));
    QCOMPARE(item.width, size.width());
    QCOMPARE(item.height, size.height());
    QCOMPARE(item.pos(), QPointF(0, 0));
    // region is the rectangle moved by the position, both at the origin here.
    QCOMPARE(item.region(), QRectF(QPointF(0, 0), size));
}

void TestShapeItem::defaults()
{
    ShapeItem item(RECT, 200, 100);
    QCOMPARE(item.shape_type, RECT);
    QCOMPARE(item.corner_radius, 0);
    QVERIFY(!item.is_preview);
    QVERIFY(item.scene() == nullptr);
    QVERIFY(item.flags() & QGraphicsItem::ItemIsMovable);
    QVERIFY(item.flags() & QGraphicsItem::ItemIsSelectable);
    QVERIFY(item.acceptHoverEvents());
    // Both pens are 2 wide and dashed, grey for normal and darker grey when selected; an
    // unselected item uses the normal one.
    QCOMPARE(item.normal_pen, QPen(QColor(128, 128, 128), 2, Qt::DashLine));
    QCOMPARE(item.selected_pen, QPen(QColor(64, 64, 64), 2, Qt::DashLine));
    QCOMPARE(item.pen(), item.normal_pen);
    // The 200 x 100 rectangle grown by half the pen width, 1, on every side.
    QCOMPARE(item.boundingRect(), QRectF(-1, -1, 202, 102));
    QCOMPARE(item.snap_threshold, 10.0);
    QCOMPARE(item.resize_handle_size, 8.0);
    QVERIFY(!item.resizing);
    QVERIFY(item.resize_edge.isEmpty());
    QVERIFY(!item.resize_start_pos.has_value());
    QVERIFY(!item.resize_start_rect.has_value());
    QVERIFY(ShapeItem(CIRCLE, 10, 10, nullptr, true).is_preview);

    item.setPos(30, 40);
    item.setRect(-20, -10, 220, 110);
    // Region is rect offset by pos: (-20 + 30, -10 + 40) = (10, 30), with the rectangle's size.
    QCOMPARE(item.region(), QRectF(10, 30, 220, 110));
}

// ---- Painting ----

void TestShapeItem::paint_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<int>("radius");
    QTest::addColumn<bool>("selected");
    QTest::addColumn<QColor>("pen_colour"); // replaces normal_pen's colour when valid
    QTest::addColumn<int>("corner_alpha");
    QTest::addColumn<int>("fill_alpha");
    QTest::addColumn<QColor>("outline"); // on the top edge; invalid: not checked

    const QColor none;
    const QColor grey(128, 128, 128);
    // Fill alpha is 30 unselected and 50 selected; corner_alpha samples (3, 3), which a 20 radius
    // or a circle leaves empty.
    QTest::newRow("plain rect") << RECT << 0 << false << none << 30 << 30 << grey;
    QTest::newRow("selected rect") << RECT << 0 << true << none << 50 << 50 << QColor(64, 64, 64);
    QTest::newRow("rounded rect") << RECT << 20 << true << none << 0 << 50 << none;
    QTest::newRow("rounded square") << SQUARE << 20 << false << none << 0 << 30 << none;
    QTest::newRow("circle") << CIRCLE << 0 << false << none << 0 << 30 << none;
    QTest::newRow("blue pen, grey fill")
        << RECT << 0 << false << QColor(0, 0, 255) << 30 << 30 << QColor(0, 0, 255);
}

void TestShapeItem::paint()
{
    QFETCH(QString, type);
    QFETCH(int, radius);
    QFETCH(bool, selected);
    QFETCH(QColor, pen_colour);
    QFETCH(int, corner_alpha);
    QFETCH(int, fill_alpha);
    QFETCH(QColor, outline);

    // Allocated on the heap because render_item puts it in a scene; render_item takes it out
    // again, so it is deleted here.
    auto* item = new ShapeItem(type, 200, 100);
    item->corner_radius = radius;
    item->setSelected(selected);
    if (pen_colour.isValid())
        item->normal_pen.setColor(pen_colour);
    const QImage image = render_item(item);
    // Item coordinates to image pixels across the 10-pixel margin.
    auto px = [&](int x, int y) { return image.pixel(x + 10, y + 10); };
    const int w = item->rect().width();
    const int h = item->rect().height();

    QCOMPARE(qAlpha(px(3, 3)), corner_alpha);
    QCOMPARE(qAlpha(px(w / 2, h / 2)), fill_alpha);
    // Red equal to blue at the centre shows the fill stays grey even with a blue pen.
    QCOMPARE(qRed(px(w / 2, h / 2)), qBlue(px(w / 2, h / 2)));
    // QColor built from a QRgb drops alpha, so only the outline's RGB at (2, 0), on the top edge,
    // is compared.
    if (outline.isValid())
        QCOMPARE(QColor(px(2, 0)), outline);
    // The outline is drawn on the rectangle pulled in by 1, and no frame of
    // the toolkit's own surrounds it: column w and row h get at most a trace
    // of a curve's antialiasing, and nothing lies beyond them.
    for (int y = -10; y < h + 10; ++y) {
        QVERIFY(qAlpha(px(w, y)) <= 8);
        QCOMPARE(qAlpha(px(w + 1, y)), 0);
    }
    for (int x = -10; x < w + 10; ++x) {
        QVERIFY(qAlpha(px(x, h)) <= 8);
        QCOMPARE(qAlpha(px(x, h + 1)), 0);
    }
    delete item;
}

// ---- Resizing ----

void TestShapeItem::resize_rule_data()
{
    QTest::addColumn<bool>("square_like");
    QTest::addColumn<QRectF>("start");
    QTest::addColumn<QString>("handle");
    QTest::addColumn<QPointF>("travel");
    QTest::addColumn<QRectF>("expected");

    // Rect handles move only their own sides and ignore the other axis; a side that would end at
    // 10 or less keeps its start size, each axis judged apart: left 189 leaves 11, left 190 keeps
    // 200, and bottom_right with dx -195 keeps the width while dy 20 still gives height 120.
    const QRectF r(0, 0, 200, 100);
    QTest::newRow("rect right ignores dy")
        << false << r << "right" << QPointF(50, 30) << QRectF(0, 0, 250, 100);
    QTest::newRow("rect left 150") << false << r << "left" << QPointF(150, 0) << QRectF(150, 0, 50, 100);
    QTest::newRow("rect left 190 stays") << false << r << "left" << QPointF(190, 0) << r;
    QTest::newRow("rect left 189") << false << r << "left" << QPointF(189, 0) << QRectF(189, 0, 11, 100);
    QTest::newRow("rect left 195 full start width") << false << r << "left" << QPointF(195, 0) << r;
    QTest::newRow("rect top_left outward")
        << false << r << "top_left" << QPointF(-20, -10) << QRectF(-20, -10, 220, 110);
    QTest::newRow("rect bottom_right one side fails")
        << false << r << "bottom_right" << QPointF(-195, 20) << QRectF(0, 0, 200, 120);
    QTest::newRow("rect top") << false << r << "top" << QPointF(7, 30) << QRectF(0, 30, 200, 70);
    QTest::newRow("rect bottom_left")
        << false << r << "bottom_left" << QPointF(10, -20) << QRectF(10, 0, 190, 80);
    QTest::newRow("rect empty handle") << false << r << "" << QPointF(10, 10) << r;

    // Square-like resizes use x travel for left, right and every corner and y for top and bottom,
    // keep the opposite corner or side fixed, centre the other axis and floor the side at 10. Left
    // 95 leaves side 5, floored to 10: x = 100 - 10 = 90 and y = 50 - 5 = 45.
    const QRectF s(0, 0, 100, 100);
    QTest::newRow("square bottom_right")
        << true << s << "bottom_right" << QPointF(30, -50) << QRectF(0, 0, 130, 130);
    QTest::newRow("square top_left ignores dy")
        << true << s << "top_left" << QPointF(-20, 70) << QRectF(-20, -20, 120, 120);
    QTest::newRow("square top_left inward")
        << true << s << "top_left" << QPointF(20, 0) << QRectF(20, 20, 80, 80);
    QTest::newRow("square left floor 10") << true << s << "left" << QPointF(95, 0) << QRectF(90, 45, 10, 10);
    // Top by -40: side 140 with the bottom fixed, centred across at 50 - 70 = -20.
    QTest::newRow("square top") << true << s << "top" << QPointF(0, -40) << QRectF(-20, -40, 140, 140);
    QTest::newRow("square right") << true << s << "right" << QPointF(10, 500) << QRectF(0, -5, 110, 110);
    QTest::newRow("square top centred across S")
        << true << QRectF(-20, -20, 120, 120) << "top" << QPointF(0, 20) << QRectF(-10, 0, 100, 100);
    QTest::newRow("square top_right")
        << true << s << "top_right" << QPointF(10, 99) << QRectF(0, -10, 110, 110);
    QTest::newRow("square bottom_left")
        << true << s << "bottom_left" << QPointF(10, 0) << QRectF(10, 0, 90, 90);
    QTest::newRow("square bottom") << true << s << "bottom" << QPointF(40, 10) << QRectF(-5, 0, 110, 110);
    // Half units stay exact: side 210.5, the right side fixed at 200, and the top centred at 100 -
    // 105.25 = -5.25.
    QTest::newRow("preview square left by half units")
        << true << QRectF(0, 0, 200, 200) << "left" << QPointF(-10.5, 0)
        << QRectF(-10.5, -5.25, 210.5, 210.5);
}

void TestShapeItem::resize_rule()
{
    QFETCH(bool, square_like);
    QFETCH(QRectF, start);
    QFETCH(QString, handle);
    QFETCH(QPointF, travel);
    QFETCH(QRectF, expected);
    // square_like comes from the caller, so the rule never looks at a shape type.
    const QRectF r = resize_rect(start, handle, travel.x(), travel.y(), square_like);
    // Exact: the rule never rounds.
    QCOMPARE(r.x(), expected.x());
    QCOMPARE(r.y(), expected.y());
    QCOMPARE(r.width(), expected.width());
    QCOMPARE(r.height(), expected.height());
}

// ---- Snapping ----

void TestShapeItem::snap_rule_data()
{
    QTest::addColumn<QRectF>("moving");          // region after the default move
    QTest::addColumn<QRectF>("scene_rect");      // E
    QTest::addColumn<QVector<QRectF>>("others"); // regions, top of the stack first
    QTest::addColumn<bool>("is_preview");
    QTest::addColumn<QPointF>("correction");

    // The threshold is 10 on bounding rectangles: region left 10 puts the bounding edge 9 from the
    // scene edge and snaps by -9, while at 11 the distance is 10 and nothing moves. With both
    // sides near, left (2 away) wins over the closer right (1 away).
    const QRectF e(0, 0, 800, 600);
    const QVector<QRectF> none;
    QTest::newRow("left edge at 6") << QRectF(6, 250, 100, 100) << e << none << false << QPointF(-5, 0);
    QTest::newRow("left edge at 10") << QRectF(10, 250, 100, 100) << e << none << false << QPointF(-9, 0);
    QTest::newRow("left edge at 11 is too far")
        << QRectF(11, 250, 100, 100) << e << none << false << QPointF(0, 0);
    QTest::newRow("right edge") << QRectF(695, 250, 100, 100) << e << none << false << QPointF(4, 0);
    QTest::newRow("both sides near: left wins")
        << QRectF(3, 250, 795, 100) << e << none << false << QPointF(-2, 0);
    QTest::newRow("top edge") << QRectF(300, 4, 100, 100) << e << none << false << QPointF(0, -3);
    QTest::newRow("bottom edge") << QRectF(300, 494, 100, 100) << e << none << false << QPointF(0, 5);
    // Edges of other regions also attract from the outside: the moving bounding left 302 meets the
    // other's bounding right 301, so -1 makes them abut.
    QTest::newRow("placed against right side (test 3)")
        << QRectF(303, 100, 100, 100) << e << QVector<QRectF>{QRectF(200, 100, 100, 100)} << false
        << QPointF(-1, 0);
    QTest::newRow("right edges aligned (test 2)")
        << QRectF(150, 400, 145, 50) << e << QVector<QRectF>{QRectF(200, 200, 100, 100)} << false
        << QPointF(5, 0);
    // Centres 251 and 250 give -1, taken over the +4 the left edges (195 and 199) would give.
    QTest::newRow("centre overrides edge")
        << QRectF(196, 400, 110, 50) << e << QVector<QRectF>{QRectF(200, 200, 100, 100)} << false
        << QPointF(-1, 0);
    QTest::newRow("placed below (vertical test 3)")
        << QRectF(500, 203, 100, 100) << e << QVector<QRectF>{QRectF(200, 100, 100, 100)} << false
        << QPointF(0, -1);
    QTest::newRow("placed above (vertical test 4)")
        << QRectF(500, 196, 100, 100) << e << QVector<QRectF>{QRectF(200, 300, 100, 100)} << false
        << QPointF(0, 2);
    // With two candidates the region last in the list, the bottom of the stack, wins even when
    // farther: -3 to reach 199 beats +2 to reach 204, and swapping the order gives +2.
    QTest::newRow("placed earliest decides")
        << QRectF(203, 500, 100, 50) << e
        << QVector<QRectF>{QRectF(205, 300, 100, 100), QRectF(200, 100, 100, 100)} << false << QPointF(-3, 0);
    QTest::newRow("placed earliest decides, other stacking")
        << QRectF(203, 500, 100, 50) << e
        << QVector<QRectF>{QRectF(200, 100, 100, 100), QRectF(205, 300, 100, 100)} << false << QPointF(2, 0);
    // Another selection's edge (+2 to 7) replaces the scene edge's -5; a preview skips selections
    // and keeps the scene edge.
    QTest::newRow("selection overrides scene edge")
        << QRectF(6, 250, 100, 100) << e << QVector<QRectF>{QRectF(8, 50, 100, 100)} << false
        << QPointF(2, 0);
    QTest::newRow("preview ignores selections")
        << QRectF(303, 100, 100, 100) << e << QVector<QRectF>{QRectF(200, 100, 100, 100)} << true
        << QPointF(0, 0);
    QTest::newRow("preview keeps scene edges")
        << QRectF(6, 250, 100, 100) << e << QVector<QRectF>{QRectF(8, 50, 100, 100)} << true
        << QPointF(-5, 0);
    // A scene rectangle grown to left -31 attracts at its new edge, and the image's own edge at 0
    // no longer does.
    const QRectF grown_left(-31, 0, 831, 600);
    QTest::newRow("scene grown left attracts")
        << QRectF(-25, 250, 100, 100) << grown_left << none << false << QPointF(-5, 0);
    QTest::newRow("image edge no longer attracts")
        << QRectF(6, 250, 100, 100) << grown_left << none << false << QPointF(0, 0);
}

void TestShapeItem::snap_rule()
{
    QFETCH(QRectF, moving);
    QFETCH(QRectF, scene_rect);
    QFETCH(QVector<QRectF>, others);
    QFETCH(bool, is_preview);
    QFETCH(QPointF, correction);
    QVector<QRectF> bounds;
    // The rule works on bounding rectangles, so every region is grown by the pen first.
    for (const QRectF& o : others)
        bounds.append(grown(o));
    QCOMPARE(snap_correction(grown(moving), scene_rect, bounds, is_preview), correction);
}

// ---- Palette tile ----

void TestShapeItem::tile_geometry_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<int>("w");
    QTest::addColumn<int>("h");
    QTest::addColumn<QRectF>("picture");
    QTest::addColumn<qreal>("radius_20_scaled");

    // The picture fits a 60 x 60 box centred on (60, 50), and ratio is picture size over shape
    // size: a 200 square gives ratio 0.3, side 60 and radius 20 scaled to 6.
    QTest::newRow("square 200") << SQUARE << 200 << 200 << QRectF(30, 20, 60, 60) << 6.0;
    // A 40 square is not enlarged: it keeps side 40 with ratio 1.
    QTest::newRow("square 40 not enlarged") << SQUARE << 40 << 40 << QRectF(40, 30, 40, 40) << 20.0;
    QTest::newRow("circle uses smaller side")
        << CIRCLE << 300 << 90 << QRectF(30, 20, 60, 60) << 20 * 60.0 / 90;
    QTest::newRow("rect 200x100") << RECT << 200 << 100 << QRectF(30, 35, 60, 30) << 6.0;
    // Rectangles are scaled to the box both ways: 20 x 10 triples to 60 x 30, so the radius
    // triples too.
    QTest::newRow("rect 20x10 enlarged") << RECT << 20 << 10 << QRectF(30, 35, 60, 30) << 60.0;
    // 100 x 400: ratio 60 / 400 = 0.15 gives 15 x 60, centred at x = 60 - 7.5 = 52.5.
    QTest::newRow("rect 100x400 exact halves") << RECT << 100 << 400 << QRectF(52.5, 20, 15, 60) << 3.0;
    // An empty size gives ratio 1 and an empty rectangle at the box centre.
    QTest::newRow("square 0") << SQUARE << 0 << 0 << QRectF(60, 50, 0, 0) << 20.0;
}

void TestShapeItem::tile_geometry()
{
    QFETCH(QString, type);
    QFETCH(int, w);
    QFETCH(int, h);
    QFETCH(QRectF, picture);
    QFETCH(qreal, radius_20_scaled);
    const TilePicture t = tile_picture(type, w, h);
    QCOMPARE(t.rect, picture);
    // Checked through a radius of 20, since ratio is what scales corner radii.
    QCOMPARE(20 * t.ratio, radius_20_scaled);
}

void TestShapeItem::drag_image_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<int>("w");
    QTest::addColumn<int>("h");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QPoint>("hot_spot");
    // Drag images keep the shape's size, the smaller side for circles and squares; the hot spot is
    // the centre with halves rounded up: 201 gives 101 and 7 x 3 gives (4, 2).
    QTest::newRow("rect 200x100") << RECT << 200 << 100 << QSize(200, 100) << QPoint(100, 50);
    QTest::newRow("circle 201: halves up") << CIRCLE << 201 << 300 << QSize(201, 201) << QPoint(101, 101);
    QTest::newRow("square smaller side") << SQUARE << 150 << 90 << QSize(90, 90) << QPoint(45, 45);
    QTest::newRow("rect odd sides") << RECT << 7 << 3 << QSize(7, 3) << QPoint(4, 2);
}

void TestShapeItem::drag_image()
{
    QFETCH(QString, type);
    QFETCH(int, w);
    QFETCH(int, h);
    QFETCH(QSize, size);
    QFETCH(QPoint, hot_spot);
    QCOMPARE(drag_image_size(type, w, h), size);
    QCOMPARE(drag_hot_spot(size), hot_spot);

    ShapePreview tile(type, w, h);
    // create_drag returns a QDrag the caller owns; it is never executed here, only inspected and
    // freed.
    std::unique_ptr<QDrag> drag(tile.create_drag());
    QCOMPARE(drag->mimeData()->text(), QStringLiteral("shape:") + type);
    QCOMPARE(drag->pixmap().size(), size);
    QCOMPARE(drag->hotSpot(), hot_spot);
}

void TestShapeItem::drag_pixmap_draws_an_unselected_selection()
{
    // Radius 20 clears (0, 0) and (3, 3); without it (3, 3) is fill at alpha 30 and (2, 0) is the
    // normal pen's grey on the top edge.
    const QImage rounded = drag_pixmap(RECT, QSize(200, 100), 20).toImage();
    const QImage plain = drag_pixmap(RECT, QSize(200, 100), 0).toImage();
    const QImage circle = drag_pixmap(CIRCLE, QSize(100, 100), 0).toImage();
    QCOMPARE(rounded.size(), QSize(200, 100));
    QCOMPARE(qAlpha(rounded.pixel(0, 0)), 0); // transparent outside the rounded corner
    QCOMPARE(qAlpha(rounded.pixel(3, 3)), 0);
    QCOMPARE(qAlpha(plain.pixel(3, 3)), 30);
    QCOMPARE(QColor(plain.pixel(2, 0)), QColor(128, 128, 128)); // the normal pen
    QCOMPARE(qAlpha(rounded.pixel(100, 50)), 30);
    QCOMPARE(qAlpha(circle.pixel(3, 3)), 0);
    QCOMPARE(qAlpha(circle.pixel(50, 50)), 30);
    QVERIFY(drag_pixmap(RECT, QSize(0, 100), 0).isNull());
}

void TestShapeItem::huge_drag_image_is_scaled_down()
{
    // The longer side is capped at 4096 with the aspect kept: 100000 x 50000 halves to 4096 x
    // 2048, and 100 x 1000000 gives 1 across where the scaled width would be 0.4096.
    QCOMPARE(capped_drag_image_size(QSize(4096, 4096)), QSize(4096, 4096));
    QCOMPARE(capped_drag_image_size(QSize(200, 100)), QSize(200, 100));
    QCOMPARE(capped_drag_image_size(QSize(100000, 50000)), QSize(4096, 2048));
    QCOMPARE(capped_drag_image_size(QSize(100, 1000000)), QSize(1, 4096));

    // Collects log output while the tile builds its drag, so the warning naming the uncapped size
    // can be checked.
    LogCapture log;
    ShapePreview tile(RECT, 100000, 50000);
    std::unique_ptr<QDrag> drag(tile.create_drag());
    QCOMPARE(drag->pixmap().size(), QSize(4096, 2048));
    // The hot spot is the centre of the capped image.
    QCOMPARE(drag->hotSpot(), QPoint(2048, 1024));
    QVERIFY(log.has_prefix(qlog::Level::Warning, QStringLiteral("拖动图像过大 (100000x50000)")));
}

void TestShapeItem::drag_image_ratio_table_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<qreal>("screen");
    QTest::addColumn<qreal>("ratio");
    // The ratio follows the screen factor unless the longer side times it would pass 4096: 3072 at
    // 2x may only reach 4096 / 3072 and 10 x 4000 only 1.024. Factors below 1, NaN and an empty
    // size give 1.
    QTest::newRow("1x screen") << QSize(200, 100) << 1.0 << 1.0;
    QTest::newRow("2x screen") << QSize(200, 100) << 2.0 << 2.0;
    QTest::newRow("1.5x screen") << QSize(200, 100) << 1.5 << 1.5;
    QTest::newRow("2x, exactly at the cap") << QSize(2048, 100) << 2.0 << 2.0;
    QTest::newRow("2x, large: what the cap allows") << QSize(3072, 100) << 2.0 << 4096.0 / 3072;
    QTest::newRow("2x, at the cap already") << QSize(4096, 4096) << 2.0 << 1.0;
    QTest::newRow("2x, tall") << QSize(10, 4000) << 2.0 << 1.024;
    QTest::newRow("below 1x") << QSize(200, 100) << 0.5 << 1.0;
    QTest::newRow("not a number") << QSize(200, 100) << qQNaN() << 1.0;
    QTest::newRow("empty") << QSize(0, 0) << 2.0 << 1.0;
}

void TestShapeItem::drag_image_ratio_table()
{
    QFETCH(QSize, size);
    QFETCH(qreal, screen);
    QFETCH(qreal, ratio);
    QCOMPARE(drag_image_ratio(size, screen), ratio);
}

// On a 2x screen the drag image has twice the pixels in each direction and
// shows the same selection at the same logical size: every pixel of the 1x
// image is matched by its 2 x 2 block, outline and fill alike.
void TestShapeItem::drag_pixmap_at_double_density()
{
    for (const QString& type : {RECT, CIRCLE}) {
        const QPixmap single = drag_pixmap(type, QSize(60, 40), 8);
        const QPixmap doubled = drag_pixmap(type, QSize(60, 40), 8, 2.0);
        QCOMPARE(doubled.devicePixelRatioF(), 2.0);
        QCOMPARE(doubled.size(), QSize(120, 80));
        QCOMPARE(doubled.size() / doubled.devicePixelRatioF(), single.size());
        const QImage one = single.toImage();
        const QImage two = doubled.toImage();
        // The doubled image's centre matches the 1x centre exactly.
        QCOMPARE(qAlpha(two.pixel(60, 40)), qAlpha(one.pixel(30, 20)));
        // Each 2 x 2 block averages to its 1x pixel, but for antialiased
        // edges, which fall differently at the finer grid.
        int differing = 0;
        for (int y = 0; y < one.height(); ++y) {
            for (int x = 0; x < one.width(); ++x) {
                const int block =
                    (qAlpha(two.pixel(2 * x, 2 * y)) + qAlpha(two.pixel(2 * x + 1, 2 * y))
                     + qAlpha(two.pixel(2 * x, 2 * y + 1)) + qAlpha(two.pixel(2 * x + 1, 2 * y + 1)))
                    / 4;
                // A block counts as differing when its mean alpha is more than 60 off the 1x
                // pixel.
                if (std::abs(block - qAlpha(one.pixel(x, y))) > 60)
                    ++differing;
            }
        }
        // Fewer than one pixel in fifty may differ: under 48 of the 2400.
        QVERIFY2(differing < one.width() * one.height() / 50, qPrintable(QString::number(differing)));
    }
    // A NaN screen factor falls back to the 1x size.
    QVERIFY(drag_pixmap(RECT, QSize(60, 40), 0, qQNaN()).size() == QSize(60, 40));
}

// ---- Real mouse handling through a view ----

void TestShapeItem::hover_cursors_follow_the_bands()
{
    Canvas canvas;
    canvas.view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&canvas.view));
    // Item point (x, y) is scene point (300 + x, 200 + y).
    ShapeItem* item = place(canvas.scene, RECT, 200, 100, QPointF(300, 200));
    // A preset cursor is replaced on hover; unselected, the arrow shows even on a band.
    item->setCursor(Qt::CrossCursor);
    canvas.hover(QPointF(305, 250));
    QCOMPARE(item->cursor().shape(), Qt::ArrowCursor); // unselected: always the arrow

    item->setSelected(true);
    // These scene points are item points (5, 5), (100, 95), (194, 50), (100, 50) and (195, 5):
    // top_left, bottom, right, inside and top_right.
    const struct
    {
        QPointF p;
        Qt::CursorShape cursor;
    } steps[] = {{{305, 205}, Qt::SizeFDiagCursor},
                 {{400, 295}, Qt::SizeVerCursor},
                 {{494, 250}, Qt::SizeHorCursor},
                 {{400, 250}, Qt::ArrowCursor},
                 {{495, 205}, Qt::SizeBDiagCursor}};
    for (const auto& step : steps) {
        canvas.hover(step.p);
        QCOMPARE(item->cursor().shape(), step.cursor);
    }

    ShapeItem* square = place(canvas.scene, SQUARE, 200, 200, QPointF(100, 350));
    square->setSelected(true);
    canvas.hover(QPointF(200, 364)); // 14 below the top: on the square's 15-wide band
    QCOMPARE(square->cursor().shape(), Qt::SizeFDiagCursor);
    // 16 below the top is past the 15-wide band.
    canvas.hover(QPointF(200, 366));
    QCOMPARE(square->cursor().shape(), Qt::ArrowCursor);
}

void TestShapeItem::resize_by_mouse_keeps_position_and_selection()
{
    Canvas canvas;
    canvas.view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&canvas.view));
    ShapeItem* item = place(canvas.scene, RECT, 200, 100, QPointF(300, 200));
    ShapeItem* other = place(canvas.scene, RECT, 50, 50, QPointF(600, 450));
    item->setSelected(true);
    other->setSelected(true);

    const QPoint start = canvas.at(QPointF(496, 250)); // item point (196, 50): right band
    // The item is already selected, so a press on a band starts a resize; the item stops being
    // movable so the view's default move cannot drag it meanwhile, and the press point and start
    // rectangle are kept for later steps.
    canvas.press(start);
    QVERIFY(item->resizing);
    QCOMPARE(item->resize_edge, QStringLiteral("right"));
    QVERIFY(!(item->flags() & QGraphicsItem::ItemIsMovable));
    QCOMPARE(*item->resize_start_pos, canvas.scene_at(start));
    QCOMPARE(*item->resize_start_rect, QRectF(0, 0, 200, 100));

    // dx 30 widens to 230; dy 17 is ignored by the right handle, the position stays, and the other
    // selected item does not move.
    canvas.move(start + QPoint(30, 17));
    QCOMPARE(item->rect(), QRectF(0, 0, 230, 100));
    QCOMPARE(item->width, 230.0);
    QCOMPARE(item->height, 100.0);
    QCOMPARE(item->pos(), QPointF(300, 200));
    QCOMPARE(other->pos(), QPointF(600, 450));

    // Each step starts again from the press: too narrow keeps the start width.
    canvas.move(start + QPoint(-195, 0));
    QCOMPARE(item->rect(), QRectF(0, 0, 200, 100));
    canvas.move(start + QPoint(50, 0));
    // Release ends the resize, restores movability and leaves both items selected.
    canvas.release(start + QPoint(50, 0));
    QVERIFY(!item->resizing);
    QVERIFY(item->resize_edge.isEmpty());
    QVERIFY(item->flags() & QGraphicsItem::ItemIsMovable);
    QCOMPARE(item->rect(), QRectF(0, 0, 250, 100));
    QCOMPARE(item->pos(), QPointF(300, 200));
    QVERIFY(item->isSelected());
    QVERIFY(other->isSelected());

    // A square from its left band moves its rectangle's top-left, not its position.
    ShapeItem* square = place(canvas.scene, SQUARE, 100, 100, QPointF(100, 300));
    canvas.scene.clearSelection();
    square->setSelected(true);
    // Item point (5, 50), on the square's left band.
    const QPoint left = canvas.at(QPointF(105, 350));
    canvas.press(left);
    QCOMPARE(square->resize_edge, QStringLiteral("left"));
    canvas.move(left + QPoint(-20, 7));
    canvas.release(left + QPoint(-20, 7));
    // dx -20 gives side 120 with the right side fixed and the height centred: y = 50 - 60 = -10;
    // region = pos plus rect = (80, 290).
    QCOMPARE(square->rect(), QRectF(-20, -10, 120, 120));
    QCOMPARE(square->pos(), QPointF(100, 300));
    QCOMPARE(square->region(), QRectF(80, 290, 120, 120));
}

void TestShapeItem::press_that_selects_moves_and_snaps_to_scene_edge()
{
    Canvas canvas;
    canvas.view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&canvas.view));
    ShapeItem* item = place(canvas.scene, RECT, 100, 100, QPointF(300, 100));

    // On the left band, but the press selects: it starts a move, not a resize.
    const QPoint start = canvas.at(QPointF(303, 150));
    canvas.press(start);
    QVERIFY(item->isSelected());
    QVERIFY(!item->resizing);
    canvas.move(start + QPoint(-294, 0)); // region left 6
    // The bounding edge at 5 snaps by -5 to the scene edge, leaving the region at 1.
    QCOMPARE(item->region(), QRectF(1, 100, 100, 100));
    canvas.move(start + QPoint(-289, 0)); // region left 11: not remembered, not pulled
    QCOMPARE(item->region(), QRectF(11, 100, 100, 100));
    // Region left 0: the default move has already grown the scene rectangle
    // to the selection's bounding rectangle, so nothing pulls it back.
    canvas.move(start + QPoint(-300, 0));
    QCOMPARE(item->region(), QRectF(0, 100, 100, 100));
    QCOMPARE(canvas.scene.sceneRect().left(), -1.0);
    canvas.release(start + QPoint(-300, 0));
    // Moving changes only the position; the rectangle keeps its origin.
    QCOMPARE(item->rect(), QRectF(0, 0, 100, 100));
}

void TestShapeItem::preview_snaps_to_scene_edges_only()
{
    Canvas canvas;
    canvas.view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&canvas.view));
    ShapeItem* item = place(canvas.scene, RECT, 100, 100, QPointF(300, 100));
    ShapeItem* preview = place(canvas.scene, RECT, 100, 100, QPointF(500, 300), true);

    // A registered selection is pulled to the preview.
    QPoint start = canvas.at(QPointF(350, 150));
    canvas.press(start);
    canvas.move(start + QPoint(197, 0));
    canvas.release(start + QPoint(197, 0));
    // Region left 497 puts the bounding edge at 496, 3 from the preview's 499, so it snaps +3 into
    // line with the preview.
    QCOMPARE(item->region(), QRectF(500, 100, 100, 100));

    // The preview is not pulled to it, but to the scene edge.
    start = canvas.at(QPointF(550, 350));
    canvas.press(start);
    // Pressing the unselected preview selects it and starts a move.
    QVERIFY(preview->isSelected());
    canvas.move(start + QPoint(-3, 0));
    // Bounding edges 496 and 499 are 3 apart, yet the preview stays at 497 because selections do
    // not attract it.
    QCOMPARE(preview->region(), QRectF(497, 300, 100, 100));
    canvas.move(start + QPoint(-494, 0));
    // Region 6 snaps to the scene edge at bounding 0.
    QCOMPARE(preview->region(), QRectF(1, 300, 100, 100));
    canvas.release(start + QPoint(-494, 0));
}

void TestShapeItem::only_the_pressed_selection_snaps()
{
    Canvas canvas;
    canvas.view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&canvas.view));
    ShapeItem* pressed = place(canvas.scene, RECT, 100, 100, QPointF(50, 100));
    ShapeItem* along = place(canvas.scene, RECT, 100, 100, QPointF(52, 300));
    pressed->setSelected(true);
    along->setSelected(true);

    const QPoint start = canvas.at(QPointF(100, 150));
    canvas.press(start);
    // The press lands at item point (50, 50), off every band, so it moves both selected items.
    QVERIFY(!pressed->resizing);
    canvas.move(start + QPoint(-44, 0));
    // Default move: regions at 6 and 8. The one moving along keeps its plain
    // position (snapped it would be at 1); the pressed one snaps to it, which
    // overrides the scene edge.
    QCOMPARE(along->region(), QRectF(8, 300, 100, 100));
    QCOMPARE(pressed->region(), QRectF(8, 100, 100, 100));
    canvas.release(start + QPoint(-44, 0));
    QVERIFY(pressed->isSelected());
    QVERIFY(along->isSelected());
}

void TestShapeItem::scene_rectangle_grows_and_never_shrinks()
{
    Canvas canvas;
    canvas.view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&canvas.view));
    ShapeItem* item = place(canvas.scene, RECT, 100, 100, QPointF(200, 250));

    QPoint start = canvas.at(QPointF(250, 300));
    canvas.press(start);
    canvas.move(start + QPoint(-230, 0)); // region left -30, not pulled back
    canvas.release(start + QPoint(-230, 0));
    QCOMPARE(item->region(), QRectF(-30, 250, 100, 100));
    // Bounding left -31 is now the scene's left edge; the width grows to 831 so the right edge
    // stays at 800.
    QCOMPARE(canvas.scene.sceneRect(), QRectF(-31, 0, 831, 600));

    // Clearing removes and deletes every item, the image included; only the view's rectangle
    // shrinks to 400 x 300.
    canvas.scene.clear();
    canvas.scene.addPixmap(image_pixmap(400, 300));
    canvas.view.setSceneRect(0, 0, 400, 300);
    // QGraphicsScene's own rectangle only grows with items, so it still covers the earlier bounds.
    QCOMPARE(canvas.scene.sceneRect(), QRectF(-31, 0, 831, 600));

    item = place(canvas.scene, RECT, 100, 100, QPointF(100, 100));
    start = canvas.at(QPointF(150, 150));
    canvas.press(start);
    canvas.move(start + QPoint(-125, 0)); // region left -25: pulled to the grown edge
    QCOMPARE(item->region().left(), -30.0);
    canvas.move(start + QPoint(-94, 0)); // region left 6: the image edge no longer attracts
    QCOMPARE(item->region().left(), 6.0);
    canvas.move(start + QPoint(595, 0)); // region right 795: the larger image's right edge
    // Right 795, bounding 796, pulled by +4 to the 800 edge left from the earlier image.
    QCOMPARE(item->region().right(), 799.0);
    canvas.release(start + QPoint(595, 0));
}

// ---- The main window as the active window ----

void TestShapeItem::active_host_gets_resize_steps_and_gives_tile_radius()
{
    FakeHost host;
    host.resize(1200, 900);
    host.radii[SQUARE] = 20;
    // The canvas view is a child of host, so host is the window that has to be active.
    Canvas canvas(&host);
    make_active(&host);
    if (QTest::currentTestFailed())
        return;

    ShapeItem* item = place(canvas.scene, RECT, 200, 100, QPointF(300, 200));
    item->setSelected(true);
    const QPoint start = canvas.at(QPointF(496, 250));
    canvas.press(start);
    // A press alone reports nothing.
    QVERIFY(host.resized.isEmpty());
    canvas.move(start + QPoint(30, 0));
    canvas.move(start + QPoint(40, 0));
    canvas.release(start + QPoint(40, 0));
    // Called once per step, after the rectangle and size were set.
    QCOMPARE(host.resized, (QList<ShapeItem*>{item, item}));
    QCOMPARE(host.rects_seen, (QList<QRectF>{QRectF(0, 0, 230, 100), QRectF(0, 0, 240, 100)}));
    QCOMPARE(host.widths_seen, (QList<qreal>{230, 240}));

    // A plain move is no resize step.
    const QPoint inside = canvas.at(QPointF(400, 250));
    canvas.press(inside);
    canvas.move(inside + QPoint(5, 5));
    canvas.release(inside + QPoint(5, 5));
    // Still two calls: the plain move added none.
    QCOMPARE(host.resized.size(), 2);

    ShapePreview tile(SQUARE, 200, 200);
    // The tile reads the active host's configured radius for squares.
    QCOMPARE(tile.current_corner_radius(), 20);
    // In the tile the picture's top-left corner is at (30, 20), as the tile geometry table gives
    // for a 200 square.
    const QImage picture = tile.grab().toImage();
    QCOMPARE(QColor(picture.pixel(30, 20)), QColor(Qt::white)); // rounded: the corner stays white
    std::unique_ptr<QDrag> drag(tile.create_drag());
    QCOMPARE(qAlpha(drag->pixmap().toImage().pixel(3, 3)), 0); // unscaled radius 20
}

void TestShapeItem::other_active_window_means_no_sync_and_sharp_tiles()
{
    FakeHost host;
    host.resize(1200, 900);
    host.radii[SQUARE] = 20;
    Canvas canvas(&host);
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    QWidget other;
    // Another top-level widget takes activation while host stays shown.
    make_active(&other);
    if (QTest::currentTestFailed())
        return;

    ShapeItem* item = place(canvas.scene, RECT, 200, 100, QPointF(300, 200));
    item->setSelected(true);
    const QPoint start = canvas.at(QPointF(496, 250));
    canvas.press(start);
    canvas.move(start + QPoint(30, 0));
    canvas.release(start + QPoint(30, 0));
    // Confirms the clicks did not hand activation back to host.
    QCOMPARE(QApplication::activeWindow(), &other);
    QCOMPARE(item->rect(), QRectF(0, 0, 230, 100));
    // The resize itself still happened, but no step was reported.
    QVERIFY(host.resized.isEmpty());

    ShapePreview tile(SQUARE, 200, 200);
    // With host inactive no radius is taken, so palette squares are sharp.
    QCOMPARE(tile.current_corner_radius(), 0);
    const QImage picture = tile.grab().toImage();
    QVERIFY(QColor(picture.pixel(30, 20)) != QColor(Qt::white)); // sharp: the outline's corner
    std::unique_ptr<QDrag> drag(tile.create_drag());
    QCOMPARE(qAlpha(drag->pixmap().toImage().pixel(3, 3)), 30);
}

// Shift+drag turns a selected selection about its centre; a turned one
// resizes in its own frame with the far side staying put on screen, and
// snaps by its bounding rectangle.
void TestShapeItem::turned_selections_turn_resize_and_snap()
{
    Canvas canvas;
    canvas.view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&canvas.view));
    ShapeItem* item = place(canvas.scene, RECT, 200, 100, QPointF(300, 200));
    item->setSelected(true);

    // From right of the centre (400, 250) to below-right of it: +45 degrees,
    // held to the limit beyond.
    const QPoint from = canvas.at(QPointF(450, 250));
    // Shift on the press starts turning instead of a move or resize.
    QTest::mousePress(canvas.view.viewport(), Qt::LeftButton, Qt::ShiftModifier, from);
    QVERIFY(item->turning);
    canvas.move(canvas.at(QPointF(450, 280)));
    // atan2(30, 50) is about 30.96 degrees, stored rounded to a tenth: 31.0.
    const double turned = qRadiansToDegrees(std::atan2(30.0, 50.0));
    QCOMPARE(item->angle(), std::round(turned * 10) / 10);
    QCOMPARE(item->rotation(), item->angle());
    QCOMPARE(item->pos(), QPointF(300, 200)); // turned in place
    // Straight below the centre is +90 degrees, held at the 45 limit.
    canvas.move(canvas.at(QPointF(400, 350)));
    QCOMPARE(item->angle(), 45.0);
    canvas.release(canvas.at(QPointF(400, 350)));
    QVERIFY(!item->turning);
    QVERIFY(item->flags() & QGraphicsItem::ItemIsMovable);
    // selection_of reports the stored angle as well.
    QCOMPARE(selection_of(*item).angle, 45.0);

    // At 30 degrees, the right handle pulled 40 pixels along the item's own
    // x axis: 40 wider, its left side where it was on screen.
    item->set_angle(30);
    // Scene points of the left side's middle and of a right-band point 4 in from the right edge,
    // taken before the resize.
    const QPointF left_mid = item->mapToScene(QPointF(0, 50));
    const QPointF right_mid = item->mapToScene(QPointF(196, 50));
    // 40 units along the item's own x axis, turned 30 degrees.
    const QPointF along = QPointF(std::cos(qDegreesToRadians(30.0)), std::sin(qDegreesToRadians(30.0))) * 40;
    canvas.press(canvas.at(right_mid));
    QCOMPARE(item->resize_edge, QStringLiteral("right"));
    canvas.move(canvas.at(right_mid + along));
    canvas.release(canvas.at(right_mid + along));
    // Within 1.5 of 240, since pointer positions are whole viewport pixels.
    QVERIFY(std::abs(item->rect().width() - 240) <= 1.5);
    QCOMPARE(item->rect().height(), 100.0);
    const QPointF left_after = item->mapToScene(QPointF(0, 50));
    QVERIFY2(QLineF(left_mid, left_after).length() < 1e-6,
             qPrintable(QStringLiteral("(%1, %2)").arg(left_after.x()).arg(left_after.y())));
    // Resizing left the angle alone.
    QCOMPARE(item->rotation(), 30.0);

    // Snapping compares the turned outline's bounds: moved near the scene's
    // left edge, its leftmost corner lands on it.
    item->setSelected(true);
    const QRectF bounds = item->sceneBoundingRect();
    // Puts the turned outline's bounding left at 4; the 1-pixel drag makes it 5, which snaps to
    // within a pixel of 0.
    item->moveBy(-bounds.left() + 4, 0);
    // Pressed at the rectangle's centre, off every band, so the press moves the item.
    const QPoint grip = canvas.at(item->mapToScene(item->rect().center()));
    canvas.press(grip);
    canvas.move(grip + QPoint(1, 0));
    canvas.release(grip + QPoint(1, 0));
    QVERIFY2(std::abs(item->sceneBoundingRect().left()) < 1.01,
             qPrintable(QString::number(item->sceneBoundingRect().left())));
}

void TestShapeItem::dragged_angle_rule_data()
{
    QTest::addColumn<double>("start");
    QTest::addColumn<QPointF>("from");
    QTest::addColumn<QPointF>("to");
    QTest::addColumn<double>("angle");

    // The angle is start plus the turn of the pointer's direction about the centre, held to plus
    // or minus 45 and rounded to a tenth: (10, 0) to (0, 10) turns 90 and is held at 45.
    QTest::newRow("quarter clockwise, held at 45") << 0.0 << QPointF(10, 0) << QPointF(0, 10) << 45.0;
    // Directions of about 174.3 and -174.3 degrees: the raw difference of -348.6 wraps to +11.4.
    QTest::newRow("back across the left") << 0.0 << QPointF(-10, 1) << QPointF(-10, -1) << 11.4;
    // The limit applies to the result: -20 plus a -45 turn is held at -45.
    QTest::newRow("from a start angle") << -20.0 << QPointF(0, -10) << QPointF(-10, -10) << -45.0;
    // atan2(1, 100) is about 0.57 degrees, so 3.57 rounds to 3.6.
    QTest::newRow("small, rounded to a tenth") << 3.0 << QPointF(100, 0) << QPointF(100, 1) << 3.6;
    // A pointer on the centre has no direction, so the start angle is kept.
    QTest::newRow("pointer on the centre") << 7.5 << QPointF(10, 0) << QPointF(0, 0) << 7.5;
}

void TestShapeItem::dragged_angle_rule()
{
    QFETCH(double, start);
    QFETCH(QPointF, from);
    QFETCH(QPointF, to);
    QFETCH(double, angle);
    // The centre is the origin here, so from and to are directions from it.
    QCOMPARE(dragged_angle(start, QPointF(0, 0), from, to), angle);
}

// Widgets, views and active windows need a full QApplication.
QTEST_MAIN(TestShapeItem)
#include "tst_shape_item.moc"
