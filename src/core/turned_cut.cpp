/*
 * Makes the upright cut of a turned selection. It checks the raster, angle and size, then
 * allocates an RGBA8888 or RGBA64 output to match how wide the raster's channels are. At angle 0
 * it copies the box directly. Otherwise sample_turned turns each output pixel's centre about the
 * region's centre, and a Sampler returns the bilinear, alpha-weighted value there. A raster not
 * already in the output format is converted only over the area the cut can read, and the Sampler's
 * origin maps raster coordinates into that copy.
 */
#include "turned_cut.h"

#include "cut.h"
#include "errors.h"
#include "image_size.h"
#include "turned_region.h"

#include <QtMath>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

QImage make_image(int w, int h, QImage::Format format)
{
    QImage image(w, h, format);
    // A null QImage means the allocation failed, so it becomes AppError rather than an image
    // nobody can write into.
    if (image.isNull())
        throw AppError(QStringLiteral("内存不足 (%1)").arg(size_text(w, h)));
    return image;
}

// The plain cut: the raster's pixels under box, (0,0,0,0) elsewhere.
void copy_box(const QImage& raster, const QRect& box, QImage& piece, int bytes_per_pixel)
{
    // The row copies never touch pixels of box that lie outside the raster, so the piece is
    // cleared only when box sticks out; otherwise every pixel gets overwritten.
    const QRect inside = box.intersected(raster.rect());
    if (inside != box)
        piece.fill(0u);
    if (inside.isEmpty())
        return;
    // to is where the copied part lands in piece; e.g. box at (-3, 2) clipped to inside at (0, 2)
    // gives to = (3, 0), so each row is written 3 pixels in.
    const QPoint to = inside.topLeft() - box.topLeft();
    const size_t row_bytes = size_t(bytes_per_pixel) * size_t(inside.width());
    for (int y = 0; y < inside.height(); ++y)
        std::memcpy(piece.scanLine(to.y() + y) + size_t(bytes_per_pixel) * size_t(to.x()),
                    raster.constScanLine(inside.top() + y) + size_t(bytes_per_pixel) * size_t(inside.left()),
                    row_bytes);
}

// Channels of one pixel as stored: R, G, B, A of T (uchar or quint16).
template <typename T>
struct Sampler
{
    const QImage& source;
    QPoint origin; // raster position of source pixel (0, 0)
    static constexpr float top = float(T(~T(0)));

    const T* at(int i, int j) const
    {
        // Assumes four channels of T per pixel, so source must be RGBA8888 for uchar or RGBA64 for
        // quint16.
        return reinterpret_cast<const T*>(source.constScanLine(j)) + 4 * i;
    }

    // The bilinear sample at raster point (u, v) + (0.5, 0.5), into out.
    void sample(double u, double v, T* out) const
    {
        // u and v are already shifted by half a pixel, so floor gives the upper-left of the four
        // pixel centres around the point, and fx, fy its distance from them.
        const double fu = std::floor(u);
        const double fv = std::floor(v);
        const float fx = float(u - fu);
        const float fy = float(v - fv);
        // Far outside, the index would not fit an int.
        const double i0d = fu - origin.x();
        const double j0d = fv - origin.y();
        const int w = source.width();
        const int h = source.height();
        // Below -1 or at w or more, all four neighbours are outside source, giving transparent
        // black; testing the double first keeps the int conversion in range.
        if (i0d < -1 || j0d < -1 || i0d >= w || j0d >= h) {
            out[0] = out[1] = out[2] = out[3] = 0;
            return;
        }
        const int i0 = int(i0d);
        const int j0 = int(j0d);
        const float weight[4] = {(1 - fx) * (1 - fy), fx * (1 - fy), (1 - fx) * fy, fx * fy};
        const T* px[4] = {nullptr, nullptr, nullptr, nullptr};
        const bool left = i0 >= 0, right = i0 + 1 < w, upper = j0 >= 0, lower = j0 + 1 < h;
        if (upper && left)
            px[0] = at(i0, j0);
        if (upper && right)
            px[1] = at(i0 + 1, j0);
        if (lower && left)
            px[2] = at(i0, j0 + 1);
        if (lower && right)
            px[3] = at(i0 + 1, j0 + 1);
        float alpha = 0;
        float premultiplied[3] = {0, 0, 0};
        float plain[3] = {0, 0, 0};
        for (int k = 0; k < 4; ++k) {
            if (!px[k])
                continue;
            // Colour is weighted by weight times alpha; e.g. halfway between opaque red and a
            // transparent pixel, alpha is 127.5 (rounded to 128) and the colour stays pure red.
            const float wa = weight[k] * float(px[k][3]);
            alpha += wa;
            for (int c = 0; c < 3; ++c) {
                premultiplied[c] += wa * float(px[k][c]);
                plain[c] += weight[k] * float(px[k][c]);
            }
        }
        for (int c = 0; c < 3; ++c)
            out[c] = to_channel(alpha > 0 ? premultiplied[c] / alpha : plain[c]);
        out[3] = to_channel(alpha);
    }

    // Rounds half up and clamps to 0..top (255 or 65535), so float drift cannot wrap a channel.
    static T to_channel(float value) { return T(std::min(top, std::max(0.0f, std::floor(value + 0.5f)))); }
};

template <typename T>
void sample_turned(const QImage& source, const QPoint& origin, const QRect& box, const QPointF& centre,
                   double degrees, QImage& out)
{
    const Sampler<T> sampler{source, origin};
    const double radians = qDegreesToRadians(degrees);
    const double c = std::cos(radians);
    const double s = std::sin(radians);
    for (int q = 0; q < box.height(); ++q) {
        T* row = reinterpret_cast<T*>(out.scanLine(q));
        // dx, dy place the output pixel's centre relative to the turning centre; x, y are where it
        // lands after turning, by the same formula as turned_point.
        const double dy = double(box.top()) + q + 0.5 - centre.y();
        for (int p = 0; p < box.width(); ++p) {
            const double dx = double(box.left()) + p + 0.5 - centre.x();
            const double x = centre.x() + dx * c - dy * s;
            const double y = centre.y() + dx * s + dy * c;
            // The 0.5 moves from edge to centre coordinates, so a point exactly on a pixel's
            // centre gets fx = fy = 0 and that pixel alone.
            sampler.sample(x - 0.5, y - 0.5, row + 4 * p);
        }
    }
}

// The raster pixels a turned cut can read: the bounds of the turned box, one
// more pixel around for the bilinear neighbours, clipped to the raster.
QRect source_area(const QImage& raster, const QRect& box, const QPointF& centre, double degrees)
{
    const QRectF b(box);
    double left = HUGE_VAL, right = -HUGE_VAL, top = HUGE_VAL, bottom = -HUGE_VAL;
    for (const QPointF& corner : {b.topLeft(), b.topRight(), b.bottomLeft(), b.bottomRight()}) {
        const QPointF p = turned_point(corner, centre, degrees);
        left = std::min(left, p.x());
        right = std::max(right, p.x());
        top = std::min(top, p.y());
        bottom = std::max(bottom, p.y());
    }
    const QRectF area = QRectF(QPointF(left - 1, top - 1), QPointF(right + 1, bottom + 1))
                            .intersected(QRectF(raster.rect()));
    if (area.isEmpty())
        return QRect();
    // floor and ceil widen to whole pixels, and the -1 reflects QRect's inclusive bottom-right;
    // e.g. a span from 2.3 to 5.6 becomes pixels 2 to 5.
    return QRect(QPoint(int(std::floor(area.left())), int(std::floor(area.top()))),
                 QPoint(int(std::ceil(area.right())) - 1, int(std::ceil(area.bottom())) - 1))
        .intersected(raster.rect());
}

bool is_wide(QImage::Format format)
{
    return format == QImage::Format_RGBA64 || format == QImage::Format_RGBX64
           || format == QImage::Format_RGBA64_Premultiplied || format == QImage::Format_A2BGR30_Premultiplied
           || format == QImage::Format_A2RGB30_Premultiplied || format == QImage::Format_BGR30
           || format == QImage::Format_RGB30 || format == QImage::Format_Grayscale16;
}

} // namespace

QImage straightened_cut(const QImage& raster, const QRectF& region, double degrees)
{
    if (raster.isNull())
        throw AppError(QStringLiteral("没有已加载的图片"));
    const QString angle = angle_problem(degrees);
    if (!angle.isEmpty())
        throw AppError(QStringLiteral("选区") + angle);
    const QRect box = crop_box(QPointF(0, 0), region);
    // The product is taken in qint64 so large sides cannot overflow int before the limit check.
    if (qint64(box.width()) * box.height() > MAX_IMAGE_PIXELS)
        throw AppError(QStringLiteral("选区尺寸过大 (%1)").arg(size_text(box.width(), box.height())));

    const bool wide = is_wide(raster.format());
    const QImage::Format format = wide ? QImage::Format_RGBA64 : QImage::Format_RGBA8888;
    QImage out = make_image(box.width(), box.height(), format);
    const bool native = raster.format() == format;

    if (degrees == 0) {
        if (native) {
            copy_box(raster, box, out, wide ? 8 : 4);
            return out;
        }
        // Only the part inside the raster is converted; e.g. box (-5, -5, 10, 10) over inside (0,
        // 0, 5, 5) fills out's lower-right quarter, the rest staying clear.
        const QRect inside = box.intersected(raster.rect());
        const QImage part = inside.isEmpty() ? QImage() : raster.copy(inside).convertToFormat(format);
        if (!inside.isEmpty() && part.isNull())
            throw AppError(QStringLiteral("内存不足 (%1)").arg(size_text(inside.width(), inside.height())));
        out.fill(0u);
        if (!inside.isEmpty())
            copy_box(part, box.translated(-inside.topLeft()), out, wide ? 8 : 4);
        return out;
    }

    // The untruncated region's centre, not box's.
    const QPointF centre = region.center();
    QImage converted;
    const QImage* source = &raster;
    QPoint origin(0, 0);
    if (!native) {
        // origin tells the sampler where the converted copy sits in the raster; an empty area
        // means every sample falls outside.
        const QRect area = source_area(raster, box, centre, degrees);
        if (area.isEmpty()) {
            out.fill(0u);
            return out;
        }
        converted = raster.copy(area).convertToFormat(format);
        if (converted.isNull())
            throw AppError(QStringLiteral("内存不足 (%1)").arg(size_text(area.width(), area.height())));
        source = &converted;
        origin = area.topLeft();
    }
    if (wide)
        sample_turned<quint16>(*source, origin, box, centre, degrees, out);
    else
        sample_turned<uchar>(*source, origin, box, centre, degrees, out);
    return out;
}
