#pragma once

#include <QColor>
#include <QGraphicsView>
#include <QPixmap>
#include <QPointF>
#include <QRectF>
#include <QSize>
#include <QString>
#include <QVector>

#include <functional>
#include <optional>

// The zoom read-out's whole percentage for a scale, cut toward zero.
int zoom_percentage(qreal scale);
// The whole percentage at which the whole image fits the viewport: the
// largest one at which image fits, held within the zoom limits (min_scale
// rounded up, max_scale cut toward zero, both as percentages). The zoom is
// that percentage / 100, as if the zoom slider had been moved there. Nothing
// for an empty image; an empty viewport gives the lower limit.
std::optional<int> fit_percentage(const QSize& image, const QSize& viewport, qreal min_scale,
                                  qreal max_scale);
// The checkerboard under the image: squares of this many viewport pixels at
// every zoom, in two light colours.
constexpr int CHECKER_SQUARE = 8;
extern const QColor CHECKER_LIGHT;
extern const QColor CHECKER_DARK;
// Two by two squares, for a tiled brush, drawn for a screen of that ratio of
// device pixels to viewport pixels.
QPixmap checker_tile(qreal device_pixel_ratio);
// The shape type carried by a shape drag text ("shape:<type>[:...]"), or
// nothing when the text is no shape drag.
std::optional<QString> shape_type_from_drag_text(const QString& text);
// How far an arrow key moves the selected selections: 1 image pixel, 10 with
// Shift; nothing for other keys or other modifiers.
std::optional<QPointF> arrow_key_step(int key, Qt::KeyboardModifiers modifiers);

// The export number's badge: a rounded box in the accent colour whose
// top-left corner sits EXPORT_NUMBER_INSET viewport pixels inside the
// selection's top-left corner, as large as the number's text needs.
constexpr int EXPORT_NUMBER_INSET = 3;
extern const QColor EXPORT_NUMBER_COLOR;
QRectF export_number_badge(const QPointF& corner, const QSize& text_size);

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

    // Keeps the leftmost pixels of the view free of the canvas, for a dialog
    // that stands over them: the viewport, and so centring and fitting, take
    // only the rest. 0 gives the whole view back.
    void set_covered_left(int pixels);
    int covered_left() const { return viewportMargins().left(); }

    // The area of the scene that shows a checkerboard under the image, so
    // that transparent pixels can be told from the canvas; empty for none.
    void set_checkerboard_rect(const QRectF& image_rect);
    QRectF checkerboard_rect() const { return checkerboard_rect_; }

    // Moves the selected selections by a step; false when none is selected,
    // and the arrow key then scrolls the view as usual.
    std::function<bool(const QPointF& step)> nudge;

    // The regions of the registered selections in export order, whose
    // numbers (1, 2, ...) the view draws over them; none while empty.
    // The window repaints the view when the order changes.
    std::function<QVector<QRectF>()> export_regions;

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
    // The numbers of 显示导出序号, and a frame in the accent colour along the
    // viewport's edge while the view has the keyboard focus.
    void drawForeground(QPainter* painter, const QRectF& rect) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void update_focus_frame();
    void draw_export_numbers(QPainter* painter, const QRectF& rect);
    void draw_focus_frame(QPainter* painter);

    bool keyboard_focus_ = false; // the focus came by Tab or a shortcut
    QRectF checkerboard_rect_;
    QPixmap checker_tile_; // for the device pixel ratio it was made for
};
