/*
 * A graphics view that reports the pointer in scene coordinates, zooms by zoom_factor on
 * Ctrl+wheel and announces each change, turns plain or Shift arrow keys into steps for nudge, and
 * accepts only drags whose text begins with SHAPE_DRAG_PREFIX, emitting dropReceived with the
 * shape type and the drop's scene position. The free functions hold the rules (percentage, drag
 * text, arrow step) apart from the event handlers that apply them.
 */
#include "custom_view.h"

#include "config.h"

#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QMimeData>
#include <QWheelEvent>

namespace {

bool carries_shape_drag(const QMimeData* mime)
{
    // A null mime gives false instead of being read.
    return mime && mime->hasText() && mime->text().startsWith(SHAPE_DRAG_PREFIX);
}

} // namespace

int zoom_percentage(qreal scale)
{
    const double percent = scale * 100.0;
    // The slider clamps to 10..1000 anyway; keep the cast defined for any scale.
    if (!(percent > -1e9 && percent < 1e9))
        return percent > 0 ? 1000000000 : 0;
    // Cut toward zero: scale 1.157 gives 115.
    return static_cast<int>(percent);
}

std::optional<QString> shape_type_from_drag_text(const QString& text)
{
    if (!text.startsWith(SHAPE_DRAG_PREFIX))
        return std::nullopt;
    // Field 1 between ':' separators, so "shape:ellipse:x" gives "ellipse"; with no later ':' the
    // field runs to the end of the text.
    return text.section(QLatin1Char(':'), 1, 1);
}

std::optional<QPointF> arrow_key_step(int key, Qt::KeyboardModifiers modifiers)
{
    // The keypad flag comes with the arrows of some keyboards.
    const Qt::KeyboardModifiers others = modifiers & ~(Qt::ShiftModifier | Qt::KeypadModifier);
    // Ctrl, Alt or Meta held with an arrow leaves the key to QGraphicsView's own handling.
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
    // With no nudge set, or when it reports nothing moved, the key goes to the base view, which
    // scrolls.
    if (step && nudge && nudge(*step)) {
        event->accept();
        return;
    }
    QGraphicsView::keyPressEvent(event);
}

void CustomGraphicsView::mouseMoveEvent(QMouseEvent* event)
{
    // Emitted on every move before the base handler runs; mouse tracking makes this happen with no
    // button held.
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
    // m11 is the horizontal scale; zoom_in and zoom_out scale both axes alike, so it stands for
    // the zoom.
    return transform().m11();
}

void CustomGraphicsView::zoom_in()
{
    // The bound is checked before scaling, so one step can pass it: from 9.9, zoom_in reaches 9.9
    // × 1.15 = 11.385.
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
        // Accepted so the base view does not also scroll for the same wheel turn.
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
    // carries_shape_drag already checked the prefix, so the optional always holds a value here.
    const QString shape_type = shape_type_from_drag_text(mime->text()).value_or(QString());
    // event->pos() is in viewport coordinates, the ones mapToScene takes.
    const QPointF scene_pos = mapToScene(event->pos());
    emit dropReceived(shape_type, scene_pos);
    event->acceptProposedAction();
}

void CustomGraphicsView::drawBackground(QPainter* painter, const QRectF& rect)
{
    QGraphicsView::drawBackground(painter, rect);
}
