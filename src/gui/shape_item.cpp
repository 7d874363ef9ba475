/*
 * Implements the canvas selection item with its resize, turn and move gestures and snapping, and
 * the palette tiles from which new selections are dragged. Free functions hold the geometry.
 * handle_flags and classify_handle turn a press point into a handle tag, resize_rect computes the
 * new rectangle from pointer travel, and snap_correction nudges a moved rectangle onto scene edges
 * and other selections. ShapeItem keeps gesture state from press to release and reports finished
 * moves, resizes and turns to the ShapeHost window whose view shows its scene. ShapePreview paints
 * a scaled picture of its shape and starts a drag whose pixmap is sized and capped by the
 * drag-image helpers.
 */
#include "shape_item.h"

#include "accessibility.h"
#include "config.h"
#include "language.h"
#include "errors.h"
#include "logging.h"
#include "name_label.h"
#include "selection.h"
#include "shapes.h"
#include "turned_region.h"

#include <QApplication>
#include <QCursor>
#include <QDrag>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QGraphicsSceneHoverEvent>
#include <QGraphicsSceneMouseEvent>
#include <QImage>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QtMath>

#include <algorithm>
#include <cmath>
#include <utility>

namespace handle {
// Tags naming the handle under the pointer; an empty QString means no handle, and is_handle_tag
// rejects every other text.
const QString TOP_LEFT = QStringLiteral("top_left");
const QString TOP_RIGHT = QStringLiteral("top_right");
const QString BOTTOM_LEFT = QStringLiteral("bottom_left");
const QString BOTTOM_RIGHT = QStringLiteral("bottom_right");
const QString TOP = QStringLiteral("top");
const QString BOTTOM = QStringLiteral("bottom");
const QString LEFT = QStringLiteral("left");
const QString RIGHT = QStringLiteral("right");
} // namespace handle

namespace {

const QColor OUTLINE_GREY(128, 128, 128);
const QColor SELECTED_OUTLINE_GREY(64, 64, 64);
// Alpha of the grey fill: a selected item is filled more strongly than an unselected one.
constexpr int SELECTED_FILL_ALPHA = 50;
constexpr int NORMAL_FILL_ALPHA = 30;
// Width of the grab band inside each side. band_width uses the square value for square-like
// shapes; other shapes on the canvas use resize_handle_size instead.
constexpr qreal SQUARE_BAND_WIDTH = 15;
constexpr qreal RECT_BAND_WIDTH = 8;
// A side follows the pointer only while the dimension stays above this; a
// square never gets smaller than this.
constexpr qreal MIN_RESIZE_SIZE = 10;

// The palette tile's fixed size; the shape picture inside it is scaled so that no side exceeds
// TILE_PICTURE_LIMIT.
constexpr int TILE_WIDTH = 120;
constexpr int TILE_HEIGHT = 100;
constexpr qreal TILE_PICTURE_LIMIT = 60;

// The main window, when it is the active window. While a dialog or another
// application is active the selections and tiles act without it.
ShapeHost* active_host()
{
    // Yields null whenever the active window is not a ShapeHost, for example while a dialog is in
    // front.
    return dynamic_cast<ShapeHost*>(QApplication::activeWindow());
}

// The window of a view that shows the item's scene, active or not.
ShapeHost* host_of(const QGraphicsItem& item)
{
    if (!item.scene())
        return nullptr;
    // Returns the first view whose top-level window is a ShapeHost, so reports still reach the
    // main window when it is not active.
    for (QGraphicsView* view : item.scene()->views()) {
        if (auto* host = dynamic_cast<ShapeHost*>(view->window()))
            return host;
    }
    return nullptr;
}

bool moves_left(const QString& h)
{
    return h == handle::LEFT || h == handle::TOP_LEFT || h == handle::BOTTOM_LEFT;
}
bool moves_right(const QString& h)
{
    return h == handle::RIGHT || h == handle::TOP_RIGHT || h == handle::BOTTOM_RIGHT;
}
bool moves_top(const QString& h)
{
    return h == handle::TOP || h == handle::TOP_LEFT || h == handle::TOP_RIGHT;
}
bool moves_bottom(const QString& h)
{
    return h == handle::BOTTOM || h == handle::BOTTOM_LEFT || h == handle::BOTTOM_RIGHT;
}

// Each side is tested on its own and moves only if the resulting dimension stays above
// MIN_RESIZE_SIZE. For example, with width 50 on the left handle, dx = 30 gives width 20 and the
// left side moves, while dx = 45 would leave 5, so the left side stays where it started.
QRectF resize_free(const QRectF& s, const QString& h, qreal dx, qreal dy)
{
    QRectF r = s;
    if (moves_left(h) && s.width() - dx > MIN_RESIZE_SIZE)
        r.setLeft(s.left() + dx);
    if (moves_right(h) && s.width() + dx > MIN_RESIZE_SIZE)
        r.setRight(s.right() + dx);
    if (moves_top(h) && s.height() - dy > MIN_RESIZE_SIZE)
        r.setTop(s.top() + dy);
    if (moves_bottom(h) && s.height() + dy > MIN_RESIZE_SIZE)
        r.setBottom(s.bottom() + dy);
    return r;
}

// Corner handles follow the horizontal travel only.
qreal square_size_change(const QString& h, qreal dx, qreal dy)
{
    // The bottom-right handle with dx = 20 grows the square by 20 whatever dy is. The top handle
    // returns -dy, so dragging upward grows it.
    if (moves_right(h))
        return dx;
    if (moves_left(h))
        return -dx;
    if (h == handle::BOTTOM)
        return dy;
    return -dy;
}

// Keeps the corner or edge opposite the handle where it was; edge handles
// keep the square centred across the start rectangle.
QRectF place_square(const QRectF& s, const QString& h, qreal n)
{
    // With start (0,0,100,60) and n = 80, the top handle gives x = (100-80)/2 = 10 and y = 60-80 =
    // -20, keeping the bottom edge. The final else covers the right handle.
    QRectF r(0, 0, n, n);
    if (h == handle::TOP_LEFT)
        r.moveBottomRight(s.bottomRight());
    else if (h == handle::TOP_RIGHT)
        r.moveBottomLeft(s.bottomLeft());
    else if (h == handle::BOTTOM_LEFT)
        r.moveTopRight(s.topRight());
    else if (h == handle::BOTTOM_RIGHT)
        r.moveTopLeft(s.topLeft());
    else if (h == handle::TOP)
        r.moveTo(s.left() + (s.width() - n) / 2, s.bottom() - n);
    else if (h == handle::BOTTOM)
        r.moveTo(s.left() + (s.width() - n) / 2, s.top());
    else if (h == handle::LEFT)
        r.moveTo(s.right() - n, s.top() + (s.height() - n) / 2);
    else
        r.moveTo(s.left(), s.top() + (s.height() - n) / 2);
    return r;
}

bool is_handle_tag(const QString& h)
{
    return moves_left(h) || moves_right(h) || moves_top(h) || moves_bottom(h);
}

// The first of the edge tests that holds sets the correction on one axis.
void snap_edges(qreal c_lo, qreal c_hi, qreal o_lo, qreal o_hi, qreal threshold, qreal& d)
{
    // Tried in the order low to low, high to high, low to high, high to low. A miss on every test
    // leaves d as it was, so an earlier match survives. With threshold 5, c = [10,50] and o =
    // [12,80], the first test gives d = +2.
    if (std::abs(c_lo - o_lo) < threshold)
        d = o_lo - c_lo;
    else if (std::abs(c_hi - o_hi) < threshold)
        d = o_hi - c_hi;
    else if (std::abs(c_lo - o_hi) < threshold)
        d = o_hi - c_lo;
    else if (std::abs(c_hi - o_lo) < threshold)
        d = o_lo - c_hi;
}

void snap_to_scene_edge(qreal c_lo, qreal c_hi, qreal e_lo, qreal e_hi, qreal threshold, qreal& d)
{
    // Only like sides are matched, left to left and right to right. A rectangle whose left side is
    // 3 inside the scene's left with threshold 5 gets d = -3.
    if (std::abs(c_lo - e_lo) < threshold)
        d = e_lo - c_lo;
    else if (std::abs(c_hi - e_hi) < threshold)
        d = e_hi - c_hi;
}

void log_handler_error(const QString& text, const QString& trace)
{
    LOG_ERROR(QStringLiteral("选区操作失败: %1%2").arg(text, trace));
}

} // namespace

void draw_shape(QPainter* painter, const QString& shape_type, const QRectF& rect, qreal corner_radius)
{
    // Corners are rounded only for corner-capable shapes with a positive radius. AbsoluteSize
    // makes the radius a length in item units, not a percentage.
    if (shape_type == SHAPE_CIRCLE)
        painter->drawEllipse(rect);
    else if (is_corner_capable(shape_type) && corner_radius > 0)
        painter->drawRoundedRect(rect, corner_radius, corner_radius, Qt::AbsoluteSize);
    else
        painter->drawRect(rect);
}

// ---- Geometry ----

qreal handle_band_width(const QString& shape_type)
{
    return is_square_like(shape_type) ? SQUARE_BAND_WIDTH : RECT_BAND_WIDTH;
}

HandleFlags handle_flags(const QPointF& p, const QRectF& rect, qreal band)
{
    HandleFlags f;
    // The four flags are independent. On a rectangle 20 wide with band 15, x = 10 sets both left
    // and right, and classify_handle then resolves the pair to the left-hand handle because it
    // tests left first.
    f.top = p.y() <= rect.top() + band;
    f.bottom = p.y() >= rect.bottom() - band;
    f.left = p.x() <= rect.left() + band;
    f.right = p.x() >= rect.right() - band;
    return f;
}

QString classify_handle(const HandleFlags& f)
{
    if (f.top && f.left)
        return handle::TOP_LEFT;
    if (f.top && f.right)
        return handle::TOP_RIGHT;
    if (f.bottom && f.left)
        return handle::BOTTOM_LEFT;
    if (f.bottom && f.right)
        return handle::BOTTOM_RIGHT;
    if (f.top)
        return handle::TOP;
    if (f.bottom)
        return handle::BOTTOM;
    if (f.left)
        return handle::LEFT;
    if (f.right)
        return handle::RIGHT;
    return QString();
}

Qt::CursorShape handle_cursor(const QString& shape_type, const HandleFlags& f)
{
    // Square-like shapes always resize as squares, so every handle shows the same diagonal cursor.
    if (is_square_like(shape_type))
        return f.any() ? Qt::SizeFDiagCursor : Qt::ArrowCursor;
    if ((f.top && f.left) || (f.bottom && f.right))
        return Qt::SizeFDiagCursor;
    if ((f.top && f.right) || (f.bottom && f.left))
        return Qt::SizeBDiagCursor;
    if (f.top || f.bottom)
        return Qt::SizeVerCursor;
    if (f.left || f.right)
        return Qt::SizeHorCursor;
    return Qt::ArrowCursor;
}

QRectF resize_rect(const QRectF& start, const QString& handle, qreal dx, qreal dy, bool square_like)
{
    if (!is_handle_tag(handle))
        return start;
    if (!square_like)
        return resize_free(start, handle, dx, dy);
    // The longer start side is the base. A 40x40 square dragged by its bottom-right handle with dx
    // = -50 gives 40-50 = -10, which is raised to 10 and anchored at the old top-left.
    const qreal s0 = std::max(start.width(), start.height());
    const qreal n = std::max(MIN_RESIZE_SIZE, s0 + square_size_change(handle, dx, dy));
    return place_square(start, handle, n);
}

QPointF snap_correction(const QRectF& moving, const QRectF& scene_rect, const QVector<QRectF>& others,
                        bool is_preview, qreal threshold)
{
    qreal dx = 0;
    qreal dy = 0;
    // Every test measures from the unsnapped rectangle, so corrections do not compound across the
    // others.
    const QRectF& c = moving;
    snap_to_scene_edge(c.left(), c.right(), scene_rect.left(), scene_rect.right(), threshold, dx);
    snap_to_scene_edge(c.top(), c.bottom(), scene_rect.top(), scene_rect.bottom(), threshold, dy);
    // A preview snaps only to the scene's edges.
    if (is_preview)
        return QPointF(dx, dy);
    // Every match overwrites, so among the others (top first) the one placed
    // earliest decides an axis.
    for (const QRectF& o : others) {
        snap_edges(c.left(), c.right(), o.left(), o.right(), threshold, dx);
        snap_edges(c.top(), c.bottom(), o.top(), o.bottom(), threshold, dy);
        // The centre tests come after the edge tests for the same rectangle, so a centre alignment
        // overrides an edge match on that rectangle.
        if (std::abs(c.center().x() - o.center().x()) < threshold)
            dx = o.center().x() - c.center().x();
        if (std::abs(c.center().y() - o.center().y()) < threshold)
            dy = o.center().y() - c.center().y();
    }
    return QPointF(dx, dy);
}

// ---- The selection item ----

ShapeItem::ShapeItem(const QString& shape_type_, qreal width_, std::optional<qreal> height_,
                     QGraphicsItem* parent, bool is_preview_)
    : QGraphicsRectItem(parent)
    , shape_type(shape_type_)
    , is_preview(is_preview_)
    , normal_pen(OUTLINE_GREY, 2, Qt::DashLine)
    , selected_pen(SELECTED_OUTLINE_GREY, 2, Qt::DashLine)
{
    // A missing height defaults to the width. Square-like shapes take the smaller side, so a
    // circle asked for 100x60 becomes 60x60.
    const qreal given_height = height_.value_or(width_);
    if (is_square_like(shape_type)) {
        width = std::min(width_, given_height);
        height = width;
    } else {
        width = width_;
        height = given_height;
    }
    setRect(0, 0, width, height);
    setPen(normal_pen);
    setFlags(QGraphicsItem::ItemIsMovable | QGraphicsItem::ItemIsSelectable);
    // Hover events are needed so hoverMoveEvent can show resize cursors.
    setAcceptHoverEvents(true);
}

ShapeGeometry geometry_of(const ShapeItem& shape)
{
    // A snapshot of everything an undo of a move, resize or turn needs to restore.
    return {shape.pos(), shape.rect(), shape.corner_radius, shape.name(), shape.angle()};
}

void apply_geometry(ShapeItem& shape, const ShapeGeometry& geometry)
{
    // The rectangle is set before the label is placed and the angle applied, because both read
    // rect(). set_angle uses the new rectangle's centre as the turn origin.
    shape.setPos(geometry.pos);
    shape.setRect(geometry.rect);
    shape.width = geometry.rect.width();
    shape.height = geometry.rect.height();
    shape.corner_radius = geometry.corner_radius;
    shape.set_name(geometry.name);
    shape.place_label();
    shape.set_angle(geometry.angle);
    shape.update();
}

Selection selection_of(const ShapeItem& shape)
{
    // The name and angle are added afterwards because selection_at is given only the position,
    // rectangle, type and radius.
    Selection selection = selection_at(shape.pos(), shape.rect(), shape.shape_type, shape.corner_radius);
    selection.name = shape.name();
    selection.angle = shape.angle();
    return selection;
}

void ShapeItem::set_name(const QString& name)
{
    // Setting the same name does nothing. The label is created on the first non-empty name and
    // then kept, showing empty text if the name is cleared.
    if (name == name_)
        return;
    name_ = name;
    if (!label_ && name_.isEmpty())
        return;
    if (!label_)
        label_ = new NameLabel(this);
    label_->set_text(name_);
    place_label();
}

void ShapeItem::place_label()
{
    // The label sits at the rectangle's top-left in item coordinates, so it must be placed again
    // after every setRect that moves that corner.
    if (label_)
        label_->setPos(rect().topLeft());
}

double dragged_angle(double start_angle, const QPointF& centre, const QPointF& from, const QPointF& to)
{
    const QPointF a = from - centre;
    const QPointF b = to - centre;
    // A point at the centre has no direction, so the angle stays unchanged.
    if ((a.x() == 0 && a.y() == 0) || (b.x() == 0 && b.y() == 0))
        return start_angle;
    // atan2 with y down grows clockwise on screen, as the angle does.
    const double sweep = qRadiansToDegrees(std::atan2(b.y(), b.x()) - std::atan2(a.y(), a.x()));
    // The sweep is measured from the press each time and reduced to [-180, 180], so crossing the
    // ±180 seam does not jump. From 170° to -170° the raw difference -340 becomes +20. The result
    // is then clamped and rounded to tenths.
    double turned = start_angle + std::remainder(sweep, 360.0);
    turned = std::clamp(turned, -MAX_TURN_DEGREES, MAX_TURN_DEGREES);
    return std::round(turned * 10) / 10;
}

QPointF turned_resize_pos(const QPointF& pos, const QRectF& from, const QRectF& to, double angle)
{
    if (angle == 0)
        return pos;
    // A point p of the item shows at pos + c + R(p - c), c the rectangle's
    // centre; it stays put for every p when pos grows by (I - R)(c0 - c1).
    const QPointF d = from.center() - to.center();
    return pos + d - turned_point(d, QPointF(0, 0), angle);
}

void delete_selection(ShapeItem* shape)
{
    if (!shape)
        return;
    // Leaving the scene first fires ItemSceneHasChanged, which clears any gesture in progress
    // before the item is deleted.
    if (QGraphicsScene* scene = shape->scene())
        scene->removeItem(shape);
    delete shape;
}

QRectF ShapeItem::region() const
{
    // Scene position of the unturned rectangle; for pos (100,50) and rect (0,0,40,30) this is
    // (100,50,40,30).
    return QRectF(pos() + rect().topLeft(), rect().size());
}

void ShapeItem::set_angle(double degrees)
{
    angle_ = degrees;
    sync_turn();
}

void ShapeItem::sync_turn()
{
    // An unturned item keeps the toolkit's identity transform untouched.
    if (angle_ == 0 && rotation() == 0)
        return;
    // The origin is set again on each call, so after a resize the turn pivots about the new
    // centre; turned_resize_pos keeps the visible position steady.
    setTransformOriginPoint(rect().center());
    setRotation(angle_);
}

qreal ShapeItem::band_width() const
{
    return is_square_like(shape_type) ? handle_band_width(shape_type) : resize_handle_size;
}

void ShapeItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    const bool selected = isSelected();
    QColor fill = OUTLINE_GREY;
    fill.setAlpha(selected ? SELECTED_FILL_ALPHA : NORMAL_FILL_ALPHA);
    painter->setPen(selected ? selected_pen : normal_pen);
    painter->setBrush(fill);
    painter->setRenderHint(QPainter::Antialiasing, true);
    // Pulled in on the right and bottom so the outline ends on the region.
    const QRectF r = rect();
    // The outline is inset by one unit on the right and bottom, so a 40x30 rectangle is drawn as
    // 39x29.
    draw_shape(painter, shape_type, QRectF(r.x(), r.y(), r.width() - 1, r.height() - 1), corner_radius);
}

void ShapeItem::hoverMoveEvent(QGraphicsSceneHoverEvent* event)
{
    // Unselected items offer no handles, so the cursor stays an arrow.
    if (!isSelected()) {
        setCursor(Qt::ArrowCursor);
        return;
    }
    setCursor(handle_cursor(shape_type, handle_flags(event->pos(), rect(), band_width())));
}

void ShapeItem::mousePressEvent(QGraphicsSceneMouseEvent* event)
{
    // Shift with the left button on a selected, non-preview item starts a turn. It is checked
    // before the handle test, so Shift over an edge turns rather than resizes.
    if (event->button() == Qt::LeftButton && isSelected() && (event->modifiers() & Qt::ShiftModifier)
        && !is_preview) {
        turning = true;
        resize_start_pos = event->scenePos();
        resize_start_geometry_ = geometry_of(*this);
        // The toolkit must not move the item while the pointer turns it.
        setFlag(QGraphicsItem::ItemIsMovable, false);
        event->accept();
        return;
    }
    if (event->button() == Qt::LeftButton && isSelected()) {
        // event->pos() is in item coordinates, the same frame as rect().
        resize_edge = classify_handle(handle_flags(event->pos(), rect(), band_width()));
        if (!resize_edge.isEmpty()) {
            resizing = true;
            resize_start_pos = event->scenePos();
            resize_start_rect = rect();
            resize_start_geometry_ = geometry_of(*this);
            setFlag(QGraphicsItem::ItemIsMovable, false);
            // Accepted without the default handling: the selection state stays
            // and the item keeps the mouse for the rest of the drag.
            event->accept();
            return;
        }
    }
    QGraphicsRectItem::mousePressEvent(event);
    // Tracking starts after the base handler, which may select the item just pressed, so that
    // item's start position is recorded too.
    if (event->button() == Qt::LeftButton)
        start_drag_tracking();
}

// The toolkit moves every selected movable item with the one dragged; each
// remembers where it started, so that the release can report the move.
void ShapeItem::start_drag_tracking()
{
    if (!scene())
        return;
    for (QGraphicsItem* item : scene()->selectedItems()) {
        if (ShapeItem* shape = as_shape(item))
            shape->drag_start_pos_ = shape->pos();
    }
}

void ShapeItem::finish_drag_tracking()
{
    // Only shapes that actually moved are reported, each paired with its geometry at the press.
    // Every tracked start is cleared, including those of shapes that did not move.
    QList<ShapeItem*> moved;
    QVector<ShapeGeometry> before;
    if (scene()) {
        for (QGraphicsItem* item : scene()->items()) {
            ShapeItem* shape = as_shape(item);
            if (!shape || !shape->drag_start_pos_)
                continue;
            if (shape->pos() != *shape->drag_start_pos_) {
                ShapeGeometry start = geometry_of(*shape);
                start.pos = *shape->drag_start_pos_;
                moved << shape;
                before << start;
            }
            shape->drag_start_pos_.reset();
        }
    }
    // Clears this item's own start even when it has no scene and the loop did not run.
    drag_start_pos_.reset();
    // All moved shapes go to the host in one call, and a click without movement reports nothing.
    if (!moved.isEmpty()) {
        if (ShapeHost* host = host_of(*this))
            host->selections_moved(moved, before);
    }
}

void ShapeItem::mouseMoveEvent(QGraphicsSceneMouseEvent* event)
{
    guarded(
        "ShapeItem::mouseMoveEvent",
        [&] {
            // Resizing, turning and moving are exclusive; only a plain move snaps.
            if (resizing && !resize_edge.isEmpty()) {
                resize_step(event->scenePos());
                return;
            }
            if (turning) {
                turn_step(event->scenePos());
                return;
            }
            QGraphicsRectItem::mouseMoveEvent(event);
            snap_after_move();
        },
        log_handler_error);
}

void ShapeItem::mouseReleaseEvent(QGraphicsSceneMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && (resizing || turning)) {
        end_resize();
        event->accept();
        // The start geometry is taken out and cleared, so it is reported at most once. A press on
        // a handle that ends without change reports nothing.
        const std::optional<ShapeGeometry> before = std::exchange(resize_start_geometry_, std::nullopt);
        if (before && *before != geometry_of(*this)) {
            if (ShapeHost* host = host_of(*this))
                host->selection_resized(this, *before);
        }
        return;
    }
    QGraphicsRectItem::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton)
        finish_drag_tracking();
}

void ShapeItem::mouseDoubleClickEvent(QGraphicsSceneMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        // The double-click is consumed only when a host window exists; otherwise the default
        // handling runs.
        if (ShapeHost* host = host_of(*this)) {
            event->accept();
            host->selection_double_clicked(this);
            return;
        }
    }
    QGraphicsRectItem::mouseDoubleClickEvent(event);
}

void ShapeItem::end_resize()
{
    resizing = false;
    turning = false;
    resize_edge.clear();
    // Gives back the movable flag removed at the press.
    setFlag(QGraphicsItem::ItemIsMovable, true);
}

// A selection taken off the scene in the middle of a resize (Delete or undo
// while the button is held) never sees the release; it must come back
// movable.
QVariant ShapeItem::itemChange(GraphicsItemChange change, const QVariant& value)
{
    // This fires both on removal and on entering a scene, so start state from an earlier gesture
    // can never be reported later.
    if (change == ItemSceneHasChanged) {
        if (resizing || turning)
            end_resize();
        drag_start_pos_.reset();
        resize_start_geometry_.reset();
    }
    return QGraphicsRectItem::itemChange(change, value);
}

void ShapeItem::resize_step(const QPointF& scene_pos)
{
    // Both values are set at the press. Without them no press was seen, and the step is ignored.
    if (!resize_start_pos || !resize_start_rect)
        return;
    // Every step starts again from the press, so nothing accumulates. A
    // turned selection resizes in its own frame: the pointer's travel is
    // turned back first, and the sides not dragged stay where they show.
    QPointF travel = scene_pos - *resize_start_pos;
    if (angle_ != 0)
        travel = turned_point(travel, QPointF(0, 0), -angle_);
    const QRectF r =
        resize_rect(*resize_start_rect, resize_edge, travel.x(), travel.y(), is_square_like(shape_type));
    // Only a turned item needs its position corrected; unturned, moving the rectangle is enough.
    if (angle_ != 0 && resize_start_geometry_)
        setPos(turned_resize_pos(resize_start_geometry_->pos, *resize_start_rect, r, angle_));
    setRect(r);
    place_label();
    // Runs after setRect so the turn origin follows the new centre.
    sync_turn();
    width = r.width();
    height = r.height();
    // Live updates go only to the active host, so they pause while a dialog is in front. The final
    // report at release uses host_of instead.
    if (ShapeHost* host = active_host())
        host->preview_resized(this);
}

void ShapeItem::turn_step(const QPointF& scene_pos)
{
    if (!resize_start_pos || !resize_start_geometry_)
        return;
    // The pivot is the rectangle's current centre in scene coordinates, matching how sync_turn
    // turns the item.
    const QPointF centre = mapToScene(rect().center());
    set_angle(dragged_angle(resize_start_geometry_->angle, centre, *resize_start_pos, scene_pos));
}

void ShapeItem::snap_after_move()
{
    QGraphicsScene* s = scene();
    if (!s)
        return;
    QVector<QRectF> others;
    if (!is_preview) {
        // Topmost items come first. Scene bounding rectangles are axis-aligned, so a turned
        // selection snaps by its outer bounds.
        for (QGraphicsItem* item : s->items(Qt::DescendingOrder)) {
            auto* other = qgraphicsitem_cast<ShapeItem*>(item);
            if (other && other != this)
                others.append(other->sceneBoundingRect());
        }
    }
    const QPointF d =
        snap_correction(sceneBoundingRect(), s->sceneRect(), others, is_preview, snap_threshold);
    // The correction is applied after the toolkit's own move, and only when it is non-zero.
    if (d.x() != 0 || d.y() != 0)
        moveBy(d.x(), d.y());
}

// ---- The palette tile ----

TilePicture tile_picture(const QString& shape_type, int preview_width, int preview_height)
{
    qreal w = 0;
    qreal h = 0;
    qreal ratio = 1.0;
    // A square-like picture uses the smaller side and is never enlarged. A 200x150 circle draws
    // 60x60 with ratio 0.4. Other shapes scale by the tighter ratio either way: 200x150 gives
    // ratio 0.3 and 60x45 at (30, 27.5), while 30x20 gives ratio 2 and 60x40. Non-positive sizes
    // give an empty centred rectangle with ratio 1.
    if (is_square_like(shape_type)) {
        const int s = std::min(preview_width, preview_height);
        if (s > 0) {
            w = h = std::min<qreal>(s, TILE_PICTURE_LIMIT);
            ratio = w / s;
        }
    } else if (preview_width > 0 && preview_height > 0) {
        ratio = std::min(TILE_PICTURE_LIMIT / preview_width, TILE_PICTURE_LIMIT / preview_height);
        w = preview_width * ratio;
        h = preview_height * ratio;
    }
    return {QRectF((TILE_WIDTH - w) / 2.0, (TILE_HEIGHT - h) / 2.0, w, h), ratio};
}

QSize drag_image_size(const QString& shape_type, int preview_width, int preview_height)
{
    if (is_square_like(shape_type)) {
        // Matches the square that a square-like shape becomes, using the smaller side.
        const int s = std::min(preview_width, preview_height);
        return QSize(s, s);
    }
    return QSize(preview_width, preview_height);
}

QPoint drag_hot_spot(const QSize& image_size)
{
    // The hot spot is the image centre, rounded: a 101x60 image gives (51,30).
    return QPoint(qRound(image_size.width() / 2.0), qRound(image_size.height() / 2.0));
}

QSize capped_drag_image_size(const QSize& image_size)
{
    const int w = image_size.width();
    const int h = image_size.height();
    if (w <= MAX_DRAG_IMAGE_SIDE && h <= MAX_DRAG_IMAGE_SIDE)
        return image_size;
    // Both sides scale by the same factor, so the longer side lands on MAX_DRAG_IMAGE_SIDE; a side
    // never rounds down to zero.
    const qreal factor = std::min(qreal(MAX_DRAG_IMAGE_SIDE) / w, qreal(MAX_DRAG_IMAGE_SIDE) / h);
    return QSize(std::max(1, qRound(w * factor)), std::max(1, qRound(h * factor)));
}

qreal drag_image_ratio(const QSize& size, qreal screen_ratio)
{
    const int longest = std::max(size.width(), size.height());
    // Ratios at or below 1, and NaN, which fails the comparison, give 1. Otherwise the screen
    // ratio is lowered so the longest side times the ratio stays within MAX_DRAG_IMAGE_SIDE, but
    // never below 1.
    if (!(screen_ratio > 1.0) || longest <= 0)
        return 1.0;
    return std::max(1.0, std::min(screen_ratio, qreal(MAX_DRAG_IMAGE_SIDE) / longest));
}

QPixmap drag_pixmap(const QString& shape_type, const QSize& size, int corner_radius, qreal device_pixel_ratio)
{
    if (size.isEmpty())
        return QPixmap();
    // Non-positive, NaN or excessive ratios fall back to 1. The pixel size rounds up, so 61x40 at
    // 1.5 becomes 92x60.
    if (!(device_pixel_ratio > 0 && device_pixel_ratio <= 16))
        device_pixel_ratio = 1.0;
    const QSize pixels(static_cast<int>(std::ceil(size.width() * device_pixel_ratio)),
                       static_cast<int>(std::ceil(size.height() * device_pixel_ratio)));
    QImage image(pixels, QImage::Format_ARGB32);
    // A null image means the allocation failed. The error is thrown, and the mouse handler's
    // guarded call catches it and logs it.
    if (image.isNull())
        throw AppError(QStringLiteral("内存不足 (%1x%2)").arg(pixels.width()).arg(pixels.height()));
    image.setDevicePixelRatio(device_pixel_ratio);
    image.fill(Qt::transparent);
    {
        // The painter is scoped so that it finishes before the image is converted.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setPen(QPen(OUTLINE_GREY, 2, Qt::DashLine));
        QColor fill = OUTLINE_GREY;
        fill.setAlpha(NORMAL_FILL_ALPHA);
        painter.setBrush(fill);
        // With the device pixel ratio set, drawing is in logical units and fills the whole image.
        draw_shape(&painter, shape_type, QRectF(0, 0, size.width() - 1, size.height() - 1), corner_radius);
    }
    return QPixmap::fromImage(image);
}

ShapePreview::ShapePreview(const QString& shape_type_, int width, int height, QWidget* parent)
    : QFrame(parent)
    , shape_type(shape_type_)
    , preview_width(width)
    , preview_height(height)
{
    setFixedSize(TILE_WIDTH, TILE_HEIGHT);
    setFrameShape(QFrame::Box);
    setFrameShadow(QFrame::Raised);
    setStyleSheet(QStringLiteral("background-color: white;"));
    // A stop of Tab, where Space or Enter adds a selection; a click still
    // leaves the focus where it was, for the drag.
    setFocusPolicy(Qt::TabFocus);
    setAccessibleName(shape_type_text(shape_type));
    setAccessibleDescription(tr("拖到图片上添加选区；按空格键或回车键在画布中央添加"));
}

void ShapePreview::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    if (event->modifiers() == Qt::NoModifier
        && (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter)) {
        // The host is looked up through this tile's own window, not the active one, since the tile
        // has the keyboard focus.
        if (auto* host = dynamic_cast<ShapeHost*>(window()))
            host->tile_activated(shape_type);
        // The key is consumed even when no host is found, so it does not reach the parent.
        event->accept();
        return;
    }
    QFrame::keyPressEvent(event);
}

void ShapePreview::focusInEvent(QFocusEvent* event)
{
    QFrame::focusInEvent(event);
    // Repaints so paintEvent draws or removes the focus frame.
    update();
}

void ShapePreview::focusOutEvent(QFocusEvent* event)
{
    QFrame::focusOutEvent(event);
    update();
}

int ShapePreview::current_corner_radius() const
{
    const ShapeHost* host = active_host();
    // The radius comes from the active host only, so while a dialog is in front the picture shows
    // no rounded corners.
    return host ? host->configured_corner_radius(shape_type) : 0;
}

QDrag* ShapePreview::create_drag()
{
    auto* mime = new QMimeData;
    mime->setText(SHAPE_DRAG_PREFIX + shape_type);
    auto* drag = new QDrag(this);
    drag->setMimeData(mime);

    const QSize full = drag_image_size(shape_type, preview_width, preview_height);
    const QSize size = capped_drag_image_size(full);
    int radius = current_corner_radius();
    if (size != full) {
        LOG_WARNING(QStringLiteral("拖动图像过大 (%1x%2)，已缩小为 %3x%4")
                        .arg(full.width())
                        .arg(full.height())
                        .arg(size.width())
                        .arg(size.height()));
        // The radius shrinks by the same factor as the width: a full width of 400 capped to 200
        // turns a radius of 30 into 15.
        radius = qRound(radius * qreal(size.width()) / full.width());
    }
    drag->setPixmap(drag_pixmap(shape_type, size, radius, drag_image_ratio(size, devicePixelRatioF())));
    drag->setHotSpot(drag_hot_spot(size));
    return drag;
}

void ShapePreview::mousePressEvent(QMouseEvent* event)
{
    // Other buttons are dropped here and never reach QFrame.
    if (event->button() != Qt::LeftButton)
        return;
    guarded(
        "ShapePreview::mousePressEvent",
        [&] {
            // The drop is handled inside exec(); its outcome is not needed.
            create_drag()->exec(Qt::CopyAction);
        },
        [](const QString& text, const QString& trace) {
            LOG_ERROR(QStringLiteral("拖动形状失败: %1%2").arg(text, trace));
        });
}

void ShapePreview::paintEvent(QPaintEvent*)
{
    guarded(
        "ShapePreview::paintEvent",
        [&] {
            QPainter painter(this);
            // Replaces the frame's painting: only the white ground and the picture show.
            painter.fillRect(rect(), Qt::white);
            painter.setRenderHint(QPainter::Antialiasing, true);
            painter.setPen(QPen(QColor(0, 0, 0), 1, Qt::DashLine));
            painter.setBrush(QColor(200, 200, 200, 30));
            const TilePicture picture = tile_picture(shape_type, preview_width, preview_height);
            // The radius is scaled by the picture's ratio, so the corners keep their proportion to
            // the drawn shape.
            draw_shape(&painter, shape_type, picture.rect, current_corner_radius() * picture.ratio);
            if (hasFocus()) {
                // The focus frame is drawn without antialiasing and inset by one, so its lines
                // stay sharp inside the tile's edge.
                painter.setRenderHint(QPainter::Antialiasing, false);
                painter.setPen(QPen(FOCUS_COLOUR, FOCUS_FRAME_WIDTH));
                painter.setBrush(Qt::NoBrush);
                painter.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
            }
        },
        [](const QString& text, const QString& trace) {
            LOG_ERROR(QStringLiteral("绘制形状图块失败: %1%2").arg(text, trace));
        });
}
