/*
 * Compares selections field by field and builds them from coordinates, from a rectangle, or from
 * an item's position and rectangle. Every builder goes through the coordinate form, which leaves
 * name empty and angle 0.
 */
#include "selection.h"

bool Selection::operator==(const Selection& other) const
{
    // Doubles are compared exactly, and name and angle count too, so any difference makes two
    // selections unequal.
    return shape_type == other.shape_type && x == other.x && y == other.y && width == other.width
           && height == other.height && corner_radius == other.corner_radius && name == other.name
           && angle == other.angle;
}

Selection make_selection(const QString& shape_type, double x, double y, double width, double height,
                         int corner_radius)
{
    Selection selection;
    selection.shape_type = shape_type;
    selection.x = x;
    selection.y = y;
    selection.width = width;
    selection.height = height;
    selection.corner_radius = corner_radius;
    return selection;
}

Selection make_selection(const QString& shape_type, const QRectF& region, int corner_radius)
{
    return make_selection(shape_type, region.x(), region.y(), region.width(), region.height(), corner_radius);
}

Selection selection_at(const QPointF& pos, const QRectF& rect, const QString& shape_type, int corner_radius)
{
    // The rectangle's top-left is added to pos, so a rectangle that is not at the origin still
    // gives the region in the image.
    return make_selection(shape_type, pos.x() + rect.left(), pos.y() + rect.top(), rect.width(), rect.height(),
                          corner_radius);
}
