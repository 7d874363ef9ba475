#include "cut_writer.h"

#include "atomic_file.h"
#include "cut.h"
#include "decode.h"
#include "errors.h"

QImage CutWriter::render(const QImage& raster, const Selection& selection)
{
    return cut_selection(raster, selection);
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
        const QImage pixels = render(raster, selection);
        bytes = encode(pixels);
    }
    write(path, bytes);
}
