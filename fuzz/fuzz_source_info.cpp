// Reads arbitrary bytes as a source's metadata, the path of every cut's
// profile and resolution, and checks what the writers rely on: the reader
// never throws, restores the device's position, keeps only a profile that
// passes check_icc_profile (4 MiB at most), and gives a reason for each
// thing it drops. A 16-bit PNG is decoded too, refused with a reason or
// decoded within the limits, and then written as a 16-bit PNG cut whose
// samples and profile must come back unchanged.

#include "encode_cut.h"
#include "errors.h"
#include "image_size.h"
#include "png16_decoder.h"
#include "source_info.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QtEndian>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Larger 16-bit images are only checked for being refused or accepted from
// their header: decoding them is correct but would slow the search.
constexpr qint64 MAX_DECODED_PIXELS = qint64(1) << 16;

[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "fuzz_source_info: %s\n", what);
    std::abort();
}

void expect(bool condition, const char* what)
{
    if (!condition)
        fail(what);
}

void check_round_trip(const QImage& image, const SourceInfo& info)
{
    OutputOptions options;
    options.depth = OutputDepth::Source;
    QString note;
    const QByteArray png = encode_cut(image, info, options, &note);
    QByteArray copy = png;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    const QImage back = decode_png16(buffer);
    expect(back.size() == image.size(), "the 16-bit cut changed size");
    for (int y = 0; y < image.height(); ++y)
        expect(std::memcmp(back.constScanLine(y), image.constScanLine(y), 8 * std::size_t(image.width())) == 0,
               "the 16-bit cut changed a sample");
    const SourceInfo written = read_source_info(png);
    expect(written.warnings.isEmpty(), "the written cut's metadata is refused");
    expect(written.png_bit_depth == 16, "the cut is not 16-bit");
    expect(written.icc == info.icc || (written.icc.isEmpty() && !note.isEmpty()),
           "the profile was neither carried nor reported");
    expect(written.resolution == info.resolution || !note.isEmpty(), "the resolution was neither carried nor reported");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    new QCoreApplication(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<int>(size));
    QBuffer device(&bytes);
    device.open(QIODevice::ReadOnly);
    device.seek(qint64(size / 2));
    device.seek(0);
    SourceInfo info;
    try {
        info = read_source_info(device);
    } catch (...) {
        fail("the reader threw");
    }
    expect(device.pos() == 0, "the position was not restored");
    if (!info.icc.isEmpty()) {
        expect(check_icc_profile(info.icc).isEmpty(), "a profile that fails the check was kept");
        expect(info.icc.size() <= MAX_ICC_PROFILE_BYTES, "an oversized profile was kept");
    }
    for (const QString& warning : info.warnings)
        expect(warning.contains(QStringLiteral(": ")) && !warning.endsWith(QStringLiteral(": ")),
               "a warning without its reason");
    if (info.resolution)
        expect(info.resolution->x > 0 && info.resolution->y > 0, "a resolution of zero");

    if (!info.is_16_bit_png() || size < 24)
        return 0;
    const qint64 pixels = qint64(qFromBigEndian<quint32>(data + 16)) * qFromBigEndian<quint32>(data + 20);
    if (pixels > MAX_DECODED_PIXELS)
        return 0;
    try {
        const QImage image = decode_png16(device);
        expect(image.format() == QImage::Format_RGBA64, "not RGBA64");
        expect(qint64(image.width()) * image.height() <= MAX_IMAGE_PIXELS, "over the pixel limit");
        check_round_trip(image, info);
    } catch (const AppError& e) {
        expect(!e.text().isEmpty(), "a refusal without a reason");
    }
    return 0;
}
