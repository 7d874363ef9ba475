#include "custom_view.h"

#include "accessibility.h"
#include "config.h"
#include "shapes.h"

#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

bool carries_shape_drag(const QMimeData* mime)
{
    return mime && mime->hasText() && mime->text().startsWith(SHAPE_DRAG_PREFIX);
}

} // namespace

const QColor CHECKER_LIGHT(0xff, 0xff, 0xff);
const QColor CHECKER_DARK(0xe4, 0xe7, 0xed);
const QColor EXPORT_NUMBER_COLOR(0x40, 0x9e, 0xff);

namespace {

// Small enough for a tile of a fine grid, large enough to read.
constexpr int EXPORT_NUMBER_FONT_PX = 11;
constexpr int EXPORT_NUMBER_PADDING = 3;

} // namespace

QRectF export_number_badge(const QPointF& corner, const QSize& text_size)
{
    const qreal width = std::max(text_size.width(), text_size.height()) + 2 * EXPORT_NUMBER_PADDING;
    return QRectF(corner.x() + EXPORT_NUMBER_INSET, corner.y() + EXPORT_NUMBER_INSET, width,
                  text_size.height() + EXPORT_NUMBER_PADDING);
}

int zoom_percentage(qreal scale)
{
    const double percent = scale * 100.0;
    // The slider clamps to 10..1000 anyway; keep the cast defined for any scale.
    if (!(percent > -1e9 && percent < 1e9))
        return percent > 0 ? 1000000000 : 0;
    return static_cast<int>(percent);
}

std::optional<int> fit_percentage(const QSize& image, const QSize& viewport, qreal min_scale, qreal max_scale)
{
    if (image.isEmpty())
        return std::nullopt;
    const int lowest = static_cast<int>(std::ceil(min_scale * 100.0));
    const int highest = zoom_percentage(max_scale);
    // In whole numbers: 290 pixels of 1000 fit at exactly 29 %, but 0.29 * 100
    // in doubles is 28.999...
    const qint64 across = qint64(viewport.width()) * 100 / image.width();
    const qint64 down = qint64(viewport.height()) * 100 / image.height();
    return static_cast<int>(qBound<qint64>(lowest, std::min(across, down), highest));
}

QPixmap checker_tile(qreal device_pixel_ratio)
{
    const int square = std::max(1, qRound(CHECKER_SQUARE * device_pixel_ratio));
    QPixmap tile(2 * square, 2 * square);
    tile.fill(CHECKER_LIGHT);
    {
        QPainter painter(&tile);
        painter.fillRect(square, 0, square, square, CHECKER_DARK);
        painter.fillRect(0, square, square, square, CHECKER_DARK);
    }
    tile.setDevicePixelRatio(device_pixel_ratio);
    return tile;
}

std::optional<QString> shape_type_from_drag_text(const QString& text)
{
    if (!text.startsWith(SHAPE_DRAG_PREFIX))
        return std::nullopt;
    return text.section(QLatin1Char(':'), 1, 1);
}

std::optional<QPointF> arrow_key_step(int key, Qt::KeyboardModifiers modifiers)
{
    // The keypad flag comes with the arrows of some keyboards.
    const Qt::KeyboardModifiers others = modifiers & ~(Qt::ShiftModifier | Qt::KeypadModifier);
    if (others != Qt::NoModifier)
        return std::nullopt;
    const qreal step = (modifiers & Qt::ShiftModifier) ? 10 : 1;
    switch (key) {
    case Qt::Key_Left:
        return QPointF(-step, 0);
    case Qt::Key_Right:
        return QPointF(step, 0);
    case Qt::Key_Up:
        return QPointF(0, -step);
    case Qt::Key_Down:
        return QPointF(0, step);
    default:
        return std::nullopt;
    }
}

CustomGraphicsView::CustomGraphicsView(QGraphicsScene* scene, QWidget* parent)
    : QGraphicsView(scene, parent)
{
    // Pointer positions for the status bar, with no button held too.
    setMouseTracking(true);
}

void CustomGraphicsView::keyPressEvent(QKeyEvent* event)
{
    const std::optional<QPointF> step = arrow_key_step(event->key(), event->modifiers());
    if (step && nudge && nudge(*step)) {
        event->accept();
        return;
    }
    QGraphicsView::keyPressEvent(event);
}

void CustomGraphicsView::mouseMoveEvent(QMouseEvent* event)
{
    emit pointerMoved(mapToScene(event->pos()));
    QGraphicsView::mouseMoveEvent(event);
}

void CustomGraphicsView::leaveEvent(QEvent* event)
{
    emit pointerLeft();
    QGraphicsView::leaveEvent(event);
}

qreal CustomGraphicsView::zoom() const
{
    return transform().m11();
}

void CustomGraphicsView::zoom_in()
{
    if (zoom() < max_scale) {
        scale(zoom_factor, zoom_factor);
        emit zoomChanged(zoom());
    }
}

void CustomGraphicsView::zoom_out()
{
    if (zoom() > min_scale) {
        scale(1.0 / zoom_factor, 1.0 / zoom_factor);
        emit zoomChanged(zoom());
    }
}

void CustomGraphicsView::wheelEvent(QWheelEvent* event)
{
    if (event->modifiers() & Qt::ControlModifier) {
        if (event->angleDelta().y() > 0)
            zoom_in();
        else
            zoom_out();
        event->accept();
        return;
    }
    QGraphicsView::wheelEvent(event);
}

// Shape drags are handled here and never forwarded to the scene; every other
// drag is left unaccepted so that the main window receives file drops.
void CustomGraphicsView::dragEnterEvent(QDragEnterEvent* event)
{
    if (carries_shape_drag(event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void CustomGraphicsView::dragMoveEvent(QDragMoveEvent* event)
{
    if (carries_shape_drag(event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

// The scene never saw the drag enter, so the base handler would only warn.
void CustomGraphicsView::dragLeaveEvent(QDragLeaveEvent* event)
{
    event->accept();
}

void CustomGraphicsView::dropEvent(QDropEvent* event)
{
    const QMimeData* mime = event->mimeData();
    if (!carries_shape_drag(mime)) {
        event->ignore();
        return;
    }
    const QString shape_type = shape_type_from_drag_text(mime->text()).value_or(QString());
    const QPointF scene_pos = mapToScene(event->pos());
    emit dropReceived(shape_type, scene_pos);
    event->acceptProposedAction();
}

// Drawn in viewport pixels over everything, so that the numbers keep their
// size at every zoom and are no items of the scene: the scene's rectangle,
// snapping and the exports never see them.
void CustomGraphicsView::drawForeground(QPainter* painter, const QRectF& rect)
{
    QGraphicsView::drawForeground(painter, rect);
    draw_export_numbers(painter, rect);
    draw_focus_frame(painter);
}

void CustomGraphicsView::draw_export_numbers(QPainter* painter, const QRectF& rect)
{
    if (!export_regions)
        return;
    const QVector<QRectF> regions = export_regions();
    if (regions.isEmpty())
        return;
    const QTransform to_viewport = painter->transform();
    const QRectF exposed = to_viewport.mapRect(rect);
    painter->save();
    painter->resetTransform();
    painter->setRenderHint(QPainter::Antialiasing, true);
    QFont font = painter->font();
    font.setPixelSize(EXPORT_NUMBER_FONT_PX);
    font.setBold(true);
    painter->setFont(font);
    const QFontMetrics metrics(font);
    for (int i = 0; i < regions.size(); ++i) {
        const QString text = QString::number(i + 1);
        const QRectF badge = export_number_badge(to_viewport.map(regions.at(i).topLeft()),
                                                 QSize(metrics.horizontalAdvance(text), metrics.height()));
        if (!badge.intersects(exposed))
            continue;
        painter->setPen(Qt::NoPen);
        painter->setBrush(EXPORT_NUMBER_COLOR);
        painter->drawRoundedRect(badge, 3, 3);
        painter->setPen(Qt::white);
        painter->drawText(badge, Qt::AlignCenter, text);
    }
    painter->restore();
}

void CustomGraphicsView::set_covered_left(int pixels)
{
    setViewportMargins(std::max(0, pixels), 0, 0, 0);
}

void CustomGraphicsView::set_checkerboard_rect(const QRectF& image_rect)
{
    checkerboard_rect_ = image_rect;
    viewport()->update();
}

void CustomGraphicsView::drawBackground(QPainter* painter, const QRectF& rect)
{
    QGraphicsView::drawBackground(painter, rect);
    const QRectF area = checkerboard_rect_ & rect;
    if (area.isEmpty())
        return;
    const qreal ratio = painter->device()->devicePixelRatioF();
    if (checker_tile_.isNull() || checker_tile_.devicePixelRatioF() != ratio)
        checker_tile_ = checker_tile(ratio);
    // Filled in viewport pixels with a tiled brush: the squares keep their
    // size at every zoom, and only the exposed part of the image costs.
    const QTransform to_viewport = painter->transform();
    painter->save();
    painter->resetTransform();
    // Without antialiasing the fill covers the same pixels as the image.
    painter->setRenderHint(QPainter::Antialiasing, false);
    painter->setBrushOrigin(to_viewport.map(checkerboard_rect_.topLeft()).toPoint());
    painter->fillRect(to_viewport.mapRect(area), QBrush(checker_tile_));
    painter->restore();
}

void CustomGraphicsView::draw_focus_frame(QPainter* painter)
{
    if (!hasFocus() || !keyboard_focus_)
        return;
    painter->save();
    painter->resetTransform();
    painter->setRenderHint(QPainter::Antialiasing, false);
    painter->setPen(QPen(FOCUS_COLOUR, FOCUS_FRAME_WIDTH));
    painter->setBrush(Qt::NoBrush);
    painter->drawRect(QRectF(viewport()->rect()).adjusted(1, 1, -1, -1));
    painter->restore();
}

void CustomGraphicsView::update_focus_frame()
{
    const QRect area = viewport()->rect();
    const int w = FOCUS_FRAME_WIDTH + 1;
    viewport()->update(QRect(area.left(), area.top(), area.width(), w));
    viewport()->update(QRect(area.left(), area.bottom() - w + 1, area.width(), w));
    viewport()->update(QRect(area.left(), area.top(), w, area.height()));
    viewport()->update(QRect(area.right() - w + 1, area.top(), w, area.height()));
}

void CustomGraphicsView::focusInEvent(QFocusEvent* event)
{
    // The frame shows the way the keyboard went (Tab, a shortcut); a click
    // or the window coming up needs none, and the canvas stays as drawn.
    const Qt::FocusReason reason = event->reason();
    keyboard_focus_ = reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason
                      || reason == Qt::ShortcutFocusReason;
    QGraphicsView::focusInEvent(event);
    update_focus_frame();
}

void CustomGraphicsView::focusOutEvent(QFocusEvent* event)
{
    QGraphicsView::focusOutEvent(event);
    update_focus_frame();
}

// Scrolling moves the pixels already drawn, the frame with them; its new
// place is drawn again.
void CustomGraphicsView::scrollContentsBy(int dx, int dy)
{
    QGraphicsView::scrollContentsBy(dx, dy);
    if (hasFocus())
        update_focus_frame();
}
