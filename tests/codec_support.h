#pragma once

// Source files for the output codec tests, built byte by byte or by Qt's own
// writers, so that what the program reads and writes is checked against
// files it did not make.

#include "test_support.h"

#include <QBuffer>
#include <QColorSpace>
#include <QImageWriter>
#include <QtEndian>

#include <array>
#include <functional>
#include <vector>

namespace codec_test {

inline QByteArray be32(quint32 v)
{
    QByteArray b(4, '\0');
    qToBigEndian<quint32>(v, b.data());
    return b;
}

inline QByteArray be16(quint16 v)
{
    QByteArray b(2, '\0');
    qToBigEndian<quint16>(v, b.data());
    return b;
}

// A valid ICC profile of the given data colour space ("RGB ", "GRAY"): the
// 128-byte header (D50 illuminant, as readers expect), one tag of `payload`
// bytes after the tag table, which make two profiles differ. A payload of
// a multiple of 4 keeps the profile's length one, as libpng likes.
inline QByteArray icc_profile(const char* colour_space, int payload = 64)
{
    const int size = 128 + 4 + 12 + payload;
    QByteArray p(size, '\0');
    p.replace(0, 4, be32(quint32(size)));
    p.replace(8, 4, QByteArray("\x04\x30\x00\x00", 4)); // version 4.3
    p.replace(12, 4, "mntr");
    p.replace(16, 4, colour_space);
    p.replace(20, 4, "XYZ ");
    p.replace(36, 4, "acsp");
    p.replace(68, 12, be32(0xF6D6) + be32(0x10000) + be32(0xD32D));
    p.replace(128, 4, be32(1));
    p.replace(132, 4, "zzzz");
    p.replace(136, 4, be32(144));
    p.replace(140, 4, be32(quint32(payload)));
    for (int i = 0; i < payload; ++i)
        p[144 + i] = char(i * 7 + payload);
    return p;
}

// A Qt-written image of 8 x 6 pixels in format, carrying a profile when
// space is valid and dots_per_metre when above 0.
inline QByteArray qt_file(const char* format, const QColorSpace& space = {}, int dots_per_metre = 0,
                          QImage::Format pixels = QImage::Format_RGBA8888)
{
    QImage image = pattern_image(8, 6).convertToFormat(pixels);
    if (space.isValid())
        image.setColorSpace(space);
    if (dots_per_metre > 0) {
        image.setDotsPerMeterX(dots_per_metre);
        image.setDotsPerMeterY(dots_per_metre);
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.write(image);
    return bytes;
}

// A PNG's bytes with chunks inserted right after IHDR.
inline QByteArray png_with(const QByteArray& png, const QByteArray& chunks)
{
    return png.left(33) + chunks + png.mid(33);
}

// iCCP data: name, NUL, method 0, the zlib stream.
inline QByteArray iccp_data(const QByteArray& profile)
{
    return QByteArray("ICC profile") + QByteArray(2, '\0') + qCompress(profile).mid(4);
}

inline QByteArray phys_data(quint32 x, quint32 y, int unit)
{
    return be32(x) + be32(y) + QByteArray(1, char(unit));
}

// A JPEG's bytes with segments inserted right after SOI.
inline QByteArray jpeg_with(const QByteArray& jpeg, const QByteArray& segments)
{
    return jpeg.left(2) + segments + jpeg.mid(2);
}

inline QByteArray jpeg_segment(int marker, const QByteArray& payload)
{
    return QByteArray(1, '\xff') + char(marker) + be16(quint16(payload.size() + 2)) + payload;
}

inline QByteArray app2_icc(int sequence, int count, const QByteArray& piece)
{
    return jpeg_segment(0xE2, QByteArray("ICC_PROFILE", 12) + char(sequence) + char(count) + piece);
}

// A 16-bit PNG, by hand: colour type 0, 2, 4 or 6, sample(x, y, channel),
// optionally with a tRNS colour (grey or RGB types) and Adam7 interlaced.
struct Png16
{
    int width;
    int height;
    int colour_type;
    std::function<quint16(int x, int y, int c)> sample;
    std::vector<quint16> transparent; // tRNS: one value per colour channel
    bool interlaced = false;
};

inline int channels_of(int colour_type)
{
    return colour_type == 2 ? 3 : colour_type == 4 ? 2 : colour_type == 6 ? 4 : 1;
}

inline QByteArray png16_file(const Png16& png, const QByteArray& extra_chunks = {})
{
    const int channels = channels_of(png.colour_type);
    const auto row_of = [&](int y, int x0, int dx) {
        QByteArray row(1, '\0');
        for (int x = x0; x < png.width; x += dx)
            for (int c = 0; c < channels; ++c)
                row += be16(png.sample(x, y, c));
        return row;
    };
    QByteArray raw;
    if (!png.interlaced) {
        for (int y = 0; y < png.height; ++y)
            raw += row_of(y, 0, 1);
    } else {
        static const std::array<std::array<int, 4>, 7> passes = {
            {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4}, {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}}};
        for (const auto& p : passes) {
            if (p[0] >= png.width)
                continue;
            for (int y = p[1]; y < png.height; y += p[3])
                raw += row_of(y, p[0], p[2]);
        }
    }
    QByteArray ihdr = be32(quint32(png.width)) + be32(quint32(png.height));
    ihdr += char(16);
    ihdr += char(png.colour_type);
    ihdr += QByteArray(2, '\0');
    ihdr += char(png.interlaced ? 1 : 0);
    QByteArray file = QByteArray("\x89PNG\r\n\x1a\n", 8) + png_chunk("IHDR", ihdr) + extra_chunks;
    if (!png.transparent.empty()) {
        QByteArray trns;
        for (quint16 v : png.transparent)
            trns += be16(v);
        file += png_chunk("tRNS", trns);
    }
    return file + png_chunk("IDAT", qCompress(raw).mid(4)) + png_chunk("IEND", {});
}

// Samples that differ in both bytes and between channels.
inline quint16 busy_sample(int x, int y, int c)
{
    return quint16((x * 7919 + y * 104729 + c * 15485863u) * 2654435761u >> 16);
}

// RGBA64 pixel (x, y) of image as R, G, B, A.
inline std::array<quint16, 4> pixel64(const QImage& image, int x, int y)
{
    const auto* p = reinterpret_cast<const quint16*>(image.constScanLine(y)) + 4 * x;
    return {p[0], p[1], p[2], p[3]};
}

} // namespace codec_test
