#pragma once

#include <QImage>
#include <QImageIOHandler>
#include <QSize>

// "按拍摄方向": turning a stored image upright by the transformation its
// reader reports (QImageReader::transformation(), read with autoTransform
// off, which ImageDecoder::transformation() gives: the EXIF orientation of
// a JPEG). As Qt applies it: first the mirror
// (left-right) and the flip (top-bottom), then a quarter turn clockwise.

// The size of the upright image: width and height trade places when the
// transformation turns by a quarter.
QSize upright_size(const QSize& stored, QImageIOHandler::Transformations transformation);

// Each pixel of the stored image moved to its upright place, none changed:
// any format of 8, 16, 24, 32 or 64 bits a pixel (the RGBA8888 and RGBA64
// rasters with their straight alpha, the display's RGB32 and premultiplied
// ARGB32 alike), so the window and the batch turn the same way. The image
// itself comes back for TransformationNone. Throws AppError when out of
// memory or for a format of fewer bits.
QImage upright_image(const QImage& stored, QImageIOHandler::Transformations transformation);
