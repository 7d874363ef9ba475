/*
 * Defines the shape type strings and their names in files as two parallel lists, and maps between
 * the two by position.
 */
#include "shapes.h"

const QString SHAPE_SQUARE = QStringLiteral("正方形");
const QString SHAPE_RECT = QStringLiteral("矩形");
const QString SHAPE_CIRCLE = QStringLiteral("圆形");
// Same translation unit, defined above: initialised before this list.
const QStringList SHAPE_TYPES = {SHAPE_SQUARE, SHAPE_RECT, SHAPE_CIRCLE};
const QString SHAPE_DRAG_PREFIX = QStringLiteral("shape:");
const QStringList SHAPE_NAMES = {QStringLiteral("square"), QStringLiteral("rectangle"), QStringLiteral("circle")};

QString shape_name(const QString& shape_type)
{
    const int at = SHAPE_TYPES.indexOf(shape_type);
    // The lookup relies on both lists keeping the same order; an unknown type gives an empty
    // string.
    return at < 0 ? QString() : SHAPE_NAMES.at(at);
}

QString shape_type_from_name(const QString& name)
{
    const int at = SHAPE_NAMES.indexOf(name);
    return at < 0 ? QString() : SHAPE_TYPES.at(at);
}

bool is_square_like(const QString& shape_type)
{
    // A square is both square-like and corner-capable, a circle only square-like, and a rectangle
    // only corner-capable.
    return shape_type == SHAPE_SQUARE || shape_type == SHAPE_CIRCLE;
}

bool is_corner_capable(const QString& shape_type)
{
    return shape_type == SHAPE_RECT || shape_type == SHAPE_SQUARE;
}
