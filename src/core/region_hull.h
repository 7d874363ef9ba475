#pragma once

#include "turned_region.h"

#include <QRect>

#include <vector>

// Convex hulls of pixel regions, and the rectangles fitted to them.
//
// Points are pixel corners: pixel (x, y) is the square from corner (x, y) to
// corner (x + 1, y + 1), so the hull of a region covers its pixels whole and
// the hull of a w x h block is exactly that block.

struct GridPoint
{
    int x = 0;
    int y = 0;
    bool operator==(const GridPoint& o) const { return x == o.x && y == o.y; }
};

// A convex polygon without repeated or collinear points, going round one way
// (the same for every hull), starting at its topmost point (then leftmost).
// At least four points for a region of at least one pixel.
using Hull = std::vector<GridPoint>;

Hull convex_hull(std::vector<GridPoint> points);
Hull hull_union(const Hull& a, const Hull& b);
// The hull of a box of whole pixels (QRect: right() and bottom() inside).
Hull box_hull(const QRect& box);
// Twice the area (exact).
qint64 twice_area(const Hull& hull);

// Whether the hulls come within distance of each other in the chessboard
// sense: at most distance columns and at most distance rows lie between them
// (touching and overlapping count). For two box hulls this is exactly
// boxes_near() of region_boxes.h.
bool hulls_near(const Hull& a, const Hull& b, int distance);

// A rectangle fitted to a hull: centre, side lengths and angle in degrees in
// [-45, 45), positive clockwise on screen (see TurnedRect).
struct FittedRect
{
    QPointF centre;
    double width = 0;
    double height = 0;
    double angle = 0;
    double area() const { return width * height; }
    TurnedRect turned() const;
};

// The smallest-area rectangle holding the hull (one of its sides lies along
// an edge of the hull); among rectangles of equal area, the least turned.
FittedRect min_area_rect(const Hull& hull);
// The smallest rectangle holding the hull at the given angle.
FittedRect rect_at_angle(const Hull& hull, double degrees);

// The hull of a region given row by row (rows in increasing order, each as
// its leftmost pixel and one past its rightmost), kept as its left and right
// chains so that a row costs amortised constant time and the memory stays
// the size of the hull. Two trackers' chains can be joined.
class HullChains
{
public:
    // Pixels [left, end) of row y, y at least the last row added.
    void add_row(int y, int left, int end);
    void absorb(HullChains& other);
    Hull hull() const;
    void clear();
    bool empty() const { return left_.empty(); }

private:
    std::vector<GridPoint> left_;
    std::vector<GridPoint> right_;
};
