#pragma once

#include <QRect>
#include <QVector>

#include <vector>

// The box arithmetic of region detection: joining boxes that are close, and
// putting boxes in reading order. Boxes are QRects of whole pixels (right()
// and bottom() are the last pixel inside).

// Two boxes are near when at most distance columns lie between them
// horizontally and at most distance rows vertically (overlap counts as fewer
// than none), i.e. a grown by distance + 1 on every side meets b.
bool boxes_near(const QRect& a, const QRect& b, int distance);

// Keeps boxes that are pairwise not near: a box inserted near others absorbs
// them into their common box, again and again until it is near none. So the
// result is the one fixed point of "join any two near boxes", whatever the
// order of insertion.
//
// The boxes are filed in a grid of square cells over the domain; a growing
// box scans only the cells its last growth added, and takes over the cells
// of the largest box it absorbs, so a box joined by a long series of small
// ones costs about its outline per join, not its area. Every box must lie
// inside the domain.
class BoxMerger
{
public:
    BoxMerger(const QRect& domain, int distance);

    void insert(const QRect& box);
    int count() const { return live_; }
    QVector<QRect> boxes() const;

private:
    struct Entry
    {
        QRect box;
        bool live = false;
        quint64 found = 0; // the scan that last found it
    };
    struct CellRange
    {
        int x0 = 0, y0 = 0, x1 = -1, y1 = -1; // inclusive; empty when x1 < x0
        bool contains(int x, int y) const { return x >= x0 && x <= x1 && y >= y0 && y <= y1; }
    };

    CellRange cells_touching(const QRect& area) const;
    CellRange cells_inside(const QRect& area) const;
    QRect reach(const QRect& box) const;
    void file(int id, const CellRange& range, const CellRange& already);
    void unfile(int id);
    // The live boxes near box (but self), found in the cells not in skipped.
    void scan(const QRect& box, int self, std::vector<int>& found);
    int new_entry(const QRect& box);

    QRect domain_;
    int distance_ = 0;
    int cell_size_ = 16;
    int columns_ = 0;
    int rows_ = 0;
    std::vector<std::vector<int>> cells_;
    std::vector<Entry> entries_;
    std::vector<int> free_;
    int live_ = 0;
    quint64 scan_ = 0;
    // Scratch space of insert(), kept to spare an allocation per box.
    std::vector<CellRange> skipped_;
    std::vector<int> found_;
};

// Joins every near pair until none is left (see BoxMerger). Order of the
// result: unspecified.
QVector<QRect> merge_boxes(const QVector<QRect>& boxes, int distance);

// Reading order: sorted by top, then left; a row starts at the topmost box
// not yet placed and takes every later box whose top is at most tolerance
// below the row's first top; each row left to right (then top to bottom).
QVector<QRect> reading_order(QVector<QRect> boxes, int tolerance);
// The same order as positions in boxes.
QVector<int> reading_order_indices(const QVector<QRect>& boxes, int tolerance);
// Half the median height of boxes (the upper median), at least 0.
int automatic_row_tolerance(const QVector<QRect>& boxes);
