#pragma once

#include "output_options.h"
#include "source_info.h"

#include <QImage>
#include <QImageIOHandler>
#include <QSize>
#include <QString>

// What a cut of a source file needs besides its selections, read as the
// output options ask: the raster (RGBA8888; RGBA64 for a 16-bit PNG under
// OutputDepth::Source), turned upright under 按拍摄方向, and the source's
// profile and resolution, which every cut carries.
struct DecodedSource
{
    QImage raster;
    SourceInfo info;
};

// The metadata of a file (read_source_info over it); empty when it cannot be
// opened as the loader opens its files. Never throws.
SourceInfo read_source_info_file(const QString& path);

// The size of the image the selections are placed on: the header's size,
// upright when orient is set. Invalid when the header does not tell. Throws
// AppError as read_header_size does.
QSize read_placed_size(const QString& path, bool orient);

// How the stored image of a file turns upright (its EXIF orientation);
// TransformationNone when the file tells nothing. Throws AppError as
// read_header_size does.
QImageIOHandler::Transformations read_transformation(const QString& path);

// Decodes path for cutting under options. info, when given, is the file's
// metadata read already (read_source_info_file). Throws AppError.
DecodedSource decode_source(const QString& path, const OutputOptions& options, const SourceInfo* info = nullptr);

// The 16-bit raster the window cuts from under OutputDepth::Source, decoded
// from the file it loaded, when that file is a 16-bit PNG whose upright size
// is still size; a null image otherwise (the window then cuts its 8-bit
// raster). Throws AppError when the file cannot be decoded.
QImage deep_raster_for(const QString& path, const SourceInfo& info, const OutputOptions& options, const QSize& size);
