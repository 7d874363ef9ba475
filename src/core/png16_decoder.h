#pragma once

#include <QImage>
#include <QString>

class QIODevice;

// Decodes a 16-bit PNG (any of its colour types, interlaced or not) into a
// Format_RGBA64 raster with the stored samples unaltered and straight alpha:
// grey becomes R = G = B, a tRNS colour alpha 0, no alpha 65535. No gamma or
// profile is applied.
//
// Qt 5.15 reads most 16-bit PNGs exactly, but an RGB one with a tRNS colour
// comes out shifted by a sample in every pixel; libpng straight does not.
//
// Throws AppError: not a PNG of bit depth 16, more than MAX_IMAGE_PIXELS
// (told from the header, before anything is allocated), or damaged data
// (DAMAGED_IMAGE_TEXT).
QImage decode_png16(QIODevice& device);
// The same from a file, opened as the loader opens its files.
QImage decode_png16_file(const QString& path);
