#pragma once

#include <QColor>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <optional>

class QWidget;

// The visible keyboard focus of the controls that draw their own (the
// palette tiles, the canvas): a frame in the accent colour.
extern const QColor FOCUS_COLOUR;
constexpr int FOCUS_FRAME_WIDTH = 2;

// Where 选区 ▸ 添加正方形 / 添加矩形 / 添加圆形 put the new selection's centre
// (scene coordinates): at the pointer when it is over the canvas, otherwise
// at the centre of the part of the image that the canvas shows (visible, the
// viewport in scene coordinates), or of the whole image when none of it
// shows. Nothing without an image.
std::optional<QPointF> keyboard_drop_point(const QRectF& image, const QRectF& visible,
                                           const std::optional<QPointF>& pointer);

// The controls below root that a keyboard or a screen reader uses (buttons,
// fields, lists, sliders, the canvas, palette tiles) whose accessible name
// is empty, each as "ClassName objectName" with its visible text, for
// checks; hidden controls are left out.
QStringList controls_without_accessible_name(QWidget* root);
// The visible, enabled controls below root that Tab never reaches (tool-bar
// buttons aside: their shortcuts reach them).
QStringList controls_out_of_tab_order(QWidget* root);
