#pragma once

#include "selection.h"

#include <QCoreApplication>
#include <QFrame>
#include <QList>
#include <QGraphicsRectItem>
#include <QPen>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QVector>

#include <optional>

class NameLabel;
class QDrag;

class ShapeItem;

// Where a selection lies and how it is drawn: its position, its rectangle
// (whose top-left leaves (0, 0) after a resize from the left or top) and its
// corner radius, and its angle. The logical width and height follow the
// rectangle.
struct ShapeGeometry
{
    QPointF pos;
    QRectF rect;
    int corner_radius = 0;
    // The selection's name goes with its geometry, so that an edit of both in
    // 选区属性 is one step to undo.
    QString name;
    double angle = 0;

    bool operator==(const ShapeGeometry& other) const
    {
        return pos == other.pos && rect == other.rect && corner_radius == other.corner_radius
               && name == other.name && angle == other.angle;
    }
    bool operator!=(const ShapeGeometry& other) const { return !(*this == other); }
};
ShapeGeometry geometry_of(const ShapeItem& shape);
void apply_geometry(ShapeItem& shape, const ShapeGeometry& geometry);

// The main window, as the selections and palette tiles see it. They reach it
// as the application's active window; while another window is active they
// act without it.
class ShapeHost
{
public:
    virtual ~ShapeHost() = default;
    // A resize step changed item; the host syncs its controls if item is the
    // visible size preview of its type.
    virtual void preview_resized(ShapeItem* item) = 0;
    // The configured corner radius of a shape type, for palette tiles.
    virtual int configured_corner_radius(const QString& shape_type) const = 0;

    // These reach the window of a view that shows the selection, whichever
    // window is active. A mouse drag moved these selections; before holds
    // where they were.
    virtual void selections_moved(const QList<ShapeItem*>&, const QVector<ShapeGeometry>&) {}
    // A resize by the mouse ended with the item no longer as it was before.
    virtual void selection_resized(ShapeItem*, const ShapeGeometry&) {}
    // A double-click on a selection.
    virtual void selection_double_clicked(ShapeItem*) {}
    // Space or Enter on a palette tile that has the keyboard focus: a
    // selection of its type, placed as from the keyboard.
    virtual void tile_activated(const QString&) {}
};

// ---- Geometry shared by the item's event handlers (pure functions) ----

// Handle tags, the values of resize_edge.
namespace handle {
extern const QString TOP_LEFT, TOP_RIGHT, BOTTOM_LEFT, BOTTOM_RIGHT, TOP, BOTTOM, LEFT, RIGHT;
}

struct HandleFlags
{
    bool top = false;
    bool bottom = false;
    bool left = false;
    bool right = false;
    bool any() const { return top || bottom || left || right; }
};

// Band width: 15 for square-like types, 8 for the rectangle.
qreal handle_band_width(const QString& shape_type);
// Which bands the point p (item coordinates) lies on; the limits are inclusive.
HandleFlags handle_flags(const QPointF& p, const QRectF& rect, qreal band);
// The handle tag for the flags, or an empty text when p is on no band.
QString classify_handle(const HandleFlags& flags);
// The cursor a selected selection shows over a point with these flags.
Qt::CursorShape handle_cursor(const QString& shape_type, const HandleFlags& flags);

// The rectangle after dragging handle by (dx, dy) from start.
QRectF resize_rect(const QRectF& start, const QString& handle, qreal dx, qreal dy, bool square_like);

// The correction that snaps the moving bounding rectangle C: to the scene
// rectangle E, then (unless the mover is a preview) to the other selections'
// bounding rectangles, given in stacking order from top to bottom.
QPointF snap_correction(const QRectF& moving, const QRectF& scene_rect, const QVector<QRectF>& others,
                        bool is_preview, qreal threshold = 10.0);

// The angle a turning drag gives: a selection turned by start_angle whose
// centre is centre, turned further by the pointer's sweep about the centre
// from from to to; held to -45..45 and rounded to 0.1 degree. A pointer on
// the centre turns nothing.
double dragged_angle(double start_angle, const QPointF& centre, const QPointF& from, const QPointF& to);

// The position that keeps a turned selection where it was on screen, its
// unmoved sides staying put, when its rectangle changes from `from` to `to`
// in its own frame (the turn is about the rectangle's centre).
QPointF turned_resize_pos(const QPointF& pos, const QRectF& from, const QRectF& to, double angle);

// Draws a selection's outline and fill in rect: an ellipse for a circle, a
// rounded rectangle for a rounded square or rectangle, else a rectangle.
void draw_shape(QPainter* painter, const QString& shape_type, const QRectF& rect, qreal corner_radius);

// ---- The selection item ----

class ShapeItem : public QGraphicsRectItem
{
public:
    enum { Type = UserType + 1 };

    ShapeItem(const QString& shape_type, qreal width, std::optional<qreal> height = std::nullopt,
              QGraphicsItem* parent = nullptr, bool is_preview = false);

    int type() const override { return Type; }

    // The region the selection covers in scene coordinates: position + rect.
    QRectF region() const;

    // What the selection is (selection_name.h); empty when it has none. A
    // name shows as a small label at the selection's top-left corner.
    const QString& name() const { return name_; }
    void set_name(const QString& name);
    // The label, null while the selection has never had a name.
    const NameLabel* name_label() const { return label_; }
    // Keeps the label at the corner after the rectangle changed.
    void place_label();
    // Degrees turned about the region's centre, positive clockwise on
    // screen, in -45..45. The item draws, hit-tests and resizes in its own
    // (unturned) frame; snapping compares its bounding rectangle.
    double angle() const { return angle_; }
    void set_angle(double degrees);
    // Keeps the turn about the rectangle's centre after the rectangle changed.
    void sync_turn();

    QString shape_type;
    qreal width = 0;
    qreal height = 0;
    int corner_radius = 0;
    bool is_preview = false;
    QPen normal_pen;
    QPen selected_pen;
    qreal snap_threshold = 10;
    qreal resize_handle_size = 8;
    bool resizing = false;
    // A Shift+drag turning the selection about its centre.
    bool turning = false;
    QString resize_edge;
    std::optional<QPointF> resize_start_pos;
    std::optional<QRectF> resize_start_rect;

protected:
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;
    void hoverMoveEvent(QGraphicsSceneHoverEvent* event) override;
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseDoubleClickEvent(QGraphicsSceneMouseEvent* event) override;
    QVariant itemChange(GraphicsItemChange change, const QVariant& value) override;

private:
    void start_drag_tracking();
    void finish_drag_tracking();
    qreal band_width() const;
    void resize_step(const QPointF& scene_pos);
    void turn_step(const QPointF& scene_pos);
    void end_resize();
    void snap_after_move();

    // Set on every selected selection when a mouse drag may move them.
    std::optional<QPointF> drag_start_pos_;
    std::optional<ShapeGeometry> resize_start_geometry_;
    QString name_;
    NameLabel* label_ = nullptr; // a child: deleted with the item
    double angle_ = 0;
};

// The selection an item of the scene is, or null for any other item.
inline ShapeItem* as_shape(QGraphicsItem* item)
{
    return qgraphicsitem_cast<ShapeItem*>(item);
}

// The selection as a value: its type, its region, its radius, its angle.
Selection selection_of(const ShapeItem& shape);

// Takes a selection off its scene, if it is on one, and deletes it: the one
// way a selection is destroyed other than with the whole scene.
void delete_selection(ShapeItem* shape);

// ---- The palette tile ----

// Where a tile draws its picture: the rectangle on the 120 x 100 tile and the
// scale ratio from configured pixels to tile pixels.
struct TilePicture
{
    QRectF rect;
    qreal ratio = 1.0;
};
TilePicture tile_picture(const QString& shape_type, int preview_width, int preview_height);

// The drag image has the selection's full size; the hot spot is its centre.
QSize drag_image_size(const QString& shape_type, int preview_width, int preview_height);
QPoint drag_hot_spot(const QSize& image_size);
// A drag image never exceeds MAX_DRAG_IMAGE_SIDE on a side: larger sizes are
// scaled down whole, so a huge configured size cannot allocate gigabytes.
constexpr int MAX_DRAG_IMAGE_SIDE = 4096;
QSize capped_drag_image_size(const QSize& image_size);
// How many device pixels a drag image has per pixel of size: the screen's
// ratio, as long as the image stays within MAX_DRAG_IMAGE_SIDE device pixels
// on a side (never below 1).
qreal drag_image_ratio(const QSize& size, qreal screen_ratio);
// The picture a drag carries: an unselected selection drawn at full size,
// with device_pixel_ratio device pixels per pixel so that it is sharp on a
// HiDPI screen.
QPixmap drag_pixmap(const QString& shape_type, const QSize& size, int corner_radius,
                    qreal device_pixel_ratio = 1.0);

class ShapePreview : public QFrame
{
    Q_DECLARE_TR_FUNCTIONS(ShapePreview)

public:
    ShapePreview(const QString& shape_type, int width = 200, int height = 200, QWidget* parent = nullptr);

    QString shape_type;
    int preview_width;
    int preview_height;

    // The radius the tile uses now: the configured one while the main window
    // is the active window, 0 otherwise.
    int current_corner_radius() const;
    // The drag a left press starts: the shape drag text, the drag image and
    // its hot spot. The press runs it with QDrag::exec, which deletes it.
    QDrag* create_drag();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};
