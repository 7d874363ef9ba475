// The direct reader of plain 8-bit PNGs: the pixels it gives are those Qt
// gives (and those stored), for every colour type it takes and every row
// filter; and whatever it does not take or finds unusual, it leaves to Qt
// without a trace, so that the load says and gives what it did before.
#include "decode.h"
#include "errors.h"
#include "png_chunks.h"
#include "png_reader.h"
#include "png_writer.h"
#include "test_support.h"

#include <QBuffer>
#include <QTemporaryDir>
#include <QtTest>

#include <random>

namespace {

using namespace png_chunks;

// Maps a PNG colour type to samples per pixel: 0 (grey) gives 1, 4 (grey with alpha) gives 2, 2
// (truecolour) gives 3, and any other value, here only 6, gives 4.
int channels_of(int colour_type)
{
    return colour_type == 0 ? 1 : colour_type == 4 ? 2 : colour_type == 2 ? 3 : 4;
}

// Samples of a kind of image: noise over a ramp, every alpha from 0 up.
QVector<QByteArray> sample_rows(int width, int height, int channels, unsigned seed)
{
    // The seed fixes the noise, so each data row gets the same samples on every run;
    // takes_plain_pngs derives it from the width and colour type.
    std::mt19937 random(seed);
    QVector<QByteArray> rows;
    for (int y = 0; y < height; ++y) {
        QByteArray row;
        for (int x = 0; x < width; ++x) {
            // Each sample is x*9 + y*5 + c*40 plus noise in 0..22, wrapped to a byte; for example
            // x=1, y=0, c=1 with noise 3 gives 52.
            for (int c = 0; c < channels; ++c)
                row += char((x * 9 + y * 5 + c * 40 + int(random() % 23)) & 0xFF);
        }
        rows << row;
    }
    return rows;
}

// The RGBA8888 image the samples stand for.
QImage expected_image(const QVector<QByteArray>& rows, int width, int channels)
{
    // The rows are the unfiltered samples, so matching this image shows the reader undid every
    // filter: grey is spread over R, G and B, and alpha comes from the second sample for grey with
    // alpha, the fourth for RGBA, and is 255 otherwise.
    QImage image(width, rows.size(), QImage::Format_RGBA8888);
    for (int y = 0; y < rows.size(); ++y) {
        const auto* from = reinterpret_cast<const uchar*>(rows[y].constData());
        uchar* to = image.scanLine(y);
        for (int x = 0; x < width; ++x, from += channels, to += 4) {
            const bool grey = channels < 3;
            to[0] = from[0];
            to[1] = grey ? from[0] : from[1];
            to[2] = grey ? from[0] : from[2];
            to[3] = channels == 2 ? from[1] : channels == 4 ? from[3] : 0xFF;
        }
    }
    return image;
}

// Where png_of splices extra chunks into the file it builds.
struct Parts
{
    QByteArray before; // chunks between IHDR and the image data
    QByteArray after;  // chunks between the image data and IEND
    // How many IDAT chunks the stream is cut into; it must be at least 1, since png_of divides by
    // it.
    int data_chunks = 1;
    QByteArray between; // a chunk between the IDATs, when there are several
};

QByteArray png_of(const QByteArray& header, const QByteArray& stream, const Parts& parts)
{
    QByteArray png = signature() + header + parts.before;
    // Ceiling division: 10 bytes over 4 chunks gives step 3 and chunks of 3, 3, 3 and 1; 2 bytes
    // over 4 chunks gives step 1 and chunks of 1, 1, 0 and 0.
    const int step = (stream.size() + parts.data_chunks - 1) / parts.data_chunks;
    for (int i = 0; i < parts.data_chunks; ++i) {
        // The between chunk goes only between IDATs, never before the first or after the last.
        if (i > 0)
            png += parts.between;
        png += png_chunk("IDAT", stream.mid(i * step, step)); // the last may be empty
    }
    return png + parts.after + png_chunk("IEND", {});
}

// What the load through Qt alone gives: the raster, or the refusal.
QString outcome_through_qt(const QString& path, QImage& raster)
{
    // Empty text means the load succeeded; only an AppError becomes its text, and the raster is
    // assigned only on success.
    try {
        raster = decode_for_display(path).raster;
        return {};
    } catch (const AppError& e) {
        return e.text();
    }
}

QString outcome_of_load(const QString& path, QImage& raster)
{
    try {
        raster = decode_image_file(path);
        return {};
    } catch (const AppError& e) {
        return e.text();
    }
}

// Writes the bytes to a temporary file and loads it both ways; the refusal texts, whether an image
// came out, and the images themselves must all match.
void check_load_agrees_with_qt(const QByteArray& png, bool expect_loaded)
{
    // The directory and the file in it are removed when dir leaves scope.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("source"));
    QVERIFY(write_file_bytes(path, png));
    QImage by_qt;
    QImage loaded;
    const QString qt_refusal = outcome_through_qt(path, by_qt);
    const QString refusal = outcome_of_load(path, loaded);
    QCOMPARE(refusal, qt_refusal);
    QCOMPARE(loaded.isNull(), !expect_loaded);
    QCOMPARE(loaded, by_qt);
}

// The gamma value is stored as four big-endian bytes, the whole of a gAMA chunk's data.
QByteArray gama(quint32 gamma)
{
    QByteArray data(4, '\0');
    qToBigEndian<quint32>(gamma, data.data());
    return png_chunk("gAMA", data);
}

} // namespace

class TestPngReader : public QObject
{
    Q_OBJECT

private slots:
    void takes_plain_pngs_data();
    void takes_plain_pngs();
    void takes_the_writers_pngs();
    void leaves_the_rest_to_qt_data();
    void leaves_the_rest_to_qt();
};

void TestPngReader::takes_plain_pngs_data()
{
    QTest::addColumn<int>("colour_type");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    // With -1, row y uses filter y % 5, so the 11 rows of the 13x11 cases go through all five
    // filters twice and then None again.
    QTest::addColumn<int>("filter"); // -1: the five in turn, row by row
    QTest::addColumn<int>("data_chunks");
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("after");

    for (int type : {0, 4, 2, 6}) {
        QTest::addRow("colour type %d, every filter", type) << type << 13 << 11 << -1 << 1 << QByteArray()
                                                            << QByteArray();
        // At one pixel wide nothing lies to the left, so Sub, Average and Paeth predict from zeros
        // on that side.
        for (int filter = 0; filter <= 4; ++filter)
            QTest::addRow("colour type %d, one pixel wide, filter %d", type, filter)
                << type << 1 << 4 << filter << 1 << QByteArray() << QByteArray();
    }
    // A single row has only the zero prior row above it, so Paeth reduces to its left neighbour.
    QTest::newRow("one row, Paeth") << 6 << 9 << 1 << 4 << 1 << QByteArray() << QByteArray();
    QTest::newRow("data in four IDATs") << 2 << 31 << 17 << -1 << 4 << QByteArray() << QByteArray();
    // Qt reads these and applies none of them to the pixels.
    const QByteArray colour_chunks = gama(45455) + png_chunk("sRGB", QByteArray(1, '\0'))
                                     + png_chunk("bKGD", QByteArray("\0\x10\0\x20\0\x30", 6))
                                     + png_chunk("sBIT", QByteArray("\x05\x06\x05\x04", 4))
                                     + png_chunk("pHYs", QByteArray("\0\0\x0b\x13\0\0\x0b\x13\x01", 9));
    QTest::newRow("gamma, background, significant bits") << 6 << 12 << 8 << -1 << 1 << colour_chunks
                                                         << png_chunk("tEXt", QByteArray("Comment\0after", 13));
    // Two IDATs with nothing between them must still be taken.
    QTest::newRow("gamma of 1.0 on grey") << 0 << 12 << 8 << -1 << 2 << gama(100000) << QByteArray();
}

void TestPngReader::takes_plain_pngs()
{
    QFETCH(int, colour_type);
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, filter);
    QFETCH(int, data_chunks);
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);

    const int channels = channels_of(colour_type);
    const QVector<QByteArray> rows = sample_rows(width, height, channels, unsigned(width * 100 + colour_type));
    // The lambda picks each row's filter by its index.
    const QByteArray stream =
        zlib(filtered_rows(rows, channels, [filter](int y) { return filter < 0 ? y % 5 : filter; }));
    Parts parts;
    parts.before = before;
    parts.after = after;
    parts.data_chunks = data_chunks;
    const QByteArray png = png_of(ihdr(quint32(width), quint32(height), 8, colour_type), stream, parts);

    // QBuffer needs a non-const QByteArray, so the file is copied.
    QByteArray bytes = png;
    QBuffer buffer(&bytes);
    QVERIFY(buffer.open(QIODevice::ReadOnly));
    const QImage read = read_plain_png(buffer);
    QVERIFY(!read.isNull());
    QCOMPARE(read.format(), QImage::Format_RGBA8888);
    QCOMPARE(read, expected_image(rows, width, channels));
    check_load_agrees_with_qt(png, true);
}

// The sources a batch most often reads are the program's own cuts.
void TestPngReader::takes_the_writers_pngs()
{
    PngEncoder encoder;
    // An odd width of 257 keeps rows from lining up with any power of two.
    const QImage source = noisy_image(257, 93).convertToFormat(QImage::Format_RGBA8888);
    QByteArray bytes = encoder.encode(source);
    QBuffer buffer(&bytes);
    QVERIFY(buffer.open(QIODevice::ReadOnly));
    // The reader must return exactly what was encoded, pixel for pixel and in the same format.
    QCOMPARE(read_plain_png(buffer), source);
    check_load_agrees_with_qt(bytes, true);
}

void TestPngReader::leaves_the_rest_to_qt_data()
{
    QTest::addColumn<QByteArray>("png");
    QTest::addColumn<bool>("loads");

    // A 10x6 RGB image whose filtered rows are 1 + 3*10 = 31 bytes; every variant below starts
    // from these rows.
    const QVector<QByteArray> rows = sample_rows(10, 6, 3, 7);
    const QByteArray filtered = filtered_rows(rows, 3, [](int y) { return y % 5; });
    const QByteArray stream = zlib(filtered);
    const QByteArray header = ihdr(10, 6, 8, 2);
    const Parts plain;
    const QByteArray good = png_of(header, stream, plain);
    QByteArray bad_data_crc = good;
    // The IDAT type is followed by the stream and then the chunk CRC, so this is that CRC's first
    // byte, flipped in its lowest bit.
    const int data_crc = good.indexOf("IDAT") + 4 + stream.size();
    bad_data_crc[data_crc] = char(bad_data_crc[data_crc] ^ 1);
    QByteArray bad_adler = stream;
    // A zlib stream ends with its Adler-32 checksum, so flipping the last byte breaks only that
    // checksum.
    bad_adler[bad_adler.size() - 1] = char(bad_adler.back() ^ 1);
    QByteArray bad_filter = filtered;
    // Offset 93 is 3 rows of 31 bytes, the filter byte of row 3; 5 lies outside the types 0 to 4.
    bad_filter[3 * 31] = char(5); // the fourth row's type

    // Builds the good file with the parts adjusted by change.
    auto with = [&](auto change) {
        Parts parts;
        change(parts);
        return png_of(header, stream, parts);
    };
    QTest::newRow("the reader's own kind") << good << true;
    QTest::newRow("interlaced") << png_of(ihdr(10, 6, 8, 2, 1), stream, plain) << false;
    // At 16 bits, 5 RGB pixels take 30 bytes, so each row is 31 bytes and the same stream fills
    // the image.
    QTest::newRow("16-bit") << png_of(ihdr(5, 6, 16, 2), stream, plain) << true;
    Parts palette;
    palette.before = png_chunk("PLTE", QByteArray(3 * 256, '\x40'));
    // 30 palette indices make a 31-byte row as well, so the stream fits this header too.
    QTest::newRow("palette") << png_of(ihdr(30, 6, 8, 3), stream, palette) << true;
    QTest::newRow("tRNS colour") << with([](Parts& p) {
        p.before = png_chunk("tRNS", QByteArray("\0\x10\0\x20\0\x30", 6));
    }) << true;
    QTest::newRow("IDAT checksum wrong") << bad_data_crc << false;
    QByteArray bad_text_crc = with([](Parts& p) { p.after = png_chunk("tEXt", QByteArray("a\0b", 3)); });
    // The file ends with the 12 bytes of IEND, so the byte just before them is the last byte of
    // tEXt's CRC.
    const int text_crc = bad_text_crc.size() - 12 - 1; // tEXt's, before IEND
    bad_text_crc[text_crc] = char(bad_text_crc[text_crc] ^ 1);
    QTest::newRow("ancillary checksum wrong") << bad_text_crc << true;
    // Cuts off the 12 bytes of IEND.
    QTest::newRow("no IEND") << good.left(good.size() - 12) << false;
    QTest::newRow("bytes after IEND") << good + QByteArray("trailing") << true;
    QTest::newRow("zlib checksum wrong") << png_of(header, bad_adler, plain) << false;
    QTest::newRow("compressed data after the stream") << png_of(header, stream + QByteArray(4, 'x'), plain)
                                                      << true;
    // The stream now inflates to one 31-byte row fewer than the header needs.
    QTest::newRow("a row short") << png_of(header, zlib(filtered.left(filtered.size() - 31)), plain) << false;
    QTest::newRow("a row too many") << png_of(header, zlib(filtered + filtered.right(31)), plain) << true;
    QTest::newRow("filter type 5") << png_of(header, zlib(bad_filter), plain) << false;
    QTest::newRow("unknown critical chunk") << with([](Parts& p) { p.before = png_chunk("ZZZZ", "data"); }) << false;
    QTest::newRow("image data split by a chunk") << with([](Parts& p) {
        p.data_chunks = 2;
        p.between = png_chunk("tEXt", QByteArray("a\0b", 3));
    }) << false;
    QTest::newRow("file far larger than its pixels")
        << with([](Parts& p) { p.after = png_chunk("zTXt", QByteArray(2 << 20, 'z')); }) << true;
    QTest::newRow("zero width") << png_of(ihdr(0, 6, 8, 2), stream, plain) << false;
    // The header claims 65536 x 16384, 2^30 pixels, while the stream holds data for 60.
    QTest::newRow("over the pixel cap") << png_of(ihdr(1 << 16, 1 << 14, 8, 6), stream, plain) << false;
}

void TestPngReader::leaves_the_rest_to_qt()
{
    QFETCH(QByteArray, png);
    QFETCH(bool, loads);

    // Only the first data row is one the reader takes; every other row must give a null image.
    const bool takes = QByteArray(QTest::currentDataTag()) == "the reader's own kind";
    QByteArray bytes = png;
    QBuffer buffer(&bytes);
    QVERIFY(buffer.open(QIODevice::ReadOnly));
    QCOMPARE(read_plain_png(buffer).isNull(), !takes);
    // A declined file must leave the device where it started, so nothing has been consumed before
    // the load falls back to Qt.
    if (!takes)
        QCOMPARE(buffer.pos(), qint64(0));
    // Qt's own judgement stands, be it a load or a refusal.
    check_load_agrees_with_qt(png, loads);
}

QTEST_GUILESS_MAIN(TestPngReader)
#include "tst_png_reader.moc"
