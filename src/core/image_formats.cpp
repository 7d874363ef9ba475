#include "image_formats.h"

#include <QIODevice>
#include <QStringList>

#include <algorithm>
#include <limits>

namespace {

constexpr qint64 MAX_DEFLATE_RATIO = 1032;
constexpr qint64 JPEG_PIXELS_PER_BYTE = 8 * 32 * 32;
// Qt's GIF reader gives up on a string of LZW codes longer than this.
constexpr qint64 GIF_LONGEST_STRING = 8192;

// Sizes saturate: beyond the largest qint64, every file is too short.
qint64 product(qint64 a, qint64 b)
{
    qint64 result = 0;
    if (__builtin_mul_overflow(a, b, &result))
        return std::numeric_limits<qint64>::max();
    return result;
}

qint64 sum(qint64 a, qint64 b)
{
    qint64 result = 0;
    if (__builtin_add_overflow(a, b, &result))
        return std::numeric_limits<qint64>::max();
    return result;
}

qint64 bytes_for_bits(qint64 bits)
{
    return bits / 8 + (bits % 8 != 0);
}

quint32 little_endian(const QByteArray& bytes, int at, int count)
{
    quint32 v = 0;
    for (int i = count - 1; i >= 0; --i)
        v = (v << 8) | quint8(bytes.at(at + i));
    return v;
}

QByteArray read_at(QIODevice& device, qint64 at, int count)
{
    if (!device.seek(at))
        return {};
    return device.read(count);
}

// Reads a device front to back in large pieces, for walks over the block
// structure of a file that go byte by byte.
class ByteWalker
{
public:
    ByteWalker(QIODevice& device, qint64 from)
        : device_(device)
        , ok_(device.seek(from))
    {
    }
    bool next(quint8& byte)
    {
        if (!fill())
            return false;
        byte = quint8(buffer_.at(at_++));
        return true;
    }
    // False when the data ends first.
    bool skip(qint64 count)
    {
        while (count > 0) {
            if (!fill())
                return false;
            const qint64 step = std::min<qint64>(count, buffer_.size() - at_);
            at_ += int(step);
            count -= step;
        }
        return true;
    }

private:
    bool fill()
    {
        if (at_ < buffer_.size())
            return true;
        if (!ok_)
            return false;
        buffer_ = device_.read(qint64(1) << 16);
        at_ = 0;
        ok_ = !buffer_.isEmpty();
        return ok_;
    }

    QIODevice& device_;
    bool ok_;
    QByteArray buffer_;
    int at_ = 0;
};

bool png_too_short(QIODevice& device, const QSize& claimed)
{
    // Signature, the IHDR chunk's length and type, then width, height, bit
    // depth and colour type.
    const QByteArray header = read_at(device, 0, 26);
    if (header.size() < 26 || header.mid(12, 4) != "IHDR")
        return false;
    int channels = 0;
    switch (quint8(header.at(25))) {
    case 0:
    case 3:
        channels = 1;
        break;
    case 2:
        channels = 3;
        break;
    case 4:
        channels = 2;
        break;
    case 6:
        channels = 4;
        break;
    default:
        return false;
    }
    const qint64 bits_per_row = product(claimed.width(), qint64(channels) * quint8(header.at(24)));
    const qint64 raw = product(bytes_for_bits(bits_per_row), claimed.height());
    return device.size() < raw / MAX_DEFLATE_RATIO;
}

bool jpeg_too_short(QIODevice& device, const QSize& claimed)
{
    // The segments up to the frame header tell the coding.
    qint64 at = 2;
    while (true) {
        const QByteArray marker = read_at(device, at, 4);
        if (marker.size() < 4 || quint8(marker.at(0)) != 0xFF)
            return false;
        const quint8 code = quint8(marker.at(1));
        if (code == 0xFF) { // fill byte
            ++at;
            continue;
        }
        if (code == 0x01 || (code >= 0xD0 && code <= 0xD8)) { // markers without a length
            at += 2;
            continue;
        }
        if (code == 0xDA || code == 0xD9) // scan or end before any frame
            return false;
        const bool frame = code >= 0xC0 && code <= 0xCF && code != 0xC4 && code != 0xC8 && code != 0xCC;
        if (frame) {
            const bool huffman = code <= 0xC7;
            return huffman
                   && device.size() < product(claimed.width(), claimed.height()) / JPEG_PIXELS_PER_BYTE;
        }
        at += 2 + ((quint8(marker.at(2)) << 8) | quint8(marker.at(3)));
    }
}

// Whether a run-length stream (RLE8, or RLE4 when four_bits) leaves a pixel
// unwritten: it ends, or a line, before the last row is full, or it jumps
// over pixels. Qt's reader leaves such pixels as the memory happened to be,
// so that two loads of one file differ; no stream that writes every pixel
// is refused.
bool rle_leaves_pixels_unwritten(QIODevice& device, qint64 offset, qint64 width, qint64 height,
                                 bool four_bits)
{
    ByteWalker walker(device, offset);
    qint64 x = 0;
    qint64 y = 0;
    while (y < height && !(y == height - 1 && x >= width)) {
        quint8 count = 0;
        quint8 code = 0;
        if (!walker.next(count) || !walker.next(code))
            return true;
        if (count > 0) { // a run of count pixels
            x += count;
            continue;
        }
        switch (code) {
        case 0: // end of line
            if (x < width)
                return true;
            ++y;
            x = 0;
            break;
        case 1: // end of bitmap, before the last pixel
        case 2: // a jump right and down
            return true;
        default: { // code literal pixels, padded to 16 bits
            qint64 bytes = four_bits ? (code + 1) / 2 : code;
            bytes += bytes & 1;
            if (!walker.skip(bytes))
                return true;
            x += code;
        }
        }
    }
    return false;
}

bool bmp_too_short(QIODevice& device, const QSize& claimed)
{
    const QByteArray header = read_at(device, 0, 50);
    if (header.size() < 26 || !header.startsWith("BM"))
        return false;
    const quint32 info_size = little_endian(header, 14, 4);
    int bits_per_pixel = 0;
    quint32 compression = 0;
    if (info_size == 12) {
        bits_per_pixel = int(little_endian(header, 24, 2));
    } else if (info_size >= 40 && header.size() >= 34) {
        bits_per_pixel = int(little_endian(header, 28, 2));
        compression = little_endian(header, 30, 4);
    } else {
        return false;
    }
    // The pixels start at the offset the file header gives, and never
    // inside the headers (the reader takes them from after the headers
    // then).
    const qint64 given_offset = little_endian(header, 10, 4);
    const qint64 pixels_at = std::max<qint64>(given_offset, 14 + qint64(info_size));
    const qint64 width = claimed.width();
    const qint64 height = claimed.height();
    switch (compression) {
    case 0:   // uncompressed
    case 3:   // bit fields
    case 6: { // bit fields with alpha
        const qint64 row_bits = product(width, bits_per_pixel);
        const qint64 stride = product(row_bits / 32 + (row_bits % 32 != 0), 4);
        const qint64 rows = sum(product(stride, height - 1), bytes_for_bits(row_bits));
        return device.size() < sum(pixels_at, rows);
    }
    case 1:
    case 2: {
        // The stream starts at the offset, or right after the colour table
        // where the offset points before its end (as the reader does).
        if (header.size() < 50)
            return true;
        const qint64 used = little_endian(header, 46, 4);
        const qint64 colours = used > 0 ? used : qint64(1) << std::min(bits_per_pixel, 8);
        const qint64 stream_at = std::max(pixels_at, sum(14 + qint64(info_size), product(colours, 4)));
        return rle_leaves_pixels_unwritten(device, stream_at, width, height, compression == 2);
    }
    default:
        return false;
    }
}

// Skips data sub-blocks up to their terminator, adding their sizes to
// total; false when the data ends first.
bool skip_sub_blocks(ByteWalker& walker, qint64& total)
{
    while (true) {
        quint8 size = 0;
        if (!walker.next(size))
            return false;
        if (size == 0)
            return true;
        if (!walker.skip(size))
            return false;
        total += size;
    }
}

// The most pixels LZW data of this many bytes can stand for. A code is at
// least one bit, and the k-th code after a clear stands for at most k + 1
// pixels (each new table entry is one longer than an earlier one), and
// never more than the longest string the reader accepts.
qint64 most_lzw_pixels(qint64 data_bytes)
{
    const qint64 codes = product(data_bytes, 8);
    const qint64 growing = std::min(codes, GIF_LONGEST_STRING - 1);
    return sum(growing * (growing + 3) / 2, product(codes - growing, GIF_LONGEST_STRING));
}

// A logical screen that Qt's reader reports as the frame's size but decodes
// at full size: wider or higher than ten times the first frame and than
// 2000 pixels.
bool screen_disbelieved(qint64 screen, qint64 frame)
{
    return screen / 10 > std::max<qint64>(frame, 200);
}

bool gif_too_short(QIODevice& device)
{
    ByteWalker walker(device, 0);
    QByteArray header;
    quint8 byte = 0;
    for (int i = 0; i < 13; ++i) {
        if (!walker.next(byte))
            return true;
        header.append(char(byte));
    }
    if (!header.startsWith("GIF"))
        return false;
    const quint8 screen_flags = quint8(header.at(10));
    if ((screen_flags & 0x80) && !walker.skip(3 << ((screen_flags & 7) + 1)))
        return true;
    while (true) {
        quint8 introducer = 0;
        if (!walker.next(introducer))
            return true;
        if (introducer == 0x21) { // extension: label, then sub-blocks
            qint64 ignored = 0;
            if (!walker.skip(1) || !skip_sub_blocks(walker, ignored))
                return true;
        } else if (introducer == 0x2C) { // image: descriptor, colours, code size, data
            QByteArray descriptor;
            for (int i = 0; i < 9; ++i) {
                if (!walker.next(byte))
                    return true;
                descriptor.append(char(byte));
            }
            const quint8 image_flags = quint8(descriptor.at(8));
            if ((image_flags & 0x80) && !walker.skip(3 << ((image_flags & 7) + 1)))
                return true;
            qint64 data_bytes = 0;
            if (!walker.skip(1) || !skip_sub_blocks(walker, data_bytes))
                return true;
            const qint64 width = little_endian(descriptor, 4, 2);
            const qint64 height = little_endian(descriptor, 6, 2);
            return screen_disbelieved(little_endian(header, 6, 2), width)
                   || screen_disbelieved(little_endian(header, 8, 2), height)
                   || width * height > most_lzw_pixels(data_bytes);
        } else { // the trailer, or not a block: the decoder tells
            return false;
        }
    }
}

bool pnm_too_short(QIODevice& device, const QSize& claimed)
{
    const QByteArray magic = read_at(device, 0, 2);
    if (magic.size() < 2 || magic.at(0) != 'P')
        return false;
    const qint64 pixels = product(claimed.width(), claimed.height());
    qint64 least = 0;
    switch (magic.at(1)) {
    case '4':
        least = product(bytes_for_bits(claimed.width()), claimed.height());
        break;
    case '1':
    case '2':
    case '5':
        least = pixels;
        break;
    case '3':
    case '6':
        least = product(pixels, 3);
        break;
    default:
        return false;
    }
    return device.size() < least;
}

} // namespace

QSize decoded_size(const QByteArray& format, QIODevice& device, const QSize& reported)
{
    const QByteArray kind = format.toLower();
    if (kind == "bmp" && reported.height() < 0 && reported.height() > std::numeric_limits<int>::min())
        return QSize(reported.width(), -reported.height());
    if (kind != "gif")
        return reported;
    const qint64 position = device.pos();
    const QByteArray header = read_at(device, 0, 10);
    device.seek(position);
    if (header.size() < 10 || !header.startsWith("GIF"))
        return reported;
    const QSize screen(int(little_endian(header, 6, 2)), int(little_endian(header, 8, 2)));
    return screen.isEmpty() ? reported : screen;
}

const QStringList& opened_formats()
{
    static const QStringList opened = {
        QStringLiteral("bmp"), QStringLiteral("gif"), QStringLiteral("jpeg"), QStringLiteral("jpg"),
        QStringLiteral("pbm"), QStringLiteral("pgm"), QStringLiteral("png"),  QStringLiteral("ppm"),
        QStringLiteral("webp"), QStringLiteral("xbm"), QStringLiteral("xpm"),
    };
    return opened;
}

bool is_opened_format(const QByteArray& format)
{
    return opened_formats().contains(QString::fromLatin1(format.toLower()));
}

bool too_short_for_pixels(const QByteArray& format, QIODevice& device, const QSize& claimed)
{
    const qint64 position = device.pos();
    const QByteArray kind = format.toLower();
    bool too_short = false;
    if (kind == "gif") // its own header tells all
        too_short = gif_too_short(device);
    else if (!claimed.isValid())
        too_short = false;
    else if (kind == "png")
        too_short = png_too_short(device, claimed);
    else if (kind == "jpeg" || kind == "jpg")
        too_short = jpeg_too_short(device, claimed);
    else if (kind == "bmp")
        too_short = bmp_too_short(device, claimed);
    else if (kind == "pbm" || kind == "pgm" || kind == "ppm")
        too_short = pnm_too_short(device, claimed);
    else if (kind == "xbm")
        too_short = device.size() < product(product(bytes_for_bits(claimed.width()), claimed.height()), 4);
    else if (kind == "xpm")
        too_short = device.size() < product(claimed.width(), claimed.height());
    device.seek(position);
    return too_short;
}

bool is_damage_message(const QString& message)
{
    // libjpeg's texts, which are English whatever the locale.
    if (message.startsWith(QLatin1String("Corrupt JPEG data: ")))
        return !message.startsWith(QLatin1String("Corrupt JPEG data: bad ICC marker"))
               && !message.endsWith(QLatin1String(" extraneous bytes before marker 0xd9"));
    return message.startsWith(QLatin1String("Premature end of JPEG file"))
           || message.startsWith(QLatin1String("Inconsistent progression sequence"));
}
