/*
 * Turns a selection's position and size into a whole-pixel QRect, refusing non-finite or
 * out-of-range coordinates and empty sizes.
 */
#include "cut_box.h"

#include "errors.h"

#include <cmath>

namespace {

int whole_coordinate(double value)
{
    if (!std::isfinite(value) || std::abs(value) > MAX_SELECTION_COORDINATE)
        throw AppError(QStringLiteral("选区坐标无效 (%1)").arg(value));
    return static_cast<int>(std::trunc(value));
}

} // namespace

QRect crop_box(const QPointF& pos, const QRectF& rect)
{
    const int x = whole_coordinate(pos.x() + rect.left());
    const int y = whole_coordinate(pos.y() + rect.top());
    const int w = whole_coordinate(rect.width());
    const int h = whole_coordinate(rect.height());
    // Truncation makes a width of 0.7 into 0, which is refused here.
    if (w <= 0 || h <= 0)
        throw AppError(QStringLiteral("选区尺寸无效 (%1x%2)").arg(w).arg(h));
    // QRect(x, y, w, h) computes x + w in int, which overflows near the limit.
    return QRect(QPoint(x, y), QPoint(int(qint64(x) + w - 1), int(qint64(y) + h - 1)));
}
