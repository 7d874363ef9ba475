/*
 * Reads what a cut needs from a source file. read_source_info_file and read_placed_size work from
 * headers alone. decode_source decodes the raster at the depth the options ask for and can turn it
 * upright. deep_raster_for decodes a 16-bit PNG again for a window that already holds an 8-bit
 * raster.
 */
#include "source_decode.h"

#include "decode.h"
#include "errors.h"
#include "image_decoder.h"
#include "orientation.h"
#include "png16_decoder.h"
#include "regular_file.h"

#include <QFile>

SourceInfo read_source_info_file(const QString& path)
{
    QFile file;
    // A non-empty message from open_regular_file gives a default SourceInfo rather than an
    // exception.
    if (!open_regular_file(file, path).isEmpty())
        return {};
    return read_source_info(file);
}

QImageIOHandler::Transformations read_transformation(const QString& path)
{
    QFile file;
    open_regular_file_or_throw(file, path);
    return ImageDecoder(&file).transformation();
}

QSize read_placed_size(const QString& path, bool orient)
{
    if (!orient)
        return read_header_size(path);
    QFile file;
    open_regular_file_or_throw(file, path);
    const ImageDecoder decoder(&file);
    // A header without a size gives an invalid QSize; otherwise the header size is turned by the
    // file's transformation.
    return decoder.size().isValid() ? upright_size(decoder.size(), decoder.transformation()) : QSize();
}

DecodedSource decode_source(const QString& path, const OutputOptions& options, const SourceInfo* info)
{
    DecodedSource decoded;
    decoded.info = info ? *info : read_source_info_file(path);
    // The 16-bit decoder is used only for a 16-bit PNG under OutputDepth::Source; every other case
    // goes through decode_image_file.
    decoded.raster = options.depth == OutputDepth::Source && decoded.info.is_16_bit_png() ? decode_png16_file(path)
                                                                                          : decode_image_file(path);
    if (options.orient)
        decoded.raster = upright_image(decoded.raster, read_transformation(path));
    return decoded;
}

QImage deep_raster_for(const QString& path, const SourceInfo& info, const OutputOptions& options, const QSize& size)
{
    if (options.depth != OutputDepth::Source || !info.is_16_bit_png() || path.isEmpty())
        return {};
    QImage deep = decode_png16_file(path);
    if (options.orient)
        deep = upright_image(deep, read_transformation(path));
    // The file changed since the window loaded it: its pixels are not those the selections were placed on.
    return deep.size() == size ? deep : QImage();
}
