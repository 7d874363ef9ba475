// The buffers the decoders fill, and what the load relies on: Qt's PNG and
// JPEG readers decode into the image they are given when it has the size
// and format they would make. Should that stop, the load still works but
// loses its speed; this test is what notices.
#include "decode.h"
#include "large_image.h"
#include "test_support.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Large enough to be mapped: 2100 x 1100 x 4 bytes is above 8 MiB.
QImage photo_sized(bool alpha)
{
    return pattern_image(2100, 1100, [alpha](int x, int y) { return alpha ? (x / 7 + y / 5) % 256 : 255; });
}

} // namespace

class TestLargeImage : public QObject
{
    Q_OBJECT

private slots:
    void readers_decode_into_the_buffer_given_data();
    void readers_decode_into_the_buffer_given();
    void sizes_data();
    void sizes();
    void batch_raster_has_the_decoded_pixels_data();
    void batch_raster_has_the_decoded_pixels();
};

void TestLargeImage::readers_decode_into_the_buffer_given_data()
{
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("png with alpha (ARGB32)") << encoded(photo_sized(true), "png");
    QTest::newRow("png without alpha (RGB32)")
        << encoded(photo_sized(false).convertToFormat(QImage::Format_RGB32), "png");
    QTest::newRow("jpeg (RGB32)") << encoded(photo_sized(false).convertToFormat(QImage::Format_RGB32),
                                             "jpeg");
}

void TestLargeImage::readers_decode_into_the_buffer_given()
{
    QFETCH(QByteArray, bytes);
    QVERIFY(!bytes.isEmpty());

    QBuffer plain_device(&bytes);
    QVERIFY(plain_device.open(QIODevice::ReadOnly));
    const QImage plain = QImageReader(&plain_device).read();
    QVERIFY(!plain.isNull());

    QBuffer device(&bytes);
    QVERIFY(device.open(QIODevice::ReadOnly));
    QImageReader reader(&device);
    QImage target = large_image(reader.size(), reader.imageFormat());
    QVERIFY(!target.isNull());
    QVERIFY(target.sizeInBytes() >= LARGE_IMAGE_BYTES);
    const uchar* buffer = target.constBits();
    QVERIFY(reader.read(&target));
    QCOMPARE(target.constBits(), buffer);
    QCOMPARE(target.format(), plain.format());
    QCOMPARE(target, plain);
}

void TestLargeImage::sizes_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QImage::Format>("format");

    QTest::newRow("small, plain") << QSize(3, 2) << QImage::Format_RGB32;
    QTest::newRow("odd width, 3 bytes a pixel") << QSize(2001, 1500) << QImage::Format_RGB888;
    QTest::newRow("one bit a pixel") << QSize(9001, 8000) << QImage::Format_Mono;
    QTest::newRow("photo") << QSize(6000, 4000) << QImage::Format_ARGB32_Premultiplied;
}

void TestLargeImage::sizes()
{
    QFETCH(QSize, size);
    QFETCH(QImage::Format, format);
    QImage image = large_image(size, format);
    QCOMPARE(image.size(), size);
    QCOMPARE(image.format(), format);
    // Rows padded to 32 bits, as QImage lays them out.
    QCOMPARE(image.bytesPerLine(), (size.width() * image.depth() + 31) / 32 * 4);
    // Every byte is the image's own, to the last one.
    image.scanLine(size.height() - 1)[image.bytesPerLine() - 1] = 0x5A;
    image.scanLine(0)[0] = 0xA5;
    QCOMPARE(image.constScanLine(size.height() - 1)[image.bytesPerLine() - 1], uchar(0x5A));
    QCOMPARE(image.constScanLine(0)[0], uchar(0xA5));
}

void TestLargeImage::batch_raster_has_the_decoded_pixels_data()
{
    QTest::addColumn<QByteArray>("bytes");

    // The raster is made RGBA in the decoder's own buffer: red and blue
    // trade places, alpha stays straight, and RGB32 gets its alpha set.
    QTest::newRow("png with alpha (ARGB32)") << encoded(photo_sized(true), "png");
    QTest::newRow("png without alpha (RGB32)")
        << encoded(photo_sized(false).convertToFormat(QImage::Format_RGB32), "png");
    QTest::newRow("jpeg (RGB32)") << encoded(photo_sized(false).convertToFormat(QImage::Format_RGB32), "jpeg");
    QTest::newRow("grey png, converted by Qt")
        << encoded(pattern_image(9, 7).convertToFormat(QImage::Format_Grayscale8), "png");
}

void TestLargeImage::batch_raster_has_the_decoded_pixels()
{
    QFETCH(QByteArray, bytes);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("source"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), qint64(bytes.size()));
    file.close();
    const QImage raster = decode_image_file(path);
    QCOMPARE(raster.format(), QImage::Format_RGBA8888);
    QCOMPARE(raster, QImage(path).convertToFormat(QImage::Format_RGBA8888));
}

QTEST_MAIN(TestLargeImage)
#include "tst_large_image.moc"
