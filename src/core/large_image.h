#pragma once

#include <QImage>
#include <QSize>

// A new image of a photo's size for a decoder to fill, or null when out of
// memory. Touching fresh memory one 4 KiB page at a time costs as much as
// decoding the photo on a virtual machine, so on Linux a buffer of
// LARGE_IMAGE_BYTES or more is mapped with a request for huge pages;
// elsewhere, or when that fails, it is a plain QImage.
//
// What the load relies on here: QImageReader::read(QImage*) decodes into the
// image it is given when that has the size and format the reader would make
// itself. Qt's PNG and JPEG readers do, though Qt does not document it.
// Should a release stop doing so, the reader makes an image of its own: the
// load still works, only slower. tst_large_image fails when that happens.
QImage large_image(const QSize& size, QImage::Format format);

constexpr qint64 LARGE_IMAGE_BYTES = qint64(8) << 20;
