/*
 * Cuts a selection's whole-pixel box out of a raster into a new RGBA8888 image and masks circles
 * and rounded shapes. crop_box turns the selection's floating position and size into a QRect.
 * copy_box copies the part that overlaps the raster row by row and leaves the rest transparent.
 * The mask functions check the image before handing it to apply_mask.
 */
#include "cut.h"

#include "errors.h"
#include "image_size.h"
#include "mask_spans.h"
#include "selection.h"
#include "shapes.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Truncates toward zero: 2.9 becomes 2 and -2.9 becomes -2; NaN, infinities and magnitudes past
// MAX_SELECTION_COORDINATE throw, so the int cast cannot overflow.
int whole_coordinate(double value)
{
    if (!std::isfinite(value) || std::abs(value) > MAX_SELECTION_COORDINATE)
        throw AppError(QStringLiteral("选区坐标无效 (%1)").arg(value));
    return static_cast<int>(std::trunc(value));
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
    // The fill is needed only when part of the box lies off the raster; a box wholly inside is
    // overwritten by the copy.
    if (inside != box)
        piece.fill(0u);
    if (inside.isEmpty())
        return;
    QImage converted;
    const QImage* source = &raster;
    QPoint from = inside.topLeft();
    if (raster.format() != QImage::Format_RGBA8888) {
        // Only the overlapping part is converted, so reading starts at its own (0, 0).
        converted = raster.copy(inside).convertToFormat(QImage::Format_RGBA8888);
        if (converted.isNull())
            throw AppError(QStringLiteral("内存不足 (%1)").arg(size_text(inside.width(), inside.height())));
        source = &converted;
        from = QPoint(0, 0);
    }
    // A box at (-10, 5) gives an overlap starting at (0, 5), so its rows land at column 10, row 0
    // of piece.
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
    // The pixel count is checked before the piece is allocated.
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
    apply_mask(image, MaskShape::Ellipse);
}

void apply_rounded_mask(QImage& image, int radius)
{
    // A radius of 0 or less returns without checking the image at all.
    if (radius <= 0)
        return;
    check_maskable(image);
    apply_mask(image, MaskShape::Rounded, radius);
}
