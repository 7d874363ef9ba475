#include "cut_writer.h"

#include "atomic_file.h"
#include "cut.h"
#include "decode.h"
#include "errors.h"
#include "mask_spans.h"
#include "shapes.h"
#include "turned_cut.h"

QImage CutWriter::render(const QImage& raster, const Selection& selection)
{
    // Angle 0 keeps the plain cut, byte for byte as before turned selections.
    if (selection.angle == 0)
        return cut_selection(raster, selection);
    QImage piece = straightened_cut(raster, selection.region(), selection.angle);
    // The plain cut gives 8 bits; a turned one does too, so that nothing past
    // the render depends on whether the selection was turned.
    if (piece.format() != QImage::Format_RGBA8888)
        convert_to_rgba(piece);
    if (selection.shape_type == SHAPE_CIRCLE)
        apply_mask(piece, MaskShape::Ellipse);
    else if (selection.corner_radius > 0)
        apply_mask(piece, MaskShape::Rounded, selection.corner_radius);
    return piece;
}

QByteArray CutWriter::encode(const QImage& pixels)
{
    if (pixels.format() == QImage::Format_RGBA8888)
        return encoder_.encode(pixels);
    QImage rgba = pixels;
    convert_to_rgba(rgba);
    return encoder_.encode(rgba);
}

void CutWriter::write(const QString& path, const QByteArray& bytes)
{
    if (const auto error = write_file_atomically(path, bytes))
        throw AppError(describe_write_error(path, *error));
}

void CutWriter::write_cut(const QImage& raster, const Selection& selection, const QString& path)
{
    const Occupant occupant = occupant_of(path);
    if (occupant != Occupant::Nothing && occupant != Occupant::RegularFile)
        throw AppError(describe_write_error(path, FileWriteError{FileWriteError::Step::Occupied, QString(), 0, 0,
                                                                 occupant}));
    QByteArray bytes;
    {
        // The pixels go before the file is written: a cut and its file are
        // never held at once longer than the encoding takes.
        QImage pixels = render(raster, selection);
        if (trim_)
            pixels = trim_and_pad(pixels, *trim_);
        bytes = encode(pixels);
    }
    write(path, bytes);
}
