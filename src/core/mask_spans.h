#pragma once

#include <QImage>
#include <QtGlobal>

// The masks of the cuts, for 8- and 16-bit rasters alike. A pixel is inside
// when its centre lies in the ellipse, or the rounded rectangle, of the box
// (0, 0, w, h); the arithmetic is exact (doubled integer coordinates), so the
// mask is mirror-symmetric and the same at every depth. A radius beyond half
// the shorter side draws as half the shorter side.
enum class MaskShape { None, Ellipse, Rounded };

// The inside pixels of one row: first to last, both included; none when
// first > last.
struct MaskRun
{
    qint64 first;
    qint64 last;
};

// Row y of a w x h mask (w, h >= 1, w * h within MAX_IMAGE_PIXELS).
MaskRun mask_run(MaskShape shape, qint64 w, qint64 h, int radius, qint64 y);

// Clears the alpha of every pixel outside the mask (alpha = min(alpha,
// mask), the mask being opaque or clear), leaving every colour as stored.
// image is Format_RGBA8888 or Format_RGBA64. A rounded mask of radius 0 and
// MaskShape::None change nothing. Throws AppError for another format or a
// size over MAX_IMAGE_PIXELS.
void apply_mask(QImage& image, MaskShape shape, int radius = 0);
