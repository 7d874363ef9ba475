#pragma once

#include "output_options.h"
#include "source_info.h"

#include <QByteArray>
#include <QImage>
#include <QString>

// Encodes one cut (Format_RGBA8888, or Format_RGBA64 from a 16-bit source,
// straight alpha, its mask applied) as the file the options asks for, in
// memory; the caller writes it with the atomic writer under the name
// output_extension() gives. In order:
//  - depth: 16 bits stay only for a PNG with OutputDepth::Source; else each
//    sample is rounded to 8 bits;
//  - scale: resample() (Lanczos-3) to scaled_size();
//  - PNG: 8 bits as RGBA (colour type 6), as always; 16 bits with the
//    source's colour model (grey or colour) and an alpha channel when the
//    source had one or the cut is not opaque (colour types 0, 4, 2, 6);
//  - JPEG: alpha composed over the matte, c' = (c a + m (255 - a)) / 255,
//    rounded; grey (one component) for grey sources, YCbCr otherwise;
//  - WebP: RGBA, lossless (every sample kept) or lossy at the quality;
//  - the source's ICC profile, byte for byte, in every format, when it
//    describes the output's colour model (a grey profile only a grey PNG or
//    JPEG); its resolution as pHYs (PNG) or JFIF density (JPEG), converted
//    between units where the formats differ (WebP has none); with a scale,
//    the resolution times its factor (300 dpi at 0.5: 150 dpi; long=N: N
//    over the cut's longer side), so the cut keeps its physical size; kept
//    in the source's unit when whole, else in pixels per metre.
// The defaults with a source carrying neither profile nor resolution give
// exactly PngEncoder().encode(cut).
//
// note, when given, receives what the user should be told once per run
// (alpha composed over the matte, 16 bits reduced, a profile or resolution
// not carried), or stays empty. Throws AppError.
QByteArray encode_cut(const QImage& cut, const SourceInfo& source, const OutputOptions& options, QString* note = nullptr);

// A Format_RGBA64 image with each sample rounded to 8 bits, straight alpha.
QImage to_rgba8888(const QImage& rgba64);

// A Format_RGBA8888 image composed over an opaque matte: Format_RGBX8888
// (what encode_jpeg takes without a conversion), or Format_Grayscale8 when
// grey is set (the caller knows R = G = B, matte included).
QImage composed_over(const QImage& rgba, const QColor& matte, bool grey);
