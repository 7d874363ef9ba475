/*
 * Checks how stored images are turned upright. For each Exif orientation from 1 to 8, a small JPEG
 * is built and read through ImageDecoder, which gives the stored image and the transformation it
 * calls for. upright_size and upright_image applied to them must match what QImageReader with
 * autoTransform produces from the same bytes. A second test applies each of the eight
 * transformations to images in four pixel formats, each pixel encoding its stored position. It
 * then checks that all formats put the same source pixel at each place, that no sample value
 * changed, and that each source pixel is used exactly once.
 */
#include "codec_support.h"
#include "errors.h"
#include "image_decoder.h"
#include "orientation.h"

#include <QBuffer>
#include <QImageReader>
#include <QtTest>

using namespace codec_test;

// Registers the flag type so that it can be used as a QTest data column.
Q_DECLARE_METATYPE(QImageIOHandler::Transformations)

class TestOrientation : public QObject
{
    Q_OBJECT
private slots:
    void turns_as_qt_does_data();
    void turns_as_qt_does();
    void every_depth_turns_alike_data();
    void every_depth_turns_alike();
};

namespace {

// A JPEG of 6 x 4 distinct blocks with an Exif block giving orientation.
QByteArray jpeg_oriented(int orientation)
{
    // The 8-pixel blocks give a 6 x 4 grid in which each block has its own red and green, so any
    // mirror or turn changes the picture and cannot compare equal by chance.
    QImage image(48, 32, QImage::Format_RGB32);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 48; ++x)
            image.setPixel(x, y, qRgb((x / 8) * 40, (y / 8) * 60, 128));
    // The length is given explicitly because the literal contains NUL bytes, and without it the
    // array would end at the first of them.
    QByteArray exif("Exif\0\0"
                    "II\x2a\x00\x08\x00\x00\x00"
                    "\x01\x00"
                    "\x12\x01\x03\x00\x01\x00\x00\x00",
                    24);
    // The orientation is appended as a single byte right after the 24 fixed bytes, and seven zero
    // bytes then complete the block.
    exif += char(orientation);
    exif += QByteArray(7, '\0');
    return jpeg_with(encoded(image, "jpeg", 95), jpeg_segment(0xE1, exif));
}

} // namespace

void TestOrientation::turns_as_qt_does_data()
{
    QTest::addColumn<int>("orientation");
    QTest::addColumn<bool>("turned");
    // Orientations 5 to 8 swap width and height, so their upright image is 32 x 48 instead of 48 x
    // 32.
    for (int o = 1; o <= 8; ++o)
        QTest::addRow("EXIF orientation %d", o) << o << (o >= 5);
}

// The stored JPEG turned upright by its reader's transformation is what
// Qt's own autoTransform makes of it.
void TestOrientation::turns_as_qt_does()
{
    QFETCH(int, orientation);
    QFETCH(bool, turned);
    QByteArray jpeg = jpeg_oriented(orientation);
    QBuffer stored_device(&jpeg);
    stored_device.open(QIODevice::ReadOnly);
    ImageDecoder decoder(&stored_device);
    const QImageIOHandler::Transformations transformation = decoder.transformation();
    const QImage stored = decoder.read();
    QCOMPARE(stored.size(), QSize(48, 32));

    // A second buffer over the same bytes gives QImageReader its own read position starting at
    // zero, independent of the decoder's device.
    QBuffer upright_device(&jpeg);
    upright_device.open(QIODevice::ReadOnly);
    QImageReader reader(&upright_device);
    reader.setAutoTransform(true);
    const QImage expected = reader.read();

    // The size predicted from the stored size and the transformation alone must equal the size of
    // Qt's turned image.
    QCOMPARE(upright_size(stored.size(), transformation), expected.size());
    QCOMPARE(expected.size(), turned ? QSize(32, 48) : QSize(48, 32));
    const QImage upright = upright_image(stored, transformation);
    QCOMPARE(upright.format(), stored.format());
    // Both sides decode the very same JPEG bytes, so compression loss is identical and exact pixel
    // equality is a fair test.
    QCOMPARE(upright, expected);
}

void TestOrientation::every_depth_turns_alike_data()
{
    QTest::addColumn<QImageIOHandler::Transformations>("transformation");
    using T = QImageIOHandler;
    // The rows cover all eight transformations, including the plain mirror and flip, which keep
    // the size.
    QTest::newRow("none") << QImageIOHandler::Transformations(T::TransformationNone);
    QTest::newRow("mirror") << QImageIOHandler::Transformations(T::TransformationMirror);
    QTest::newRow("flip") << QImageIOHandler::Transformations(T::TransformationFlip);
    QTest::newRow("rotate 180") << QImageIOHandler::Transformations(T::TransformationRotate180);
    QTest::newRow("rotate 90") << QImageIOHandler::Transformations(T::TransformationRotate90);
    QTest::newRow("mirror and rotate 90") << QImageIOHandler::Transformations(T::TransformationMirrorAndRotate90);
    QTest::newRow("flip and rotate 90") << QImageIOHandler::Transformations(T::TransformationFlipAndRotate90);
    QTest::newRow("rotate 270") << QImageIOHandler::Transformations(T::TransformationRotate270);
}

// Each pixel holds its stored position in red and green and a fixed blue,
// alpha 0 in the rasters: after the turn the rasters (straight alpha, 8 and
// 16 bits), the 8-bit grey and the display's RGB32 agree pixel for pixel,
// and no sample changed.
void TestOrientation::every_depth_turns_alike()
{
    QFETCH(QImageIOHandler::Transformations, transformation);
    // A small non-square size makes 90-degree turns swap the sides visibly, so a turn about the
    // wrong axis changes the size check.
    const int w = 7, h = 5;
    QImage rgb32(w, h, QImage::Format_RGB32);
    QImage rgba(w, h, QImage::Format_RGBA8888);
    QImage deep(w, h, QImage::Format_RGBA64);
    QImage grey(w, h, QImage::Format_Grayscale8);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            rgb32.setPixel(x, y, qRgb(x, y, 77));
            uchar* p = rgba.scanLine(y) + 4 * x;
            // Bytes are written directly in R, G, B, A order. Alpha 0 with non-zero colour means
            // any premultiplying or change of format during the turn would alter the samples.
            p[0] = uchar(x), p[1] = uchar(y), p[2] = 77, p[3] = 0;
            auto* q = reinterpret_cast<quint16*>(deep.scanLine(y)) + 4 * x;
            // Each 16-bit sample is x*257 plus 1. For x = 3 that is 772, while the plain 8-bit
            // widening would give 771, so a trip through 8 bits would drop the extra 1 and be
            // counted.
            q[0] = quint16(x * 257 + 1), q[1] = quint16(y * 257 + 1), q[2] = 77, q[3] = 0;
            // The value 10*y+x is unique for x < 7 and y < 5 (at most 46), so the grey level alone
            // identifies its source pixel.
            grey.scanLine(y)[x] = uchar(10 * y + x);
        }
    }
    const QImage a = upright_image(rgb32, transformation);
    const QImage b = upright_image(rgba, transformation);
    const QImage c = upright_image(deep, transformation);
    const QImage d = upright_image(grey, transformation);
    const QSize size = upright_size(QSize(w, h), transformation);
    for (const QImage* image : {&a, &b, &c, &d})
        QCOMPARE(image->size(), size);
    QCOMPARE(b.format(), QImage::Format_RGBA8888);
    QCOMPARE(c.format(), QImage::Format_RGBA64);
    int differing = 0;
    for (int v = 0; v < size.height(); ++v) {
        for (int u = 0; u < size.width(); ++u) {
            // The RGB32 result's red and green give the stored position that landed at (u, v), and
            // the other three images are checked against that position.
            const int x = qRed(a.pixel(u, v));
            const int y = qGreen(a.pixel(u, v));
            const uchar* p = b.constScanLine(v) + 4 * u;
            const auto* q = reinterpret_cast<const quint16*>(c.constScanLine(v)) + 4 * u;
            // Each bool adds 0 or 1, so `differing` counts mismatched pixels per format.
            differing += p[0] != x || p[1] != y || p[2] != 77 || p[3] != 0;
            differing += q[0] != x * 257 + 1 || q[1] != y * 257 + 1 || q[2] != 77 || q[3] != 0;
            differing += d.constScanLine(v)[u] != 10 * y + x;
        }
    }
    QCOMPARE(differing, 0);
    // Every stored position is used once.
    QSet<int> seen;
    for (int v = 0; v < size.height(); ++v)
        for (int u = 0; u < size.width(); ++u)
            seen.insert(qRed(a.pixel(u, v)) * 100 + qGreen(a.pixel(u, v)));
    QCOMPARE(seen.size(), w * h);
}

QTEST_GUILESS_MAIN(TestOrientation)
#include "tst_orientation.moc"
