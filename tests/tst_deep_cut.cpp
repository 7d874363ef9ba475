/*
 * Checks the 16-bit PNG reader, the 16-bit cut and the shared mask routine, comparing them against
 * known sample values and against the program's own 8-bit paths. The decoding tests build PNG
 * bytes with png16_file, read them through an in-memory buffer and compare every pixel as four
 * 16-bit samples. The refusal tests run a decoder call through a helper that turns a thrown
 * AppError into its text, so an empty string means nothing was thrown. The cut and mask tests fill
 * a 16-bit raster with busy_sample values and take the expected mask from the 8-bit functions.
 * They count differing pixels, so a failure reports a total rather than stopping at the first
 * pixel.
 */
#include "codec_support.h"
#include "cut.h"
#include "deep_cut.h"
#include "errors.h"
#include "image_decoder.h"
#include "mask_spans.h"
#include "png16_decoder.h"
#include "selection.h"
#include "shapes.h"

#include <QBuffer>
#include <QTemporaryDir>
#include <QtTest>

using namespace codec_test;

class TestDeepCut : public QObject
{
    Q_OBJECT
private slots:
    void decodes_16_bit_pngs_data();
    void decodes_16_bit_pngs();
    void refuses_data();
    void refuses();
    void decodes_a_file();
    void cuts_like_the_8_bit_cut_data();
    void cuts_like_the_8_bit_cut();
    void masks_agree_at_both_depths_data();
    void masks_agree_at_both_depths();
};

namespace {

// Takes the bytes by value because QBuffer needs a non-const QByteArray that outlives the read,
// and this copy lives for the whole call.
QImage decoded(QByteArray bytes)
{
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    return decode_png16(buffer);
}

// Returns the text of an AppError thrown by fn, or an empty string when fn returns normally; any
// other exception escapes and fails the test.
QString refusal(const std::function<void()>& fn)
{
    try {
        fn();
    } catch (const AppError& e) {
        return e.text();
    }
    return {};
}

// A 16-bit RGBA raster with busy samples and alpha, pixel (x, y) known.
QImage busy_raster(int w, int h)
{
    // Format_RGBA64 stores four quint16 per pixel in R, G, B, A order, so sample c of pixel x sits
    // at row[4 * x + c].
    QImage image(w, h, QImage::Format_RGBA64);
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<quint16*>(image.scanLine(y));
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 4; ++c)
                row[4 * x + c] = busy_sample(x, y, c);
    }
    return image;
}

} // namespace

void TestDeepCut::decodes_16_bit_pngs_data()
{
    QTest::addColumn<int>("colour_type");
    QTest::addColumn<int>("w");
    QTest::addColumn<int>("h");
    QTest::addColumn<bool>("with_trns");
    QTest::addColumn<bool>("interlaced");

    // These are the four PNG colour types that allow 16-bit samples: grey, RGB, grey plus alpha,
    // and RGBA. The 11 x 10 interlaced rows leave partial Adam7 blocks at the edges.
    for (int type : {0, 2, 4, 6}) {
        QTest::addRow("type %d", type) << type << 13 << 9 << false << false;
        QTest::addRow("type %d, interlaced", type) << type << 11 << 10 << false << true;
        QTest::addRow("type %d, 1 x 1", type) << type << 1 << 1 << false << false;
    }
    // Qt 5.15 shifts every sample of this one.
    QTest::newRow("type 2 with tRNS") << 2 << 13 << 9 << true << false;
    // tRNS is only valid for colour types 0 and 2, so these are the only tRNS rows.
    QTest::newRow("type 0 with tRNS") << 0 << 13 << 9 << true << false;
    QTest::newRow("type 2 with tRNS, interlaced") << 2 << 9 << 9 << true << true;
}

void TestDeepCut::decodes_16_bit_pngs()
{
    QFETCH(int, colour_type);
    QFETCH(int, w);
    QFETCH(int, h);
    QFETCH(bool, with_trns);
    QFETCH(bool, interlaced);

    // The code below treats fewer than 3 channels as grey, 2 channels as grey plus alpha and 4
    // channels as RGBA.
    const int channels = channels_of(colour_type);
    // Pixel (1, 0) has the tRNS colour.
    const auto sample = [&](int x, int y, int c) { return with_trns && x == 1 && y == 0 ? quint16(4660 + c) : busy_sample(x, y, c); };
    // Holds one tRNS value per channel, equal to the override in sample, so only pixel (1, 0)
    // matches it; left empty, no tRNS chunk is written.
    std::vector<quint16> trns;
    if (with_trns)
        for (int c = 0; c < channels; ++c)
            trns.push_back(quint16(4660 + c));
    const QImage image = decoded(png16_file({w, h, colour_type, sample, trns, interlaced}));
    QCOMPARE(image.format(), QImage::Format_RGBA64);
    QCOMPARE(image.size(), QSize(w, h));
    int differing = 0;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // Grey is spread over all three colour samples. Alpha comes from channel 1 for grey
            // plus alpha, from channel 3 for RGBA, and is 0xFFFF otherwise. For type 4 this gives
            // {s0, s0, s0, s1}.
            const bool grey = channels < 3;
            std::array<quint16, 4> want{};
            want[0] = sample(x, y, 0);
            want[1] = grey ? want[0] : sample(x, y, 1);
            want[2] = grey ? want[0] : sample(x, y, 2);
            want[3] = channels == 2 ? sample(x, y, 1) : channels == 4 ? sample(x, y, 3) : 0xFFFF;
            // A tRNS match clears only the alpha; the colour samples keep their decoded values.
            if (with_trns && x == 1 && y == 0)
                want[3] = 0;
            differing += pixel64(image, x, y) != want;
        }
    }
    QCOMPARE(differing, 0);
}

void TestDeepCut::refuses_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("text");

    const QByteArray good = png16_file({6, 5, 6, busy_sample, {}, false});
    QTest::newRow("8-bit PNG") << encoded(pattern_image(3, 2), "png") << QStringLiteral("不是 16 位 PNG 图片 (位深 8)");
    QTest::newRow("cut short in the data") << good.left(good.size() - 30) << DAMAGED_IMAGE_TEXT;
    // The first 33 bytes are the 8-byte signature plus the 25-byte IHDR chunk (length, type, 13
    // data bytes, CRC), so this file has a header and no image data.
    QTest::newRow("header only") << good.left(33) << DAMAGED_IMAGE_TEXT;
    QTest::newRow("not a PNG") << encoded(pattern_image(3, 2), "bmp") << DAMAGED_IMAGE_TEXT;
    QTest::newRow("empty") << QByteArray() << DAMAGED_IMAGE_TEXT;
    // Replaces IHDR with one that declares 20000 x 20000, bit depth 16 and colour type 6, and
    // keeps everything after the original IHDR. The expected text names that size, so the pixel
    // limit must refuse it before the data is read.
    QByteArray huge = good.left(8) + png_chunk("IHDR", be32(20000) + be32(20000) + QByteArray("\x10\x06\0\0\0", 5))
                      + good.mid(33);
    QTest::newRow("over the pixel limit") << huge << QStringLiteral("图片尺寸过大 (20000x20000)");
    QByteArray bad_crc = good;
    // Flips bits six bytes into the IDAT data, which follows the 4-byte type, so the stored CRC no
    // longer matches the bytes.
    bad_crc[good.indexOf("IDAT") + 10] = char(bad_crc[good.indexOf("IDAT") + 10] ^ 0x55);
    QTest::newRow("IDAT damaged") << bad_crc << DAMAGED_IMAGE_TEXT;
}

void TestDeepCut::refuses()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, text);
    // The decoded image is discarded; only the thrown text counts, and a decode that succeeds
    // yields an empty string that fails against every expected text.
    QCOMPARE(refusal([&] { decoded(file); }), text);
}

void TestDeepCut::decodes_a_file()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("deep.png"));
    // Colour type 4 at 4 x 3, so the alpha of pixel (3, 2) is channel 1 of its sample, as checked
    // below.
    QVERIFY(write_file_bytes(path, png16_file({4, 3, 4, busy_sample, {}, false})));
    const QImage image = decode_png16_file(path);
    QCOMPARE(image.size(), QSize(4, 3));
    QCOMPARE(pixel64(image, 3, 2)[3], busy_sample(3, 2, 1));
    // A missing path is refused with its own text, not DAMAGED_IMAGE_TEXT.
    QCOMPARE(refusal([&] { decode_png16_file(dir.filePath(QStringLiteral("missing.png"))); }),
             QStringLiteral("文件不存在"));
}

void TestDeepCut::cuts_like_the_8_bit_cut_data()
{
    QTest::addColumn<QPointF>("pos");
    QTest::addColumn<QRectF>("rect");
    QTest::addColumn<QString>("type");
    QTest::addColumn<int>("radius");

    // The rows place rectangles, circles and a square inside, across the edges of and wholly
    // outside the 40 x 30 raster; radius 40 exceeds half of the 19-pixel side, and one rect has a
    // negative, fractional origin.
    QTest::newRow("rectangle inside") << QPointF(3, 2) << QRectF(0, 0, 17, 11) << SHAPE_RECT << 0;
    QTest::newRow("rectangle past the corner") << QPointF(30, 20) << QRectF(0, 0, 17, 14) << SHAPE_RECT << 0;
    QTest::newRow("rectangle wholly outside") << QPointF(60, 50) << QRectF(0, 0, 5, 4) << SHAPE_RECT << 0;
    QTest::newRow("circle inside") << QPointF(4.7, 3.2) << QRectF(0, 0, 21, 15) << SHAPE_CIRCLE << 9;
    QTest::newRow("circle over the left edge") << QPointF(-6, 5) << QRectF(0, 0, 16, 16) << SHAPE_CIRCLE << 0;
    QTest::newRow("circle wholly outside") << QPointF(-30, -30) << QRectF(0, 0, 9, 9) << SHAPE_CIRCLE << 0;
    QTest::newRow("rounded") << QPointF(2, 2) << QRectF(0, 0, 30, 20) << SHAPE_RECT << 6;
    QTest::newRow("rounded square, radius past half") << QPointF(5, 1) << QRectF(0, 0, 19, 19) << SHAPE_SQUARE << 40;
    QTest::newRow("resized from the left") << QPointF(10, 10) << QRectF(-7.5, -3, 12.9, 9.9) << SHAPE_CIRCLE << 0;
    QTest::newRow("one pixel circle") << QPointF(1, 1) << QRectF(0, 0, 1, 1) << SHAPE_CIRCLE << 0;
}

// The 16-bit cut has the 8-bit cut's mask and box, and inside the raster
// every sample of the source where the mask keeps it.
void TestDeepCut::cuts_like_the_8_bit_cut()
{
    QFETCH(QPointF, pos);
    QFETCH(QRectF, rect);
    QFETCH(QString, type);
    QFETCH(int, radius);

    const QImage raster = busy_raster(40, 30);
    const Selection cut = selection_at(pos, rect, type, radius);
    const QRect box = crop_box(pos, rect);
    const QImage deep = cut_selection64(raster, box, type, radius);
    // The mask, as the 8-bit cut makes it on an opaque raster.
    const QImage mask = cut_selection(filled_image(40, 30, qRgba(9, 9, 9, 255)), cut);
    QCOMPARE(deep.format(), QImage::Format_RGBA64);
    QCOMPARE(deep.size(), mask.size());
    int differing = 0;
    for (int y = 0; y < deep.height(); ++y) {
        for (int x = 0; x < deep.width(); ++x) {
            // Maps a pixel of the cut to the raster through the box's top-left. Where that point
            // falls outside the raster, want stays all zero, so those parts of the box must come
            // out transparent black.
            const QPoint at = box.topLeft() + QPoint(x, y);
            std::array<quint16, 4> want{0, 0, 0, 0};
            if (raster.rect().contains(at)) {
                want = pixel64(raster, at.x(), at.y());
                // Wherever the mask has any alpha, the source pixel is kept unchanged, alpha
                // included; only alpha that is fully zero is cleared.
                if (mask.pixelColor(x, y).alpha() == 0)
                    want[3] = 0;
            }
            differing += pixel64(deep, x, y) != want;
        }
    }
    QCOMPARE(differing, 0);
}

void TestDeepCut::masks_agree_at_both_depths_data()
{
    QTest::addColumn<int>("w");
    QTest::addColumn<int>("h");
    QTest::addColumn<int>("shape");
    QTest::addColumn<int>("radius");
    // Sizes range from 1 x 1 through thin strips to 101 x 100, and radius 50 exceeds half of every
    // size but the largest.
    for (const QSize size : {QSize(1, 1), QSize(2, 7), QSize(17, 11), QSize(64, 3), QSize(101, 100)}) {
        QTest::addRow("ellipse %dx%d", size.width(), size.height())
            << size.width() << size.height() << int(MaskShape::Ellipse) << 0;
        for (int r : {1, 4, 50})
            QTest::addRow("rounded %dx%d r%d", size.width(), size.height(), r)
                << size.width() << size.height() << int(MaskShape::Rounded) << r;
    }
}

// apply_mask against the program's own 8-bit masks, and at 16 bits against
// its 8-bit self.
void TestDeepCut::masks_agree_at_both_depths()
{
    QFETCH(int, w);
    QFETCH(int, h);
    QFETCH(int, shape);
    QFETCH(int, radius);
    QImage eight = pattern_image(w, h, [](int x, int y) { return 200 + (x + y) % 50; });
    // The reference is masked by the dedicated 8-bit functions; apply_mask on the 8-bit copy must
    // then match it exactly.
    QImage reference = eight;
    if (MaskShape(shape) == MaskShape::Ellipse)
        apply_ellipse_mask(reference);
    else
        apply_rounded_mask(reference, radius);
    apply_mask(eight, MaskShape(shape), radius);
    QCOMPARE(eight, reference);

    QImage deep = busy_raster(w, h);
    // QImage copies share data until written, so before keeps the unmasked samples while
    // apply_mask changes deep in place.
    const QImage before = deep;
    apply_mask(deep, MaskShape(shape), radius);
    int differing = 0;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            std::array<quint16, 4> want = pixel64(before, x, y);
            // The 16-bit mask must clear alpha exactly where the 8-bit reference is fully
            // transparent and leave every other sample as it was.
            if (qAlpha(reference.pixel(x, y)) == 0)
                want[3] = 0;
            differing += pixel64(deep, x, y) != want;
        }
    }
    QCOMPARE(differing, 0);
}

QTEST_GUILESS_MAIN(TestDeepCut)
#include "tst_deep_cut.moc"
