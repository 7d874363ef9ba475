/*
 * Turns a stored image upright by its reader's transformation, copying raw pixel bytes so no pixel
 * value is converted. upright_size gives the target size, swapping the sides only for the quarter
 * turn. upright_image allocates an image of that size and format, carries over the colour table
 * and the resolution, and fills each upright pixel from its stored place.
 */
#include "orientation.h"

#include "errors.h"

#include <cstring>

// A 4000x3000 image with Rotate90 gives 4000x3000 transposed, i.e. 3000x4000; mirror and flip
// alone keep the size.
QSize upright_size(const QSize& stored, QImageIOHandler::Transformations transformation)
{
    return transformation.testFlag(QImageIOHandler::TransformationRotate90) ? stored.transposed() : stored;
}

QImage upright_image(const QImage& stored, QImageIOHandler::Transformations transformation)
{
    if (transformation == QImageIOHandler::TransformationNone || stored.isNull())
        return stored;
    const int depth = stored.depth();
    // memcpy moves whole bytes, so formats with less than a byte per pixel, or a part-byte
    // remainder, are refused.
    if (depth < 8 || depth % 8 != 0)
        throw AppError(QStringLiteral("无法转正 %1 位像素的图片").arg(depth));
    const std::size_t bytes = std::size_t(depth / 8);
    const bool mirror = transformation.testFlag(QImageIOHandler::TransformationMirror);
    const bool flip = transformation.testFlag(QImageIOHandler::TransformationFlip);
    const bool turn = transformation.testFlag(QImageIOHandler::TransformationRotate90);
    const int w = stored.width();
    const int h = stored.height();
    QImage upright(upright_size(stored.size(), transformation), stored.format());
    if (upright.isNull())
        throw AppError(QStringLiteral("内存不足 (%1x%2)").arg(w).arg(h));
    upright.setColorTable(stored.colorTable());
    // The resolution of each axis follows its side through the turn.
    upright.setDotsPerMeterX(turn ? stored.dotsPerMeterY() : stored.dotsPerMeterX());
    upright.setDotsPerMeterY(turn ? stored.dotsPerMeterX() : stored.dotsPerMeterY());
    // Upright pixel (u, v) of the mirrored-and-flipped image M (w x h) turned
    // clockwise is M(v, h - 1 - u); without the turn, M(u, v).
    for (int v = 0; v < upright.height(); ++v) {
        uchar* out = upright.scanLine(v);
        for (int u = 0; u < upright.width(); ++u) {
            // Example, stored 4x3 turned only: upright is 3x4. Upright (0, 0) reads stored (0, 2),
            // the bottom-left, as a clockwise turn needs.
            int x = turn ? v : u;
            int y = turn ? h - 1 - u : v;
            if (mirror)
                x = w - 1 - x;
            if (flip)
                y = h - 1 - y;
            std::memcpy(out + bytes * std::size_t(u), stored.constScanLine(y) + bytes * std::size_t(x), bytes);
        }
    }
    return upright;
}
