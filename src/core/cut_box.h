#pragma once

#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QtGlobal>

// Images larger than this many pixels are refused from their header; no cut
// may be larger either.
constexpr qint64 MAX_IMAGE_PIXELS = qint64(1) << 28;
// Selection coordinates beyond this magnitude cannot be a real cut.
constexpr double MAX_SELECTION_COORDINATE = double(qint64(1) << 30);

// The whole-pixel box of a selection: position + rectangle, truncated toward
// zero. Throws AppError when a coordinate is out of any sensible range.
QRect crop_box(const QPointF& pos, const QRectF& rect);
