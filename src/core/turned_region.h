#pragma once

#include <QPointF>
#include <QRectF>
#include <QString>

#include <array>
#include <vector>

// A selection region turned about its centre. rect is the region before
// turning, in image pixels; angle is in degrees, positive turning it clockwise
// on screen (y pointing down), as QTransform::rotate() does. Angle 0 is the
// plain region.
struct TurnedRect
{
    QRectF rect;
    double angle = 0;

    bool operator==(const TurnedRect& other) const { return rect == other.rect && angle == other.angle; }
    bool operator!=(const TurnedRect& other) const { return !(*this == other); }
};

// The turning a selection may have, either way.
constexpr double MAX_TURN_DEGREES = 45;

// Why degrees cannot be a selection's angle (outside -45..45, NaN or
// infinite); empty when it can.
QString angle_problem(double degrees);

// p turned by degrees about centre.
QPointF turned_point(const QPointF& p, const QPointF& centre, double degrees);

// The corners of rect turned by degrees about its centre, in the order top
// left, top right, bottom right, bottom left of the unturned rect (clockwise
// on screen).
std::array<QPointF, 4> turned_corners(const QRectF& rect, double degrees);
std::array<QPointF, 4> turned_corners(const TurnedRect& region);

// The smallest axis-aligned rectangle holding the turned rect: what snapping
// compares. For angle 0 it is rect itself.
QRectF turned_bounds(const QRectF& rect, double degrees);
QRectF turned_bounds(const TurnedRect& region);

// The area of a convex polygon given in either order (shoelace formula).
double polygon_area(const std::vector<QPointF>& polygon);
// The area shared by two convex polygons, each given clockwise on screen
// (as turned_corners() gives them) or counter-clockwise, not mixed.
double convex_overlap_area(const std::vector<QPointF>& a, const std::vector<QPointF>& b);
// Intersection over union of two turned rects, compared as turned polygons;
// 0 when either is empty.
double turned_iou(const TurnedRect& a, const TurnedRect& b);
