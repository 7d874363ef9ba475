#pragma once

#include <QGraphicsView>
#include <QPointF>
#include <QString>

#include <functional>

#include <optional>

// The zoom read-out's whole percentage for a scale, cut toward zero.
int zoom_percentage(qreal scale);
// The shape type carried by a shape drag text ("shape:<type>[:...]"), or
// nothing when the text is no shape drag.
std::optional<QString> shape_type_from_drag_text(const QString& text);
// How far an arrow key moves the selected selections: 1 image pixel, 10 with
// Shift; nothing for other keys or other modifiers.
std::optional<QPointF> arrow_key_step(int key, Qt::KeyboardModifiers modifiers);

class CustomGraphicsView : public QGraphicsView
{
    Q_OBJECT
public:
    explicit CustomGraphicsView(QGraphicsScene* scene, QWidget* parent = nullptr);

    qreal zoom_factor = 1.15;
    qreal min_scale = 0.1;
    qreal max_scale = 10.0;

    qreal zoom() const;
    void zoom_in();
    void zoom_out();

    // Moves the selected selections by a step; false when none is selected,
    // and the arrow key then scrolls the view as usual.
    std::function<bool(const QPointF& step)> nudge;

signals:
    void dropReceived(const QString& shape_type, const QPointF& scene_pos);
    void zoomChanged(qreal scale);
    // The pointer moved over the viewport (scene coordinates), or left it.
    void pointerMoved(const QPointF& scene_pos);
    void pointerLeft();

protected:
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void drawBackground(QPainter* painter, const QRectF& rect) override;
};
