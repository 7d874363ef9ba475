#pragma once

#include <QImage>
#include <QSize>
#include <QString>

#include <optional>

class QMimeData;

// Decodes a file by its content into an RGBA8888 raster (first frame, as
// stored); the plain 8-bit PNGs of most sources through read_plain_png, the
// same pixels faster. Throws AppError with the reason.
QImage decode_image_file(const QString& path);

// The size a file's header claims for its first frame, read without
// decoding and through the same checks as decode_image_file before it
// decodes: only a regular file, and only a format the program opens (the
// size of any other would already be a parse: of a whole SVG document,
// which may name itself or a FIFO). Invalid when the header does not tell.
// Throws AppError with the reason it refuses.
QSize read_header_size(const QString& path);

// What a file load keeps: the raster to cut from and the image the pixmap
// is made of. For the decoders' usual formats each pixel is read once, and
// there are never more than these two full-size buffers.
struct DecodedImage
{
    QImage raster;
    QImage display;
    Qt::ImageConversionFlags display_flags = Qt::AutoColor;
};

// The first half of a file load, safe on any thread: logs "加载图片: {path}"
// and decodes. Throws AppError.
DecodedImage decode_for_display(const QString& file_path);

// Converts to RGBA8888, in place whenever Qt can (same depth), so that a
// large raster is not held twice. Throws AppError when memory runs out.
void convert_to_rgba(QImage& image);

// The image offered on a clipboard, as an RGBA8888 raster; empty when none is
// offered. Its size is checked from the encoded bytes' header, before
// anything is decoded. Logs the size. Throws AppError.
std::optional<QImage> decode_clipboard_image(const QMimeData& mime);
