/*
 * Geometry for turned selections: points and rectangle corners turned about a centre, their
 * axis-aligned bounds, polygon areas and the overlap of two convex polygons. turned_iou joins
 * these by turning both rects into corner polygons, measuring each with the shoelace formula and
 * clipping one by the other with Sutherland-Hodgman. The clip needs both polygons in one
 * orientation, which counter_clockwise supplies.
 */
#include "turned_region.h"

#include <QtMath>

#include <algorithm>
#include <cmath>

namespace {

struct Turn
{
    double c = 1;
    double s = 0;
};

// Exact for 0: cos 0 = 1 and sin 0 = 0, so an unturned region stays exact.
Turn turn_of(double degrees)
{
    const double radians = qDegreesToRadians(degrees);
    return Turn{std::cos(radians), std::sin(radians)};
}

double cross(const QPointF& o, const QPointF& a, const QPointF& b)
{
    // Positive when b lies left of the line from o to a in y-up terms, which is the inside of an
    // edge of a counter-clockwise polygon.
    return (a.x() - o.x()) * (b.y() - o.y()) - (a.y() - o.y()) * (b.x() - o.x());
}

std::vector<QPointF> counter_clockwise(std::vector<QPointF> polygon)
{
    if (polygon_area(polygon) > 0 && polygon.size() >= 3) {
        // Shoelace positive means counter-clockwise in y-up terms; keep one
        // orientation so the clip below knows which side is inside.
        return polygon;
    }
    std::reverse(polygon.begin(), polygon.end());
    return polygon;
}

} // namespace

QString angle_problem(double degrees)
{
    if (!std::isfinite(degrees) || degrees < -MAX_TURN_DEGREES || degrees > MAX_TURN_DEGREES)
        return QStringLiteral("角度无效 (%1)，应为 -45 到 45 度").arg(degrees);
    return QString();
}

QPointF turned_point(const QPointF& p, const QPointF& centre, double degrees)
{
    const Turn t = turn_of(degrees);
    const double dx = p.x() - centre.x();
    const double dy = p.y() - centre.y();
    // With y pointing down, positive degrees look clockwise on screen; e.g. 90 degrees takes (1,
    // 0) about the origin to about (0, 1), below it.
    return QPointF(centre.x() + dx * t.c - dy * t.s, centre.y() + dx * t.s + dy * t.c);
}

std::array<QPointF, 4> turned_corners(const QRectF& rect, double degrees)
{
    const QPointF centre = rect.center();
    return {turned_point(rect.topLeft(), centre, degrees), turned_point(rect.topRight(), centre, degrees),
            turned_point(rect.bottomRight(), centre, degrees), turned_point(rect.bottomLeft(), centre, degrees)};
}

std::array<QPointF, 4> turned_corners(const TurnedRect& region)
{
    return turned_corners(region.rect, region.angle);
}

QRectF turned_bounds(const QRectF& rect, double degrees)
{
    // Angle 0 skips the trigonometry, so the bounds equal rect exactly.
    if (degrees == 0)
        return rect;
    const auto corners = turned_corners(rect, degrees);
    double left = corners[0].x(), right = left, top = corners[0].y(), bottom = top;
    for (const QPointF& p : corners) {
        left = std::min(left, p.x());
        right = std::max(right, p.x());
        top = std::min(top, p.y());
        bottom = std::max(bottom, p.y());
    }
    return QRectF(QPointF(left, top), QPointF(right, bottom));
}

QRectF turned_bounds(const TurnedRect& region)
{
    return turned_bounds(region.rect, region.angle);
}

double polygon_area(const std::vector<QPointF>& polygon)
{
    double twice = 0;
    for (size_t i = 0; i < polygon.size(); ++i) {
        const QPointF& a = polygon[i];
        const QPointF& b = polygon[(i + 1) % polygon.size()];
        // Signed shoelace sum: the unit square in turned_corners' order (0,0), (1,0), (1,1), (0,1)
        // sums to 2, area +1; the reverse order gives -1, so callers take abs().
        twice += a.x() * b.y() - b.x() * a.y();
    }
    return twice / 2;
}

// Sutherland-Hodgman: a clipped by each edge of the convex b.
double convex_overlap_area(const std::vector<QPointF>& a_in, const std::vector<QPointF>& b_in)
{
    if (a_in.size() < 3 || b_in.size() < 3)
        return 0;
    const std::vector<QPointF> b = counter_clockwise(b_in);
    std::vector<QPointF> out = counter_clockwise(a_in);
    std::vector<QPointF> in;
    for (size_t i = 0; i < b.size() && !out.empty(); ++i) {
        const QPointF& e0 = b[i];
        const QPointF& e1 = b[(i + 1) % b.size()];
        in.swap(out);
        out.clear();
        for (size_t j = 0; j < in.size(); ++j) {
            const QPointF& p = in[j];
            const QPointF& q = in[(j + 1) % in.size()];
            const double dp = cross(e0, e1, p);
            const double dq = cross(e0, e1, q);
            // Vertices on the clip edge (dp = 0) count as inside; where the edge from p to q
            // crosses the clip line, the crossing at fraction t is added, and dp - dq is never 0
            // since the signs differ.
            if (dp >= 0)
                out.push_back(p);
            if ((dp >= 0) != (dq >= 0)) {
                const double t = dp / (dp - dq);
                out.push_back(p + (q - p) * t);
            }
        }
    }
    return out.size() < 3 ? 0 : std::abs(polygon_area(out));
}

double turned_iou(const TurnedRect& a, const TurnedRect& b)
{
    const auto ca = turned_corners(a);
    const auto cb = turned_corners(b);
    const std::vector<QPointF> pa(ca.begin(), ca.end());
    const std::vector<QPointF> pb(cb.begin(), cb.end());
    const double area_a = std::abs(polygon_area(pa));
    const double area_b = std::abs(polygon_area(pb));
    // A rect with zero width or height returns 0 instead of dividing by zero.
    if (area_a <= 0 || area_b <= 0)
        return 0;
    const double shared = convex_overlap_area(pa, pb);
    // e.g. two unit squares at angle 0, offset by half a width, share 0.5, giving 0.5 / 1.5 = 1/3.
    return shared / (area_a + area_b - shared);
}
