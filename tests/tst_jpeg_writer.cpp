/*
 * Tests encode_jpeg by what comes out of it. Each data function adds rows under named columns, and
 * the matching test fetches them, encodes with JpegOptions and checks the bytes. Round trips read
 * the bytes back with Qt's reader and check the detected format, the size, greyness and the
 * largest per-byte difference. Other tests check that size grows with quality, that an RGBX fourth
 * byte never reaches the output, that ICC profiles and density survive read_source_info, and that
 * bad input throws AppError. smooth makes gradients, so the JPEG error stays inside small
 * tolerances.
 */
#include "codec_support.h"
#include "errors.h"
#include "jpeg_writer.h"
#include "source_info.h"

#include <QBuffer>
#include <QColorSpace>
#include <QImageReader>
#include <QtTest>

using namespace codec_test;

class TestJpegWriter : public QObject
{
    Q_OBJECT
private slots:
    void round_trip_data();
    void round_trip();
    void quality_trades_size();
    void rgbx_gives_the_rgb_bytes();
    void carries_profile_and_density_data();
    void carries_profile_and_density();
    void rejects_data();
    void rejects();
};

namespace {

// Smooth colour, as photos are: JPEG's error stays small there.
QImage smooth(int w, int h, QImage::Format format)
{
    // The pixels are written as three bytes in RGB888 and converted to the requested format only
    // at the end. Example: at x = 10, y = 5 the pixel is (70, 70, 115).
    QImage image(w, h, QImage::Format_RGB888);
    for (int y = 0; y < h; ++y) {
        uchar* row = image.scanLine(y);
        for (int x = 0; x < w; ++x) {
            row[3 * x + 0] = uchar(40 + 3 * x);
            row[3 * x + 1] = uchar(60 + 2 * y);
            row[3 * x + 2] = uchar(100 + x + y);
        }
    }
    return image.convertToFormat(format);
}

// Reads through a QBuffer, so no file is needed. When format is given, it receives the format name
// the reader detects from the bytes.
QImage read_back(const QByteArray& bytes, QByteArray* format = nullptr)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    if (format)
        *format = reader.format();
    return reader.read();
}

} // namespace

void TestJpegWriter::round_trip_data()
{
    QTest::addColumn<QImage>("image");
    QTest::addColumn<int>("quality");
    QTest::addColumn<int>("tolerance");
    // tolerance is the largest allowed difference of any one channel byte. q100 gets a tighter
    // bound than q90, and the 1x1 row is smaller than one 8 x 8 JPEG block.
    QTest::newRow("colour, q90") << smooth(48, 32, QImage::Format_RGB888) << 90 << 6;
    QTest::newRow("colour, q100") << smooth(48, 32, QImage::Format_RGB888) << 100 << 3;
    // An odd 33 x 17 size leaves partial blocks at the right and bottom edges.
    QTest::newRow("grey, q90") << smooth(33, 17, QImage::Format_Grayscale8) << 90 << 4;
    QTest::newRow("colour 1x1") << smooth(1, 1, QImage::Format_RGB888) << 90 << 6;
}

void TestJpegWriter::round_trip()
{
    QFETCH(QImage, image);
    QFETCH(int, quality);
    QFETCH(int, tolerance);
    JpegOptions options;
    options.quality = quality;
    QByteArray format;
    const QImage back = read_back(encode_jpeg(image, options), &format);
    QCOMPARE(format, QByteArray("jpeg"));
    QCOMPARE(back.size(), image.size());
    // Compares two bools: a grey source must come back grey, and a colour source must not.
    QCOMPARE(back.format() == QImage::Format_Grayscale8, image.format() == QImage::Format_Grayscale8);
    // Both images go to RGB888, so the loop below compares 3 * width bytes per row whatever the
    // source format was.
    const QImage a = back.convertToFormat(QImage::Format_RGB888);
    const QImage b = image.convertToFormat(QImage::Format_RGB888);
    int worst = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int i = 0; i < 3 * a.width(); ++i)
            worst = std::max(worst, std::abs(a.constScanLine(y)[i] - b.constScanLine(y)[i]));
    QVERIFY2(worst <= tolerance, qPrintable(QString::number(worst)));
}

void TestJpegWriter::quality_trades_size()
{
    // Adds busy_sample noise, masked to 0..31 and wrapping inside uchar, so the higher qualities
    // have detail to spend bytes on.
    QImage image = smooth(64, 64, QImage::Format_RGB888);
    for (int y = 0; y < 64; ++y)
        for (int i = 0; i < 3 * 64; ++i)
            image.scanLine(y)[i] = uchar(image.scanLine(y)[i] + (busy_sample(i, y, 0) & 31));
    int previous = 0;
    // Each quality must give strictly more bytes than the one before it. A failure message names
    // the quality that did not grow.
    for (int quality : {10, 50, 90, 100}) {
        JpegOptions options;
        options.quality = quality;
        const int size = encode_jpeg(image, options).size();
        QVERIFY2(size > previous, qPrintable(QString::number(quality)));
        previous = size;
    }
}

void TestJpegWriter::carries_profile_and_density_data()
{
    QTest::addColumn<QByteArray>("icc");
    QTest::addColumn<int>("unit");
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("y");
    // unit is an index into units[] in the test: 0 aspect, 1 per inch, 2 per centimetre.
    QTest::newRow("Display P3, 300 dpi") << QColorSpace(QColorSpace::DisplayP3).iccProfile() << 1 << 300 << 300;
    // Past one APP2 segment's 65,519 bytes: three of them.
    QTest::newRow("150 KB profile, dots per cm") << icc_profile("RGB ", 150000) << 2 << 118 << 59;
    // With unit 0, the density 3 x 2 is an aspect ratio, not a resolution.
    QTest::newRow("no profile, aspect 3:2") << QByteArray() << 0 << 3 << 2;
}

void TestJpegWriter::carries_profile_and_density()
{
    QFETCH(QByteArray, icc);
    QFETCH(int, unit);
    QFETCH(int, x);
    QFETCH(int, y);
    JpegOptions options;
    options.icc = icc;
    options.has_density = true;
    options.density_unit = unit;
    options.density_x = quint16(x);
    options.density_y = quint16(y);
    const QByteArray jpeg = encode_jpeg(smooth(20, 10, QImage::Format_RGB888), options);
    const SourceInfo info = read_source_info(jpeg);
    // read_source_info must parse the whole file without a warning and give back exactly the ICC
    // bytes and the density that were set.
    QCOMPARE(info.warnings, QStringList());
    QVERIFY(info.icc == icc);
    QVERIFY(info.resolution.has_value());
    const Resolution::Unit units[] = {Resolution::Unit::Aspect, Resolution::Unit::PerInch,
                                      Resolution::Unit::PerCentimetre};
    QVERIFY(*info.resolution == (Resolution{units[unit], quint32(x), quint32(y)}));
    if (icc.size() < 65000) // Qt reads one segment only
        QCOMPARE(read_back(jpeg).colorSpace().iccProfile(), icc);
}

void TestJpegWriter::rgbx_gives_the_rgb_bytes()
{
    // The cut goes in with its fourth byte; libjpeg-turbo must not see it.
    QImage rgbx = smooth(37, 23, QImage::Format_RGBX8888);
    // Gives the fourth byte varying values. If any of them reached the encoder, the output would
    // differ from the RGB888 encoding of the same colours.
    for (int y = 0; y < rgbx.height(); ++y)
        for (int x = 0; x < rgbx.width(); ++x)
            rgbx.scanLine(y)[4 * x + 3] = uchar(x * 7 + y);
    JpegOptions options;
    // Byte-for-byte equality of the two encoded files, with default options.
    QCOMPARE(encode_jpeg(rgbx, options), encode_jpeg(smooth(37, 23, QImage::Format_RGB888), options));
}

void TestJpegWriter::rejects_data()
{
    QTest::addColumn<QImage>("image");
    QTest::addColumn<int>("quality");
    QTest::newRow("null") << QImage() << 90;
    QTest::newRow("RGBA8888") << pattern_image(4, 4) << 90;
    // Quality must lie in 1..100: 0 and 101 are the values just outside that range.
    QTest::newRow("quality 0") << smooth(4, 4, QImage::Format_RGB888) << 0;
    QTest::newRow("quality 101") << smooth(4, 4, QImage::Format_RGB888) << 101;
    QTest::newRow("65501 wide") << QImage(65501, 1, QImage::Format_Grayscale8) << 90;
}

void TestJpegWriter::rejects()
{
    QFETCH(QImage, image);
    QFETCH(int, quality);
    JpegOptions options;
    options.quality = quality;
    // Every row must throw AppError. No exception, or an exception of another type, fails the row.
    QVERIFY_EXCEPTION_THROWN(encode_jpeg(image, options), AppError);
}

QTEST_GUILESS_MAIN(TestJpegWriter)
#include "tst_jpeg_writer.moc"
