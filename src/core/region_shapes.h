#pragma once

#include "region_hull.h"

#include <QRect>

#include <vector>

// Detected regions as shapes, for detection with turned rectangles: each
// region is its pixels' convex hull, and counts as turned when the hull is
// a rectangle turned far enough to matter.
//
// Turned: the smallest-area rectangle around the hull is at least
// MIN_TURN_DEGREES off the axes, the hull fills at least MIN_RECT_FILL of it
// and its shorter side is at least MIN_TURN_SIDE pixels. Anything else
// (discs, rings, L shapes, text, small specks, an upright block) is a
// straight box.
constexpr double MIN_TURN_DEGREES = 0.2;
constexpr double MIN_RECT_FILL = 0.9;
constexpr double MIN_TURN_SIDE = 32;

struct RegionShape
{
    QRect box; // whole pixels; always the box of the hull
    Hull hull; // of the pixels; a straight shape counts as its box all the same
    qint64 area = 0; // pixels of the regions joined in it
    bool turned = false;
};

// Whether hull is a turned rectangle (as above); fit receives the fitted
// rectangle either way.
bool looks_turned(const Hull& hull, FittedRect* fit = nullptr);

RegionShape make_shape(const QRect& box, Hull hull, qint64 area);

// Joins shapes that are near until none are, like BoxMerger, but a turned
// shape is near what comes within distance of its hull, not of its box (so
// two tilted photos whose boxes overlap stay apart), and the join of shapes
// is the hull of both (turned again if it still looks so). Two straight
// shapes are near and join exactly as BoxMerger's boxes do. Order of the
// result: unspecified. Quadratic in the number of shapes: meant for the few
// hundred regions of a scan, not for a sheet of ten thousand sprites.
std::vector<RegionShape> merge_shapes(std::vector<RegionShape> shapes, int distance);
