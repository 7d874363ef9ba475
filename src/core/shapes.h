#pragma once

#include <QString>
#include <QStringList>

// The shape vocabulary shared by every layer: the three shape types, their
// names in files and options, and the size limits of a selection.

extern const QString SHAPE_SQUARE; // "正方形"
extern const QString SHAPE_RECT;   // "矩形"
extern const QString SHAPE_CIRCLE; // "圆形"
extern const QStringList SHAPE_TYPES;
// The English names of the shape types in files and options, in the order
// of SHAPE_TYPES: "square", "rectangle", "circle".
extern const QStringList SHAPE_NAMES;
QString shape_name(const QString& shape_type);     // "正方形" -> "square"; empty when unknown
QString shape_type_from_name(const QString& name); // "circle" -> "圆形"; empty when unknown
// The plain text a palette drag carries: this prefix, then the shape type.
extern const QString SHAPE_DRAG_PREFIX;

constexpr int DEFAULT_SHAPE_WIDTH = 200;
constexpr int MIN_SHAPE_SIZE = 1;
// The largest size and corner radius the numeric fields take.
constexpr int MAX_SHAPE_SIZE = 99999;
constexpr int MAX_CORNER_RADIUS = 100;

// Square-like types keep width == height; corner-capable types may be rounded.
bool is_square_like(const QString& shape_type);
bool is_corner_capable(const QString& shape_type);
