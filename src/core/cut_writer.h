#pragma once

#include "output_options.h"
#include "png_writer.h"
#include "selection.h"
#include "trim_pad.h"
#include "source_info.h"

#include <QByteArray>
#include <QImage>
#include <QString>

#include <optional>

// How one selection of a raster becomes its file, in three steps that are
// the only places where each is done, for the single export and the batch
// alike: render (the pixels of the file: the cut and its mask), encode (the
// file's bytes, in the format the output options ask for) and write
// (atomically, see write_file_atomically). Each worker has a writer of its
// own: the encoder keeps its buffers from one file to the next.
class CutWriter
{
public:
    CutWriter() = default;
    explicit CutWriter(const OutputOptions& options);

    // raster is RGBA8888, or RGBA64 (a 16-bit source kept at its depth),
    // and so is the cut. A selection with a non-zero angle is cut upright
    // (straightened_cut, bilinear) before its shape's mask; angle 0 is the
    // plain cut. Throws AppError, also for an angle outside -45..45 or not
    // finite and for a turned cut over the pixel limit.
    static QImage render(const QImage& raster, const Selection& selection);
    // pixels as render() makes them, or any image (converted to RGBA8888
    // first), as an 8-bit RGBA PNG at the default level. Throws AppError.
    QByteArray encode(const QImage& pixels);
    // pixels as render() makes them, as the writer's options ask, carrying
    // what source tells (encode_cut); note receives what the user is to be
    // told once per run, or stays empty. The default options with a source
    // without a profile give exactly encode(pixels): the resolution travels
    // only once some output option is set, so the defaults keep the bytes
    // the program always wrote. Throws AppError.
    QByteArray encode(const QImage& pixels, const SourceInfo& source, QString* note = nullptr);
    // Throws AppError with describe_write_error's text.
    static void write(const QString& path, const QByteArray& bytes);

    // What write_cut does to each cut after render (trim_pad.h); nothing
    // when empty, the default.
    void set_trim(const std::optional<TrimSettings>& trim) { trim_ = trim; }

    // render (then trim and pad when set), encode and write; refused before any of it when something
    // other than a regular file is at path, which write() would refuse.
    void write_cut(const QImage& raster, const Selection& selection, const QString& path);
    void write_cut(const QImage& raster, const SourceInfo& source, const Selection& selection, const QString& path,
                   QString* note = nullptr);

    const OutputOptions& options() const { return options_; }

private:
    OutputOptions options_;
    PngEncoder encoder_;
    std::optional<TrimSettings> trim_;
};
