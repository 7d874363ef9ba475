// The formats the program opens, the plausibility of a header against the
// size of its file, and which decoder messages mean damage.
#include "image_formats.h"
#include "test_support.h"

#include <QBuffer>
#include <QImageWriter>
#include <QtEndian>
#include <QtTest>

namespace {

// Writes v big-endian into the four bytes at offset at of a copy and returns that copy; at + 4
// must not pass the end of bytes.
QByteArray with_be32(QByteArray bytes, int at, quint32 v)
{
    qToBigEndian<quint32>(v, bytes.data() + at);
    return bytes;
}

// The little-endian counterpart, used for BMP header fields.
QByteArray with_le32(QByteArray bytes, int at, quint32 v)
{
    qToLittleEndian<quint32>(v, bytes.data() + at);
    return bytes;
}

// Cuts or zero-pads to exactly size bytes, e.g. a 33-byte header padded to 8192, so a row sets a
// file's length without real pixel data.
QByteArray padded_to(const QByteArray& bytes, int size)
{
    return bytes.left(size) + QByteArray(std::max(0, size - bytes.size()), '\0');
}

// A PNG's header with the given size, depth and colour type, and nothing else.
QByteArray png_header(const QByteArray& png, quint32 w, quint32 h, int depth, int colour_type)
{
    // A PNG's first 33 bytes are the 8-byte signature and the IHDR chunk (length, type, 13 data
    // bytes, CRC). Width and height sit at 16 and 20, and depth and colour type at 24 and 25.
    QByteArray header = with_be32(with_be32(png.left(33), 16, w), 20, h);
    header[24] = char(depth);
    header[25] = char(colour_type);
    return header;
}

// A JPEG whose frame header claims w x h, cut after that header; code
// replaces the frame marker (C0 for baseline Huffman coding).
QByteArray jpeg_header(const QByteArray& jpeg, int w, int h, quint8 code = 0xC0)
{
    // An encoder that wrote no baseline frame marker yields an empty result, which the non-empty
    // check in too_short_for_pixels() then stops.
    const int at = jpeg.indexOf("\xff\xc0");
    if (at < 0)
        return {};
    QByteArray header = jpeg.left(at + 20);
    header[at + 1] = char(code);
    // After the two marker bytes, the two-byte length and the one-byte precision, height comes at
    // +5 and width at +7.
    qToBigEndian<quint16>(quint16(h), header.data() + at + 5);
    qToBigEndian<quint16>(quint16(w), header.data() + at + 7);
    return header;
}

// An 8-bit BMP of w x h in run-length coding: each row one run of w pixels
// and an end of line, then the end-of-bitmap marker.
QByteArray rle8_bmp(int w, int h)
{
    QByteArray data;
    // Each row is a run of w pixels of colour y % 2 followed by the end-of-line escape 00 00, four
    // bytes per row.
    for (int y = 0; y < h; ++y)
        data += QByteArray(1, char(w)) + QByteArray(1, char(y % 2)) + QByteArray(2, '\0');
    data += QByteArray("\x00\x01", 2);
    // A 14-byte file header, a 40-byte info header and two 4-byte palette entries put the pixel
    // data at 62, which is why rows below cut at rle.left(62).
    const int offset = 14 + 40 + 2 * 4;
    QByteArray bmp("BM");
    bmp += QByteArray(12, '\0');
    bmp += QByteArray(40, '\0');
    bmp = with_le32(bmp, 2, quint32(offset + data.size()));
    bmp = with_le32(bmp, 10, quint32(offset));
    bmp = with_le32(bmp, 14, 40);
    bmp = with_le32(bmp, 18, quint32(w));
    bmp = with_le32(bmp, 22, quint32(h));
    bmp[26] = 1;                 // planes
    bmp[28] = 8;                 // bits per pixel
    bmp = with_le32(bmp, 30, 1); // RLE8
    bmp = with_le32(bmp, 46, 2); // colours used
    bmp += QByteArray("\x00\x00\x00\x00\xff\xff\xff\x00", 8);
    return bmp + data;
}

// A GIF of one frame of this size whose data is exactly data_bytes bytes.
QByteArray gif_with_data(const QSize& frame, int data_bytes)
{
    const QByteArray whole = gif_file(frame, frame, 0);
    // Up to the least code size, then sub-blocks of at most 255 bytes, their
    // terminator and the trailer.
    QByteArray gif = whole.left(whole.indexOf('\x2c') + 10 + 1);
    // For example, 1024 bytes become four sub-blocks of 255 and one of 4, each led by its length
    // byte.
    for (int left = data_bytes; left > 0; left -= 255)
        gif += char(std::min(left, 255)) + QByteArray(std::min(left, 255), '\x55');
    return gif + QByteArray("\0;", 2);
}

QImage noise(int w, int h, QImage::Format format)
{
    // Overwrites the second byte of each 4-byte pixel with the top byte of a multiplicative hash
    // of x and y, so neighbouring pixels differ; this assumes pattern_image gives 32-bit pixels.
    QImage image = pattern_image(w, h, [](int x, int y) { return (x * 7 + y * 13) % 256; });
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.scanLine(y)[4 * x + 1] = uchar((x * 2654435761u + y * 40503u) >> 24);
    return image.convertToFormat(format);
}

// Uniform white, used where the test needs the smallest file an encoder makes.
QImage white(int w, int h, QImage::Format format)
{
    QImage image(w, h, format);
    image.fill(Qt::white);
    return image;
}

} // namespace

// Each test slot pairs with a _data slot whose rows QTest runs it on one by one.
class TestImageFormats : public QObject
{
    Q_OBJECT

private slots:
    void opened_formats_data();
    void opened_formats();
    void too_short_for_pixels_data();
    void too_short_for_pixels();
    void decoded_size_data();
    void decoded_size();
    void damage_messages_data();
    void damage_messages();
};

void TestImageFormats::opened_formats_data()
{
    QTest::addColumn<QByteArray>("format");
    QTest::addColumn<bool>("opened");

    // Uppercase "JPEG" must open just as "jpeg" does.
    for (const char* raster :
         {"png", "jpeg", "JPEG", "bmp", "gif", "pbm", "pgm", "ppm", "xbm", "xpm", "webp"})
        QTest::newRow(raster) << QByteArray(raster) << true;
    // An empty name cannot label a row, so that row is called "no format".
    for (const char* other :
         {"svg", "svgz", "ico", "cur", "icns", "tga", "wbmp", "dds", "tiff", "tif", "mng", ""})
        QTest::newRow(*other ? other : "no format") << QByteArray(other) << false;
}

void TestImageFormats::opened_formats()
{
    QFETCH(QByteArray, format);
    QFETCH(bool, opened);
    QCOMPARE(is_opened_format(format), opened);
}

void TestImageFormats::too_short_for_pixels_data()
{
    QTest::addColumn<QByteArray>("format");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QSize>("claimed");
    QTest::addColumn<bool>("too_short");

    const QByteArray png = encoded(noise(64, 48, QImage::Format_ARGB32), "png");
    QTest::newRow("png, whole") << QByteArray("png") << png << QSize(64, 48) << false;
    // The most a PNG writer compresses: white, one bit per pixel, at its best.
    const QByteArray white_png = encoded(white(4000, 4000, QImage::Format_Mono), "png", 0);
    QTest::newRow("png, 4000 x 4000 white at 1 bit")
        << QByteArray("png") << white_png << QSize(4000, 4000) << false;
    // Only the 33-byte header, far less than any file with that many pixels.
    QTest::newRow("png, header of 16000 x 16000 RGBA")
        << QByteArray("png") << png_header(png, 16000, 16000, 8, 6) << QSize(16000, 16000) << true;
    // 8192 x 1032 grey pixels at 8 bits: 8192 bytes at the least.
    const QByteArray grey = png_header(png, 8192, 1032, 8, 0);
    // The PNG rows imply one byte of file per 1032 bytes of raw pixel data: 8192 x 1032 grey bytes
    // / 1032 = 8192.
    QTest::newRow("png, grey, 8192 bytes")
        << QByteArray("png") << padded_to(grey, 8192) << QSize(8192, 1032) << false;
    QTest::newRow("png, grey, 8191 bytes")
        << QByteArray("png") << padded_to(grey, 8191) << QSize(8192, 1032) << true;
    const QByteArray rgba16 = png_header(png, 8192, 1032, 16, 6);
    // Eight bytes per pixel need 8 x 8192 = 65536 bytes, so 65535 is short.
    QTest::newRow("png, 16-bit RGBA, 65535 bytes")
        << QByteArray("png") << padded_to(rgba16, 65535) << QSize(8192, 1032) << true;
    const QByteArray bits = png_header(png, 8192 * 8, 1032, 1, 3);
    // 65536 pixels of one bit make 8192 bytes per row, the same raw size as the grey case, so 8192
    // bytes pass.
    QTest::newRow("png, 1-bit palette, 8192 bytes")
        << QByteArray("png") << padded_to(bits, 8192) << QSize(8192 * 8, 1032) << false;

    const QByteArray jpeg = encoded(noise(64, 48, QImage::Format_RGB32), "jpeg", 80);
    QTest::newRow("jpeg, whole") << QByteArray("jpeg") << jpeg << QSize(64, 48) << false;
    QTest::newRow("jpeg, header of 16000 x 16000")
        << QByteArray("jpeg") << jpeg_header(jpeg, 16000, 16000) << QSize(16000, 16000) << true;
    const QByteArray square = jpeg_header(jpeg, 8192, 8192); // 8192 bytes at the least
    // That is one byte per 8192 pixels; one byte less is refused.
    QTest::newRow("jpeg, 8192 bytes")
        << QByteArray("jpeg") << padded_to(square, 8192) << QSize(8192, 8192) << false;
    QTest::newRow("jpeg, 8191 bytes")
        << QByteArray("jpeg") << padded_to(square, 8191) << QSize(8192, 8192) << true;
    // Progressive frames (marker C2) are bounded just like baseline ones.
    QTest::newRow("jpeg, progressive header of 16000 x 16000")
        << QByteArray("jpeg") << jpeg_header(jpeg, 16000, 16000, 0xC2) << QSize(16000, 16000) << true;
    // Arithmetic coding (marker C9) gets no bound, so even a bare header passes.
    QTest::newRow("jpeg, arithmetic coding: no bound")
        << QByteArray("jpeg") << jpeg_header(jpeg, 16000, 16000, 0xC9) << QSize(16000, 16000) << false;

    const QByteArray bmp = encoded(noise(63, 48, QImage::Format_RGB32), "bmp");
    QTest::newRow("bmp, whole") << QByteArray("bmp") << bmp << QSize(63, 48) << false;
    // The last row may lack its padding byte (63 x 3 = 189 bytes, padded to 192).
    QTest::newRow("bmp, last row unpadded")
        << QByteArray("bmp") << bmp.left(bmp.size() - 3) << QSize(63, 48) << false;
    // Cutting four bytes removes the 3 padding bytes and one byte of pixels.
    QTest::newRow("bmp, one byte short")
        << QByteArray("bmp") << bmp.left(bmp.size() - 4) << QSize(63, 48) << true;
    QTest::newRow("bmp, half") << QByteArray("bmp") << bmp.left(bmp.size() / 2) << QSize(63, 48) << true;
    // Only the 54 bytes of headers, with the width at 18 set to 1 and the height at 22 set to
    // 200000000.
    QTest::newRow("bmp, header of 1 x 200000000")
        << QByteArray("bmp") << with_le32(with_le32(bmp.left(54), 18, 1), 22, 200000000)
        << QSize(1, 200000000) << true;
    const QByteArray rle = rle8_bmp(40, 30);
    QTest::newRow("bmp rle8, whole") << QByteArray("bmp") << rle << QSize(40, 30) << false;
    // The final 00 01 marker may be missing, because every row is already filled.
    QTest::newRow("bmp rle8, without the end-of-bitmap marker")
        << QByteArray("bmp") << rle.left(rle.size() - 2) << QSize(40, 30) << false;
    QTest::newRow("bmp rle8, half") << QByteArray("bmp") << rle.left(rle.size() / 2) << QSize(40, 30) << true;
    // 62 bytes are the headers and palette with no pixel data.
    QTest::newRow("bmp rle8, header only") << QByteArray("bmp") << rle.left(62) << QSize(40, 30) << true;
    // Qt's reader leaves skipped pixels as the memory was: refused too.
    QTest::newRow("bmp rle8, end of bitmap at once")
        << QByteArray("bmp") << rle.left(62) + QByteArray("\x00\x01", 2) << QSize(40, 30) << true;
    // A run of 0x27 = 39 pixels and an end of line leave the first 40-pixel row one pixel short;
    // rle.mid(66) resumes at the second row.
    QTest::newRow("bmp rle8, a line ended early")
        << QByteArray("bmp") << rle.left(62) + QByteArray("\x27\x01\x00\x00", 4) + rle.mid(66)
        << QSize(40, 30) << true;
    // The escape 00 02 moves the position by (1, 0) and skips a pixel the file never sets; the
    // original rows then follow whole.
    QTest::newRow("bmp rle8, a jump")
        << QByteArray("bmp") << rle.left(62) + QByteArray("\x00\x02\x01\x00", 4) + rle.mid(62)
        << QSize(40, 30) << true;
    // Absolute mode 00 03 gives three literal pixels plus a pad byte, and a run of 0x25 = 37
    // completes 3 + 37 = 40. rle.mid(64) keeps the first row's end of line, so literal pixels
    // count as filled.
    QTest::newRow("bmp rle8, literal pixels")
        << QByteArray("bmp")
        << rle.left(62) + QByteArray("\x00\x03\x01\x00\x01\x00", 6) + QByteArray("\x25\x00", 2) + rle.mid(64)
        << QSize(40, 30) << false;

    const QByteArray gif = gif_file(QSize(50, 40), QSize(50, 40));
    QTest::newRow("gif, whole") << QByteArray("gif") << gif << QSize(50, 40) << false;
    // Only the trailing ';' may be missing.
    QTest::newRow("gif, without its trailer")
        << QByteArray("gif") << gif.left(gif.size() - 1) << QSize(50, 40) << false;
    // Dropping three bytes cuts into the frame's image data.
    QTest::newRow("gif, cut in the frame's data")
        << QByteArray("gif") << gif.left(gif.size() - 3) << QSize(50, 40) << true;
    // 13 bytes are the 6-byte signature and the 7-byte logical screen descriptor.
    QTest::newRow("gif, screen only") << QByteArray("gif") << gif.left(13) << QSize(50, 40) << true;
    QTest::newRow("gif, frame of 16000 x 16000 with 4 pixels")
        << QByteArray("gif") << gif_file(QSize(16000, 16000), QSize(16000, 16000), 4) << QSize(16000, 16000)
        << true;
    // Qt's reader reports such a screen as the frame's size, but decodes the
    // frame onto all of it.
    QTest::newRow("gif, 3 x 2 frame on a screen of 16000 x 16000")
        << QByteArray("gif") << gif_file(QSize(16000, 16000), QSize(3, 2)) << QSize(3, 2) << true;
    // A frame of zero width on a large screen is refused as well.
    QTest::newRow("gif, frame of 0 x 1600 on a screen of 16000 x 16000")
        << QByteArray("gif") << gif_file(QSize(16000, 16000), QSize(0, 1600)) << QSize(0, 1600) << true;
    QTest::newRow("gif, 3 x 2 frame on a screen of 2009 x 2009")
        << QByteArray("gif") << gif_file(QSize(2009, 2009), QSize(3, 2)) << QSize(2009, 2009) << false;
    QTest::newRow("gif, 3 x 2 frame on a screen of 2010 x 5")
        << QByteArray("gif") << gif_file(QSize(2010, 5), QSize(3, 2)) << QSize(3, 2) << true;
    QTest::newRow("gif, 300 x 300 frame on a screen of 3009 x 3009")
        << QByteArray("gif") << gif_file(QSize(3009, 3009), QSize(300, 300)) << QSize(3009, 3009) << false;
    // 16 codes of at least one bit stand for at most 2 + 3 + ... + 17 = 152 pixels.
    QTest::newRow("gif, 152 pixels for 2 bytes of data")
        << QByteArray("gif") << gif_with_data(QSize(152, 1), 2) << QSize(152, 1) << false;
    // One pixel over the 152 that 16 codes can reach.
    QTest::newRow("gif, 153 pixels for 2 bytes of data")
        << QByteArray("gif") << gif_with_data(QSize(153, 1), 2) << QSize(153, 1) << true;
    // 8192 codes: 2 + ... + 8192 = 33,558,527 pixels, and 8192 for the last
    // (the longest string Qt's reader accepts).
    QTest::newRow("gif, 33,553,920 pixels for 1024 bytes")
        << QByteArray("gif") << gif_with_data(QSize(65535, 512), 1024) << QSize(65535, 512) << false;
    // 65535 x 513 pixels overshoot the bound, while 65535 x 512 in the row above stays within it.
    QTest::newRow("gif, 33,619,455 pixels for 1024 bytes")
        << QByteArray("gif") << gif_with_data(QSize(65535, 513), 1024) << QSize(65535, 513) << true;

    const QByteArray ppm = encoded(noise(20, 10, QImage::Format_RGB32), "ppm");
    // 20 x 10 x 3 = 600 bytes of binary pixel data, and half of it is too short.
    QTest::newRow("ppm, whole") << QByteArray("ppm") << ppm << QSize(20, 10) << false;
    QTest::newRow("ppm, half") << QByteArray("ppm") << ppm.left(ppm.size() / 2) << QSize(20, 10) << true;
    // 16 bits per row is 2 bytes, times 3 rows gives the 6 bytes after the 8-byte text header.
    QTest::newRow("pbm P4, 3 x 2 bytes")
        << QByteArray("pbm") << QByteArray("P4\n16 3\n\xff\x00\xff\x00\xff\x00", 14) << QSize(16, 3) << false;
    QTest::newRow("pbm P4, header of 30000 x 30000")
        << QByteArray("pbm") << QByteArray("P4\n30000 30000\n") << QSize(30000, 30000) << true;
    // A plain-text PGM with all four values present passes.
    QTest::newRow("pgm P2, text") << QByteArray("pgm") << QByteArray("P2 2 2 255 0 1 2 3\n") << QSize(2, 2)
                                  << false;

    const QByteArray xbm = encoded(white(16, 4, QImage::Format_Mono), "xbm");
    QTest::newRow("xbm, whole") << QByteArray("xbm") << xbm << QSize(16, 4) << false;
    // 16 x 4 one-bit pixels make 8 bytes, each written as at least four characters, so 32
    // characters suffice and 31 do not.
    QTest::newRow("xbm, 8 bytes of 4 characters")
        << QByteArray("xbm") << QByteArray(32, 'x') << QSize(16, 4) << false;
    QTest::newRow("xbm, 31 characters") << QByteArray("xbm") << QByteArray(31, 'x') << QSize(16, 4) << true;
    const QByteArray xpm = encoded(noise(20, 10, QImage::Format_RGB32), "xpm");
    QTest::newRow("xpm, whole") << QByteArray("xpm") << xpm << QSize(20, 10) << false;
    // At least one character per pixel is needed, and 20 x 10 = 200.
    QTest::newRow("xpm, 199 characters for 200 pixels")
        << QByteArray("xpm") << xpm.left(199) << QSize(20, 10) << true;

    // WebP gets no bound here, even for four bytes claiming 16000 x 16000.
    QTest::newRow("webp: no bound") << QByteArray("webp") << QByteArray("RIFF") << QSize(16000, 16000)
                                    << false;
    // An invalid claimed size gives no bound.
    QTest::newRow("no size claimed") << QByteArray("png") << png.left(40) << QSize() << false;
}

void TestImageFormats::too_short_for_pixels()
{
    QFETCH(QByteArray, format);
    QFETCH(QByteArray, bytes);
    QFETCH(QSize, claimed);
    QFETCH(bool, too_short);
    // Stops a row whose helper returned nothing, as jpeg_header() does when it finds no frame
    // marker.
    QVERIFY(!bytes.isEmpty());

    QBuffer device(&bytes);
    QVERIFY(device.open(QIODevice::ReadOnly));
    // The check must leave the device where it found it; position 3 stands for wherever a reader
    // stopped.
    QVERIFY(device.seek(3)); // where a reader left it
    QCOMPARE(::too_short_for_pixels(format, device, claimed), too_short);
    QCOMPARE(device.pos(), qint64(3));
}

void TestImageFormats::decoded_size_data()
{
    QTest::addColumn<QByteArray>("format");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QSize>("reported");
    QTest::addColumn<QSize>("decoded");

    QTest::newRow("png: as reported")
        << QByteArray("png") << encoded(white(3, 2, QImage::Format_RGB32), "png") << QSize(3, 2)
        << QSize(3, 2);
    // For a GIF, the logical screen is the decoded size, not the 1 x 1 frame that Qt reports.
    QTest::newRow("gif: the screen") << QByteArray("gif") << gif_file(QSize(16000, 9000), QSize(1, 1))
                                     << QSize(1, 1) << QSize(16000, 9000);
    // A zero screen falls back to the reported size.
    QTest::newRow("gif without a screen size: as reported")
        << QByteArray("gif") << gif_file(QSize(0, 0), QSize(4, 3)) << QSize(4, 3) << QSize(4, 3);
    // A negative height marks a top-down BMP; "BM" alone is enough because the result comes from
    // the reported size.
    QTest::newRow("bmp stored top down: the height made positive")
        << QByteArray("bmp") << QByteArray("BM") << QSize(261, -23) << QSize(261, 23);
    // An invalid report passes through unchanged.
    QTest::newRow("gif cut in its header: as reported")
        << QByteArray("gif") << QByteArray("GIF89a\x10") << QSize(-1, -1) << QSize(-1, -1);
}

// The size the decoder will make, which is what the pixel limit must see.
void TestImageFormats::decoded_size()
{
    QFETCH(QByteArray, format);
    QFETCH(QByteArray, bytes);
    QFETCH(QSize, reported);
    QFETCH(QSize, decoded);

    QBuffer device(&bytes);
    QVERIFY(device.open(QIODevice::ReadOnly));
    // The same position rule as in too_short_for_pixels, this time from offset 2.
    QVERIFY(device.seek(2));
    QCOMPARE(::decoded_size(format, device, reported), decoded);
    QCOMPARE(device.pos(), qint64(2));
}

void TestImageFormats::damage_messages_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("damage");

    QTest::newRow("data ends in a scan") << "Corrupt JPEG data: premature end of data segment" << true;
    QTest::newRow("file ends") << "Premature end of JPEG file" << true;
    QTest::newRow("bad Huffman code") << "Corrupt JPEG data: bad Huffman code" << true;
    QTest::newRow("bad arithmetic code") << "Corrupt JPEG data: bad arithmetic code" << true;
    QTest::newRow("lost restart marker") << "Corrupt JPEG data: found marker 0xd9 instead of RST3" << true;
    QTest::newRow("junk before a restart marker")
        << "Corrupt JPEG data: 12 extraneous bytes before marker 0xd2" << true;
    QTest::newRow("scans out of order")
        << "Inconsistent progression sequence for component 0 coefficient 3" << true;
    // Extra bytes before the end-of-image marker 0xd9 are not damage, unlike the same complaint
    // before a restart marker in the row above.
    QTest::newRow("junk before the end marker")
        << "Corrupt JPEG data: 3 extraneous bytes before marker 0xd9" << false;
    // A bad colour profile, an unknown JFIF revision and a libpng warning are not counted as
    // damage.
    QTest::newRow("bad colour profile") << "Corrupt JPEG data: bad ICC marker" << false;
    QTest::newRow("unknown JFIF revision") << "Warning: unknown JFIF revision number 3.01" << false;
    QTest::newRow("libpng's warning") << "libpng warning: iCCP: known incorrect sRGB profile" << false;
    // An empty message is not damage.
    QTest::newRow("empty") << "" << false;
}

void TestImageFormats::damage_messages()
{
    QFETCH(QString, message);
    QFETCH(bool, damage);
    QCOMPARE(is_damage_message(message), damage);
}

QTEST_MAIN(TestImageFormats)
#include "tst_image_formats.moc"
