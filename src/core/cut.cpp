#include "cut.h"

#include "errors.h"
#include "image_size.h"
#include "selection.h"
#include "shapes.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>

namespace {

int whole_coordinate(double value)
{
    if (!std::isfinite(value) || std::abs(value) > MAX_SELECTION_COORDINATE)
        throw AppError(QStringLiteral("选区坐标无效 (%1)").arg(value));
    return static_cast<int>(std::trunc(value));
}

// Integer square root, exact for the values the masks produce (below 2^62).
qint64 isqrt(qint64 v)
{
    qint64 r = static_cast<qint64>(std::sqrt(static_cast<double>(v)));
    while (r > 0 && r * r > v)
        --r;
    while ((r + 1) * (r + 1) <= v)
        ++r;
    return r;
}

qint64 floor_half(qint64 v)
{
    return v >= 0 ? v / 2 : -((-v + 1) / 2);
}

qint64 ceil_half(qint64 v)
{
    return -floor_half(-v);
}

// The masks work in doubled coordinates, where the centre of pixel x is the
// odd number 2x + 1, so every test is exact integer arithmetic and the mask
// comes out mirror-symmetric. A row's inside part is one run of pixels, given
// as the doubled half-width m around the doubled centre c: inside when
// |2x + 1 - c| <= m.
struct RowSpan
{
    qint64 centre;
    qint64 half_width; // negative: the whole row is outside
};

// Keeps alpha only on each row's span (alpha = min(alpha, mask), the mask
// being 255 or 0), leaving every colour byte as stored.
void clear_alpha_outside(QImage& image, const std::function<RowSpan(int)>& span_of_row)
{
    const int w = image.width();
    for (int y = 0; y < image.height(); ++y) {
        const RowSpan span = span_of_row(y);
        qint64 first = w;
        qint64 last = -1;
        if (span.half_width >= 0) {
            first = std::max<qint64>(0, ceil_half(span.centre - span.half_width - 1));
            last = std::min<qint64>(w - 1, floor_half(span.centre + span.half_width - 1));
        }
        uchar* row = image.scanLine(y);
        for (qint64 x = 0; x < w; ++x) {
            if (x < first || x > last)
                row[4 * x + 3] = 0;
        }
    }
}

void check_maskable(const QImage& image)
{
    if (image.format() != QImage::Format_RGBA8888)
        throw AppError(QStringLiteral("遮罩只适用于 RGBA 图片"));
    check_pixel_count(image.width(), image.height(), QStringLiteral("选区"));
}

// Fills piece (RGBA8888, box.size()) with the raster's pixels under box and
// (0,0,0,0) elsewhere. Only the part on the raster is read, and converted when
// the raster is not RGBA8888, so no cut ever copies the whole raster.
void copy_box(const QImage& raster, const QRect& box, QImage& piece)
{
    const QRect inside = box.intersected(raster.rect());
    if (inside != box)
        piece.fill(0u);
    if (inside.isEmpty())
        return;
    QImage converted;
    const QImage* source = &raster;
    QPoint from = inside.topLeft();
    if (raster.format() != QImage::Format_RGBA8888) {
        converted = raster.copy(inside).convertToFormat(QImage::Format_RGBA8888);
        if (converted.isNull())
            throw AppError(QStringLiteral("内存不足 (%1)").arg(size_text(inside.width(), inside.height())));
        source = &converted;
        from = QPoint(0, 0);
    }
    const QPoint to = inside.topLeft() - box.topLeft();
    const std::size_t row_bytes = 4 * std::size_t(inside.width());
    for (int y = 0; y < inside.height(); ++y)
        std::memcpy(piece.scanLine(to.y() + y) + 4 * to.x(),
                    source->constScanLine(from.y() + y) + 4 * from.x(), row_bytes);
}

} // namespace

QRect crop_box(const QPointF& pos, const QRectF& rect)
{
    const int x = whole_coordinate(pos.x() + rect.left());
    const int y = whole_coordinate(pos.y() + rect.top());
    const int w = whole_coordinate(rect.width());
    const int h = whole_coordinate(rect.height());
    if (w <= 0 || h <= 0)
        throw AppError(QStringLiteral("选区尺寸无效 (%1)").arg(size_text(w, h)));
    // QRect(x, y, w, h) computes x + w in int, which overflows near the limit.
    return QRect(QPoint(x, y), QPoint(int(qint64(x) + w - 1), int(qint64(y) + h - 1)));
}

QImage cut_selection(const QImage& raster, const Selection& selection)
{
    if (raster.isNull())
        throw AppError(QStringLiteral("没有已加载的图片"));
    const QRect box = crop_box(QPointF(selection.x, selection.y), QRectF(0, 0, selection.width, selection.height));
    check_pixel_count(box.width(), box.height(), QStringLiteral("选区"));
    QImage piece(box.size(), QImage::Format_RGBA8888);
    if (piece.isNull())
        throw AppError(QStringLiteral("内存不足 (%1)").arg(size_text(box.width(), box.height())));
    copy_box(raster, box, piece);
    if (selection.shape_type == SHAPE_CIRCLE)
        apply_ellipse_mask(piece);
    else if (selection.corner_radius > 0)
        apply_rounded_mask(piece, selection.corner_radius);
    return piece;
}

void apply_ellipse_mask(QImage& image)
{
    check_maskable(image);
    const qint64 w = image.width();
    const qint64 h = image.height();
    // Centre (X, Y) is inside when ((X - w) / w)^2 + ((Y - h) / h)^2 <= 1, that
    // is (X - w)^2 <= w^2 (h^2 - (Y - h)^2) / h^2.
    clear_alpha_outside(image, [w, h](int y) {
        const qint64 dy = 2 * qint64(y) + 1 - h;
        const qint64 limit = (w * w * (h * h - dy * dy)) / (h * h);
        return RowSpan{w, isqrt(limit)};
    });
}

void apply_rounded_mask(QImage& image, int radius)
{
    if (radius <= 0)
        return;
    check_maskable(image);
    const qint64 w = image.width();
    const qint64 h = image.height();
    // A radius beyond half the shorter side draws as half the shorter side.
    const qint64 r2 = std::min<qint64>(2 * qint64(radius), std::min(w, h));
    clear_alpha_outside(image, [w, h, r2](int y) {
        const qint64 cy = 2 * qint64(y) + 1;
        const qint64 corner_dy = cy < r2 ? r2 - cy : (cy > 2 * h - r2 ? cy - (2 * h - r2) : 0);
        return RowSpan{w, (w - r2) + isqrt(r2 * r2 - corner_dy * corner_dy)};
    });
}

