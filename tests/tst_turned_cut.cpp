/*
 * Tests straightened_cut, which cuts a possibly turned rectangle out of a raster into an upright
 * image. At angle zero its bytes must equal cut_selection of the same rectangle; at other angles
 * each output pixel is compared with a bilinear, straight-alpha reference that Checker computes at
 * the point where a QTransform rotation about the region's centre maps the pixel. Further cases
 * check a uniform fill that turns transparent past the raster's edge, that colour stored under
 * zero alpha never enters the result, which 8- or 16-bit format comes out for other inputs, and
 * the texts of refused angles, sizes and coordinates.
 */
#include "cut.h"
#include "errors.h"
#include "selection.h"
#include "shapes.h"
#include "test_support.h"
#include "turned_cut.h"

#include <QTransform>
#include <QtTest>

#include <cmath>
#include <cstring>

namespace {

// A checkerboard of cell x cell squares, computed rather than read: opaque
// orange cells, and cells that are transparent but store bright green, so
// that any colour taken from them shows. Beyond the raster: (0,0,0,0).
struct Checker
{
    // w and h are the raster's size in pixels and cell the side of one square.
    int w, h, cell;
    int scale; // 1 for 8 bits, 257 for 16

    std::array<double, 4> at(int i, int j) const
    {
        if (i < 0 || j < 0 || i >= w || j >= h)
            return {0, 0, 0, 0};
        // Cells of odd parity (i / cell + j / cell) are the opaque orange ones.
        const bool dark = ((i / cell) + (j / cell)) % 2 == 1;
        // A slow ramp inside each cell, so that neighbours differ inside a cell too.
        const double ramp = (i % cell) * 3 + (j % cell);
        if (dark)
            return {scale * 250.0, scale * (120.0 + ramp), scale * 20.0, scale * 255.0};
        // Light cells have alpha 0 in every third column (i % 3 == 0) and 90 elsewhere; at scale
        // 257 that is 23130.
        return {scale * 0.0, scale * 255.0, scale * ramp, scale * (i % 3 == 0 ? 0.0 : 90.0)};
    }

    QImage image() const
    {
        // Channel values are written straight in R, G, B, A order, the byte order of RGBA8888 and
        // the 16-bit word order of RGBA64.
        QImage image(w, h, scale == 1 ? QImage::Format_RGBA8888 : QImage::Format_RGBA64);
        for (int j = 0; j < h; ++j) {
            for (int i = 0; i < w; ++i) {
                const auto v = at(i, j);
                if (scale == 1) {
                    uchar* p = image.scanLine(j) + 4 * i;
                    for (int c = 0; c < 4; ++c)
                        p[c] = uchar(v[size_t(c)]);
                } else {
                    auto* p = reinterpret_cast<quint16*>(image.scanLine(j)) + 4 * i;
                    for (int c = 0; c < 4; ++c)
                        p[c] = quint16(v[size_t(c)]);
                }
            }
        }
        return image;
    }

    // What a bilinear, straight-alpha sample at point s gives: the four
    // pixel centres around s, weighted; colour weighted by alpha too.
    std::array<double, 4> sample(const QPointF& s) const
    {
        // Pixel centres sit at half steps, hence the shift by 0.5: s = (3.5, 2.5) gives u = 3, v =
        // 2 and fx = fy = 0, so only pixel (3, 2) weighs.
        const double u = s.x() - 0.5, v = s.y() - 0.5;
        const int i0 = int(std::floor(u)), j0 = int(std::floor(v));
        const double fx = u - i0, fy = v - j0;
        double alpha = 0, pre[3] = {0, 0, 0}, plain[3] = {0, 0, 0};
        for (int k = 0; k < 4; ++k) {
            const int di = k % 2, dj = k / 2;
            // k from 0 to 3 picks the neighbours (0,0), (1,0), (0,1) and (1,1); the four weights
            // sum to 1.
            const double weight = (di ? fx : 1 - fx) * (dj ? fy : 1 - fy);
            const auto p = at(i0 + di, j0 + dj);
            alpha += weight * p[3];
            for (int c = 0; c < 3; ++c) {
                pre[c] += weight * p[3] * p[size_t(c)];
                plain[c] += weight * p[size_t(c)];
            }
        }
        std::array<double, 4> out{};
        for (int c = 0; c < 3; ++c)
            out[size_t(c)] = alpha > 0 ? pre[c] / alpha : plain[c];
        out[3] = alpha;
        return out;
    }
};

// Reads channel c of pixel x from the raw scanline, 16-bit words for RGBA64 and bytes otherwise,
// four channels per pixel.
int channel(const QImage& image, int x, int y, int c)
{
    if (image.format() == QImage::Format_RGBA64)
        return reinterpret_cast<const quint16*>(image.constScanLine(y))[4 * x + c];
    return image.constScanLine(y)[4 * x + c];
}

// Returns the AppError text, or an empty string when straightened_cut accepts the input, so an
// unexpected success fails the comparison.
QString refusal(const QImage& raster, const QRectF& region, double angle)
{
    try {
        straightened_cut(raster, region, angle);
    } catch (const AppError& e) {
        return e.text();
    }
    return QString();
}

} // namespace

class TestTurnedCut : public QObject
{
    Q_OBJECT

private slots:
    void angle_zero_is_the_plain_cut_data();
    void angle_zero_is_the_plain_cut();
    void turned_checkerboard_data();
    void turned_checkerboard();
    void uniform_inside_transparent_outside();
    void no_colour_from_transparent_pixels();
    void other_formats_are_read_as_rgba();
    void refusals_data();
    void refusals();
};

void TestTurnedCut::angle_zero_is_the_plain_cut_data()
{
    QTest::addColumn<QImage>("raster");
    QTest::addColumn<QPointF>("pos");
    QTest::addColumn<QRectF>("rect");

    const QImage rgba = pattern_image(40, 30, [](int x, int y) { return (x * 7 + y * 3) % 256; });
    QTest::newRow("inside") << rgba << QPointF(0, 0) << QRectF(3, 4, 20, 10);
    QTest::newRow("fractional") << rgba << QPointF(10.6, 20.2) << QRectF(0, 0, 19.9, 5.5);
    QTest::newRow("rect left of its position") << rgba << QPointF(12, 3) << QRectF(-7.5, 2.25, 12.75, 9.5);
    QTest::newRow("past the right edge") << rgba << QPointF(30, 20) << QRectF(0, 0, 25, 25);
    // The expected result is only cut_selection's own, so whatever it does with negative
    // positions, the turned cut has to match it.
    QTest::newRow("negative, truncated toward zero") << rgba << QPointF(-2.7, -1.5) << QRectF(0, 0, 8, 8);
    QTest::newRow("wholly outside") << rgba << QPointF(100, 100) << QRectF(0, 0, 6, 4);
    // An ARGB32 raster must still come out RGBA8888 with the same bytes as the plain cut.
    QTest::newRow("ARGB32 raster") << rgba.convertToFormat(QImage::Format_ARGB32) << QPointF(-3, 5)
                                   << QRectF(0, 0, 20, 30);
}

// The bytes of today's cut (cut_selection of a plain rectangle), for 0 and -0.
void TestTurnedCut::angle_zero_is_the_plain_cut()
{
    QFETCH(QImage, raster);
    QFETCH(QPointF, pos);
    QFETCH(QRectF, rect);
    const QImage plain = cut_selection(raster, selection_at(pos, rect, SHAPE_RECT));
    // The rectangle moved by its position, the absolute form straightened_cut takes.
    const QRectF region(pos.x() + rect.left(), pos.y() + rect.top(), rect.width(), rect.height());
    // -0.0 equals 0.0, yet both are run so that a test on the angle's sign cannot send -0 down the
    // turned path.
    for (double zero : {0.0, -0.0}) {
        const QImage cut = straightened_cut(raster, region, zero);
        QCOMPARE(cut.format(), QImage::Format_RGBA8888);
        QCOMPARE(cut.size(), plain.size());
        for (int y = 0; y < cut.height(); ++y)
            QVERIFY(std::memcmp(cut.constScanLine(y), plain.constScanLine(y), 4 * size_t(cut.width())) == 0);
    }
}

void TestTurnedCut::turned_checkerboard_data()
{
    QTest::addColumn<int>("scale");
    QTest::addColumn<QRectF>("region");
    QTest::addColumn<double>("angle");

    // Each region runs on an 8-bit and a 16-bit board; 257 maps 255 to 65535.
    for (int scale : {1, 257}) {
        const QString bits = scale == 1 ? QStringLiteral("8 bit, ") : QStringLiteral("16 bit, ");
        QTest::newRow(qPrintable(bits + "3 degrees")) << scale << QRectF(10, 8, 40, 30) << 3.0;
        QTest::newRow(qPrintable(bits + "-15, fractional")) << scale << QRectF(12.4, 6.7, 33.8, 21.3) << -15.0;
        QTest::newRow(qPrintable(bits + "45")) << scale << QRectF(20, 20, 25, 25) << 45.0;
        QTest::newRow(qPrintable(bits + "-45, over the edge")) << scale << QRectF(-10, 40, 30, 30) << -45.0;
        QTest::newRow(qPrintable(bits + "0.1")) << scale << QRectF(1, 1, 60, 50) << 0.1;
        QTest::newRow(qPrintable(bits + "-7.5, half outside")) << scale << QRectF(45, -12, 30, 28) << -7.5;
    }
}

// Every pixel against the sample at the point Qt's rotate() maps it to.
void TestTurnedCut::turned_checkerboard()
{
    QFETCH(int, scale);
    QFETCH(QRectF, region);
    QFETCH(double, angle);
    const Checker checker{64, 56, 5, scale};
    const QImage cut = straightened_cut(checker.image(), region, angle);
    // The output covers crop_box of the region; pixel (p, q) stands for the centre (box.left() + p
    // + 0.5, box.top() + q + 0.5).
    const QRect box = crop_box(QPointF(0, 0), region);
    QCOMPARE(cut.size(), box.size());
    QCOMPARE(cut.format(), scale == 1 ? QImage::Format_RGBA8888 : QImage::Format_RGBA64);
    const QPointF c = region.center();
    // Rotation about the region's centre: move the centre to the origin, rotate, move it back.
    const QTransform turn = QTransform().translate(c.x(), c.y()).rotate(angle).translate(-c.x(), -c.y());
    int transparent = 0;
    for (int q = 0; q < cut.height(); ++q) {
        for (int p = 0; p < cut.width(); ++p) {
            const auto expected = checker.sample(turn.map(QPointF(box.left() + p + 0.5, box.top() + q + 0.5)));
            transparent += expected[3] == 0;
            for (int ch = 0; ch < 4; ++ch) {
                // Colour under alpha 0 counts only where it is defined.
                if (ch < 3 && expected[3] == 0 && channel(cut, p, q, 3) == 0)
                    continue;
                const double got = channel(cut, p, q, ch);
                // One unit of tolerance in the raster's own scale allows only rounding, 1/255 for
                // 8 bits and 1/65535 for 16.
                QVERIFY2(std::abs(got - expected[size_t(ch)]) <= 1.0,
                         qPrintable(QStringLiteral("pixel %1,%2 channel %3: %4, expected %5")
                                        .arg(p)
                                        .arg(q)
                                        .arg(ch)
                                        .arg(got)
                                        .arg(expected[size_t(ch)])));
            }
        }
    }
    // At least one pixel must have alpha, so a cut lying wholly off the raster cannot pass by
    // being empty.
    QVERIFY(transparent < cut.width() * cut.height());
}

void TestTurnedCut::uniform_inside_transparent_outside()
{
    const QImage raster = filled_image(50, 50, qRgba(12, 200, 77, 255));
    // The region spans 30 to 70 on a 50 x 50 raster, so its centre (50, 50) is the raster's corner
    // and about a quarter lies on the raster.
    const QImage cut = straightened_cut(raster, QRectF(30, 30, 40, 40), 30);
    const QPointF c(50, 50);
    const QTransform turn = QTransform().translate(c.x(), c.y()).rotate(30).translate(-c.x(), -c.y());
    int inside = 0, outside = 0;
    for (int q = 0; q < cut.height(); ++q) {
        for (int p = 0; p < cut.width(); ++p) {
            const QPointF s = turn.map(QPointF(30 + p + 0.5, 30 + q + 0.5));
            const QRgb got = qRgba(channel(cut, p, q, 0), channel(cut, p, q, 1), channel(cut, p, q, 2),
                                   channel(cut, p, q, 3));
            // Below 49.5 on both axes all four sampled neighbours are inside, so the fill must
            // come out exactly.
            if (s.x() < 49.5 && s.y() < 49.5) {
                ++inside;
                QCOMPARE(got, qRgba(12, 200, 77, 255));
            } else if (s.x() > 50.5 || s.y() > 50.5) {
                ++outside;
                QCOMPARE(got, qRgba(0, 0, 0, 0));
            } else {
                // In the band between, alpha is mixed but the colour must stay the fill, since
                // outside pixels have no alpha to weigh with.
                QCOMPARE(qRgb(qRed(got), qGreen(got), qBlue(got)), qRgb(12, 200, 77));
            }
        }
    }
    // Both sides must be reached by over 100 pixels each, so the checks above are not vacuous.
    QVERIFY(inside > 100 && outside > 100);
}

// Opaque red beside transparent pixels that store white: where the cut has
// any alpha, its colour is red exactly.
void TestTurnedCut::no_colour_from_transparent_pixels()
{
    QImage raster = filled_image(40, 40, qRgba(255, 255, 255, 0));
    fill_box(raster, QRect(0, 0, 20, 40), qRgba(255, 0, 0, 255));
    // A half-transparent red strip of alpha 64 reaches into the white area, so partial alpha
    // appears at its edges as well as at the turn.
    fill_box(raster, QRect(20, 10, 20, 5), qRgba(255, 0, 0, 64));
    const QImage cut = straightened_cut(raster, QRectF(5, 5, 30, 30), 17);
    int partial = 0;
    for (int q = 0; q < cut.height(); ++q) {
        for (int p = 0; p < cut.width(); ++p) {
            const int a = channel(cut, p, q, 3);
            if (a == 0)
                continue;
            // Counts pixels with alpha from 1 to 254, proving mixing with transparent white took
            // place.
            partial += a < 255;
            QCOMPARE(qRgb(channel(cut, p, q, 0), channel(cut, p, q, 1), channel(cut, p, q, 2)), qRgb(255, 0, 0));
        }
    }
    QVERIFY(partial > 0);
}

void TestTurnedCut::other_formats_are_read_as_rgba()
{
    const Checker checker{30, 30, 4, 1};
    const QImage rgba = checker.image();
    const QImage expected = straightened_cut(rgba, QRectF(2.5, 3, 20, 18), -11);
    // Premultiplying loses colour under low alpha, so compare with an opaque source.
    QImage opaque = rgba;
    for (int y = 0; y < opaque.height(); ++y)
        for (int x = 0; x < opaque.width(); ++x)
            opaque.scanLine(y)[4 * x + 3] = 255;
    const QImage from_argb =
        straightened_cut(opaque.convertToFormat(QImage::Format_ARGB32), QRectF(2.5, 3, 20, 18), -11);
    // ARGB32 input must give the same result as RGBA8888 input of the same pixels.
    QCOMPARE(from_argb, straightened_cut(opaque, QRectF(2.5, 3, 20, 18), -11));
    QCOMPARE(from_argb.format(), QImage::Format_RGBA8888);
    // An RGBX64 input comes out RGBA64, and narrowed to 8 bits it equals the ARGB32 result.
    const QImage wide = straightened_cut(opaque.convertToFormat(QImage::Format_RGBX64), QRectF(2.5, 3, 20, 18), -11);
    QCOMPARE(wide.format(), QImage::Format_RGBA64);
    QCOMPARE(wide.convertToFormat(QImage::Format_RGBA8888), from_argb);
    QCOMPARE(expected.size(), QSize(20, 18));
    // Unturned, 16 bits are copied as they are, transparent beyond the edge.
    const QImage deep = rgba.convertToFormat(QImage::Format_RGBA64);
    // The region starts at x = -2, so the first two columns lie beyond the edge and copied column
    // 2 is raster column 0, rows 20 to 29 becoming rows 0 to 9.
    const QImage copied = straightened_cut(deep, QRectF(-2, 20, 12, 15), 0);
    QCOMPARE(copied.format(), QImage::Format_RGBA64);
    QCOMPARE(copied.pixelColor(0, 0), QColor(0, 0, 0, 0));
    QCOMPARE(copied.copy(2, 0, 10, 10), deep.copy(0, 20, 10, 10));
}

void TestTurnedCut::refusals_data()
{
    QTest::addColumn<QImage>("raster");
    QTest::addColumn<QRectF>("region");
    QTest::addColumn<double>("angle");
    QTest::addColumn<QString>("error");

    const QImage raster = filled_image(8, 8, qRgba(1, 2, 3, 255));
    const QRectF region(1, 1, 4, 4);
    // 46 and -45.5 both fall outside the range, so each end of it is checked.
    QTest::newRow("46 degrees") << raster << region << 46.0 << "选区角度无效 (46)，应为 -45 到 45 度";
    QTest::newRow("-45.5 degrees") << raster << region << -45.5 << "选区角度无效 (-45.5)，应为 -45 到 45 度";
    QTest::newRow("NaN") << raster << region << std::nan("") << "选区角度无效 (nan)，应为 -45 到 45 度";
    QTest::newRow("infinite") << raster << region << HUGE_VAL << "选区角度无效 (inf)，应为 -45 到 45 度";
    // The angle is valid; only the region's 20000 x 20000 size is refused, independent of the
    // small raster.
    QTest::newRow("over the pixel limit") << raster << QRectF(0, 0, 20000, 20000) << 10.0
                                          << "选区尺寸过大 (20000x20000)";
    QTest::newRow("NaN coordinate") << raster << QRectF(std::nan(""), 0, 4, 4) << 10.0 << "选区坐标无效 (nan)";
    // A width of 0.9 is reported as 0, under one whole pixel.
    QTest::newRow("under a pixel wide") << raster << QRectF(0, 0, 0.9, 4) << 10.0 << "选区尺寸无效 (0x4)";
    // A null QImage stands for no loaded raster.
    QTest::newRow("no raster") << QImage() << region << 10.0 << "没有已加载的图片";
}

void TestTurnedCut::refusals()
{
    QFETCH(QImage, raster);
    QFETCH(QRectF, region);
    QFETCH(double, angle);
    QFETCH(QString, error);
    QCOMPARE(refusal(raster, region, angle), error);
}

QTEST_APPLESS_MAIN(TestTurnedCut)
#include "tst_turned_cut.moc"
