/*
 * Checks PngEncoder by taking its output apart: chunks_of splits the file and checks its framing
 * and CRCs, inflated_rows unpacks the IDAT data, expected_filter recomputes each row's filter by
 * the smallest-sum rule, and QImageReader decodes the file so the pixels can be compared. Round
 * trips cover 8-bit RGBA at several levels and 16-bit samples in four channel layouts. Other slots
 * pin the exact default bytes, the order and content of iCCP and pHYs chunks, reuse of one
 * encoder, and the inputs that must throw AppError. Every fixture is built from fixed seeds or
 * formulas, so a failure repeats.
 */
#include "errors.h"
#include "png_writer.h"
#include "test_support.h"

#include <QBuffer>
#include <QColorSpace>
#include <QImageReader>
#include <QtEndian>
#include <QtTest>

#include <array>
#include <cstring>
#include <random>

namespace {

struct Chunk
{
    // The four-byte chunk type, such as IHDR.
    QByteArray type;
    QByteArray data;
    // True when the stored CRC equals crc32 over the type and data.
    bool crc_ok = false;
};

// The chunks after the signature; empty when the framing is broken.
QList<Chunk> chunks_of(const QByteArray& png)
{
    QList<Chunk> chunks;
    // Starts past the eight signature bytes without checking them.
    int at = 8;
    // Every chunk needs at least 12 bytes: length, type and CRC.
    while (at + 12 <= png.size()) {
        const quint32 length = qFromBigEndian<quint32>(png.constData() + at);
        // The length must leave room for the CRC; with 20 bytes left from at, lengths up to 8 are
        // accepted.
        if (length > quint32(png.size() - at - 12))
            return {};
        Chunk chunk;
        chunk.type = png.mid(at + 4, 4);
        chunk.data = png.mid(at + 8, int(length));
        const quint32 crc = qFromBigEndian<quint32>(png.constData() + at + 8 + length);
        chunk.crc_ok = crc == crc32(chunk.type + chunk.data);
        chunks.append(chunk);
        at += 12 + int(length);
    }
    // A tail too short to be a chunk means the framing is broken, so the whole list is dropped.
    return at == png.size() ? chunks : QList<Chunk>{};
}

// The filtered rows, each led by its filter type, out of the IDAT data.
QByteArray inflated_rows(const QByteArray& idat, int w, int h, int bytes_per_pixel = 4)
{
    // Each row is a filter byte plus its pixels; 5x1 RGBA gives 1 * (1 + 20) = 21 bytes.
    const int size = h * (1 + bytes_per_pixel * w);
    QByteArray sized(4, '\0'); // qUncompress wants the expected size first
    qToBigEndian<quint32>(quint32(size), sized.data());
    // The IDAT data is itself a zlib stream, so the size prefix is all qUncompress needs; callers
    // compare the result's size to catch a wrong length.
    return qUncompress(sized + idat);
}

int paeth_predictor(int a, int b, int c)
{
    // Returns whichever of a, b, c is nearest to a + b - c, preferring a and then b on ties; for
    // a=10, b=20, c=15, p is 15 and c wins with distance 0.
    const int p = a + b - c;
    const int pa = std::abs(p - a);
    const int pb = std::abs(p - b);
    const int pc = std::abs(p - c);
    if (pa <= pb && pa <= pc)
        return a;
    return pb <= pc ? b : c;
}

// libpng's choice, written from its description: the filter whose output
// bytes, read as signed, have the smallest sum of absolute values; ties go to
// the lower type.
int expected_filter(const uchar* row, const uchar* prior, int n, int bpp = 4)
{
    int best = 0;
    long best_sum = -1;
    for (int type = 0; type < 5; ++type) {
        long sum = 0;
        for (int i = 0; i < n; ++i) {
            // a is the byte one pixel back in the same row, b the byte above and c the byte
            // above-left; bytes past the left edge count as zero.
            const int a = i >= bpp ? row[i - bpp] : 0;
            const int b = prior[i];
            const int c = i >= bpp ? prior[i - bpp] : 0;
            // The average uses integer division, so (3 + 4) / 2 gives 3.
            const int predictors[5] = {0, a, b, (a + b) / 2, paeth_predictor(a, b, c)};
            // The residual wraps modulo 256 and is read as signed, so 250 against a predictor of 0
            // counts as -6, adding 6.
            const int v = static_cast<signed char>(uchar(row[i] - predictors[type]));
            sum += std::abs(v);
        }
        // Only a strictly smaller sum replaces the best, so ties keep the lower type.
        if (best_sum < 0 || sum < best_sum) {
            best = type;
            best_sum = sum;
        }
    }
    return best;
}

QImage rgba_image(int w, int h)
{
    return QImage(w, h, QImage::Format_RGBA8888);
}

// With transparent set, alpha is zeroed but the random colours stay, so the encoder is checked for
// keeping colour under alpha 0.
QImage noise(int w, int h, unsigned seed, bool transparent)
{
    std::mt19937 random(seed);
    QImage image = rgba_image(w, h);
    for (int y = 0; y < h; ++y) {
        uchar* row = image.scanLine(y);
        for (int i = 0; i < 4 * w; ++i)
            row[i] = uchar(random());
        if (transparent) {
            for (int x = 0; x < w; ++x)
                row[4 * x + 3] = 0;
        }
    }
    return image;
}

QImage grey_rows(const QList<QList<int>>& rows)
{
    // The width comes from the first row.
    QImage image = rgba_image(rows.first().size(), rows.size());
    for (int y = 0; y < rows.size(); ++y) {
        for (int x = 0; x < rows.at(y).size(); ++x) {
            uchar* px = image.scanLine(y) + 4 * x;
            px[0] = px[1] = px[2] = uchar(rows.at(y).at(x));
            px[3] = 255;
        }
    }
    return image;
}

// Rows that each filter wins on, in this order: random, its copy (Up), zeros
// (None), a ramp (Sub), each byte the mean of its left and upper neighbours
// (Average), then two rows of flat runs where Paeth wins.
QImage one_row_per_filter()
{
    // Rows 0 to 5 are overwritten below; only the two grey rows at the end keep these values.
    const int w = 5;
    QImage image = grey_rows({{0, 0, 0, 0, 0},
                              {0, 0, 0, 0, 0},
                              {0, 0, 0, 0, 0},
                              {0, 0, 0, 0, 0},
                              {0, 0, 0, 0, 0},
                              {0, 0, 0, 0, 0},
                              {100, 10, 10, 100, 10},
                              {100, 200, 200, 200, 100}});
    std::mt19937 random(11);
    for (int i = 0; i < 4 * w; ++i) {
        // Row 1 copies row 0, so Up leaves all zeros; row 2's zeros cost nothing under None, and
        // ties go to the lower type.
        image.scanLine(0)[i] = uchar(random());
        image.scanLine(1)[i] = image.scanLine(0)[i];
        image.scanLine(2)[i] = 0;
        // Each ramp byte is 28 more than the byte one pixel back, so Sub gives a near-constant
        // small residual.
        image.scanLine(3)[i] = uchar(7 * i + 1);
    }
    uchar* average = image.scanLine(4);
    const uchar* ramp = image.scanLine(3);
    for (int i = 0; i < 4 * w; ++i)
        average[i] = uchar(((i >= 4 ? average[i - 4] : 0) + ramp[i]) / 2);
    // The row after the average row repeats it, to lead into the Paeth pair.
    std::copy_n(average, 4 * w, image.scanLine(5));
    return image;
}

QImage decode(const QByteArray& png)
{
    QBuffer buffer;
    buffer.setData(png);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "png");
    // A failed read gives a null image, which first_difference reports as size 0x0.
    return reader.read().convertToFormat(QImage::Format_RGBA8888);
}

// Empty when the images match; otherwise the first differing size or byte in raster order,
// assuming four bytes per pixel.
QString first_difference(const QImage& actual, const QImage& expected)
{
    if (actual.size() != expected.size())
        return QStringLiteral("size %1x%2").arg(actual.width()).arg(actual.height());
    for (int y = 0; y < actual.height(); ++y) {
        for (int i = 0; i < 4 * actual.width(); ++i) {
            const int a = actual.constScanLine(y)[i];
            const int e = expected.constScanLine(y)[i];
            // i / 4 is the pixel and i % 4 its channel.
            if (a != e)
                return QStringLiteral("pixel (%1, %2) channel %3: %4, expected %5")
                    .arg(i / 4)
                    .arg(y)
                    .arg(i % 4)
                    .arg(a)
                    .arg(e);
        }
    }
    return {};
}

} // namespace

class TestPngWriter : public QObject
{
    Q_OBJECT

private slots:
    void round_trip_data();
    void round_trip();
    void every_filter_is_used();
    void rejects_what_it_cannot_write_data();
    void rejects_what_it_cannot_write();
    void encoder_is_reusable();
    void default_bytes_are_unchanged_data();
    void default_bytes_are_unchanged();
    void deep_round_trip_data();
    void deep_round_trip();
    void carries_profile_and_resolution_data();
    void carries_profile_and_resolution();
    void every_level_round_trips();
    void rejects_what_it_cannot_write_deep();
};

void TestPngWriter::round_trip_data()
{
    QTest::addColumn<QImage>("image");
    // The levels used are the default, 1 and 12.
    QTest::addColumn<int>("level");

    QImage transparent_colour = rgba_image(1, 1);
    transparent_colour.scanLine(0)[0] = 200;
    transparent_colour.scanLine(0)[1] = 100;
    transparent_colour.scanLine(0)[2] = 50;
    transparent_colour.scanLine(0)[3] = 0;
    QImage clear = rgba_image(40, 30);
    clear.fill(0u);

    QTest::newRow("1x1 opaque") << pattern_image(1, 1) << DEFAULT_PNG_COMPRESSION_LEVEL;
    QTest::newRow("1x1 transparent, colour kept") << transparent_colour << DEFAULT_PNG_COMPRESSION_LEVEL;
    QTest::newRow("3x7 varied alpha")
        << pattern_image(3, 7, [](int x, int y) { return (x * 90 + y * 37) % 256; })
        << DEFAULT_PNG_COMPRESSION_LEVEL;
    QTest::newRow("17x5 noise") << noise(17, 5, 1, false) << DEFAULT_PNG_COMPRESSION_LEVEL;
    QTest::newRow("all transparent, colours kept") << noise(23, 19, 2, true) << DEFAULT_PNG_COMPRESSION_LEVEL;
    QTest::newRow("transparent black") << clear << DEFAULT_PNG_COMPRESSION_LEVEL;
    QTest::newRow("one row per filter") << one_row_per_filter() << DEFAULT_PNG_COMPRESSION_LEVEL;
    QTest::newRow("301x203 noise, fastest level") << noise(301, 203, 3, false) << 1;
    QTest::newRow("301x203 pattern, smallest level")
        << pattern_image(301, 203, [](int x, int y) { return (x ^ y) & 0xFF; }) << 12;
}

void TestPngWriter::round_trip()
{
    QFETCH(QImage, image);
    QFETCH(int, level);

    PngEncoder encoder(level);
    const QByteArray png = encoder.encode(image);

    QVERIFY(png.startsWith(QByteArray("\x89PNG\r\n\x1a\n", 8)));
    const QList<Chunk> chunks = chunks_of(png);
    // A file has at least IHDR, one IDAT and IEND.
    QVERIFY2(chunks.size() >= 3, "broken chunk framing");
    QCOMPARE(chunks.first().type, QByteArray("IHDR"));
    QCOMPARE(chunks.last().type, QByteArray("IEND"));
    QVERIFY(chunks.last().data.isEmpty());
    QByteArray idat;
    for (int i = 0; i < chunks.size(); ++i) {
        QVERIFY2(chunks.at(i).crc_ok, chunks.at(i).type.constData());
        // Every chunk between the first and the last must be IDAT, so no ancillary chunk is
        // written by default; the pieces are joined before inflating.
        if (i > 0 && i < chunks.size() - 1) {
            QCOMPARE(chunks.at(i).type, QByteArray("IDAT"));
            idat += chunks.at(i).data;
        }
    }

    // IHDR data is 13 bytes: width, height, depth and colour type, then compression, filter and
    // interlace methods, all zero.
    QByteArray ihdr(13, '\0');
    qToBigEndian<quint32>(quint32(image.width()), ihdr.data());
    qToBigEndian<quint32>(quint32(image.height()), ihdr.data() + 4);
    ihdr[8] = 8; // bit depth
    ihdr[9] = 6; // truecolour with alpha
    QCOMPARE(chunks.first().data, ihdr);

    // Every row carries the filter libpng would have chosen.
    const QByteArray rows = inflated_rows(idat, image.width(), image.height());
    const int stride = 1 + 4 * image.width();
    QCOMPARE(rows.size(), image.height() * stride);
    const QByteArray zeros(4 * image.width(), '\0');
    for (int y = 0; y < image.height(); ++y) {
        // The first row is judged against a row of zeros, as PNG filtering defines.
        const uchar* prior =
            y > 0 ? image.constScanLine(y - 1) : reinterpret_cast<const uchar*>(zeros.constData());
        QCOMPARE(int(rows.at(y * stride)), expected_filter(image.constScanLine(y), prior, 4 * image.width()));
    }

    const QString difference = first_difference(decode(png), image);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
}

void TestPngWriter::every_filter_is_used()
{
    const QImage image = one_row_per_filter();
    PngEncoder encoder;
    const QList<Chunk> chunks = chunks_of(encoder.encode(image));
    // IHDR, a single IDAT and IEND.
    QCOMPARE(chunks.size(), 3);
    const QByteArray rows = inflated_rows(chunks.at(1).data, image.width(), image.height());
    const int stride = 1 + 4 * image.width();
    // Row 5 repeats row 4, so Up wins there; rows 0 and 6 are not checked.
    const QList<QPair<int, PngFilter>> expected{{1, PngFilter::Up},  {2, PngFilter::None},
                                                {3, PngFilter::Sub}, {4, PngFilter::Average},
                                                {5, PngFilter::Up},  {7, PngFilter::Paeth}};
    for (const auto& row : expected)
        QCOMPARE(int(rows.at(row.first * stride)), int(row.second));
}

void TestPngWriter::rejects_what_it_cannot_write_data()
{
    QTest::addColumn<QImage>("image");
    QTest::newRow("null image") << QImage();
    // Both formats have four bytes per pixel, yet only straight RGBA8888 is written.
    QTest::newRow("ARGB32") << pattern_image(4, 3).convertToFormat(QImage::Format_ARGB32);
    QTest::newRow("premultiplied") << pattern_image(4, 3).convertToFormat(
        QImage::Format_RGBA8888_Premultiplied);
}

void TestPngWriter::rejects_what_it_cannot_write()
{
    QFETCH(QImage, image);
    PngEncoder encoder;
    QVERIFY_EXCEPTION_THROWN(encoder.encode(image), AppError);
}

void TestPngWriter::encoder_is_reusable()
{
    // A large image, then a smaller one: the scratch rows of the first must
    // not leak into the second.
    PngEncoder encoder;
    const QImage large = noise(64, 40, 5, false);
    const QImage small = pattern_image(9, 4, [](int x, int y) { return x * 20 + y; });
    QCOMPARE(first_difference(decode(encoder.encode(large)), large), QString());
    const QByteArray again = encoder.encode(small);
    QCOMPARE(first_difference(decode(again), small), QString());
    PngEncoder fresh;
    // A fresh encoder must give the same bytes, so nothing from the large image carries over.
    QCOMPARE(fresh.encode(small), again);
}

void TestPngWriter::default_bytes_are_unchanged_data()
{
    QTest::addColumn<QImage>("image");
    QTest::addColumn<int>("level");
    QTest::addColumn<int>("size");
    QTest::addColumn<quint32>("crc");

    const QImage pattern = pattern_image(23, 17, [](int x, int y) { return (x * 37 + y * 11) % 256; });
    QImage busy = rgba_image(57, 31);
    std::mt19937 random(7);
    for (int y = 0; y < busy.height(); ++y)
        for (int i = 0; i < 4 * busy.width(); ++i)
            busy.scanLine(y)[i] = uchar(random() % 64 + 3 * i);
    // The bytes the writer made before it learnt 16 bits, profiles and pHYs.
    QTest::newRow("pattern, level 6") << pattern << 6 << 147 << 0x03a90e99u;
    QTest::newRow("busy, level 6") << busy << 6 << 6114 << 0x9e585653u;
    QTest::newRow("pattern, level 1") << pattern << 1 << 158 << 0xeeaaa21fu;
    QTest::newRow("busy, level 12") << busy << 12 << 6101 << 0xa27c93c4u;
}

void TestPngWriter::default_bytes_are_unchanged()
{
    QFETCH(QImage, image);
    QFETCH(int, level);
    QFETCH(int, size);
    QFETCH(quint32, crc);
    PngEncoder encoder(level);
    const QByteArray png = encoder.encode(image);
    QCOMPARE(png.size(), size);
    QCOMPARE(crc32(png), crc);
    // Default extras and RGBA channels must give the same bytes as the one-argument call.
    QCOMPARE(encoder.encode(image, PngExtras(), PngChannels::Rgba), png);
}

namespace {

quint16 deep_sample(int x, int y, int c)
{
    // Multiplies coordinates and channel into a 32-bit product and keeps its top 16 bits; unsigned
    // arithmetic wraps, so each (x, y, c) always gives the same sample.
    return quint16((x * 7919u + y * 104729u + c * 15485863u) * 2654435761u >> 16);
}

// An RGBA64 image of busy samples; grey makes R = G = B, opaque alpha 65535.
QImage deep_image(int w, int h, bool grey, bool opaque)
{
    QImage image(w, h, QImage::Format_RGBA64);
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<quint16*>(image.scanLine(y));
        for (int x = 0; x < w; ++x) {
            for (int c = 0; c < 3; ++c)
                row[4 * x + c] = deep_sample(x, y, grey ? 0 : c);
            row[4 * x + 3] = opaque ? 0xFFFF : deep_sample(x, y, 3);
        }
    }
    return image;
}

} // namespace

// Lets PngChannels be a QTest data column.
Q_DECLARE_METATYPE(PngChannels)

void TestPngWriter::deep_round_trip_data()
{
    QTest::addColumn<PngChannels>("channels");
    QTest::addColumn<int>("colour_type");
    QTest::addColumn<int>("bytes_per_pixel");
    QTest::addColumn<QImage>("image");
    QTest::addColumn<int>("level");

    // Bytes per pixel is two per sample: 8 for RGBA, 6 for RGB, 4 for grey with alpha, 2 for grey.
    QTest::newRow("RGBA") << PngChannels::Rgba << 6 << 8 << deep_image(19, 13, false, false) << 6;
    QTest::newRow("RGB") << PngChannels::Rgb << 2 << 6 << deep_image(19, 13, false, true) << 6;
    QTest::newRow("grey and alpha") << PngChannels::GreyAlpha << 4 << 4 << deep_image(19, 13, true, false) << 6;
    QTest::newRow("grey") << PngChannels::Grey << 0 << 2 << deep_image(19, 13, true, true) << 6;
    QTest::newRow("RGBA 1x1, level 0") << PngChannels::Rgba << 6 << 8 << deep_image(1, 1, false, false) << 0;
    QTest::newRow("grey 70x3, level 12") << PngChannels::Grey << 0 << 2 << deep_image(70, 3, true, true) << 12;
}

// Qt's reader, which reads these 16-bit PNGs exactly, gives back every sample.
void TestPngWriter::deep_round_trip()
{
    QFETCH(PngChannels, channels);
    QFETCH(int, colour_type);
    QFETCH(int, bytes_per_pixel);
    QFETCH(QImage, image);
    QFETCH(int, level);

    PngEncoder encoder(level);
    const QByteArray png = encoder.encode(image, PngExtras(), channels);
    const QList<Chunk> chunks = chunks_of(png);
    QCOMPARE(chunks.size(), 3);
    QCOMPARE(int(uchar(chunks.first().data.at(8))), 16);
    QCOMPARE(int(uchar(chunks.first().data.at(9))), colour_type);
    QVERIFY(chunks.at(1).crc_ok);
    const QByteArray rows = inflated_rows(chunks.at(1).data, image.width(), image.height(), bytes_per_pixel);
    const int stride = 1 + bytes_per_pixel * image.width();
    QCOMPARE(rows.size(), image.height() * stride);
    // The filter of each row, on the big-endian samples of the row and the one above.
    QByteArray prior(stride - 1, '\0');
    for (int y = 0; y < image.height(); ++y) {
        const QByteArray row = rows.mid(y * stride + 1, stride - 1);
        QByteArray raw(stride - 1, '\0');
        for (int x = 0; x < image.width(); ++x) {
            const auto* p = reinterpret_cast<const quint16*>(image.constScanLine(y)) + 4 * x;
            // Lists which RGBA64 channels become the PNG samples, in order; -1 slots are skipped,
            // so grey takes R and grey with alpha takes R then A.
            const std::array<int, 4> order = channels == PngChannels::Rgba        ? std::array<int, 4>{0, 1, 2, 3}
                                             : channels == PngChannels::Rgb       ? std::array<int, 4>{0, 1, 2, -1}
                                             : channels == PngChannels::GreyAlpha ? std::array<int, 4>{0, 3, -1, -1}
                                                                                  : std::array<int, 4>{0, -1, -1, -1};
            int at = x * bytes_per_pixel;
            for (int c : order) {
                if (c < 0)
                    continue;
                // PNG stores 16-bit samples big-endian.
                qToBigEndian<quint16>(p[c], raw.data() + at);
                at += 2;
            }
        }
        // Passing bytes_per_pixel makes a the same sample one pixel back, two bytes back for grey.
        QCOMPARE(int(rows.at(y * stride)),
                 expected_filter(reinterpret_cast<const uchar*>(raw.constData()),
                                 reinterpret_cast<const uchar*>(prior.constData()), stride - 1, bytes_per_pixel));
        prior = raw;
    }
    QBuffer buffer;
    buffer.setData(png);
    buffer.open(QIODevice::ReadOnly);
    const QImage back = QImageReader(&buffer, "png").read().convertToFormat(QImage::Format_RGBA64);
    QCOMPARE(back.size(), image.size());
    int differing = 0;
    for (int y = 0; y < image.height(); ++y)
        differing += std::memcmp(back.constScanLine(y), image.constScanLine(y), 8 * std::size_t(image.width())) != 0;
    QCOMPARE(differing, 0);
}

void TestPngWriter::carries_profile_and_resolution_data()
{
    QTest::addColumn<QImage>("image");
    QTest::addColumn<QByteArray>("icc");
    QTest::addColumn<bool>("has_phys");
    QTest::addColumn<quint32>("x");
    QTest::addColumn<quint32>("y");
    QTest::addColumn<bool>("per_metre");

    const QByteArray p3 = QColorSpace(QColorSpace::DisplayP3).iccProfile();
    QTest::newRow("8-bit, profile and 300 dpi") << pattern_image(9, 7) << p3 << true << 11811u << 11811u << true;
    QTest::newRow("8-bit, profile only") << pattern_image(9, 7) << p3 << false << 0u << 0u << true;
    QTest::newRow("8-bit, aspect only") << pattern_image(9, 7) << QByteArray() << true << 1u << 2u << false;
    QTest::newRow("16-bit, both") << deep_image(5, 4, false, false) << p3 << true << 2835u << 5670u << true;
}

void TestPngWriter::carries_profile_and_resolution()
{
    QFETCH(QImage, image);
    QFETCH(QByteArray, icc);
    QFETCH(bool, has_phys);
    QFETCH(quint32, x);
    QFETCH(quint32, y);
    QFETCH(bool, per_metre);

    PngExtras extras;
    extras.icc = icc;
    extras.has_phys = has_phys;
    extras.phys = PngPhys{x, y, per_metre};
    const QByteArray png = PngEncoder().encode(image, extras);
    QList<QByteArray> types;
    const QList<Chunk> chunks = chunks_of(png);
    for (const Chunk& chunk : chunks) {
        QVERIFY2(chunk.crc_ok, chunk.type.constData());
        types << chunk.type;
    }
    QList<QByteArray> expected{"IHDR"};
    if (!icc.isEmpty())
        expected << "iCCP";
    if (has_phys)
        expected << "pHYs";
    expected << "IDAT"
             << "IEND";
    QCOMPARE(types, expected);
    if (!icc.isEmpty()) {
        const QByteArray data = chunks.at(1).data;
        // iCCP data is the profile name, its null terminator and compression method 0, then the
        // zlib stream.
        QVERIFY(data.startsWith(QByteArray("ICC profile\0\0", 13)));
        QByteArray sized(4, '\0');
        qToBigEndian<quint32>(quint32(icc.size()), sized.data());
        // The stream, given its size prefix, must inflate to exactly the profile passed in.
        QCOMPARE(qUncompress(sized + data.mid(13)), icc);
    }
    if (has_phys) {
        const QByteArray data = chunks.at(types.indexOf("pHYs")).data;
        // pHYs data is x and y per unit, big-endian, then a unit byte that is 1 for metres and 0
        // for unknown.
        QCOMPARE(data.size(), 9);
        QCOMPARE(qFromBigEndian<quint32>(data.constData()), x);
        QCOMPARE(qFromBigEndian<quint32>(data.constData() + 4), y);
        QCOMPARE(int(data.at(8)), per_metre ? 1 : 0);
    }
    // And as Qt reads it.
    QBuffer buffer;
    buffer.setData(png);
    buffer.open(QIODevice::ReadOnly);
    const QImage back = QImageReader(&buffer, "png").read();
    // For the aspect-only row this requires that no profile come back.
    QCOMPARE(back.colorSpace().iccProfile(), icc);
    // Dots per metre only has meaning when the unit is the metre.
    if (has_phys && per_metre)
        QCOMPARE(back.dotsPerMeterX(), int(x));
}

void TestPngWriter::every_level_round_trips()
{
    const QImage image = noise(31, 9, 4, false);
    // The filtered size: 9 rows of 1 + 124 bytes, 1125 in all.
    const int raw = image.height() * (1 + 4 * image.width());
    for (int level = MIN_PNG_COMPRESSION_LEVEL; level <= MAX_PNG_COMPRESSION_LEVEL; ++level) {
        PngEncoder encoder(level);
        QCOMPARE(encoder.level(), level);
        const QByteArray png = encoder.encode(image);
        QVERIFY2(first_difference(decode(png), image).isEmpty(), qPrintable(QString::number(level)));
        // Stored data adds zlib framing and chunk overhead to the filtered bytes, so the file must
        // be larger than they are.
        if (level == 0) // stored, not compressed
            QVERIFY(png.size() > raw);
    }
}

void TestPngWriter::rejects_what_it_cannot_write_deep()
{
    PngEncoder encoder;
    // An 8-bit image is refused when grey channels are asked for.
    QVERIFY_EXCEPTION_THROWN(encoder.encode(pattern_image(3, 3), PngExtras(), PngChannels::Grey), AppError);
    PngExtras zero;
    zero.has_phys = true;
    // A pHYs with zero pixels per unit on x is refused.
    zero.phys = PngPhys{0, 10, true};
    QVERIFY_EXCEPTION_THROWN(encoder.encode(pattern_image(3, 3), zero), AppError);
    QVERIFY_EXCEPTION_THROWN(encoder.encode(deep_image(3, 3, false, false).convertToFormat(QImage::Format_RGBA64_Premultiplied), PngExtras()), AppError);
    // Level 13, one above the highest level these tests use, throws when building or encoding.
    QVERIFY_EXCEPTION_THROWN(PngEncoder(13).encode(pattern_image(3, 3)), AppError);
}

QTEST_MAIN(TestPngWriter)
#include "tst_png_writer.moc"
