/*
 * Cuts a box out of a 16-bit RGBA64 raster by copying whole rows of bytes, then masks the piece to
 * the selection's shape. The checks run before the piece is allocated. Any part of the box off the
 * raster is zero-filled, which makes it fully transparent.
 */
#include "deep_cut.h"

#include "errors.h"
#include "image_size.h"
#include "mask_spans.h"
#include "shapes.h"

#include <cstring>

QImage cut_selection64(const QImage& raster, const QRect& box, const QString& shape_type, int corner_radius)
{
    if (raster.isNull())
        throw AppError(QStringLiteral("没有已加载的图片"));
    if (raster.format() != QImage::Format_RGBA64)
        throw AppError(QStringLiteral("16 位裁切只适用于 RGBA64 图片"));
    const QString size = QStringLiteral("%1x%2").arg(box.width()).arg(box.height());
    if (box.isEmpty())
        throw AppError(QStringLiteral("选区尺寸无效 (%1)").arg(size));
    // The product is taken in 64 bits so that large sides cannot overflow int.
    if (qint64(box.width()) * box.height() > MAX_IMAGE_PIXELS)
        throw AppError(QStringLiteral("选区尺寸过大 (%1)").arg(size));
    QImage piece(box.size(), QImage::Format_RGBA64);
    if (piece.isNull())
        throw AppError(QStringLiteral("内存不足 (%1)").arg(size));
    const QRect inside = box.intersected(raster.rect());
    // When the box lies wholly on the raster, the copied rows cover every byte, so clearing is
    // skipped.
    if (inside != box)
        std::memset(piece.bits(), 0, std::size_t(piece.sizeInBytes()));
    if (!inside.isEmpty()) {
        // Example: a box at (-3, -2) clipped to a raster at the origin gives to = (3, 2).
        const QPoint to = inside.topLeft() - box.topLeft();
        // Each RGBA64 pixel takes 8 bytes.
        const std::size_t row_bytes = 8 * std::size_t(inside.width());
        for (int y = 0; y < inside.height(); ++y)
            std::memcpy(piece.scanLine(to.y() + y) + 8 * std::size_t(to.x()),
                        raster.constScanLine(inside.top() + y) + 8 * std::size_t(inside.left()), row_bytes);
    }
    if (shape_type == SHAPE_CIRCLE)
        apply_mask(piece, MaskShape::Ellipse);
    else
        apply_mask(piece, MaskShape::Rounded, corner_radius);
    return piece;
}
