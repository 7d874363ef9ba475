// The direct reader of plain 8-bit PNGs against Qt's reader. A mutated PNG
// almost never keeps its checksums, so most inputs are built into a PNG
// here, with right checksums, from a few leading bytes and the rows:
//   byte 0, bits: 0-1 colour type (grey, RGB, grey+alpha, RGBA); 2 the image
//     data in three IDATs; 3 gAMA, sRGB and bKGD before it, tEXt after;
//     4 the rows cut or padded to the size the header calls for (else as
//     given); 5 no building: the input after byte 0 is the file; 6 one byte
//     of the built file flipped, at byte 3's place;
//   byte 1: width - 1 (to 64); byte 2: height - 1 (to 32);
//   the rest: the rows, each led by its filter type, deflated here.
// Checks: the load through the reader (decode_image_file) and the load
// through Qt alone (decode_for_display) give the same raster or refuse with
// the same text; what the reader takes it gives as Qt does, and what it
// leaves it leaves unread.

#include "decode.h"
#include "errors.h"
#include "png_chunks.h"
#include "png_reader.h"

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QGuiApplication>
#include <QImage>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "fuzz_png_reader: %s\n", what);
    std::abort();
}

void expect(bool condition, const char* what)
{
    if (!condition)
        fail(what);
}

std::string& scratch_folder()
{
    static std::string folder;
    return folder;
}

QByteArray built_png(const QByteArray& input)
{
    const int mode = quint8(input[0]);
    if (mode & 0x20)
        return input.mid(1);
    if (input.size() < 4)
        return {};
    static const int colour_types[] = {0, 2, 4, 6};
    static const int channels[] = {1, 3, 2, 4};
    const int kind = mode & 3;
    const int width = 1 + quint8(input[1]) % 64;
    const int height = 1 + quint8(input[2]) % 32;
    QByteArray rows = input.mid(4);
    if (mode & 0x10) {
        const int size = (width * channels[kind] + 1) * height;
        rows = rows.left(size);
        rows.append(QByteArray(size - rows.size(), '\0'));
    }
    const QByteArray stream = png_chunks::zlib(rows);
    QByteArray png = png_chunks::signature() + png_chunks::ihdr(quint32(width), quint32(height), 8, colour_types[kind]);
    if (mode & 0x08)
        png += png_chunk("gAMA", QByteArray("\0\0\xb1\x8f", 4)) + png_chunk("sRGB", QByteArray(1, '\0'))
               + png_chunk("bKGD", QByteArray("\0\x10\0\x20\0\x30", 6).left(kind == 0 || kind == 2 ? 2 : 6));
    if (mode & 0x04) {
        const int third = stream.size() / 3;
        png += png_chunk("IDAT", stream.left(third)) + png_chunk("IDAT", stream.mid(third, third))
               + png_chunk("IDAT", stream.mid(2 * third));
    } else {
        png += png_chunk("IDAT", stream);
    }
    if (mode & 0x08)
        png += png_chunk("tEXt", QByteArray("Comment\0fuzz", 12));
    png += png_chunk("IEND", {});
    if (mode & 0x40) {
        const int at = quint8(input[3]) % png.size();
        png[at] = char(png[at] ^ 0x01);
    }
    return png;
}

struct Outcome
{
    QImage raster;
    QString refusal;
};

template <typename Load>
Outcome outcome_of(Load load)
{
    Outcome outcome;
    try {
        outcome.raster = load();
        expect(!outcome.raster.isNull() && outcome.raster.format() == QImage::Format_RGBA8888,
               "a load gave no RGBA raster");
    } catch (const AppError& e) {
        expect(!e.text().isEmpty(), "a refusal without a reason");
        outcome.refusal = e.text();
    }
    return outcome;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    new QGuiApplication(*argc, *argv); // lives for the whole run; the image readers need it
    char folder[] = "/tmp/quillane-fuzz-png-XXXXXX";
    if (!mkdtemp(folder))
        fail("no scratch folder");
    scratch_folder() = folder;
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(scratch_folder(), ignored);
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    QByteArray png = built_png(QByteArray(reinterpret_cast<const char*>(data), static_cast<int>(size)));
    if (png.isEmpty())
        return 0;
    const QString path = QString::fromStdString(scratch_folder() + "/input");
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(png) != png.size() || !file.flush())
            fail("the input cannot be written to the scratch folder");
    }
    const Outcome by_qt = outcome_of([&] { return decode_for_display(path).raster; });
    const Outcome loaded = outcome_of([&] { return decode_image_file(path); });
    expect(loaded.refusal == by_qt.refusal, "the load and Qt refused differently");
    expect(loaded.raster == by_qt.raster, "the load and Qt gave different rasters");

    QBuffer buffer(&png);
    buffer.open(QIODevice::ReadOnly);
    const QImage read = read_plain_png(buffer);
    if (read.isNull())
        expect(buffer.pos() == 0, "the reader left a file it did not take read");
    else
        expect(read == by_qt.raster, "the reader took a file Qt reads otherwise");
    return 0;
}
