#include "mask_spans.h"

#include "errors.h"
#include "image_size.h"

#include <algorithm>
#include <cmath>

namespace {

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

// In doubled coordinates the centre of pixel x is the odd number 2x + 1; a
// row's inside part is |2x + 1 - centre| <= half_width (none when negative).
MaskRun run_of(qint64 w, qint64 centre, qint64 half_width)
{
    if (half_width < 0)
        return {w, -1};
    return {std::max<qint64>(0, ceil_half(centre - half_width - 1)),
            std::min<qint64>(w - 1, floor_half(centre + half_width - 1))};
}

template <typename Sample>
void clear_alpha_outside(QImage& image, MaskShape shape, int radius)
{
    const qint64 w = image.width();
    const qint64 h = image.height();
    for (qint64 y = 0; y < h; ++y) {
        const MaskRun run = mask_run(shape, w, h, radius, y);
        auto* row = reinterpret_cast<Sample*>(image.scanLine(int(y)));
        for (qint64 x = 0; x < w; ++x) {
            if (x < run.first || x > run.last)
                row[4 * x + 3] = 0;
        }
    }
}

} // namespace

MaskRun mask_run(MaskShape shape, qint64 w, qint64 h, int radius, qint64 y)
{
    if (shape == MaskShape::Ellipse) {
        // Centre (X, Y) is inside when ((X - w) / w)^2 + ((Y - h) / h)^2 <= 1,
        // that is (X - w)^2 <= w^2 (h^2 - (Y - h)^2) / h^2.
        const qint64 dy = 2 * y + 1 - h;
        return run_of(w, w, isqrt((w * w * (h * h - dy * dy)) / (h * h)));
    }
    if (shape == MaskShape::Rounded && radius > 0) {
        const qint64 r2 = std::min<qint64>(2 * qint64(radius), std::min(w, h));
        const qint64 cy = 2 * y + 1;
        const qint64 corner_dy = cy < r2 ? r2 - cy : (cy > 2 * h - r2 ? cy - (2 * h - r2) : 0);
        return run_of(w, w, (w - r2) + isqrt(r2 * r2 - corner_dy * corner_dy));
    }
    return {0, w - 1};
}

void apply_mask(QImage& image, MaskShape shape, int radius)
{
    if (shape == MaskShape::None || (shape == MaskShape::Rounded && radius <= 0))
        return;
    const bool deep = image.format() == QImage::Format_RGBA64;
    if (!deep && image.format() != QImage::Format_RGBA8888)
        throw AppError(QStringLiteral("遮罩只适用于 RGBA 图片"));
    if (qint64(image.width()) * image.height() > MAX_IMAGE_PIXELS)
        throw AppError(QStringLiteral("选区尺寸过大 (%1x%2)").arg(image.width()).arg(image.height()));
    if (deep)
        clear_alpha_outside<quint16>(image, shape, radius);
    else
        clear_alpha_outside<uchar>(image, shape, radius);
}
