/*
 * Builds region shapes from a box, a hull and a pixel count, decides whether a hull is a turned
 * rectangle, and merges nearby shapes. merge_shapes drives the merge: it tests pairs with
 * shapes_near and combines them with joined. Both make_shape and joined take the turned flag from
 * looks_turned, so a merged shape is judged again by its combined hull.
 */
#include "region_shapes.h"

#include "region_boxes.h"

#include <algorithm>
#include <cmath>

namespace {

bool shapes_near(const RegionShape& a, const RegionShape& b, int distance)
{
    // The box holds the shape, so boxes that are not near settle it.
    if (!boxes_near(a.box, b.box, distance))
        return false;
    // Two straight shapes are judged by their boxes alone, so the box test above has already
    // decided.
    if (!a.turned && !b.turned)
        return true;
    // A straight shape enters the hull test as the hull of its box, since a straight shape stands
    // for its whole box.
    return hulls_near(a.turned ? a.hull : box_hull(a.box), b.turned ? b.hull : box_hull(b.box), distance);
}

RegionShape joined(const RegionShape& a, const RegionShape& b)
{
    RegionShape out;
    out.box = a.box | b.box;
    out.hull = hull_union(a.hull, b.hull);
    out.area = a.area + b.area;
    out.turned = looks_turned(out.hull);
    return out;
}

} // namespace

bool looks_turned(const Hull& hull, FittedRect* fit_out)
{
    const FittedRect fit = min_area_rect(hull);
    if (fit_out)
        *fit_out = fit;
    // Too little tilt, or a fitted rectangle too thin, makes the shape straight before any fill is
    // computed.
    if (std::abs(fit.angle) < MIN_TURN_DEGREES || std::min(fit.width, fit.height) < MIN_TURN_SIDE)
        return false;
    // Half of twice_area must reach MIN_RECT_FILL of the fitted area: a hull of 900 in a rectangle
    // of 1000 passes at exactly 0.9.
    return twice_area(hull) / 2.0 >= MIN_RECT_FILL * fit.area();
}

RegionShape make_shape(const QRect& box, Hull hull, qint64 area)
{
    RegionShape shape;
    shape.box = box;
    shape.hull = std::move(hull);
    shape.area = area;
    shape.turned = looks_turned(shape.hull);
    return shape;
}

std::vector<RegionShape> merge_shapes(std::vector<RegionShape> shapes, int distance)
{
    // Each shape in turn joins every kept shape near it, again and again
    // while its growth brings more near; then it is kept.
    std::vector<RegionShape> kept;
    kept.reserve(shapes.size());
    for (RegionShape& shape : shapes) {
        RegionShape current = std::move(shape);
        bool grew = true;
        // The sweep repeats because a grown current may now be near kept shapes it passed over
        // earlier.
        while (grew) {
            grew = false;
            for (size_t i = 0; i < kept.size();) {
                if (shapes_near(current, kept[i], distance)) {
                    current = joined(current, kept[i]);
                    // Swap-and-pop removes kept[i] without shifting; i stays put so the shape
                    // moved into slot i is tested next.
                    kept[i] = std::move(kept.back());
                    kept.pop_back();
                    grew = true;
                } else {
                    ++i;
                }
            }
        }
        kept.push_back(std::move(current));
    }
    return kept;
}
