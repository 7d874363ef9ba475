/*
 * Formats a size as "wxh" and throws an AppError when w times h exceeds MAX_IMAGE_PIXELS.
 */
#include "image_size.h"

#include "errors.h"

QString size_text(qint64 w, qint64 h)
{
    return QStringLiteral("%1x%2").arg(w).arg(h);
}

void check_pixel_count(qint64 w, qint64 h, const QString& what)
{
    if (w * h > MAX_IMAGE_PIXELS)
        throw AppError(QStringLiteral("%1尺寸过大 (%2)").arg(what, size_text(w, h)));
}

