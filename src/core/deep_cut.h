#pragma once

#include <QImage>
#include <QRect>
#include <QString>

// The 16-bit counterpart of cut_selection: cuts box (a crop_box) out of a
// Format_RGBA64 raster into a new RGBA64 image. Pixels outside the raster
// are (0, 0, 0, 0); a circle ("圆形") gets the ellipse mask, another shape
// with corner_radius > 0 the rounded one, exactly as at 8 bits (mask_spans.h).
// Throws AppError: no raster, another format, a box over MAX_IMAGE_PIXELS,
// out of memory.
QImage cut_selection64(const QImage& raster, const QRect& box, const QString& shape_type, int corner_radius);
