#pragma once

#include <QString>

// Images larger than this many pixels are refused from their header, and no
// cut may be larger: it also keeps the exact mask arithmetic inside 64 bits.
constexpr qint64 MAX_IMAGE_PIXELS = qint64(1) << 28;

// "{w}x{h}".
QString size_text(qint64 w, qint64 h);

// Throws AppError "{what}尺寸过大 ({w}x{h})" beyond MAX_IMAGE_PIXELS.
void check_pixel_count(qint64 w, qint64 h, const QString& what);
