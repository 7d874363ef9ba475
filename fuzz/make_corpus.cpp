// Writes the seed corpora of the fuzz harnesses into the folder given as the
// only argument, one subfolder per harness. The seeds are small inputs of
// each kind that the harness's code path reads, valid or of a kind it must
// refuse, from which the fuzzer mutates: a few hundred bytes at most, but
// for one config.json of 200 KB, a nesting deep enough to have crashed the
// load (fuzz_config runs with a larger -max_len for it).
//
// PNG and GIF files are assembled here byte by byte, since Qt's writers make
// neither grey+alpha nor interlaced PNGs, and no GIF at all.

#include "cut_input.h"

#include <QBuffer>
#include <QColorSpace>
#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QString>
#include <QVector>

#include <array>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>

namespace {

QString output_root;

void save(const QString& harness, const QString& name, const QByteArray& bytes)
{
    const QString folder = output_root + QLatin1Char('/') + harness;
    QDir().mkpath(folder);
    QFile file(folder + QLatin1Char('/') + name);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(file.fileName()));
        std::exit(1);
    }
}

// Stores v most significant byte first, the order PNG lengths, sizes and CRCs use; 0x12345678
// becomes 12 34 56 78.
void append_be32(QByteArray& out, quint32 v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.append(static_cast<char>((v >> shift) & 0xff));
}

// Low byte first, the GIF order; only the low 16 bits are kept, so 300 becomes 0x2C 0x01.
void append_le16(QByteArray& out, int v)
{
    out.append(static_cast<char>(v & 0xff));
    out.append(static_cast<char>((v >> 8) & 0xff));
}

// Bitwise reflected CRC-32 with polynomial 0xedb88320, as PNG chunks require: the register starts
// at all ones and is inverted at the end.
quint32 crc32(const QByteArray& bytes)
{
    // No lookup table, so each input byte costs eight shift steps; fine for the few hundred bytes
    // of a seed.
    quint32 crc = 0xffffffffu;
    for (char c : bytes) {
        crc ^= static_cast<uchar>(c);
        // 0u - (crc & 1u) is all ones when the low bit is set and zero otherwise, so the
        // polynomial is XORed in only then, without a branch.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return crc ^ 0xffffffffu;
}

// ---- PNG --------------------------------------------------------------

struct PngLayout
{
    int width;
    int height;
    // png_row packs samples below 8 bits until exactly 8 bits collect, so a depth must be 1, 2, 4,
    // 8 or 16.
    int bit_depth;
    int colour_type; // 0 grey, 2 RGB, 3 palette, 4 grey+alpha, 6 RGBA
    bool interlaced;
    // Sample c of pixel (x, y), in 0 .. 2^bit_depth - 1.
    std::function<int(int x, int y, int c)> sample;
    // Written only when non-empty; three bytes per palette entry.
    QByteArray palette;      // PLTE, RGB triples
    // Written after PLTE when non-empty, as raw tRNS chunk data.
    QByteArray transparency; // tRNS
};

// Colour types 0 and 3 fall to the default of one channel: a grey value or a palette index per
// pixel.
int channels_of(int colour_type)
{
    switch (colour_type) {
    case 2:
        return 3;
    case 4:
        return 2;
    case 6:
        return 4;
    default:
        return 1;
    }
}

// The length field counts only data, while the CRC covers type and data together; type must be a
// four-character C string.
void append_chunk(QByteArray& png, const char* type, const QByteArray& data)
{
    append_be32(png, static_cast<quint32>(data.size()));
    const QByteArray typed = QByteArray(type) + data;
    png.append(typed);
    append_be32(png, crc32(typed));
}

// One filtered row (filter type 0) of the pixels x0, x0 + dx, ... of row y.
QByteArray png_row(const PngLayout& layout, int y, int x0, int dx)
{
    // The leading zero byte is the row's filter type, so the samples that follow are stored
    // unchanged.
    QByteArray row(1, '\0');
    const int channels = channels_of(layout.colour_type);
    int bits = 0;
    int acc = 0;
    // Interlaced passes call this with x0 and dx taken from their pass entry; a plain row uses 0
    // and 1.
    for (int x = x0; x < layout.width; x += dx) {
        for (int c = 0; c < channels; ++c) {
            const int v = layout.sample(x, y, c);
            // Sixteen-bit samples go out as two bytes, high byte first, and skip the packing
            // below.
            if (layout.bit_depth == 16) {
                row.append(static_cast<char>(v >> 8));
                row.append(static_cast<char>(v & 0xff));
                continue;
            }
            // Samples below 8 bits pack high bits first: at depth 1 the values 0 and 1 give acc
            // 0b01 with bits 2.
            acc = (acc << layout.bit_depth) | v;
            bits += layout.bit_depth;
            if (bits == 8) {
                row.append(static_cast<char>(acc));
                acc = bits = 0;
            }
        }
    }
    // The last partial byte is padded on the right; png_grey1 row 0 has samples 0,1,0,1,0, five
    // bits 01010 shifted left by 3 to 0x50.
    if (bits > 0)
        row.append(static_cast<char>(acc << (8 - bits)));
    return row;
}

QByteArray png_image_data(const PngLayout& layout)
{
    QByteArray raw;
    // Without interlacing the rows follow one another top to bottom.
    if (!layout.interlaced) {
        for (int y = 0; y < layout.height; ++y)
            raw += png_row(layout, y, 0, 1);
        return raw;
    }
    // Adam7: the seven passes, each a reduced image of its own rows.
    static const std::array<std::array<int, 4>, 7> passes = {
        {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4}, {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}}};
    // Each entry is {first column, first row, column step, row step}; for the 5 x 5 seed, pass {4,
    // 0, 8, 8} yields row 0 holding only x = 4.
    for (const auto& p : passes) {
        // A pass whose first column lies past the width has no pixels and must contribute no rows
        // at all, not even filter bytes; passes whose first row lies past the height already yield
        // nothing from the loop.
        if (p[0] >= layout.width)
            continue;
        for (int y = p[1]; y < layout.height; y += p[3])
            raw += png_row(layout, y, p[0], p[2]);
    }
    return raw;
}

QByteArray make_png(const PngLayout& layout)
{
    // The fixed 8-byte PNG signature.
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    // IHDR data is 13 bytes: width, height, depth, colour type, then the three method bytes.
    QByteArray header;
    append_be32(header, static_cast<quint32>(layout.width));
    append_be32(header, static_cast<quint32>(layout.height));
    header.append(static_cast<char>(layout.bit_depth));
    header.append(static_cast<char>(layout.colour_type));
    header.append('\0'); // deflate
    header.append('\0'); // adaptive filtering
    // 1 selects Adam7, which png_image_data then follows.
    header.append(static_cast<char>(layout.interlaced ? 1 : 0));
    // Signature 8 + length 4 + "IHDR" 4 + 13 data + CRC 4 puts the end of IHDR at byte 33, an
    // offset png_claiming and with_chunks_after_ihdr rely on.
    append_chunk(png, "IHDR", header);
    // PNG wants PLTE before tRNS and both before the image data, hence this order.
    if (!layout.palette.isEmpty())
        append_chunk(png, "PLTE", layout.palette);
    if (!layout.transparency.isEmpty())
        append_chunk(png, "tRNS", layout.transparency);
    // qCompress puts a 4-byte length before the zlib stream.
    append_chunk(png, "IDAT", qCompress(png_image_data(layout), 9).mid(4));
    // An empty IEND chunk closes the file.
    append_chunk(png, "IEND", QByteArray());
    return png;
}

void write_png_seeds()
{
    const QString h = QStringLiteral("fuzz_load_image");
    // ramp(max) gives samples in 0 .. max from a simple pattern; ramp(2) at (1, 0, 0) is 5 % 3 =
    // 2.
    const auto ramp = [](int max) {
        return [max](int x, int y, int c) { return (x * 5 + y * 3 + c * 7) % (max + 1); };
    };
    // Fields in order: width, height, bit depth, colour type, interlaced, sample, palette, tRNS.
    save(h, "png_grey1.png", make_png({5, 3, 1, 0, false, ramp(1), {}, {}}));
    save(h, "png_grey8_interlaced.png", make_png({5, 5, 8, 0, true, ramp(255), {}, {}}));
    save(h, "png_grey_alpha8.png", make_png({4, 3, 8, 4, false, ramp(255), {}, {}}));
    save(h, "png_grey_alpha16.png", make_png({3, 2, 16, 4, false, ramp(65535), {}, {}}));
    save(h, "png_rgb16.png", make_png({3, 3, 16, 2, false, ramp(65535), {}, {}}));
    // Nine palette bytes make three entries and ramp(2) keeps indices in 0 .. 2; the 2-byte tRNS
    // gives alpha to the first two entries only.
    save(h, "png_palette4_trns.png",
         make_png({5, 3, 4, 3, false, ramp(2), QByteArray("\xff\x00\x00\x00\xff\x00\x00\x00\xff", 9),
                   QByteArray("\x00\x80", 2)}));
    save(h, "png_rgba8.png", make_png({4, 3, 8, 6, false, ramp(255), {}, {}}));
    save(h, "png_rgba8_interlaced.png", make_png({6, 5, 8, 6, true, ramp(255), {}, {}}));
}

// ---- GIF --------------------------------------------------------------

struct GifFrame
{
    int width;
    int height;
    // When set, make_gif flags the frame as interlaced and stores its rows in the order gif_rows
    // gives.
    bool interlaced;
    int transparent_index; // -1: none
    // Must return 0 .. 3: the global table has four entries, and gif_lzw reserves codes 4 and 5
    // and writes 3-bit codes.
    std::function<int(int x, int y)> index;
};

// LZW with a clear code before every two pixels, so the code width never
// leaves min_code_size + 1: valid, and simple enough to write by hand.
QByteArray gif_lzw(const QVector<int>& indices)
{
    // With minimum code size 2, the clear code is 2^2 = 4 and the end code 4 + 1 = 5.
    const int clear = 4;
    const int end = 5;
    const int width = 3;
    QByteArray out;
    int acc = 0;
    int bits = 0;
    // Codes pack low bits first, as GIF does: clear 4 then index 2 give acc 4 | 2 << 3 = 20 in 6
    // bits; the next clear makes 9 bits and emits 0x14.
    const auto put = [&](int code) {
        acc |= code << bits;
        bits += width;
        while (bits >= 8) {
            out.append(static_cast<char>(acc & 0xff));
            acc >>= 8;
            bits -= 8;
        }
    };
    for (int i = 0; i < indices.size(); ++i) {
        if (i % 2 == 0)
            put(clear);
        put(indices[i]);
    }
    put(end);
    // The final partial byte goes out with zero high bits.
    if (bits > 0)
        out.append(static_cast<char>(acc & 0xff));
    return out;
}

QVector<int> gif_rows(const GifFrame& frame)
{
    QVector<int> order;
    // GIF interlace takes rows 0, 8, ..., then 4, 12, ..., then 2, 6, ..., then the odd rows; for
    // height 9 that is 0, 8, 4, 2, 6, 1, 3, 5, 7.
    if (frame.interlaced) {
        const int starts[4] = {0, 4, 2, 1};
        const int steps[4] = {8, 8, 4, 2};
        for (int pass = 0; pass < 4; ++pass) {
            for (int y = starts[pass]; y < frame.height; y += steps[pass])
                order << y;
        }
    } else {
        for (int y = 0; y < frame.height; ++y)
            order << y;
    }
    return order;
}

QByteArray make_gif(int width, int height, const QVector<GifFrame>& frames)
{
    // The 6-byte signature, then the 7-byte screen descriptor built below.
    QByteArray gif("GIF89a");
    append_le16(gif, width);
    append_le16(gif, height);
    gif.append('\x91'); // global colour table of 4 entries
    // Background colour index and pixel aspect byte, both zero.
    gif.append('\0');
    gif.append('\0');
    // Twelve bytes fill the four three-byte entries the flags byte announces; bytes 13 to 24 of
    // the file.
    gif.append(QByteArray("\x00\x00\x00\xff\x00\x00\x00\xff\x00\x00\x00\xff", 12));
    for (const GifFrame& frame : frames) {
        // The graphic control extension must come right before the image descriptor it applies to;
        // the transparent index follows its fixed bytes, then a zero terminator.
        if (frame.transparent_index >= 0) {
            gif.append(QByteArray("\x21\xf9\x04\x09\x0a\x00", 6));
            gif.append(static_cast<char>(frame.transparent_index));
            gif.append('\0');
        }
        // The image descriptor; without a preceding extension, the first frame's one starts at
        // byte 25, so its width sits at 30 and its height at 32.
        gif.append('\x2c');
        append_le16(gif, 0);
        append_le16(gif, 0);
        append_le16(gif, frame.width);
        append_le16(gif, frame.height);
        // No local colour table bit is set, so every frame uses the four global colours.
        gif.append(frame.interlaced ? '\x40' : '\0');
        gif.append('\x02'); // minimum code size
        QVector<int> indices;
        // Pixels are gathered in stored row order, so an interlaced frame's data already lists
        // rows pass by pass.
        for (int y : gif_rows(frame)) {
            for (int x = 0; x < frame.width; ++x)
                indices << frame.index(x, y);
        }
        const QByteArray data = gif_lzw(indices);
        // Image data is cut into sub-blocks of at most 255 bytes, each preceded by its length.
        for (int at = 0; at < data.size(); at += 255) {
            const QByteArray block = data.mid(at, 255);
            gif.append(static_cast<char>(block.size()));
            gif.append(block);
        }
        // A zero-length sub-block ends this frame's data.
        gif.append('\0');
    }
    // The trailer byte ends the file.
    gif.append('\x3b');
    return gif;
}

void write_gif_seeds()
{
    const QString h = QStringLiteral("fuzz_load_image");
    // Indices cycle through all four colours, 0 .. 3.
    const auto stripes = [](int x, int y) { return (x + 2 * y) % 4; };
    save(h, "gif_static.gif", make_gif(4, 3, {{4, 3, false, -1, stripes}}));
    save(h, "gif_two_frames_transparent.gif",
         make_gif(5, 9, {{5, 9, true, 0, stripes}, {5, 9, false, 2, [](int x, int) { return x % 3; }}}));
}

// ---- formats Qt writes -------------------------------------------------

QImage gradient(int w, int h, QImage::Format format)
{
    // Pixels are set in ARGB32 and then converted, so every target format starts from the same
    // pattern and Qt's own conversion produces the grey, indexed and mono variants.
    QImage image(w, h, QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, qRgba(x * 30, y * 40, 200 - x * 10, 255 - x * y * 8));
    }
    return image.convertToFormat(format);
}

// tune is optional and runs before write, so format settings such as quality apply to this image
// only.
QByteArray encode(const QImage& image, const char* format,
                  const std::function<void(QImageWriter&)>& tune = {})
{
    QByteArray bytes;
    // The buffer writes straight into bytes, which therefore holds the encoded file once write
    // returns.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    if (tune)
        tune(writer);
    // Any encoding failure ends the run with status 1 rather than saving an empty seed.
    if (!writer.write(image)) {
        std::fprintf(stderr, "cannot encode %s: %s\n", format, qPrintable(writer.errorString()));
        std::exit(1);
    }
    return bytes;
}

// Qt's JPEG writer stores no orientation; this adds an Exif block saying
// "rotate 90°" right after the start marker, which the loader must ignore.
QByteArray with_exif_orientation(const QByteArray& jpeg)
{
    // The length field 0x22 counts the 34 bytes after the marker, so changing this block means
    // changing both it and the 36.
    const QByteArray exif("\xff\xe1\x00\x22"
                          "Exif\0\0"
                          "II\x2a\x00\x08\x00\x00\x00"
                          "\x01\x00"
                          "\x12\x01\x03\x00\x01\x00\x00\x00\x06\x00\x00\x00"
                          "\x00\x00\x00\x00",
                          36);
    // Inserted right after the two-byte start-of-image marker, before everything Qt wrote.
    return jpeg.left(2) + exif + jpeg.mid(2);
}

void write_qt_image_seeds()
{
    const QString h = QStringLiteral("fuzz_load_image");
    save(h, "jpeg_rgb.jpg",
         encode(gradient(8, 8, QImage::Format_RGB32), "jpeg", [](QImageWriter& w) { w.setQuality(40); }));
    save(h, "jpeg_grey.jpg", encode(gradient(8, 8, QImage::Format_Grayscale8), "jpeg", [](QImageWriter& w) {
             w.setQuality(40);
         }));
    // 9 x 7 is not a multiple of the 8-pixel block size, so the edge blocks are partial.
    save(h, "jpeg_progressive.jpg", encode(gradient(9, 7, QImage::Format_RGB32), "jpeg", [](QImageWriter& w) {
             w.setQuality(30);
             w.setProgressiveScanWrite(true);
         }));
    save(h, "jpeg_exif_orientation.jpg",
         with_exif_orientation(encode(gradient(6, 4, QImage::Format_RGB32), "jpeg",
                                      [](QImageWriter& w) { w.setQuality(30); })));
    save(h, "bmp_rgb24.bmp", encode(gradient(3, 2, QImage::Format_RGB32), "bmp"));
    // Indexed8 makes the BMP writer store a palette and one byte per pixel.
    save(h, "bmp_indexed8.bmp", encode(gradient(4, 2, QImage::Format_Indexed8), "bmp"));
    save(h, "ico_argb.ico", encode(gradient(4, 4, QImage::Format_ARGB32), "ico"));
    save(h, "svg_small.svg",
         "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"6\" height=\"4\">"
         "<circle cx=\"3\" cy=\"2\" r=\"2\" fill=\"#409eff\"/></svg>");
}

// ---- damaged and hostile images ------------------------------------------
// One of each class the loader refuses, and the raster formats besides PNG,
// JPEG, BMP and GIF that it opens.

QByteArray with_le32(QByteArray bytes, int at, quint32 v)
{
    // Works on its own copy and writes v low byte first; at + 3 must lie inside bytes.
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<char>((v >> (8 * i)) & 0xff);
    return bytes;
}

// A PNG whose header claims width x height, with the data of a tiny image.
QByteArray png_claiming(quint32 width, quint32 height)
{
    // Any 8-bit value fits, so the valid image can be built at 4 x 3 RGBA.
    const auto ramp = [](int x, int y, int c) { return (x + y + c) % 256; };
    QByteArray png = make_png({4, 3, 8, 6, false, ramp, {}, {}});
    // Bytes 12 to 28 are "IHDR" and its 13 data bytes, after the 8-byte signature and the 4-byte
    // length.
    QByteArray header = png.mid(12, 17); // "IHDR" and its data
    for (int i = 0; i < 4; ++i) {
        // Width sits at offsets 4 to 7 and height at 8 to 11 of this slice, high byte first.
        header[4 + i] = static_cast<char>((width >> (24 - 8 * i)) & 0xff);
        header[8 + i] = static_cast<char>((height >> (24 - 8 * i)) & 0xff);
    }
    // The CRC is recomputed, so the chunk stays well formed and only the size it claims is wrong.
    QByteArray crc;
    append_be32(crc, crc32(header));
    // Everything from byte 33 on, the 4 x 3 image data and IEND, stays as built; png_claiming(4,
    // 3) returns the image unchanged.
    return png.left(12) + header + crc + png.mid(33);
}

// An 8-bit BMP of w x h in run-length coding: one run and an end of line per
// row, then the end-of-bitmap marker.
QByteArray rle8_bmp(int w, int h)
{
    // Each row is one run of w pixels of colour y % 2, then 00 00 for end of line; w must fit in
    // one byte.
    QByteArray data;
    for (int y = 0; y < h; ++y)
        data += QByteArray(1, static_cast<char>(w)) + QByteArray(1, static_cast<char>(y % 2))
                + QByteArray(2, '\0');
    // 00 01 marks the end of the bitmap.
    data += QByteArray("\x00\x01", 2);
    // 14 bytes of file header, 40 of info header and 8 of palette, two colours of 4 bytes.
    const int offset = 14 + 40 + 8;
    // Two signature bytes plus 52 zeros give the 54 header bytes the fields below are written
    // into.
    QByteArray bmp = QByteArray("BM") + QByteArray(52, '\0');
    // File size; for rle8_bmp(5, 4) the data is 4 x 4 + 2 = 18 bytes, so 62 + 18 = 80.
    bmp = with_le32(bmp, 2, static_cast<quint32>(offset + data.size()));
    bmp = with_le32(bmp, 10, offset);
    // Info header size, followed by width and height; a positive height means rows are stored
    // bottom up.
    bmp = with_le32(bmp, 14, 40);
    bmp = with_le32(bmp, 18, static_cast<quint32>(w));
    bmp = with_le32(bmp, 22, static_cast<quint32>(h));
    bmp[26] = 1;                 // planes
    bmp[28] = 8;                 // bits per pixel
    bmp = with_le32(bmp, 30, 1); // RLE8
    // Two colours in use, matching the 8 palette bytes appended below.
    bmp = with_le32(bmp, 46, 2); // colours
    return bmp + QByteArray("\x00\x00\xff\x00\xff\xff\x00\x00", 8) + data;
}

void write_hostile_image_seeds()
{
    const QString h = QStringLiteral("fuzz_load_image");
    // quality(q) returns a tune function that sets only the quality.
    const auto quality = [](int q) { return [q](QImageWriter& w) { w.setQuality(q); }; };

    // The harness writes each input to a file named "input": this SVG shows itself.
    save(h, "svg_self_referring.svg",
         "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
         "width=\"6\" height=\"4\"><image xlink:href=\"input\" width=\"6\" height=\"4\"/></svg>");
    save(h, "tiff_small.tiff", encode(gradient(3, 2, QImage::Format_RGB32), "tiff"));

    const QByteArray jpeg = encode(gradient(16, 16, QImage::Format_RGB32), "jpeg", quality(90));
    // Keeps the first two thirds, so the file ends inside the scan data.
    save(h, "jpeg_cut.jpg", jpeg.left(jpeg.size() * 2 / 3));
    // Finds the baseline frame header; the 19 bytes kept from it are marker 2, length 2, precision
    // 1, height 2, width 2, component count 1 and three components of 3 bytes.
    const int frame = jpeg.indexOf("\xff\xc0");
    QByteArray jpeg_header = jpeg.left(frame + 19);
    for (int at : {frame + 5, frame + 7}) { // height, width: 16000
        jpeg_header[at] = static_cast<char>(16000 >> 8);
        jpeg_header[at + 1] = static_cast<char>(16000 & 0xff);
    }
    save(h, "jpeg_header_only.jpg", jpeg_header);

    const QByteArray bmp = encode(gradient(8, 6, QImage::Format_RGB32), "bmp");
    // Half a BMP: headers intact, pixel rows cut short.
    save(h, "bmp_cut.bmp", bmp.left(bmp.size() / 2));
    // The first 54 bytes are the headers; width at 18 becomes 1 and height at 22 becomes
    // 200000000, followed by only 64 zero bytes of pixels.
    save(h, "bmp_header_only.bmp",
         with_le32(with_le32(bmp.left(54), 18, 1), 22, 200000000) + QByteArray(64, '\0'));
    const QByteArray rle = rle8_bmp(5, 4);
    save(h, "bmp_rle8.bmp", rle);
    // Dropping 6 bytes removes the last row's 4 bytes and the 2-byte end-of-bitmap marker.
    save(h, "bmp_rle8_cut.bmp", rle.left(rle.size() - 6));
    // Stored top down, and ending at once: Qt left every pixel unwritten.
    save(h, "bmp_rle8_top_down_empty.bmp",
         with_le32(rle.left(62), 22, static_cast<quint32>(-4)) + QByteArray("\x00\x01", 2));

    const auto stripes = [](int x, int y) { return (x + 2 * y) % 4; };
    const QByteArray gif = make_gif(4, 3, {{4, 3, false, -1, stripes}});
    // Dropping 3 bytes removes the trailer, the block terminator and the last data byte.
    save(h, "gif_cut.gif", gif.left(gif.size() - 3));
    // The frame descriptor (after the 13-byte screen and 12 bytes of colours)
    // claims 16000 x 16000 for the data of 1 x 1.
    QByteArray gif_bomb = make_gif(16000, 16000, {{1, 1, false, -1, stripes}});
    // Offsets 30 and 32 are the frame width and height in the descriptor, written by make_gif as
    // 1, now low byte first 16000.
    for (int at : {30, 32}) {
        gif_bomb[at] = static_cast<char>(16000 & 0xff);
        gif_bomb[at + 1] = static_cast<char>(16000 >> 8);
    }
    save(h, "gif_header_only.gif", gif_bomb);

    // Built unmodified at 4 x 3, so only the cut below damages it.
    const QByteArray png = png_claiming(4, 3);
    save(h, "png_cut.png", png.left(png.size() / 2));
    // The header claims 16000 x 16000 while the data holds 4 x 3 pixels.
    save(h, "png_header_only.png", png_claiming(16000, 16000));

    save(h, "webp_lossless.webp", encode(gradient(4, 3, QImage::Format_ARGB32), "webp", quality(100)));
    save(h, "ppm_raw.ppm", encode(gradient(3, 2, QImage::Format_RGB32), "ppm"));
    save(h, "pgm_raw.pgm", encode(gradient(3, 2, QImage::Format_Grayscale8), "pgm"));
    // The Mono conversion gives the one bit per pixel the PBM writer needs.
    save(h, "pbm_raw.pbm", encode(gradient(9, 2, QImage::Format_Mono), "pbm"));
    // Plain-text PGM with a comment line, written by hand.
    save(h, "pgm_text.pgm", "P2\n# a comment\n3 2\n255\n0 64 128\n192 255 7\n");
    save(h, "xbm_small.xbm", encode(gradient(9, 2, QImage::Format_Mono), "xbm"));
    save(h, "xpm_small.xpm", encode(gradient(3, 2, QImage::Format_RGB32), "xpm"));
}

// ---- config.json ---------------------------------------------------------

void write_config_seeds()
{
    const QString h = QStringLiteral("fuzz_config");
    save(h, "defaults.json",
         "{\n    \"file_prefix\": \"Zentrobel\",\n    \"save_path\": \"output\",\n"
         "    \"naming_mode\": \"prefix_with_datetime\",\n    \"show_custom_text\": true\n}");
    save(h, "naming_mode_only.json", "{\"naming_mode\": \"prefix_only\"}");
    save(h, "empty_prefix.json", "{\"file_prefix\": \"\", \"show_custom_text\": false}");
    save(h, "chinese_windows_path.json",
         "{\"file_prefix\": \"中文前缀\", \"save_path\": \"C:\\\\tools\\\\output\", \"naming_mode\": "
         "\"abc\"}");
    save(h, "nested_relative.json", "{\"save_path\": \"out/a/../b/./c\"}");
    save(h, "outside_folder.json", "{\"save_path\": \"/nonexistent-quillane/out\"}");
    save(h, "save_path_is_file.json", "{\"save_path\": \"config.json\"}");
    save(h, "save_path_like_resource.json", "{\"save_path\": \":out\\\\sub\"}");
    // Every known member holds the wrong JSON type.
    save(h, "wrong_types.json",
         "{\"file_prefix\": 123, \"save_path\": null, \"naming_mode\": [], \"show_custom_text\": 1}");
    save(h, "escapes.json",
         "{\"file_prefix\": \"q\\\"\\\\\\/\\b\\f\\n\\r\\t\\u0001\\u001f\\u00e9\\ud83d\\ude00\"}");
    save(h, "extra_members.json",
         "{\"x\": {\"y\": [1, 2.5e3, -0, true, null]}, \"file_prefix\": \"a\", \"file_prefix\": \"b\"}");
    // 200 nested arrays inside the object.
    save(h, "deep.json", "{\"x\": " + QByteArray(200, '[') + QByteArray(200, ']') + "}");
    // 64 levels load, 65 do not; 100,001 followed by a member crashed the load.
    const auto nested = [](int arrays) {
        return "{\"x\": " + QByteArray(arrays, '[') + QByteArray(arrays, ']') + ", \"file_prefix\": \"a\"}";
    };
    // The outer object counts as a level, so 63 arrays make the 64 levels in the name.
    save(h, "deep_64.json", nested(63));
    save(h, "deep_65.json", nested(64));
    save(h, "deep_100001_then_member.json", nested(100000));
    // A UTF-8 byte-order mark precedes the object.
    save(h, "bom.json", "\xEF\xBB\xBF{\"file_prefix\": \"a\"}");
    save(h, "top_array.json", "[\"file_prefix\", \"a\"]");
    // Ends after a comma, with the object never closed.
    save(h, "broken.json", "{\"file_prefix\": \"a\",");
}

// ---- prefix (UTF-16LE) -----------------------------------------------------

QByteArray utf16le(const QString& text)
{
    // Each 16-bit unit goes out low byte first with no byte-order mark; unpaired surrogates pass
    // through as they are.
    QByteArray out;
    for (QChar c : text)
        append_le16(out, c.unicode());
    return out;
}

void write_prefix_seeds()
{
    const QString h = QStringLiteral("fuzz_prefix");
    save(h, "default.u16", utf16le(QStringLiteral("Zentrobel")));
    save(h, "chinese_spaced.u16", utf16le(QStringLiteral("  中文 前缀\u3000")));
    save(h, "forbidden.u16", utf16le(QStringLiteral("a\\b/c:d*e?f\"g<h>i|j")));
    // Starting from QString(QChar(0)) keeps the leading NUL, which a string literal would end at.
    save(h, "controls.u16", utf16le(QString(QChar(0)) + QChar(1) + QChar(0x1f) + QChar(0x7f) + QChar(0x20)));
    save(h, "blank_unicode.u16", utf16le(QStringLiteral("\t\n\r \u00a0\u2028\u3000\u0085")));
    // A lone high surrogate, a letter, a lone low surrogate, then a proper pair and U+FEFF.
    save(h, "surrogates.u16",
         utf16le(QString(QChar(0xd800)) + QChar(0x41) + QChar(0xdc00) + QStringLiteral("\U0001F600")
                 + QChar(0xfeff)));
}

// ---- cut --------------------------------------------------------------

struct CutSeed
{
    const char* name;
    // Written as raster_w - 1 in one byte, so 1 .. 256 fit; raster_h likewise.
    int raster_w;
    int raster_h;
    int alpha;
    cut_input::TypeChoice type;
    // Only written when type is Other, preceded by its length in one byte, so at most 255 bytes.
    QByteArray other_type;
    // Six numbers, each with the kind Writer::number encodes it as.
    std::array<std::pair<cut_input::NumberKind, double>, 6> values;
    // Written last, as a raw 32-bit signed integer.
    int radius;
};

void write_cut_seeds()
{
    using namespace cut_input;
    // inf and nan let seeds place non-finite values where a number is read.
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const QVector<CutSeed> seeds = {
        {"square_inside",
         4,
         3,
         0,
         Square,
         {},
         {{{Int8, 1}, {Int8, 1}, {Int8, 0}, {Int8, 0}, {Int8, 2}, {Int8, 2}}},
         0},
        {"rect_fractions",
         12,
         12,
         1,
         Rect,
         {},
         {{{Eighths, 10.6}, {Eighths, 20.2}, {Int8, 0}, {Int8, 0}, {Eighths, 99.9}, {Eighths, 50.5}}},
         0},
        {"circle_over_edge",
         6,
         5,
         1,
         Circle,
         {},
         {{{Eighths, -2.5}, {Int8, -1}, {Int8, 0}, {Int8, 0}, {Int8, 7}, {Int8, 7}}},
         0},
        {"rounded_resized_left",
         8,
         8,
         0,
         Rect,
         {},
         {{{Int8, 3}, {Int8, 1}, {Eighths, -1.5}, {Eighths, 2.25}, {Int8, 9}, {Int8, 5}}},
         2},
        {"rounded_huge_radius",
         5,
         5,
         2,
         Square,
         {},
         {{{Int8, 0}, {Int8, 0}, {Int8, 0}, {Int8, 0}, {Int8, 6}, {Int8, 6}}},
         1000000000},
        {"circle_outside",
         3,
         3,
         0,
         Circle,
         {},
         {{{Int8, 100}, {Int8, 100}, {Int8, 0}, {Int8, 0}, {Int8, 5}, {Int8, 3}}},
         4},
        {"nan_position",
         4,
         4,
         0,
         Rect,
         {},
         {{{RawDouble, nan}, {Int8, 0}, {Int8, 0}, {Int8, 0}, {Int8, 2}, {Int8, 2}}},
         0},
        {"infinite_width",
         4,
         4,
         0,
         Rect,
         {},
         {{{Int8, 0}, {Int8, 0}, {Int8, 0}, {Int8, 0}, {RawDouble, inf}, {Int8, 2}}},
         0},
        {"beyond_range",
         4,
         4,
         0,
         Square,
         {},
         {{{Int32, 2147483647}, {Int8, 0}, {Int8, 0}, {Int8, 0}, {Int8, 2}, {Int8, 2}}},
         0},
        {"negative_size",
         4,
         4,
         0,
         Square,
         {},
         {{{Int8, 1}, {Int8, 1}, {Int8, 0}, {Int8, 0}, {Eighths, -3.5}, {Eighths, 0.9}}},
         0},
        // The far end of the accepted range: x + w reaches 2^31.
        {"box_at_int_limit",
         4,
         4,
         0,
         Rect,
         {},
         {{{Int32, 1073741824}, {Int8, 0}, {Int8, 0}, {Int8, 0}, {Int32, 1073741824}, {Int8, 1}}},
         0},
        {"too_many_pixels",
         4,
         4,
         0,
         Rect,
         {},
         {{{Int8, 0}, {Int8, 0}, {Int8, 0}, {Int8, 0}, {Int32, 40000}, {Int32, 40000}}},
         0},
        {"other_type_rounded",
         7,
         4,
         1,
         Other,
         QByteArray("abc"),
         {{{Int8, -1}, {Int8, 0}, {Int8, 0}, {Int8, 0}, {Int8, 9}, {Int8, 4}}},
         3},
        {"empty_type_radius",
         4,
         6,
         0,
         Empty,
         {},
         {{{Int8, 0}, {Int8, 2}, {Int8, 0}, {Int8, 0}, {Int8, 3}, {Int8, 2}}},
         1},
    };
    // Each seed is written as raster width and height less one, alpha, the type, the Other bytes
    // when present, the six numbers, then the radius.
    for (const CutSeed& seed : seeds) {
        Writer out;
        // E.g. raster_w 12 is stored as 11.
        out.byte(static_cast<uint8_t>(seed.raster_w - 1));
        out.byte(static_cast<uint8_t>(seed.raster_h - 1));
        out.byte(static_cast<uint8_t>(seed.alpha));
        out.byte(seed.type);
        // Other alone carries a length byte and that many bytes of type text.
        if (seed.type == Other) {
            out.byte(static_cast<uint8_t>(seed.other_type.size()));
            out.bytes.append(seed.other_type);
        }
        for (const auto& value : seed.values)
            out.number(value.first, value.second);
        out.raw(static_cast<int32_t>(seed.radius));
        save(QStringLiteral("fuzz_cut"), QString::fromLatin1(seed.name) + QStringLiteral(".bin"), out.bytes);
    }
}

// ---- layout files and option texts ------------------------------------------

void write_layout_seeds()
{
    const QString h = QStringLiteral("fuzz_layout");
    save(h, "two.json",
         "{\n    \"format\": \"quillane-layout\",\n    \"version\": 1,\n"
         "    \"image\": {\"width\": 1920, \"height\": 1080},\n    \"selections\": [\n"
         "        {\"type\": \"rectangle\", \"x\": 10.6, \"y\": 20.2, \"width\": 99.9, \"height\": 50.5, "
         "\"corner_radius\": 12},\n"
         "        {\"type\": \"circle\", \"x\": -300.0, \"y\": 40.0, \"width\": 200.0, \"height\": 200.0, "
         "\"corner_radius\": 0}\n    ]\n}\n");
    // Unknown members at every level, and a y of 1e-300.
    save(h, "square_extra_members.json",
         "{\"format\": \"quillane-layout\", \"version\": 1, \"note\": [1, {\"a\": null}], "
         "\"image\": {\"width\": 3, \"height\": 5000, \"dpi\": 72}, \"selections\": [{\"type\": \"square\", "
         "\"x\": 1e-300, \"y\": 0.1, \"width\": 1, \"height\": 1.0, \"corner_radius\": 0, \"z\": true}]}");
    save(h, "empty_selections.json",
         "{\"format\": \"quillane-layout\", \"version\": 1, \"image\": {\"width\": 1, \"height\": 1}, "
         "\"selections\": []}");
    save(h, "bad_values.json",
         "{\"format\": \"quillane-layout\", \"version\": 1, \"image\": {\"width\": 10, \"height\": 10}, "
         "\"selections\": [{\"type\": \"circle\", \"x\": 0, \"y\": 0, \"width\": 5, \"height\": 6, "
         "\"corner_radius\": -1}]}");
    // Version 2 with no image and no selections.
    save(h, "version_2.json", "{\"format\": \"quillane-layout\", \"version\": 2}");
    save(h, "named_turned.json",
         "{\"format\": \"quillane-layout\", \"version\": 2, \"image\": {\"width\": 640, \"height\": 480}, "
         "\"selections\": [{\"type\": \"rectangle\", \"x\": 10, \"y\": 20, \"width\": 99.5, \"height\": 50, "
         "\"corner_radius\": 0, \"name\": \"\xE7\xAD\xBE\xE5\x90\x8D\", \"angle\": -12.5}, {\"type\": \"circle\", "
         "\"x\": 300, \"y\": 40, \"width\": 64, \"height\": 64, \"corner_radius\": 0, \"angle\": 45}, "
         "{\"type\": \"square\", \"x\": 1, \"y\": 1, \"width\": 8, \"height\": 8, \"corner_radius\": 2, "
         "\"name\": \"a:b \\u3000c\"}]}");
    save(h, "bad_name.json",
         "{\"format\": \"quillane-layout\", \"version\": 2, \"image\": {\"width\": 10, \"height\": 10}, "
         "\"selections\": [{\"type\": \"square\", \"x\": 0, \"y\": 0, \"width\": 5, \"height\": 5, "
         "\"corner_radius\": 0, \"name\": \"a/b\", \"angle\": 46}]}");
    save(h, "name_template.txt", "{name}/{stem}_{n:03}_{x}x{y}_{{w}}");
    save(h, "name_pattern.txt", "cell_{row:02}_{col:02}");
    // 40 nested arrays under an unknown member.
    save(h, "deep.json", "{\"format\": \"quillane-layout\", \"x\": " + QByteArray(40, '[') + QByteArray(40, ']') + "}");
    save(h, "grid_rows.txt", "rows=3,cols=4,gap=8x8,offset=10x10,shape=rectangle,radius=0,remainder=stretch");
    save(h, "grid_cells.txt", "cell=64x32,offset=5,gap=2,shape=circle");
    save(h, "detect_border.txt", "background=border,tolerance=24,min-area=16,merge=4,margin=2");
    save(h, "detect_auto.txt", "background=auto,threshold=0,row-tolerance=auto");
}

} // namespace

// ---- source metadata --------------------------------------------------
// Files whose profile, resolution and 16-bit pixels fuzz_source_info reads.

QByteArray be32_bytes(quint32 v)
{
    // Four bytes high first, for ICC and PNG fields.
    QByteArray b;
    append_be32(b, v);
    return b;
}

// A small valid ICC profile: the header, one tag of 16 bytes.
QByteArray small_profile(const char* colour_space)
{
    // 128 header bytes + 4 for the tag count + 12 for one tag entry + 16 bytes of tag data = 160.
    QByteArray p(160, '\0');
    p.replace(0, 4, be32_bytes(160));
    // Device class at 12, colour space at 16, connection space at 20, and the "acsp" signature at
    // 36 that the no_acsp seed removes.
    p.replace(12, 4, "mntr");
    p.replace(16, 4, colour_space);
    p.replace(20, 4, "XYZ ");
    p.replace(36, 4, "acsp");
    // One tag: its entry at 132 points to offset 144 for 16 bytes, so its data runs to byte 159
    // and stays zero.
    p.replace(128, 4, be32_bytes(1));
    p.replace(132, 4, "desc");
    p.replace(136, 4, be32_bytes(144));
    p.replace(140, 4, be32_bytes(16));
    return p;
}

// A standalone PNG chunk, with length and CRC, ready to splice in.
QByteArray chunk(const char* type, const QByteArray& data)
{
    QByteArray out;
    append_chunk(out, type, data);
    return out;
}

QByteArray iccp(const QByteArray& profile)
{
    // QByteArray("icc", 4) includes the name's terminating NUL; the next zero byte is the
    // compression method, and mid(4) drops qCompress's length prefix.
    return chunk("iCCP", QByteArray("icc", 4) + QByteArray(1, '\0') + qCompress(profile, 9).mid(4));
}

QByteArray with_chunks_after_ihdr(const QByteArray& png, const QByteArray& chunks)
{
    // Inserts right after IHDR at byte 33, where PNG allows iCCP and pHYs before the image data.
    return png.left(33) + chunks + png.mid(33);
}

QByteArray jpeg_segment(int marker, const QByteArray& payload)
{
    // The length counts its own 2 bytes and the payload, not the marker: a 14-byte payload gives
    // 16.
    QByteArray s("\xff", 1);
    s += static_cast<char>(marker);
    s += static_cast<char>((payload.size() + 2) >> 8);
    s += static_cast<char>((payload.size() + 2) & 0xff);
    return s + payload;
}

QByteArray app2(int sequence, int count, const QByteArray& piece)
{
    // "ICC_PROFILE" with its NUL is 12 bytes, followed by this piece's sequence number, the piece
    // count, then the profile bytes.
    return jpeg_segment(0xE2, QByteArray("ICC_PROFILE", 12) + static_cast<char>(sequence) + static_cast<char>(count)
                                  + piece);
}

void write_manifest_seeds()
{
    const QString h = QStringLiteral("fuzz_manifest");
    // Thirteen columns with CRLF line ends; rows from the same source share its size, and the
    // failed source leaves both size fields empty.
    const QByteArray manifest =
         "source,source_width,source_height,n,type,x,y,width,height,corner_radius,output,status,reason\r\n"
         "/tmp/mf/in/a.png,60,40,1,rectangle,1,2,20,10,0,/tmp/mf/out/a_1.png,written,\r\n"
         "/tmp/mf/in/a.png,60,40,2,circle,30,5,20,20,0,/tmp/mf/out/a_2.png,written,\r\n"
         "/tmp/mf/in/b.png,60,40,1,rectangle,1,2,20,10,0,/tmp/mf/out/b_1.png,written,\r\n"
         "/tmp/mf/in/b.png,60,40,2,circle,30,5,20,20,0,/tmp/mf/out/b_2.png,written,\r\n"
         "/tmp/mf/in/bad.png,,,1,rectangle,1,2,20,10,0,/tmp/mf/out/bad_1.png,failed,无法识别的图片格式\r\n"
         "/tmp/mf/in/bad.png,,,2,circle,30,5,20,20,0,/tmp/mf/out/bad_2.png,failed,无法识别的图片格式\r\n";
    save(h, "manifest.csv", manifest);
    // Half the manifest, ending partway through a row.
    save(h, "manifest_cut_short.csv", manifest.left(manifest.size() / 2));
    // The header row alone, up to and including its first newline.
    save(h, "header_only.csv", manifest.left(manifest.indexOf('\n') + 1));
    // A quoted source with a comma and doubled quotes, and a quoted reason holding a bare newline.
    save(h, "quoted_reason.csv",
         "source,source_width,source_height,n,type,x,y,width,height,corner_radius,output,status,reason\r\n"
         "\"/in/a,\"\"b\"\".png\",,,1,circle,-3.5,0,20,20,0,/out/a_1.png,failed,\"two\nlines\"\r\n");
    save(h, "manifest.csv.run.json",
         "{\n"
         "    \"format\": \"quillane-manifest-run\",\n"
         "    \"version\": 1,\n"
         "    \"manifest_sha256\": \"3e8101b85ffdcd359dfd7b4537a5759491af500274426a8ed30156106b94be47\",\n"
         "    \"selections\": {\n"
         "        \"layout\": {\n"
         "            \"format\": \"quillane-layout\",\n"
         "            \"version\": 1,\n"
         "            \"image\": {\n"
         "                \"width\": 60,\n"
         "                \"height\": 40\n"
         "            },\n"
         "            \"selections\": [\n"
         "                {\n"
         "                    \"type\": \"rectangle\",\n"
         "                    \"x\": 1.0,\n"
         "                    \"y\": 2.0,\n"
         "                    \"width\": 20.0,\n"
         "                    \"height\": 10.0,\n"
         "                    \"corner_radius\": 0\n"
         "                },\n"
         "                {\n"
         "                    \"type\": \"circle\",\n"
         "                    \"x\": 30.0,\n"
         "                    \"y\": 5.0,\n"
         "                    \"width\": 20.0,\n"
         "                    \"height\": 20.0,\n"
         "                    \"corner_radius\": 0\n"
         "                }\n"
         "            ]\n"
         "        }\n"
         "    },\n"
         "    \"out\": \"/tmp/mf/out\",\n"
         "    \"prefix\": \"\",\n"
         "    \"size_mismatch\": \"place\",\n"
         "    \"on_existing\": \"skip\",\n"
         "    \"source_list\": {\n"
         "        \"count\": 3,\n"
         "        \"sha256\": \"4652b92d9ee45730d866a95e7d120adbcce8e8bfcfb896b04845c4dcc8f98d57\"\n"
         "    },\n"
         "    \"shard_count\": 1,\n"
         "    \"shards\": [\n"
         "        0\n"
         "    ],\n"
         "    \"stems\": {},\n"
         "    \"replaces\": []\n"
         "}\n");
}

void write_source_info_seeds()
{
    const QString h = QStringLiteral("fuzz_source_info");
    const QByteArray rgb = small_profile("RGB ");
    const QByteArray grey = small_profile("GRAY");
    // Samples cover the 16-bit range; for the 8-bit layouts below, png_row's char cast keeps only
    // each sample's low byte.
    const auto ramp = [](int x, int y, int c) { return (x * 4099 + y * 257 + c * 1021) % 65536; };
    // 2835 pixels per metre on both axes, with unit byte 1 for metres; 2835 x 0.0254 is about 72
    // per inch.
    const QByteArray phys = chunk("pHYs", be32_bytes(2835) + be32_bytes(2835) + QByteArray(1, '\x01'));
    save(h, "png16_rgba_icc_phys.png",
         with_chunks_after_ihdr(make_png({5, 4, 16, 6, false, ramp, {}, {}}), iccp(rgb) + phys));
    save(h, "png16_grey_icc.png", with_chunks_after_ihdr(make_png({4, 3, 16, 0, false, ramp, {}, {}}), iccp(grey)));
    save(h, "png16_grey_alpha_interlaced.png", make_png({9, 9, 16, 4, true, ramp, {}, {}}));
    // For 16-bit RGB, the tRNS data is one colour of three 16-bit samples, here all zero.
    save(h, "png16_rgb_trns.png", make_png({4, 4, 16, 2, false, ramp, {}, QByteArray(6, '\0')}));
    save(h, "png8_rgba_icc.png", with_chunks_after_ihdr(make_png({4, 3, 8, 6, false, ramp, {}, {}}), iccp(rgb)));
    QByteArray bad_crc = iccp(rgb);
    // Flipping the low bit of the last byte damages only the iCCP chunk's CRC.
    bad_crc[bad_crc.size() - 1] = static_cast<char>(bad_crc[bad_crc.size() - 1] ^ 1);
    save(h, "png8_icc_bad_crc.png", with_chunks_after_ihdr(make_png({3, 3, 8, 2, false, ramp, {}, {}}), bad_crc));
    QByteArray no_acsp = rgb;
    // Replaces the "acsp" signature so the profile no longer passes its header check.
    no_acsp.replace(36, 4, "xxxx");
    save(h, "png8_icc_no_acsp.png",
         with_chunks_after_ihdr(make_png({3, 3, 8, 2, false, ramp, {}, {}}), iccp(no_acsp) + phys));

    const QByteArray jpeg = encode(gradient(8, 8, QImage::Format_RGB32), "jpeg", [](QImageWriter& w) { w.setQuality(40); });
    const QByteArray jfif = jpeg_segment(0xE0, QByteArray("JFIF\0\x01\x02\x01\x01\x2c\x01\x2c\0\0", 14));
    // The 160-byte profile is split 60 + 60 + 40 and stored with sequence numbers 2, 1, 3, so
    // pieces must be ordered by number, not by position.
    save(h, "jpeg_icc_three_pieces.jpg",
         jpeg.left(2) + jfif + app2(2, 3, rgb.mid(60, 60)) + app2(1, 3, rgb.left(60)) + app2(3, 3, rgb.mid(120))
             + jpeg.mid(2));
    // Claims two pieces but carries only the first.
    save(h, "jpeg_icc_piece_missing.jpg", jpeg.left(2) + app2(1, 2, rgb.left(60)) + jpeg.mid(2));
    // The whole grey profile as piece 1 of 1, after the start marker of one encoding and before
    // the rest of a second encoding of the same image.
    save(h, "jpeg_grey_icc.jpg",
         encode(gradient(8, 8, QImage::Format_Grayscale8), "jpeg", [](QImageWriter& w) { w.setQuality(40); })
                 .left(2)
             + app2(1, 1, grey)
             + encode(gradient(8, 8, QImage::Format_Grayscale8), "jpeg", [](QImageWriter& w) { w.setQuality(40); })
                   .mid(2));

    QImage small = gradient(4, 4, QImage::Format_ARGB32);
    small.setColorSpace(QColorSpace(QColorSpace::SRgb));
    const QByteArray webp = encode(small, "webp", [](QImageWriter& w) { w.setQuality(100); });
    save(h, "webp_icc.webp", webp);
    // The first 40 bytes of the WebP file.
    save(h, "webp_cut_in_iccp.webp", webp.left(40));
}

// fuzz_png_reader's inputs: a mode byte, the size, a place, then the rows
// (see the harness). One seed for each colour type with every filter in turn,
// and the modes' corners.
void write_png_reader_seeds()
{
    const QString h = QStringLiteral("fuzz_png_reader");
    // Each input is mode, width - 1, height - 1 and place, one byte each, then per row a byte y %
    // 5 and width x channels sample bytes.
    const auto input = [](int mode, int width, int height, int place) {
        // Indexed by mode & 3: grey 1, RGB 3, grey+alpha 2, RGBA 4.
        static const int channels[] = {1, 3, 2, 4};
        QByteArray bytes;
        bytes += char(mode);
        bytes += char(width - 1);
        bytes += char(height - 1);
        bytes += char(place);
        for (int y = 0; y < height; ++y) {
            // y % 5 walks through the five PNG filter types, one per row.
            bytes += char(y % 5);
            for (int i = 0; i < width * channels[mode & 3]; ++i)
                bytes += char((i * 37 + y * 11) & 0xFF);
        }
        return bytes;
    };
    save(h, "grey.bin", input(0x10, 9, 7, 0));
    save(h, "rgb.bin", input(0x11, 9, 7, 0));
    save(h, "grey_alpha.bin", input(0x12, 9, 7, 0));
    save(h, "rgba.bin", input(0x13, 9, 7, 0));
    save(h, "rgba_split_chunks.bin", input(0x1F, 12, 5, 0));
    save(h, "rgb_one_pixel_wide.bin", input(0x11, 1, 10, 0));
    save(h, "rgba_flipped_byte.bin", input(0x53, 6, 6, 40));
    // Header 4 bytes, then rows of 1 + 15 bytes: 30 bytes keep the first row and 10 bytes of the
    // second.
    save(h, "rgb_rows_as_given.bin", input(0x01, 5, 5, 0).left(30));
    // A mode byte followed by nothing but the 8-byte PNG signature.
    save(h, "whole_file.bin", QByteArray(1, '\x20') + QByteArray("\x89PNG\r\n\x1a\n", 8));
}

int main(int argc, char** argv)
{
    // Constructed before any QImageWriter so Qt can locate its image format plugins.
    QCoreApplication app(argc, argv);
    // Exactly one argument, the corpus root; anything else exits with status 2.
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_corpus <corpus folder>\n");
        return 2;
    }
    // Must be set before the write_* calls, since every save prefixes output_root.
    output_root = QString::fromLocal8Bit(argv[1]);
    // Each writer creates its own files; several share the fuzz_load_image folder under distinct
    // names, so the call order does not matter.
    write_png_seeds();
    write_gif_seeds();
    write_qt_image_seeds();
    write_hostile_image_seeds();
    write_config_seeds();
    write_prefix_seeds();
    write_cut_seeds();
    write_layout_seeds();
    write_source_info_seeds();
    write_manifest_seeds();
    write_png_reader_seeds();
    return 0;
}
