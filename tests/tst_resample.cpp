/*
 * Checks the resampler against a slow, independent double-precision reference built from the
 * Lanczos-3 definition. For each output pixel the reference takes the kernel's 1-D weights along
 * each axis, widened when shrinking, and multiplies them into a 2-D weight. It sums colour
 * weighted by alpha and divides by the summed alpha. Size pairs run at 8 and 16 bits, and colour
 * is compared only where the reference alpha shows. Further slots check that the same size gives
 * back the image, that colour under zero alpha never bleeds, that flat images stay flat and that
 * bad input raises AppError with the expected text.
 */
#include "codec_support.h"
#include "errors.h"
#include "resample.h"

#include <QtTest>

#include <cmath>

using namespace codec_test;

// QtTest runs the private slots in declaration order; each _data slot supplies the rows of the
// slot named like it without the suffix.
class TestResample : public QObject
{
    Q_OBJECT
private slots:
    void matches_direct_convolution_data();
    void matches_direct_convolution();
    void same_size_is_the_image();
    void transparent_colours_do_not_bleed();
    void flat_stays_flat();
    void refuses_data();
    void refuses();
};

namespace {

// Written from the filter's definition, independently of the resampler's
// separable float passes: each output pixel straight from the source
// pixels under the 2-D kernel, in double.
double lanczos3(double x)
{
    // Normalised sinc; the v == 0 branch gives the limit 1 instead of dividing zero by zero.
    const auto sinc = [](double v) { return v == 0 ? 1.0 : std::sin(M_PI * v) / (M_PI * v); };
    // Support ends at |x| = 3, and the second sinc, stretched threefold, is the window that tapers
    // the lobes to zero there.
    return std::abs(x) < 3 ? sinc(x) * sinc(x / 3) : 0;
}

// Weights of output index i along one axis scaled from size from to size to, for consecutive
// source indices starting at *first. From 40 to 20: scale 0.5, stretch 2, centre 1.0 for i = 0; n
// = 6 gives |d| = 2.75 and n = 7 gives 3.25, so *first = 0 with seven weights.
std::vector<double> weights(int from, int to, int i, int* first)
{
    const double scale = double(to) / from;
    // Enlarging keeps the kernel at unit width; shrinking widens it by 1 / scale so it spans every
    // source pixel folded into one output pixel.
    const double stretch = std::max(1.0, 1.0 / scale);
    // Pixel centres sit at index + 0.5, so the output centre is mapped back into source
    // coordinates before distances are taken.
    const double centre = (i + 0.5) / scale;
    std::vector<double> w;
    *first = -1;
    double sum = 0;
    for (int n = 0; n < from; ++n) {
        const double d = (n + 0.5 - centre) / stretch;
        // Taps past either edge are dropped rather than clamped; since |d| < 3 is one interval,
        // the kept indices are contiguous from *first.
        if (std::abs(d) >= 3)
            continue;
        if (*first < 0)
            *first = n;
        w.push_back(lanczos3(d));
        sum += w.back();
    }
    // Dividing by the sum makes the kept weights add to 1, so a flat image stays flat also near
    // edges where taps were dropped.
    for (double& v : w)
        v /= sum;
    return w;
}

// Samples as doubles in [0, 1], RGBA.
double sample_of(const QImage& image, int x, int y, int c)
{
    // 16-bit samples are read as quint16; any other format is read as one byte per channel, four
    // per pixel.
    if (image.format() == QImage::Format_RGBA64)
        return reinterpret_cast<const quint16*>(image.constScanLine(y))[4 * x + c] / 65535.0;
    return image.constScanLine(y)[4 * x + c] / 255.0;
}

QImage reference(const QImage& image, const QSize& target)
{
    const bool deep = image.format() == QImage::Format_RGBA64;
    const double full = deep ? 65535 : 255;
    QImage out(target, image.format());
    for (int j = 0; j < target.height(); ++j) {
        int fy = 0;
        const std::vector<double> wy = weights(image.height(), target.height(), j, &fy);
        for (int i = 0; i < target.width(); ++i) {
            int fx = 0;
            const std::vector<double> wx = weights(image.width(), target.width(), i, &fx);
            double a = 0;
            double c[3] = {0, 0, 0};
            for (std::size_t v = 0; v < wy.size(); ++v) {
                for (std::size_t u = 0; u < wx.size(); ++u) {
                    const double w = wx[u] * wy[v];
                    const int x = fx + int(u), y = fy + int(v);
                    const double alpha = sample_of(image, x, y, 3);
                    // Lanczos lobes are negative in places, so a and the colour sums can leave [0,
                    // 1]; the clamps below bring them back.
                    a += w * alpha;
                    for (int k = 0; k < 3; ++k)
                        c[k] += w * alpha * sample_of(image, x, y, k);
                }
            }
            double px[4] = {0, 0, 0, 0};
            // Below half a 16-bit step the pixel counts as transparent and stays all zero, colour
            // included, instead of dividing by a near-zero alpha.
            if (a >= 0.5 / 65535) {
                for (int k = 0; k < 3; ++k)
                    px[k] = std::clamp(c[k] / a, 0.0, 1.0);
                px[3] = std::min(a, 1.0);
            }
            for (int k = 0; k < 4; ++k) {
                // Rounds to the nearest code value of the depth: 0.5 becomes 128 at 8 bits and
                // 32768 at 16 bits.
                const long v = std::lround(px[k] * full);
                if (deep)
                    reinterpret_cast<quint16*>(out.scanLine(j))[4 * i + k] = quint16(v);
                else
                    out.scanLine(j)[4 * i + k] = uchar(v);
            }
        }
    }
    return out;
}

// Busy colours, soft alpha and a fully transparent block of bright colour.
QImage source(int w, int h, bool deep)
{
    // The pattern is always made at 16 bits and converted down for 8-bit runs, so both depths test
    // the same picture.
    QImage image(w, h, QImage::Format_RGBA64);
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<quint16*>(image.scanLine(y));
        for (int x = 0; x < w; ++x) {
            for (int c = 0; c < 3; ++c)
                row[4 * x + c] = busy_sample(x, y, c);
            // A block a quarter wide and a third high at the top left is fully transparent over
            // busy colour; elsewhere alpha is 30000 plus half a busy sample.
            row[4 * x + 3] = x < w / 4 && y < h / 3 ? 0 : quint16(30000 + (busy_sample(x, y, 3) >> 1));
        }
    }
    return deep ? image : image.convertToFormat(QImage::Format_RGBA8888);
}

// The largest difference of any sample, colours counted only where the
// reference's alpha shows them (at least one 8-bit step).
int worst_difference(const QImage& a, const QImage& b)
{
    // The depth is taken from a alone; the caller checks that the resampler kept the format before
    // comparing.
    const bool deep = a.format() == QImage::Format_RGBA64;
    const int full = deep ? 65535 : 255;
    int worst = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            // Visibility comes from b, the reference: below one 8-bit step of alpha, colour
            // carries nothing worth comparing.
            const bool visible = sample_of(b, x, y, 3) * 255 >= 1;
            for (int c = 0; c < 4; ++c) {
                if (c < 3 && !visible)
                    continue;
                // Counted in code values of the depth, so a tolerance of 1 at 8 bits means one
                // step of 255.
                worst = std::max(worst, int(std::lround(std::abs(sample_of(a, x, y, c) - sample_of(b, x, y, c)) * full)));
            }
        }
    }
    return worst;
}

QImage flat(int w, int h, QRgb colour)
{
    return filled_image(w, h, colour);
}

} // namespace

// Each size pair becomes two rows: 8-bit with tolerance 1 and 16-bit with tolerance 2.
void TestResample::matches_direct_convolution_data()
{
    QTest::addColumn<QSize>("from");
    QTest::addColumn<QSize>("to");
    QTest::addColumn<bool>("deep");
    QTest::addColumn<int>("tolerance");

    // Pairs cover shrinking, enlarging, one axis only, a 1 x 1 source, a 1 x 1 target, and a 200 x
    // 3 strip that shrinks across while enlarging down.
    const QList<QPair<QSize, QSize>> sizes = {
        {QSize(40, 30), QSize(20, 15)}, // 0.5
        {QSize(41, 29), QSize(15, 11)}, // about 0.37
        {QSize(9, 7), QSize(18, 14)},   // 2
        {QSize(10, 6), QSize(33, 20)},  // 3.3
        {QSize(24, 16), QSize(13, 16)}, // across only
        {QSize(24, 16), QSize(24, 40)}, // down only, enlarging
        {QSize(1, 1), QSize(5, 3)},
        {QSize(3, 3), QSize(1, 1)},
        {QSize(200, 3), QSize(7, 5)},
    };
    for (const auto& s : sizes) {
        for (bool deep : {false, true})
            QTest::addRow("%dx%d to %dx%d, %s", s.first.width(), s.first.height(), s.second.width(),
                          s.second.height(), deep ? "16-bit" : "8-bit")
                << s.first << s.second << deep << (deep ? 2 : 1);
    }
}

// Within one step of rounding (two at 16 bits, for the float passes).
void TestResample::matches_direct_convolution()
{
    QFETCH(QSize, from);
    QFETCH(QSize, to);
    QFETCH(bool, deep);
    QFETCH(int, tolerance);
    const QImage image = source(from.width(), from.height(), deep);
    const QImage scaled = resample(image, to);
    QCOMPARE(scaled.format(), image.format());
    QCOMPARE(scaled.size(), to);
    const int worst = worst_difference(scaled, reference(image, to));
    QVERIFY2(worst <= tolerance, qPrintable(QString::number(worst)));
}

void TestResample::same_size_is_the_image()
{
    for (bool deep : {false, true}) {
        const QImage image = source(17, 9, deep);
        // At the same size nothing may be filtered: QImage equality compares every sample.
        const QImage same = resample(image, image.size());
        QCOMPARE(same, image); // colours under alpha 0 too
    }
}

// Red where opaque, bright green under alpha 0: no green may show anywhere.
void TestResample::transparent_colours_do_not_bleed()
{
    // Green under alpha 0, the left half opaque red, and a detached half-transparent red box at x
    // 20 to 22, so transparent green lies beside red on both sides.
    QImage image = flat(30, 20, qRgba(0, 255, 0, 0));
    fill_box(image, QRect(0, 0, 15, 20), qRgba(255, 0, 0, 255));
    fill_box(image, QRect(20, 5, 3, 3), qRgba(255, 0, 0, 128));
    for (const QSize& to : {QSize(10, 7), QSize(61, 40), QSize(17, 20)}) {
        for (bool deep : {false, true}) {
            // The 16-bit result is brought back to 8 bits so one counting loop serves both depths.
            const QImage scaled = resample(deep ? image.convertToFormat(QImage::Format_RGBA64) : image, to)
                                      .convertToFormat(QImage::Format_RGBA8888);
            int green = 0;
            int shown = 0;
            for (int y = 0; y < scaled.height(); ++y) {
                for (int x = 0; x < scaled.width(); ++x) {
                    const uchar* p = scaled.constScanLine(y) + 4 * x;
                    shown += p[3] > 0;
                    // Green counts only where alpha shows; any such green can only have come from
                    // the transparent background.
                    green += p[3] > 0 && p[1] > 0;
                }
            }
            // Guards against a fully transparent result, which would pass the green count
            // trivially.
            QVERIFY(shown > 0);
            QCOMPARE(green, 0);
        }
    }
}

void TestResample::flat_stays_flat()
{
    const QImage image = flat(23, 11, qRgba(200, 30, 90, 255));
    // Exact equality, a 1 x 1 target included: normalised weights over equal samples must round
    // back to the same values.
    for (const QSize& to : {QSize(7, 3), QSize(50, 31), QSize(1, 1)})
        QCOMPARE(resample(image, to), flat(to.width(), to.height(), qRgba(200, 30, 90, 255)));
}

void TestResample::refuses_data()
{
    QTest::addColumn<QImage>("image");
    QTest::addColumn<QSize>("to");
    QTest::addColumn<QString>("text");
    // 16385 x 16384 is 268451840 pixels, one column past the 268435456 limit named in the expected
    // text, from only a 2 x 2 source.
    QTest::newRow("over the pixel limit") << pattern_image(2, 2) << QSize(16385, 16384)
                                          << QStringLiteral("缩放后尺寸过大 (16385x16384，上限 268435456 像素)");
    QTest::newRow("empty target") << pattern_image(2, 2) << QSize(0, 5) << QStringLiteral("缩放后的尺寸无效 (0x5)");
    // Premultiplied and null images are refused with the same text.
    QTest::newRow("premultiplied") << pattern_image(2, 2).convertToFormat(QImage::Format_ARGB32_Premultiplied)
                                   << QSize(4, 4) << QStringLiteral("缩放只适用于 RGBA 图片");
    QTest::newRow("null") << QImage() << QSize(4, 4) << QStringLiteral("缩放只适用于 RGBA 图片");
}

void TestResample::refuses()
{
    QFETCH(QImage, image);
    QFETCH(QSize, to);
    QFETCH(QString, text);
    // QFAIL runs only if resample returns; an exception other than AppError escapes and fails the
    // test by itself.
    try {
        resample(image, to);
        QFAIL("accepted");
    } catch (const AppError& e) {
        QCOMPARE(e.text(), text);
    }
}

// No widgets are used, so a GUI-less application suffices.
QTEST_GUILESS_MAIN(TestResample)
#include "tst_resample.moc"
