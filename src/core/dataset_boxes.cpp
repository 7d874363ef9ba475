/*
 * Turns a run's selections into data-set boxes and categories. category_of and dataset_categories
 * name each selection's category. check_dataset throws on a run that cannot be written. place_box
 * clips a selection's region, turned or not, to its image. Upright regions are clipped by
 * intersecting two rectangles. Turned ones pass through clip_to_edge once per image edge, and
 * shoelace_area then measures the result.
 */
#include "dataset_boxes.h"

#include "cut.h"
#include "errors.h"
#include "layout.h"
#include "selection.h"
#include "selection_name.h"
#include "shapes.h"
#include "turned_region.h"

#include <QHash>
#include <QSet>
#include <QtMath>

#include <algorithm>
#include <cmath>

const QString UNNAMED_CATEGORY = QStringLiteral("unnamed");

namespace {

// One step of Sutherland-Hodgman: keeps the part of polygon on the inner side
// of the line coordinate `axis` == limit (x for axis 0, y for 1).
std::vector<QPointF> clip_to_edge(const std::vector<QPointF>& polygon, int axis, double limit,
                                  bool keep_above)
{
    // Only the compared coordinate matters, so one routine serves all four edges.
    const auto coordinate = [axis](const QPointF& p) { return axis == 0 ? p.x() : p.y(); };
    const auto inside = [&](const QPointF& p) {
        return keep_above ? coordinate(p) >= limit : coordinate(p) <= limit;
    };
    const auto crossing = [&](const QPointF& a, const QPointF& b) {
        // Called only when a and b lie on opposite sides of the line, so the denominator is never
        // zero. Example: a.x = -2, b.x = 2, limit 0 gives t = 0.5.
        const double t = (limit - coordinate(a)) / (coordinate(b) - coordinate(a));
        QPointF p = a + (b - a) * t;
        // On the edge exactly, whatever the rounding of t.
        if (axis == 0)
            p.setX(limit);
        else
            p.setY(limit);
        return p;
    };
    std::vector<QPointF> kept;
    for (std::size_t i = 0; i < polygon.size(); ++i) {
        const QPointF& current = polygon[i];
        // For i = 0 this wraps to the last vertex, closing the polygon. An empty polygon never
        // enters the loop, so the modulo never divides by zero.
        const QPointF& previous = polygon[(i + polygon.size() - 1) % polygon.size()];
        // Inside to inside keeps current. Outside to inside adds the crossing, then current.
        // Inside to outside adds only the crossing. Outside to outside adds nothing.
        if (inside(current)) {
            if (!inside(previous))
                kept.push_back(crossing(previous, current));
            kept.push_back(current);
        } else if (inside(previous)) {
            kept.push_back(crossing(previous, current));
        }
    }
    // Holds fewer than three points, or none, when the polygon lies outside the edge.
    return kept;
}

double shoelace_area(const std::vector<QPointF>& polygon)
{
    // Sums twice the signed area; the absolute value makes the winding direction irrelevant.
    // Example: (0,0), (1,0), (1,1), (0,1) sums to 2, giving an area of 1.
    double twice = 0;
    for (std::size_t i = 0; i < polygon.size(); ++i) {
        const QPointF& a = polygon[i];
        const QPointF& b = polygon[(i + 1) % polygon.size()];
        twice += a.x() * b.y() - b.x() * a.y();
    }
    return std::abs(twice) / 2;
}

bool finite_in(double v, double lo, double hi)
{
    // NaN and infinities fail isfinite, so they are rejected.
    return std::isfinite(v) && v >= lo && v <= hi;
}

} // namespace

QString category_of(const Selection& selection)
{
    // A selection literally named like UNNAMED_CATEGORY falls into the same category as unnamed
    // ones.
    return selection.name.isEmpty() ? UNNAMED_CATEGORY : selection.name;
}

QStringList dataset_categories(const DatasetRun& run)
{
    QStringList categories;
    // seen gives quick duplicate checks, while categories keeps first-appearance order.
    QSet<QString> seen;
    for (const DatasetImage& image : run.images) {
        for (const Selection& selection : image.selections) {
            const QString category = category_of(selection);
            if (!seen.contains(category)) {
                seen.insert(category);
                categories << category;
            }
        }
    }
    return categories;
}

void check_dataset(const DatasetRun& run)
{
    QHash<QString, int> stems;
    for (int i = 0; i < run.images.size(); ++i) {
        const DatasetImage& image = run.images.at(i);
        const QString where = QStringLiteral("第 %1 张图片 %2").arg(i + 1).arg(image.path);
        if (image.path.isEmpty())
            throw AppError(QStringLiteral("第 %1 张图片没有路径").arg(i + 1));
        if (image.size.width() <= 0 || image.size.height() <= 0)
            throw AppError(QStringLiteral("%1 的尺寸无效 (%2x%3)")
                               .arg(where)
                               .arg(image.size.width())
                               .arg(image.size.height()));
        if (image.stem.isEmpty())
            throw AppError(QStringLiteral("%1 的输出名为空").arg(where));
        // Case folding makes stems that differ only in letter case collide. The stored value is
        // the 1-based index quoted in the error.
        const QString key = image.stem.toCaseFolded();
        if (stems.contains(key))
            throw AppError(QStringLiteral("%1 与第 %2 张图片的输出名相同: %3")
                               .arg(where)
                               .arg(stems.value(key))
                               .arg(image.stem));
        stems.insert(key, i + 1);
        for (int j = 0; j < image.selections.size(); ++j) {
            const Selection& s = image.selections.at(j);
            const QString place = QStringLiteral("%1 的第 %2 个选区").arg(where).arg(j + 1);
            const double limit = MAX_SELECTION_COORDINATE;
            // Position may be negative, but width and height must be at least MIN_SHAPE_SIZE.
            if (!finite_in(s.x, -limit, limit) || !finite_in(s.y, -limit, limit)
                || !finite_in(s.width, MIN_SHAPE_SIZE, limit) || !finite_in(s.height, MIN_SHAPE_SIZE, limit))
                throw AppError(QStringLiteral("%1的区域无效").arg(place));
            if (!finite_in(s.angle, -MAX_TURN_DEGREES, MAX_TURN_DEGREES))
                throw AppError(QStringLiteral("%1的角度必须在 -45 到 45 之间").arg(place));
            const QString problem = selection_name_problem(s.name);
            if (!problem.isEmpty())
                throw AppError(QStringLiteral("%1的名称%2").arg(place, problem));
        }
    }
}

PlacedBox place_box(const Selection& selection, const QSize& image_size)
{
    PlacedBox placed;
    // Any nonzero angle, however small, takes the polygon path.
    placed.turned = selection.angle != 0;
    // corners are set even when the box ends up wholly outside the image.
    placed.corners = turned_corners(selection.region(), selection.angle);
    const double w = image_size.width();
    const double h = image_size.height();
    if (!placed.turned) {
        const QRectF inside = selection.region().intersected(QRectF(0, 0, w, h));
        // Nothing inside: outline stays empty and area 0, and bounds keeps its default.
        if (inside.width() <= 0 || inside.height() <= 0)
            return placed;
        placed.outline = {inside.topLeft(), inside.topRight(), inside.bottomRight(), inside.bottomLeft()};
        placed.bounds = inside;
        placed.area = inside.width() * inside.height();
        return placed;
    }
    std::vector<QPointF> outline(placed.corners.begin(), placed.corners.end());
    // Clips against x >= 0, x <= w, y >= 0, then y <= h; each pass may add or drop vertices.
    outline = clip_to_edge(outline, 0, 0, true);
    outline = clip_to_edge(outline, 0, w, false);
    outline = clip_to_edge(outline, 1, 0, true);
    outline = clip_to_edge(outline, 1, h, false);
    // Fewer than three vertices cannot enclose area.
    const double area = outline.size() >= 3 ? shoelace_area(outline) : 0;
    if (area <= 0)
        return placed;
    // Bounds come from the outline's extreme x and y, so they never reach past the image.
    const auto [left, right] = std::minmax_element(
        outline.begin(), outline.end(), [](const QPointF& a, const QPointF& b) { return a.x() < b.x(); });
    const auto [top, bottom] = std::minmax_element(
        outline.begin(), outline.end(), [](const QPointF& a, const QPointF& b) { return a.y() < b.y(); });
    placed.bounds = QRectF(QPointF(left->x(), top->y()), QPointF(right->x(), bottom->y()));
    placed.outline = std::move(outline);
    placed.area = area;
    return placed;
}
