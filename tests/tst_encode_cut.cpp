/*
 * Tests that encode_cut turns a masked cut into file bytes that keep what the source allows:
 * format, bit depth, ICC profile, resolution and pixels, with the notes it reports and the exact
 * texts of its refusals. Sources are built in memory, either written by Qt's image writers or as
 * 16-bit PNGs, read with read_source_info, cut to BOX the way the engine would, encoded, then read
 * back and compared. Further cases check compositing over the matte, scaling after the mask with
 * the resolution adjusted, that CutWriter writes the very bytes it encodes, and that default
 * options give PngEncoder's bytes unchanged.
 */
#include "codec_support.h"
#include "cut_writer.h"
#include "deep_cut.h"
#include "encode_cut.h"
#include "errors.h"
#include "mask_spans.h"
#include "png16_decoder.h"
#include "png_writer.h"
#include "shapes.h"

#include <QBuffer>
#include <QColorSpace>
#include <QImageReader>
#include <QtTest>

using namespace codec_test;

// Registered so the data-driven tests can carry options and resolutions in QTest columns.
Q_DECLARE_METATYPE(OutputOptions)
Q_DECLARE_METATYPE(Resolution)

class TestEncodeCut : public QObject
{
    Q_OBJECT
private slots:
    void carries_depth_profile_and_pixels_data();
    void carries_depth_profile_and_pixels();
    void default_gives_the_png_writers_bytes_data();
    void default_gives_the_png_writers_bytes();
    void jpeg_composes_over_the_matte();
    void composes_every_value_and_alpha();
    void writer_gives_the_rendered_bytes_data();
    void writer_gives_the_rendered_bytes();
    void scales_after_the_mask();
    void scales_the_resolution_data();
    void scales_the_resolution();
    void refuses_data();
    void refuses();
};

namespace {

// Qt's Display P3 profile; 8-bit sources tagged with this space must come out carrying these bytes
// exactly.
const QByteArray RGB_PROFILE = QColorSpace(QColorSpace::DisplayP3).iccProfile();
// A grey profile; the rows use it to check that it survives only where the output can stay grey.
const QByteArray GREY_PROFILE = icc_profile("GRAY", 52);
// Every cut is therefore 21 x 15, whatever the source.
const QRect BOX(3, 2, 21, 15); // inside every source, which is 28 x 20

// Only format, depth and WebP losslessness are set; every other field keeps its default.
OutputOptions options_of(OutputFormat format, OutputDepth depth = OutputDepth::Eight, bool lossless = false)
{
    OutputOptions options;
    options.format = format;
    options.depth = depth;
    options.webp_lossless = lossless;
    return options;
}

// For a grey source the three colour channels all take busy_sample's channel 0, so R, G and B are
// equal and fit a grey PNG; channel 3, the alpha, keeps its own pattern. Colour sources get a
// pattern per channel.
quint16 grey_or_busy(bool grey, int x, int y, int c)
{
    return busy_sample(x, y, grey && c < 3 ? 0 : c);
}

// The sources of the table, 28 x 20, as files.
QByteArray qt_source(const char* format, QImage::Format pixels, const QColorSpace& space, int dpm)
{
    // Every value stays in range: at x = 27, y = 19 the colour is (175, 182, 119) with alpha 179,
    // so alpha falls down the rows.
    QImage image(28, 20, QImage::Format_RGBA8888);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 28; ++x)
            image.setPixelColor(x, y, QColor(40 + 5 * x, 30 + 8 * y, 200 - 3 * x, 255 - 4 * y));
    // Converting to RGB32 or Grayscale8 drops the alpha, which gives opaque sources; Grayscale8
    // also makes the source grey.
    image = image.convertToFormat(pixels);
    if (space.isValid())
        image.setColorSpace(space);
    // A zero dpm skips setting the resolution; otherwise both axes get the same value.
    if (dpm)
        image.setDotsPerMeterX(dpm), image.setDotsPerMeterY(dpm);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    // Quality 95 keeps the lossy sources close to the gradient.
    writer.setQuality(95);
    writer.write(image);
    return bytes;
}

QByteArray deep_source(int colour_type, const QByteArray& chunks)
{
    // PNG colour types 0 and 4 are grey and grey with alpha; 2 and 6 are RGB and RGBA.
    const bool grey = colour_type == 0 || colour_type == 4;
    return png16_file({28, 20, colour_type, [grey](int x, int y, int c) { return grey_or_busy(grey, x, y, c); }, {},
                       false},
                      chunks);
}

QImage read_qt(const QByteArray& bytes)
{
    // The buffer holds its own QByteArray, so the caller's bytes need not outlive the reader.
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // Auto-transform is off so an orientation tag cannot turn the pixels before they are compared
    // with the cut.
    reader.setAutoTransform(false);
    return reader.read();
}

// The cut the engine would make of the source: the 16-bit one when asked
// for and the source is a 16-bit PNG, else the 8-bit one.
QImage cut_of_source(const QByteArray& file, const SourceInfo& info, OutputDepth depth, bool circle)
{
    // Only this branch gives a 16-bit (RGBA64) cut; a 16-bit PNG asked at eight bits, like any
    // other source, goes through Qt's 8-bit decode.
    if (depth == OutputDepth::Source && info.is_16_bit_png()) {
        // QBuffer takes a non-const array, so it is given a local copy of the file.
        QByteArray copy = file;
        QBuffer buffer(&copy);
        buffer.open(QIODevice::ReadOnly);
        // Circle rows mask with SHAPE_CIRCLE; the others keep the whole rectangle.
        return cut_selection64(decode_png16(buffer), BOX, circle ? SHAPE_CIRCLE : SHAPE_RECT, 0);
    }
    // The 8-bit cut is copied out of BOX, then masked in place; circle rows use the ellipse.
    QImage cut = read_qt(file).convertToFormat(QImage::Format_RGBA8888).copy(BOX);
    apply_mask(cut, circle ? MaskShape::Ellipse : MaskShape::None);
    return cut;
}

// The mean difference of the colour samples: lossy codecs ring at the hard
// edges of a mask, so no single sample is a fair measure.
double mean_colour_difference(const QImage& a, const QImage& b)
{
    // RGB888 drops alpha, so only the three colour samples of each pixel are summed; each row is
    // read for 3 * width bytes, which skips any scanline padding.
    const QImage x = a.convertToFormat(QImage::Format_RGB888);
    const QImage y = b.convertToFormat(QImage::Format_RGB888);
    double total = 0;
    for (int row = 0; row < x.height(); ++row)
        for (int i = 0; i < 3 * x.width(); ++i)
            total += std::abs(x.constScanLine(row)[i] - y.constScanLine(row)[i]);
    // Dividing by the count of colour samples gives the mean per sample; a 21 x 15 cut has 945 of
    // them.
    return total / (3.0 * x.width() * x.height());
}

} // namespace

void TestEncodeCut::carries_depth_profile_and_pixels_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<OutputOptions>("options");
    QTest::addColumn<bool>("circle");
    QTest::addColumn<QByteArray>("format");  // of the output
    QTest::addColumn<QByteArray>("icc");     // in the output
    // Only read for PNG output; the other rows give 0.
    QTest::addColumn<int>("depth");          // PNG output's bit depth
    QTest::addColumn<int>("tolerance");      // the mean colour difference; -1: every sample identical, alpha too
    QTest::addColumn<QString>("note");       // the start of the note; empty for none

    // An RGB-class profile inside a 16-bit source; it must reach PNG output at either depth and
    // lossless WebP output.
    const QByteArray iccp_rgb = png_chunk("iCCP", iccp_data(icc_profile("RGB ")));
    const QByteArray iccp_grey = png_chunk("iCCP", iccp_data(GREY_PROFILE));
    const QByteArray png_p3 = qt_source("png", QImage::Format_RGBA8888, QColorSpace::DisplayP3, 5000);
    const QByteArray png_plain = qt_source("png", QImage::Format_RGB32, {}, 0);
    const QByteArray jpeg_p3 = qt_source("jpeg", QImage::Format_RGB32, QColorSpace::DisplayP3, 3780);
    const QByteArray jpeg_grey = qt_source("jpeg", QImage::Format_Grayscale8, {}, 0);
    const QByteArray webp_p3 = qt_source("webp", QImage::Format_RGBA8888, QColorSpace::DisplayP3, 0);
    const QByteArray deep_rgba = deep_source(6, iccp_rgb);
    // pHYs of 11811 per metre (unit 1 is the metre) on both axes, about 300 dpi; this is the only
    // 16-bit source with a resolution.
    const QByteArray deep_rgb = deep_source(2, png_chunk("pHYs", phys_data(11811, 11811, 1)));
    const QByteArray deep_grey = deep_source(0, iccp_grey);
    // No chunks: the grey and alpha source has neither profile nor resolution.
    const QByteArray deep_grey_alpha = deep_source(4, {});
    const QByteArray none;
    const OutputFormat png = OutputFormat::Png, jpeg = OutputFormat::Jpeg, webp = OutputFormat::Webp,
                       source = OutputFormat::Source;
    const OutputDepth keep = OutputDepth::Source;
    // Rows whose output is JPEG from a source with transparency expect this note, which names the
    // default matte #ffffff.
    const QString matte_note = QStringLiteral("JPEG 不支持透明，透明部分已合成到底色 #ffffff");

    // PNG output: profile byte for byte, depth as asked, samples identical.
    QTest::newRow("8-bit P3 PNG, circle") << png_p3 << options_of(png) << true << QByteArray("png") << RGB_PROFILE << 8
                                         << -1 << QString();
    QTest::newRow("8-bit PNG, no profile") << png_plain << options_of(png) << false << QByteArray("png") << none << 8
                                           << -1 << QString();
    QTest::newRow("16-bit RGBA, depth kept, circle") << deep_rgba << options_of(png, keep) << true << QByteArray("png")
                                                     << icc_profile("RGB ") << 16 << -1 << QString();
    QTest::newRow("16-bit RGB, depth kept") << deep_rgb << options_of(png, keep) << false << QByteArray("png") << none
                                            << 16 << -1 << QString();
    QTest::newRow("16-bit RGB, depth kept, circle") << deep_rgb << options_of(png, keep) << true << QByteArray("png")
                                                    << none << 16 << -1 << QString();
    QTest::newRow("16-bit grey, depth kept, grey profile") << deep_grey << options_of(png, keep) << false
                                                           << QByteArray("png") << GREY_PROFILE << 16 << -1 << QString();
    QTest::newRow("16-bit grey and alpha, depth kept, circle") << deep_grey_alpha << options_of(png, keep) << true
                                                               << QByteArray("png") << none << 16 << -1 << QString();
    QTest::newRow("16-bit RGBA at 8 bits") << deep_rgba << options_of(png) << true << QByteArray("png")
                                           << icc_profile("RGB ") << 8 << -1 << QString();
    // The 8-bit cut is RGBA, so a grey profile no longer fits; the profile is left out and the
    // note says so.
    QTest::newRow("16-bit grey at 8 bits: RGBA cannot take the grey profile")
        << deep_grey << options_of(png) << false << QByteArray("png") << none << 8 << -1
        << QStringLiteral("源图的 ICC 配置文件 (GRAY) 不适用于彩色的PNG输出，未写入");
    // OutputFormat::Source follows the source's own format, here PNG.
    QTest::newRow("format source, png source") << png_p3 << options_of(source) << false << QByteArray("png")
                                               << RGB_PROFILE << 8 << -1 << QString();

    // JPEG output.
    QTest::newRow("P3 JPEG to source format") << jpeg_p3 << options_of(source) << false << QByteArray("jpeg")
                                              << RGB_PROFILE << 0 << 3 << QString();
    // The circle's clear corners are composed over the matte, hence the matte note.
    QTest::newRow("P3 PNG to JPEG, circle") << png_p3 << options_of(jpeg) << true << QByteArray("jpeg") << RGB_PROFILE
                                            << 0 << 6 << matte_note;
    // A grey JPEG source must stay grey; the test checks the colour model on every JPEG row.
    QTest::newRow("grey JPEG to JPEG") << jpeg_grey << options_of(jpeg) << false << QByteArray("jpeg") << none << 0
                                       << 3 << QString();
    // Depth kept is asked of a format with only 8 bits, so the 8-bit note is expected while the
    // grey profile still comes through.
    QTest::newRow("16-bit grey to JPEG, grey profile kept") << deep_grey << options_of(jpeg, keep) << false
                                                            << QByteArray("jpeg") << GREY_PROFILE << 0 << 4
                                                            << QStringLiteral("JPEG 只有 8 位，16 位源图已转为 8 位");

    // WebP output.
    QTest::newRow("P3 WebP, lossless, circle") << webp_p3 << options_of(webp, OutputDepth::Eight, true) << true
                                               << QByteArray("webp") << RGB_PROFILE << 0 << -1 << QString();
    // The note here reports that WebP has no place for a resolution; this P3 PNG source carries
    // 5000 dots per metre.
    QTest::newRow("P3 PNG to lossy WebP") << png_p3 << options_of(webp) << false << QByteArray("webp") << RGB_PROFILE
                                          << 0 << 3 << QStringLiteral("WebP 无法记录分辨率");
    // Depth kept on WebP brings the 8-bit note, yet the lossless output must still match the
    // 16-bit cut's 8-bit form sample for sample.
    QTest::newRow("16-bit RGBA to lossless WebP") << deep_rgba << options_of(webp, keep, true) << true
                                                  << QByteArray("webp") << icc_profile("RGB ") << 0 << -1
                                                  << QStringLiteral("WebP 只有 8 位");
}

void TestEncodeCut::carries_depth_profile_and_pixels()
{
    QFETCH(QByteArray, file);
    QFETCH(OutputOptions, options);
    QFETCH(bool, circle);
    QFETCH(QByteArray, format);
    QFETCH(QByteArray, icc);
    QFETCH(int, depth);
    QFETCH(int, tolerance);
    QFETCH(QString, note);

    // The source must read without warnings, and the output must too further down.
    const SourceInfo source = read_source_info(file);
    QCOMPARE(source.warnings, QStringList());
    // The cut follows the options' depth, so depth-kept rows on 16-bit PNGs encode an RGBA64 cut.
    const QImage cut = cut_of_source(file, source, options.depth, circle);
    QString told;
    // told receives the note encode_cut reports; rows with an empty note require it to stay empty.
    const QByteArray out = encode_cut(cut, source, options, &told);
    if (note.isEmpty())
        QCOMPARE(told, QString());
    else
        QVERIFY2(told.startsWith(note), qPrintable(told));

    const SourceInfo written = read_source_info(out);
    QCOMPARE(written.format, format);
    // The extension follows the written format, with jpg for JPEG.
    QCOMPARE(output_extension(options, source), format == "jpeg" ? QStringLiteral("jpg") : QString::fromLatin1(format));
    // The profile must arrive byte for byte, or be absent where the row gives none.
    QVERIFY(written.icc == icc);
    QCOMPARE(written.warnings, QStringList());
    // The resolution goes wherever the format has a place for it.
    if (format != "webp" && source.resolution && source.format == format)
        QVERIFY(written.resolution == source.resolution);
    if (format == "png")
        QCOMPARE(written.png_bit_depth, depth);

    // The pixels: every sample where the format keeps them all, else within
    // the codec's tolerance against the cut composed over the matte.
    const bool grey_source = source.model == ColourModel::Grey;
    // 16-bit output is decoded with decode_png16 and compared pixel by pixel in 64-bit form, so no
    // sample may differ.
    if (depth == 16) {
        // A grey source must stay grey at 16 bits, and a colour one colour.
        QCOMPARE(written.model, grey_source ? ColourModel::Grey : ColourModel::Colour);
        QByteArray copy = out;
        QBuffer buffer(&copy);
        buffer.open(QIODevice::ReadOnly);
        const QImage back = decode_png16(buffer);
        QCOMPARE(back.size(), cut.size());
        int differing = 0;
        for (int y = 0; y < cut.height(); ++y)
            for (int x = 0; x < cut.width(); ++x)
                differing += pixel64(back, x, y) != pixel64(cut, x, y);
        QCOMPARE(differing, 0);
        return;
    }
    // A 16-bit cut encoded at 8 bits is compared with its 8-bit form.
    const QImage cut8 = cut.format() == QImage::Format_RGBA64 ? to_rgba8888(cut) : cut;
    const QImage back = read_qt(out);
    QCOMPARE(back.size(), cut.size());
    // Exact rows compare the whole images, alpha included, after the output is converted to
    // RGBA8888.
    if (tolerance < 0) {
        QCOMPARE(back.convertToFormat(QImage::Format_RGBA8888), cut8);
        return;
    }
    // JPEG has no alpha, so the reference is the cut composed over the options' matte with
    // composed_over.
    if (format == "jpeg") {
        QCOMPARE(written.model, grey_source ? ColourModel::Grey : ColourModel::Colour);
        const double mean = mean_colour_difference(back, composed_over(cut8, options.matte, false));
        QVERIFY2(mean <= tolerance, qPrintable(QString::number(mean)));
        return;
    }
    // Lossy WebP must keep alpha exactly; colour is compared after both images are composed over
    // black, so clear pixels' colour counts for nothing and partly clear ones count by their
    // alpha.
    const QImage back8 = back.convertToFormat(QImage::Format_RGBA8888);
    // Counts pixels whose alpha byte, the fourth of each, differs from the cut's.
    int alpha_off = 0;
    for (int y = 0; y < cut8.height(); ++y)
        for (int x = 0; x < cut8.width(); ++x)
            alpha_off += back8.constScanLine(y)[4 * x + 3] != cut8.constScanLine(y)[4 * x + 3];
    QCOMPARE(alpha_off, 0);
    const double mean =
        mean_colour_difference(composed_over(back8, Qt::black, false), composed_over(cut8, Qt::black, false));
    QVERIFY2(mean <= tolerance, qPrintable(QString::number(mean)));
}

void TestEncodeCut::default_gives_the_png_writers_bytes_data()
{
    QTest::addColumn<QImage>("cut");
    QTest::addColumn<QByteArray>("format");
    // The sizes cover an odd width, a tall strip and a single pixel.
    QTest::newRow("PNG source") << pattern_image(17, 9, [](int x, int y) { return (x * y * 11) % 256; }) << QByteArray("png");
    QTest::newRow("JPEG source") << pattern_image(5, 30) << QByteArray("jpeg");
    // An empty format is a source of neither PNG nor JPEG; the default output is still the PNG
    // writer's.
    QTest::newRow("other source") << pattern_image(1, 1) << QByteArray();
}

// A source with neither profile nor resolution, with the default options,
// gives exactly what the program always wrote.
void TestEncodeCut::default_gives_the_png_writers_bytes()
{
    QFETCH(QImage, cut);
    QFETCH(QByteArray, format);
    SourceInfo source;
    source.format = format;
    source.model = ColourModel::Colour;
    // The note starts non-empty, so the test proves encode_cut clears it rather than leaving it.
    QString note = QStringLiteral("not cleared");
    QCOMPARE(encode_cut(cut, source, OutputOptions(), &note), PngEncoder().encode(cut));
    QCOMPARE(note, QString());
    OutputOptions scale_one;
    // A scale of 1 must be accepted with no error text and change nothing, not even the bytes.
    QCOMPARE(apply_output_option(scale_one, QStringLiteral("scale"), QStringLiteral("1")), QString());
    // Called without a note pointer; the bytes must still match.
    QCOMPARE(encode_cut(cut, source, scale_one), PngEncoder().encode(cut));
}

void TestEncodeCut::jpeg_composes_over_the_matte()
{
    // A plain rectangle past the edge and a masked circle: the matte shows
    // where alpha is 0, and a half-transparent pixel is half of it.
    QImage cut = filled_image(32, 32, qRgba(0, 0, 255, 255));
    // The left 8 columns are fully clear, as where a plain rectangle runs past the raster's edge;
    // the top-right 16 x 16 is blue at alpha 128.
    fill_box(cut, QRect(0, 0, 8, 32), qRgba(0, 0, 0, 0));
    fill_box(cut, QRect(16, 0, 16, 16), qRgba(0, 0, 255, 128));
    OutputOptions options = options_of(OutputFormat::Jpeg);
    // A red matte differs from the blue pixels in two channels; quality 100 keeps JPEG within the
    // 6 levels allowed below.
    QCOMPARE(apply_output_option(options, QStringLiteral("matte"), QStringLiteral("#ff0000")), QString());
    QCOMPARE(apply_output_option(options, QStringLiteral("quality"), QStringLiteral("100")), QString());
    SourceInfo source;
    source.format = "png";
    QString note;
    const QImage back = read_qt(encode_cut(cut, source, options, &note)).convertToFormat(QImage::Format_RGB888);
    QCOMPARE(note, QStringLiteral("JPEG 不支持透明，透明部分已合成到底色 #ff0000"));
    // near allows 6 levels per channel for what JPEG changes even at quality 100.
    const auto near = [&](int x, int y, QColor want) {
        const QColor got = back.pixelColor(x, y);
        return std::abs(got.red() - want.red()) <= 6 && std::abs(got.green() - want.green()) <= 6
               && std::abs(got.blue() - want.blue()) <= 6;
    };
    QVERIFY(near(2, 20, QColor(255, 0, 0)));   // clear: the matte
    QVERIFY(near(12, 28, QColor(0, 0, 255)));  // opaque: the pixel
    // Blue 255 at alpha 128 over red 255: red is (0 × 128 + 255 × 127 + 127) / 255 = 127 and blue
    // (255 × 128 + 127) / 255 = 128.
    QVERIFY(near(26, 5, QColor(127, 0, 128))); // half: between
    // The composition alone, without JPEG, must give that value exactly.
    QCOMPARE(composed_over(cut, QColor(255, 0, 0), false).pixelColor(20, 4), QColor(127, 0, 128));
}

void TestEncodeCut::composes_every_value_and_alpha()
{
    // Each of the 256 x 256 pairs of value and alpha, over a matte whose
    // channels differ, against the rounded exact result.
    QImage cut(256, 256, QImage::Format_RGBA8888);
    for (int a = 0; a < 256; ++a)
        for (int v = 0; v < 256; ++v) {
            uchar* p = cut.scanLine(a) + 4 * v;
            p[0] = uchar(v);
            p[1] = uchar(255 - v);
            p[2] = uchar(v);
            p[3] = uchar(a);
        }
    // Matte channels 0, 77 and 255 are all distinct, so a mix-up between channels would show.
    const int m[3] = {0, 77, 255};
    const QImage colour = composed_over(cut, QColor(m[0], m[1], m[2]), false);
    // The grey reference below takes v, the cut's red and blue, composed over matte 200.
    const QImage grey = composed_over(cut, QColor(200, 200, 200), true);
    // Colour output is opaque RGBX and grey output one byte per pixel, which the byte offsets
    // below rely on.
    QCOMPARE(colour.format(), QImage::Format_RGBX8888);
    QCOMPARE(grey.format(), QImage::Format_Grayscale8);
    int wrong = 0;
    for (int a = 0; a < 256; ++a)
        for (int v = 0; v < 256; ++v) {
            const int in[3] = {v, 255 - v, v};
            for (int c = 0; c < 3; ++c)
                wrong += colour.constScanLine(a)[4 * v + c] != (in[c] * a + m[c] * (255 - a) + 127) / 255;
            // The fourth byte of RGBX must be 255 everywhere.
            wrong += colour.constScanLine(a)[4 * v + 3] != 255;
            wrong += grey.constScanLine(a)[v] != (v * a + 200 * (255 - a) + 127) / 255;
        }
    QCOMPARE(wrong, 0);
}

void TestEncodeCut::writer_gives_the_rendered_bytes_data()
{
    QTest::addColumn<QString>("shape");
    QTest::addColumn<QRect>("box");
    QTest::addColumn<int>("radius");
    QTest::addColumn<OutputOptions>("options");
    const OutputOptions png;
    const OutputOptions jpeg = options_of(OutputFormat::Jpeg);
    const OutputOptions webp = options_of(OutputFormat::Webp, OutputDepth::Eight, true);
    // The writer reads a plain cut inside the raster in place: its corner,
    // its stride and its edges must give the bytes of the rendered cut.
    QTest::newRow("inside, PNG") << SHAPE_RECT << QRect(5, 3, 17, 9) << 0 << png;
    QTest::newRow("inside, JPEG") << SHAPE_RECT << QRect(5, 3, 17, 9) << 0 << jpeg;
    QTest::newRow("inside, lossless WebP") << SHAPE_RECT << QRect(5, 3, 17, 9) << 0 << webp;
    // A 10 x 10 square ending exactly at the raster's far corner: 20 + 10 = 30 and 10 + 10 = 20.
    QTest::newRow("square at the far corner") << SHAPE_SQUARE << QRect(20, 10, 10, 10) << 0 << png;
    QTest::newRow("whole raster") << SHAPE_RECT << QRect(0, 0, 30, 20) << 0 << png;
    // This box runs 5 columns and 5 rows past the 30 x 20 raster.
    QTest::newRow("past the edge") << SHAPE_RECT << QRect(25, 15, 10, 10) << 0 << png;
    // Radius 4 rounds the rectangle's corners.
    QTest::newRow("rounded") << SHAPE_RECT << QRect(2, 2, 20, 12) << 4 << jpeg;
    QTest::newRow("circle") << SHAPE_CIRCLE << QRect(2, 2, 16, 16) << 0 << webp;
}

void TestEncodeCut::writer_gives_the_rendered_bytes()
{
    QFETCH(QString, shape);
    QFETCH(QRect, box);
    QFETCH(int, radius);
    QFETCH(OutputOptions, options);
    // Column 7 differs from its neighbours and every row differs from the next, so a shifted
    // corner or wrong stride changes the bytes.
    const QImage raster = pattern_image(30, 20, [](int x, int y) { return x == 7 ? 128 : 255 - y; });
    const Selection selection = make_selection(shape, QRectF(box), radius);
    SourceInfo source;
    source.format = "png";
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("cut"));
    CutWriter writer(options);
    // write_cut writes to the path itself; the file must equal encode applied to render's cut of
    // the same raster and selection.
    writer.write_cut(raster, source, selection, path);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), writer.encode(CutWriter::render(raster, selection), source));
}

void TestEncodeCut::scales_after_the_mask()
{
    // Masked before scaling, so the scaled alpha comes from the masked cut.
    QImage cut = pattern_image(40, 20);
    apply_mask(cut, MaskShape::Ellipse);
    SourceInfo source;
    source.format = "png";
    // 0.5 halves 40 x 20 to 20 x 10; long=100 makes the longer side 100, a factor of 2.5, so 100 x
    // 50.
    for (const auto& [text, size] : {std::pair<QString, QSize>{"0.5", QSize(20, 10)},
                                     std::pair<QString, QSize>{"long=100", QSize(100, 50)}}) {
        OutputOptions options;
        QCOMPARE(apply_output_option(options, QStringLiteral("scale"), text), QString());
        const QImage back = read_qt(encode_cut(cut, source, options)).convertToFormat(QImage::Format_RGBA8888);
        QCOMPARE(back.size(), size);
        // The mask's corners stay all but clear (Lanczos rings a little),
        // its centre opaque.
        QVERIFY(qAlpha(back.pixel(0, 0)) <= 3);
        QCOMPARE(qAlpha(back.pixel(size.width() / 2, size.height() / 2)), 255);
    }
    // 16 bits stay 16 bits through the scale.
    QImage deep(8, 8, QImage::Format_RGBA64);
    deep.fill(QColor(10, 20, 30));
    OutputOptions options;
    options.depth = OutputDepth::Source;
    QCOMPARE(apply_output_option(options, QStringLiteral("scale"), QStringLiteral("2")), QString());
    source.model = ColourModel::Colour;
    QCOMPARE(read_source_info(encode_cut(deep, source, options)).png_bit_depth, 16);
}

void TestEncodeCut::scales_the_resolution_data()
{
    using Unit = Resolution::Unit;
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("scale"); // empty: none
    QTest::addColumn<Resolution>("source");
    QTest::addColumn<Resolution>("written");
    // The cut is 40 x 20.
    QTest::newRow("jpeg 300 dpi at 0.5") << "jpeg" << "0.5" << Resolution{Unit::PerInch, 300, 300}
                                         << Resolution{Unit::PerInch, 150, 150};
    // long=20 on a 40-wide cut is a factor of 0.5, so 300 x 200 becomes 150 x 100, each axis
    // scaled on its own.
    QTest::newRow("jpeg long side") << "jpeg" << "long=20" << Resolution{Unit::PerInch, 300, 200}
                                    << Resolution{Unit::PerInch, 150, 100};
    QTest::newRow("jpeg unscaled") << "jpeg" << "" << Resolution{Unit::PerInch, 300, 300}
                                   << Resolution{Unit::PerInch, 300, 300};
    // 100 x 0.3 is not exactly 30 in binary: kept per metre, then whole centimetres.
    QTest::newRow("jpeg per cm at 0.3") << "jpeg" << "0.3" << Resolution{Unit::PerCentimetre, 100, 100}
                                        << Resolution{Unit::PerCentimetre, 30, 30};
    // PNG keeps resolution per metre: 300 dpi is about 11811 per metre, and twice that is 23622.
    QTest::newRow("png 300 dpi at 2") << "png" << "2" << Resolution{Unit::PerInch, 300, 300}
                                      << Resolution{Unit::PerMetre, 23622, 23622};
    // 11811 × 0.5 = 5905.5, which rounds to 5906.
    QTest::newRow("png per metre at 0.5") << "png" << "0.5" << Resolution{Unit::PerMetre, 11811, 11811}
                                          << Resolution{Unit::PerMetre, 5906, 5906};
    // An aspect ratio alone has no physical size, so scaling leaves it as it is.
    QTest::newRow("png aspect kept") << "png" << "0.5" << Resolution{Unit::Aspect, 2, 1}
                                     << Resolution{Unit::Aspect, 2, 1};
}

// A scaled cut states the physical size of the region it was cut from.
void TestEncodeCut::scales_the_resolution()
{
    QFETCH(QString, format);
    QFETCH(QString, scale);
    QFETCH(Resolution, source);
    QFETCH(Resolution, written);
    OutputOptions options;
    // The format is set through the text option, as a user would give it.
    QCOMPARE(apply_output_option(options, QStringLiteral("format"), format), QString());
    if (!scale.isEmpty())
        QCOMPARE(apply_output_option(options, QStringLiteral("scale"), scale), QString());
    SourceInfo info;
    info.format = "png";
    info.resolution = source;
    QString note;
    const SourceInfo back = read_source_info(encode_cut(pattern_image(40, 20), info, options, &note));
    // On failure the note is printed, which tells why the resolution was dropped.
    QVERIFY2(back.resolution.has_value(), qPrintable(note));
    // The units are compared as integers, being enum values.
    QCOMPARE(int(back.resolution->unit), int(written.unit));
    QCOMPARE(back.resolution->x, written.x);
    QCOMPARE(back.resolution->y, written.y);
}

void TestEncodeCut::refuses_data()
{
    QTest::addColumn<QImage>("cut");
    QTest::addColumn<OutputOptions>("options");
    QTest::addColumn<QString>("text");
    OutputOptions huge;
    // A factor of 16384 on a 2 x 1 cut gives 32768 x 16384 = 536870912 pixels, twice the 268435456
    // limit.
    huge.scale = OutputScale{OutputScale::Kind::Factor, 16384, 0};
    OutputOptions wide_jpeg = options_of(OutputFormat::Jpeg);
    // Longest side 70000 on a 100 x 1 cut is a factor of 700, giving 70000 x 700: past JPEG's
    // 65500 per side yet under the pixel limit.
    wide_jpeg.scale = OutputScale{OutputScale::Kind::LongestSide, 1.0, 70000};
    // A premultiplied image and a null image are both refused with the same text.
    QTest::newRow("premultiplied") << pattern_image(3, 3).convertToFormat(QImage::Format_ARGB32_Premultiplied)
                                   << OutputOptions() << QStringLiteral("编码失败: 不是 RGBA 图片");
    QTest::newRow("null") << QImage() << OutputOptions() << QStringLiteral("编码失败: 不是 RGBA 图片");
    QTest::newRow("scaled past the pixel limit") << pattern_image(2, 1) << huge
                                                 << QStringLiteral("缩放后尺寸过大 (32768x16384，上限 268435456 像素)");
    QTest::newRow("scaled past JPEG's side") << pattern_image(100, 1) << wide_jpeg
                                             << QStringLiteral("JPEG 编码失败: 图片过大 (70000x700，JPEG 每边最多 65500 像素)");
}

void TestEncodeCut::refuses()
{
    QFETCH(QImage, cut);
    QFETCH(OutputOptions, options);
    QFETCH(QString, text);
    SourceInfo source;
    // encode_cut must throw AppError; returning fails the row, and any other exception escapes the
    // catch.
    try {
        encode_cut(cut, source, options);
        QFAIL("accepted");
    } catch (const AppError& e) {
        QCOMPARE(e.text(), text);
    }
}

QTEST_GUILESS_MAIN(TestEncodeCut)
#include "tst_encode_cut.moc"
