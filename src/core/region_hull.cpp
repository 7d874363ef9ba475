/*
 * Builds convex hulls of pixel regions in pixel-corner coordinates and fits turned rectangles to
 * them. HullChains takes a region row by row, keeping per side only the outermost corner at each y
 * as a convex left and right chain; two trackers' chains merge by y, and hull() runs both through
 * convex_hull. hulls_near tests closeness of two hulls by separating axes. min_area_rect tries the
 * angle of every hull edge folded into [-45, 45) and keeps the smallest fit, the least turned
 * among equal areas.
 */
#include "region_hull.h"

#include <QtMath>

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

qint64 cross(const GridPoint& o, const GridPoint& a, const GridPoint& b)
{
    // The sign tells on which side of the line from o to a the point b lies, zero when the three
    // are collinear; the products are taken in 64 bits.
    return qint64(a.x - o.x) * (b.y - o.y) - qint64(a.y - o.y) * (b.x - o.x);
}

// Pushes p onto a chain of points in increasing y (one point per y, the
// outermost), keeping it convex: the left chain turns with negative cross
// products, the right one with positive ones.
void push_chain(std::vector<GridPoint>& chain, GridPoint p, bool left)
{
    // Only the outermost point per y stays: the smaller x on the left chain, the larger on the
    // right; a point no further out is dropped.
    if (!chain.empty() && chain.back().y == p.y) {
        if (left ? p.x >= chain.back().x : p.x <= chain.back().x)
            return;
        chain.pop_back();
    }
    // Pops every point that would make a collinear or inward turn, so the chain stays strictly
    // convex.
    while (chain.size() >= 2) {
        const qint64 c = cross(chain[chain.size() - 2], chain.back(), p);
        if (left ? c < 0 : c > 0)
            break;
        chain.pop_back();
    }
    chain.push_back(p);
}

std::vector<GridPoint> merge_chains(const std::vector<GridPoint>& a, const std::vector<GridPoint>& b, bool left)
{
    std::vector<GridPoint> out;
    out.reserve(a.size() + b.size());
    size_t i = 0, j = 0;
    while (i < a.size() || j < b.size()) {
        // Takes the lower y first, a on equal y; push_chain then keeps the outer of two points on
        // one row.
        const bool take_a = j == b.size() || (i < a.size() && a[i].y <= b[j].y);
        push_chain(out, take_a ? a[i++] : b[j++], left);
    }
    return out;
}

struct Turn
{
    double c, s;
};

FittedRect fit_along(const Hull& hull, Turn t, double degrees)
{
    // u along the rect's turned x axis (c, s), v along its y axis (-s, c).
    double u0 = HUGE_VAL, u1 = -HUGE_VAL, v0 = HUGE_VAL, v1 = -HUGE_VAL;
    for (const GridPoint& p : hull) {
        // Projects each point on the turned axes; the centre is turned back by the inverse
        // rotation. E.g. angle 0, hull of a 2 x 3 block at the origin: u 0..2, v 0..3, centre (1,
        // 1.5), width 2, height 3.
        const double u = p.x * t.c + p.y * t.s;
        const double v = -p.x * t.s + p.y * t.c;
        u0 = std::min(u0, u);
        u1 = std::max(u1, u);
        v0 = std::min(v0, v);
        v1 = std::max(v1, v);
    }
    FittedRect fit;
    const double um = (u0 + u1) / 2, vm = (v0 + v1) / 2;
    fit.centre = QPointF(um * t.c - vm * t.s, um * t.s + vm * t.c);
    fit.width = u1 - u0;
    fit.height = v1 - v0;
    fit.angle = degrees;
    return fit;
}

Turn turn_of(double degrees)
{
    // Exact axes at 0 degrees, so the straight fit has no cos/sin rounding.
    if (degrees == 0)
        return {1, 0};
    const double r = qDegreesToRadians(degrees);
    return {std::cos(r), std::sin(r)};
}

} // namespace

Hull convex_hull(std::vector<GridPoint> points)
{
    // Row-major order makes the first point the topmost, then leftmost, where every hull starts;
    // unique needs the sort to drop duplicates.
    std::sort(points.begin(), points.end(),
              [](const GridPoint& a, const GridPoint& b) { return a.y != b.y ? a.y < b.y : a.x < b.x; });
    points.erase(std::unique(points.begin(), points.end()), points.end());
    if (points.size() < 3)
        return points;
    // Andrew's monotone chain, by rows instead of columns.
    Hull hull(2 * points.size());
    size_t k = 0;
    for (const GridPoint& p : points) {
        // A zero cross product pops too, so collinear points never remain.
        while (k >= 2 && cross(hull[k - 2], hull[k - 1], p) <= 0)
            --k;
        hull[k++] = p;
    }
    // The upper pass may not pop into the lower chain; it starts from the last point, already at
    // hull[k - 1].
    const size_t lower = k + 1;
    for (size_t i = points.size() - 1; i-- > 0;) {
        while (k >= lower && cross(hull[k - 2], hull[k - 1], points[i]) <= 0)
            --k;
        hull[k++] = points[i];
    }
    // Drops the last point, which repeats the first.
    hull.resize(k - 1);
    return hull;
}

Hull hull_union(const Hull& a, const Hull& b)
{
    std::vector<GridPoint> points(a);
    points.insert(points.end(), b.begin(), b.end());
    return convex_hull(std::move(points));
}

Hull box_hull(const QRect& box)
{
    // Pixel corners: box (0, 0, 2 x 3) gives (0, 0), (2, 0), (2, 3), (0, 3).
    return convex_hull({{box.left(), box.top()},
                        {box.right() + 1, box.top()},
                        {box.right() + 1, box.bottom() + 1},
                        {box.left(), box.bottom() + 1}});
}

qint64 twice_area(const Hull& hull)
{
    qint64 twice = 0;
    for (size_t i = 0; i < hull.size(); ++i) {
        const GridPoint& p = hull[i];
        const GridPoint& q = hull[(i + 1) % hull.size()];
        // Shoelace sum; the absolute value makes it independent of direction. The 2 x 3 block
        // gives 12.
        twice += qint64(p.x) * q.y - qint64(q.x) * p.y;
    }
    return twice < 0 ? -twice : twice;
}

bool hulls_near(const Hull& a, const Hull& b, int distance)
{
    if (a.empty() || b.empty())
        return false;
    // Separating axes of (a grown by the square of half-side distance) and
    // b: the edge normals of a and of b, and the two axes (the square's).
    const auto separated = [&](qint64 nx, qint64 ny) {
        qint64 a0 = LLONG_MAX, a1 = LLONG_MIN, b0 = LLONG_MAX, b1 = LLONG_MIN;
        for (const GridPoint& p : a) {
            const qint64 d = nx * p.x + ny * p.y;
            a0 = std::min(a0, d);
            a1 = std::max(a1, d);
        }
        for (const GridPoint& p : b) {
            const qint64 d = nx * p.x + ny * p.y;
            b0 = std::min(b0, d);
            b1 = std::max(b1, d);
        }
        // A square of half-side distance widens a's projection by this much each way. Strict
        // comparison makes touching count: corners x 0..2 and 4..6 with distance 2 give 4 > 4
        // false, so near.
        const qint64 slack = qint64(distance) * (std::abs(nx) + std::abs(ny));
        return b0 > a1 + slack || a0 > b1 + slack;
    };
    if (separated(1, 0) || separated(0, 1))
        return false;
    for (const Hull* h : {&a, &b}) {
        for (size_t i = 0; i < h->size(); ++i) {
            const GridPoint& p = (*h)[i];
            const GridPoint& q = (*h)[(i + 1) % h->size()];
            // The edge's normal.
            if (separated(-(q.y - p.y), q.x - p.x))
                return false;
        }
    }
    return true;
}

TurnedRect FittedRect::turned() const
{
    return TurnedRect{QRectF(centre.x() - width / 2, centre.y() - height / 2, width, height), angle};
}

FittedRect min_area_rect(const Hull& hull)
{
    // Starting from angle 0 lets the straight fit win ties; under three points it is the only fit.
    FittedRect best = rect_at_angle(hull, 0);
    if (hull.size() < 3)
        return best;
    for (size_t i = 0; i < hull.size(); ++i) {
        const GridPoint& p = hull[i];
        const GridPoint& q = hull[(i + 1) % hull.size()];
        double degrees = qRadiansToDegrees(std::atan2(double(q.y - p.y), double(q.x - p.x)));
        // Folds the edge angle into [-45, 45): 120 becomes 30, 45 becomes -45.
        degrees -= 90 * std::round(degrees / 90);
        if (degrees >= 45)
            degrees -= 90;
        // Axis-aligned edges are the fit at 0 already.
        if (degrees == 0 || degrees == -90 || degrees == 90)
            continue;
        const FittedRect fit = rect_at_angle(hull, degrees);
        // A relative margin so float noise between equal areas falls to the least-turned rule.
        const double margin = 1e-9 * std::max(1.0, best.area());
        if (fit.area() < best.area() - margin
            || (std::abs(fit.area() - best.area()) <= margin && std::abs(fit.angle) < std::abs(best.angle)))
            best = fit;
    }
    return best;
}

FittedRect rect_at_angle(const Hull& hull, double degrees)
{
    return fit_along(hull, turn_of(degrees), degrees);
}

void HullChains::add_row(int y, int left, int end)
{
    // Both corners y and y + 1 of the row's left and right edges; end is already the right corner.
    // Rows must come in non-decreasing y.
    push_chain(left_, {left, y}, true);
    push_chain(left_, {left, y + 1}, true);
    push_chain(right_, {end, y}, false);
    push_chain(right_, {end, y + 1}, false);
}

void HullChains::absorb(HullChains& other)
{
    // Merging by y keeps both chains convex; other is emptied.
    left_ = merge_chains(left_, other.left_, true);
    right_ = merge_chains(right_, other.right_, false);
    other.clear();
}

Hull HullChains::hull() const
{
    // convex_hull gives the common direction and starting point.
    std::vector<GridPoint> points(left_);
    points.insert(points.end(), right_.begin(), right_.end());
    return convex_hull(std::move(points));
}

void HullChains::clear()
{
    left_.clear();
    right_.clear();
}
