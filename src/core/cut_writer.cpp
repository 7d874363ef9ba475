#include "cut_writer.h"

#include "atomic_file.h"
#include "cut.h"
#include "decode.h"
#include "deep_cut.h"
#include "encode_cut.h"
#include "errors.h"
#include "mask_spans.h"
#include "shapes.h"
#include "turned_cut.h"

namespace {

// A plain cut wholly inside an 8-bit raster has exactly the raster's pixels
// in its rows: the encoders read them in place (the image is read-only, a
// write would copy it) instead of from a copy of the cut. Null for every
// other cut, which render() makes.
QImage rows_in_place(const QImage& raster, const Selection& selection)
{
    if (selection.angle != 0 || selection.shape_type == SHAPE_CIRCLE || selection.corner_radius > 0
        || raster.format() != QImage::Format_RGBA8888)
        return {};
    const QRect box = crop_box(QPointF(selection.x, selection.y), QRectF(0, 0, selection.width, selection.height));
    if (box.isEmpty() || !raster.rect().contains(box))
        return {};
    return QImage(raster.constScanLine(box.y()) + 4 * std::size_t(box.x()), box.width(), box.height(),
                  int(raster.bytesPerLine()), QImage::Format_RGBA8888);
}

} // namespace

CutWriter::CutWriter(const OutputOptions& options)
    : options_(options)
    , encoder_(options.png_level)
{
}

QImage CutWriter::render(const QImage& raster, const Selection& selection)
{
    // Angle 0 keeps the plain cut, byte for byte as before turned selections.
    if (selection.angle == 0) {
        if (raster.format() == QImage::Format_RGBA64)
            return cut_selection64(
                raster, crop_box(QPointF(selection.x, selection.y), QRectF(0, 0, selection.width, selection.height)),
                selection.shape_type, selection.corner_radius);
        return cut_selection(raster, selection);
    }
    QImage piece = straightened_cut(raster, selection.region(), selection.angle);
    // A turned cut keeps the depth of the raster it was sampled from, so
    // that nothing past the render depends on whether the selection was
    // turned.
    const QImage::Format depth =
        raster.format() == QImage::Format_RGBA64 ? QImage::Format_RGBA64 : QImage::Format_RGBA8888;
    if (piece.format() != depth) {
        if (depth == QImage::Format_RGBA8888)
            convert_to_rgba(piece);
        else
            piece = piece.convertToFormat(depth);
    }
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

QByteArray CutWriter::encode(const QImage& pixels, const SourceInfo& source, QString* note)
{
    const bool defaults = options_ == OutputOptions();
    if (defaults && source.icc.isEmpty() && pixels.format() == QImage::Format_RGBA8888) {
        if (note)
            note->clear();
        return encoder_.encode(pixels);
    }
    if (!defaults)
        return encode_cut(pixels, source, options_, note);
    // Qt writes a pHYs chunk (96 dpi) into every PNG and a JFIF density into
    // every JPEG it saves: carried by default, it would change the bytes of
    // nearly every cut the program ever wrote, saying nothing the user chose.
    SourceInfo profile_only = source;
    profile_only.resolution.reset();
    return encode_cut(pixels, profile_only, options_, note);
}

void CutWriter::write(const QString& path, const QByteArray& bytes)
{
    if (const auto error = write_file_atomically(path, bytes))
        throw AppError(describe_write_error(path, *error));
}

void CutWriter::write_cut(const QImage& raster, const Selection& selection, const QString& path)
{
    write_cut(raster, SourceInfo(), selection, path);
}

void CutWriter::write_cut(const QImage& raster, const SourceInfo& source, const Selection& selection,
                          const QString& path, QString* note)
{
    const Occupant occupant = occupant_of(path);
    if (occupant != Occupant::Nothing && occupant != Occupant::RegularFile)
        throw AppError(describe_write_error(path, FileWriteError{FileWriteError::Step::Occupied, QString(), 0, 0,
                                                                 occupant}));
    QByteArray bytes;
    {
        // The pixels go before the file is written: a cut and its file are
        // never held at once longer than the encoding takes.
        QImage pixels = trim_ ? QImage() : rows_in_place(raster, selection);
        if (pixels.isNull())
            pixels = render(raster, selection);
        if (trim_)
            pixels = trim_and_pad(pixels, *trim_);
        bytes = encode(pixels, source, note);
    }
    write(path, bytes);
}
