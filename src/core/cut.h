#pragma once

#include "selection.h"

#include <QImage>
#include <QPointF>
#include <QRect>
#include <QRectF>

// Selection coordinates beyond this magnitude cannot be a real cut.
constexpr double MAX_SELECTION_COORDINATE = double(qint64(1) << 30);

// The whole-pixel box of a selection: position + rectangle, truncated toward
// zero. Throws AppError when a coordinate is out of any sensible range.
QRect crop_box(const QPointF& pos, const QRectF& rect);

// Cuts one selection out of an RGBA8888 raster: pixels outside the raster are
// (0,0,0,0); circles and rounded shapes get their mask, alpha = min(alpha, mask).
QImage cut_selection(const QImage& raster, const Selection& selection);

// Masks: a pixel is inside when its centre lies in the ellipse or the rounded
// rectangle of the box (0, 0, w, h). Only alpha changes; colours stay stored.
void apply_ellipse_mask(QImage& image);
void apply_rounded_mask(QImage& image, int radius);
