#pragma once

#include "png_writer.h"
#include "selection.h"

#include <QByteArray>
#include <QImage>
#include <QString>

// How one selection of a raster becomes its file, in three steps that are
// the only places where each is done, for the single export and the batch
// alike: render (the pixels of the file: the cut and its mask), encode (the
// file's bytes: an 8-bit RGBA PNG) and write (atomically, see
// write_file_atomically). Each worker has a writer of its own: the encoder
// keeps its buffers from one file to the next.
class CutWriter
{
public:
    // Throws AppError.
    static QImage render(const QImage& raster, const Selection& selection);
    // pixels as render() makes them, or any image (converted to RGBA8888
    // first). Throws AppError.
    QByteArray encode(const QImage& pixels);
    // Throws AppError with describe_write_error's text.
    static void write(const QString& path, const QByteArray& bytes);

    // render, encode and write; refused before any of it when something
    // other than a regular file is at path, which write() would refuse.
    void write_cut(const QImage& raster, const Selection& selection, const QString& path);

private:
    PngEncoder encoder_;
};
