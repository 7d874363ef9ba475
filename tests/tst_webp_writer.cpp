/*
 * Encodes images with encode_webp and decodes them through Qt's WebP reader to check what
 * survives. Lossless output must match pixel for pixel. Lossy output must stay within a small
 * colour error with alpha exact. An embedded ICC profile must be seen both by read_source_info and
 * by QImageReader. Bad images and options must throw AppError.
 */
#include "codec_support.h"
#include "errors.h"
#include "source_info.h"
#include "webp_writer.h"

#include <QBuffer>
#include <QColorSpace>
#include <QImageReader>
#include <QtTest>

using namespace codec_test;

class TestWebpWriter : public QObject
{
    Q_OBJECT
private slots:
    void lossless_keeps_every_sample_data();
    void lossless_keeps_every_sample();
    void lossy_is_close_and_keeps_alpha();
    void carries_profile();
    void rejects_data();
    void rejects();
};

namespace {

// Decodes from memory with the "webp" format forced, then converts to RGBA8888 so results compare
// in one fixed format. A failed read yields a null image, which fails the comparisons.
QImage read_back(const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "webp");
    return reader.read().convertToFormat(QImage::Format_RGBA8888);
}

QImage with_alpha(int w, int h)
{
    // The lambda gives 0 in columns 0 and 1; elsewhere, for example x 3, y 1, it gives (120 + 9) %
    // 256 = 129.
    return pattern_image(w, h, [](int x, int y) { return x < 2 ? 0 : (x * 40 + y * 9) % 256; });
}

} // namespace

void TestWebpWriter::lossless_keeps_every_sample_data()
{
    QTest::addColumn<QImage>("image");
    // The odd 13×9 size and a 1×1 image exercise the edges of the encoder's blocks.
    QTest::newRow("opaque") << pattern_image(13, 9);
    QTest::newRow("alpha, colours under alpha 0") << with_alpha(13, 9);
    QTest::newRow("1x1 clear") << pattern_image(1, 1, [](int, int) { return 0; });
}

void TestWebpWriter::lossless_keeps_every_sample()
{
    QFETCH(QImage, image);
    WebpOptions options;
    options.lossless = true;
    const QImage back = read_back(encode_webp(image, options));
    // QImage equality compares every pixel, so lossless output must keep all samples, including
    // colour under alpha 0.
    QCOMPARE(back, image);
}

void TestWebpWriter::lossy_is_close_and_keeps_alpha()
{
    QImage image(32, 24, QImage::Format_RGBA8888);
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 32; ++x)
            image.setPixelColor(x, y, QColor(50 + 4 * x, 80 + 3 * y, 120, x < 16 ? 255 : 128));
    WebpOptions options;
    options.quality = 80;
    const QByteArray webp = encode_webp(image, options);
    // "VP8 " with a trailing space tags lossy data and "VP8L" tags lossless, so this shows which
    // encoder ran.
    QVERIFY(webp.contains("VP8 ") && !webp.contains("VP8L"));
    options.lossless = true;
    QVERIFY(encode_webp(image, options).contains("VP8L"));
    const QImage back = read_back(webp);
    QCOMPARE(back.size(), image.size());
    int worst = 0;
    int alpha_off = 0;
    for (int y = 0; y < 24; ++y) {
        for (int x = 0; x < 32; ++x) {
            const QColor a = back.pixelColor(x, y);
            const QColor b = image.pixelColor(x, y);
            worst = std::max({worst, std::abs(a.red() - b.red()), std::abs(a.green() - b.green()),
                              std::abs(a.blue() - b.blue())});
            alpha_off += a.alpha() != b.alpha();
        }
    }
    // At quality 80, each colour channel may be off by up to 12, while alpha must match in every
    // pixel.
    QVERIFY2(worst <= 12, qPrintable(QString::number(worst)));
    QCOMPARE(alpha_off, 0);
}

void TestWebpWriter::carries_profile()
{
    // Qt's Display P3 profile, embedded in both modes and then read back two ways.
    const QByteArray p3 = QColorSpace(QColorSpace::DisplayP3).iccProfile();
    for (bool lossless : {false, true}) {
        WebpOptions options;
        options.lossless = lossless;
        options.icc = p3;
        const QByteArray webp = encode_webp(with_alpha(9, 7), options);
        const SourceInfo info = read_source_info(webp);
        QVERIFY(info.icc == p3);
        QVERIFY(info.has_alpha);
        // The written file must carry no resolution information.
        QVERIFY(!info.resolution);
        QBuffer buffer;
        buffer.setData(webp);
        buffer.open(QIODevice::ReadOnly);
        QCOMPARE(QImageReader(&buffer, "webp").read().colorSpace().iccProfile(), p3);
        if (lossless)
            QCOMPARE(read_back(webp), with_alpha(9, 7));
    }
}

void TestWebpWriter::rejects_data()
{
    QTest::addColumn<QImage>("image");
    QTest::addColumn<bool>("lossless");
    QTest::addColumn<int>("quality");
    QTest::newRow("null") << QImage() << true << 90;
    // Rejected rows: a null image, 16 bits per channel, width 16384 (one past WebP's 16383 limit),
    // and lossy quality 0.
    QTest::newRow("RGBA64") << pattern_image(3, 3).convertToFormat(QImage::Format_RGBA64) << true << 90;
    QTest::newRow("16384 wide") << QImage(16384, 1, QImage::Format_RGBA8888) << true << 90;
    QTest::newRow("lossy quality 0") << pattern_image(3, 3) << false << 0;
}

void TestWebpWriter::rejects()
{
    QFETCH(QImage, image);
    QFETCH(bool, lossless);
    QFETCH(int, quality);
    WebpOptions options;
    options.lossless = lossless;
    options.quality = quality;
    QVERIFY_EXCEPTION_THROWN(encode_webp(image, options), AppError);
}

// Creates a core application, enough for image plugins without widgets.
QTEST_GUILESS_MAIN(TestWebpWriter)
#include "tst_webp_writer.moc"
