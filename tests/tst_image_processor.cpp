/*
 * Tests image loading from files and the clipboard, the crop box and masks, export file names, and
 * PNG export. Each test is checked against expectations built independently: expected_cut rebuilds
 * cuts from the mask definition in inside_mask, and exported files are read back and compared with
 * cut_selection. initTestCase writes the load fixtures once into a temporary folder that every
 * test reaches through fixture(). Each *_data function supplies rows to the test slot of the same
 * stem through QtTest's row mechanism. Load tests first load previous.png, then check that a
 * refused load leaves both the image and the pixmap's cacheKey unchanged.
 */
#include "errors.h"
#include "image_processor.h"
#include "logging.h"
#include "test_support.h"
#include "file_names.h"
#include "cut.h"
#include "export.h"
#include "selection.h"

#include <QBuffer>
#include <QClipboard>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImageReader>
#include <QImageWriter>
#include <QMimeData>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QtEndian>
#include <QtTest>

#include <algorithm>
#include <random>

using qlog::Level;

namespace {

// Selection type strings. inside_mask tests only for CIRCLE, so SQUARE and RECTANGLE get the same
// rounded-rectangle treatment here.
const QString CIRCLE = QStringLiteral("圆形");
const QString SQUARE = QStringLiteral("正方形");
const QString RECTANGLE = QStringLiteral("矩形");

// A quality of -1 leaves the writer at its default. The result is false on any write failure, so
// callers wrap it in QVERIFY.
bool write_image(const QString& path, const QImage& image, const char* format, int quality = -1)
{
    QImageWriter writer(path, format);
    writer.setQuality(quality);
    return writer.write(image);
}

// Bit depth and colour type from a PNG's IHDR.
QPair<int, int> png_depth_and_type(const QByteArray& bytes)
{
    // After the 8-byte signature come a 4-byte length, the 4-byte "IHDR" type, and 4 bytes each of
    // width and height, so byte 24 holds the depth and byte 25 the colour type. Input too short
    // for both gives (-1, -1).
    if (bytes.size() < 26)
        return {-1, -1};
    return {quint8(bytes.at(24)), quint8(bytes.at(25))};
}

// A PNG whose header claims w x h RGBA pixels and whose data is a few bytes.
QByteArray png_header_only(quint32 w, quint32 h)
{
    // Strips the 4-byte big-endian length qCompress prepends, which leaves a bare zlib stream.
    // Sixteen zero bytes are far less than the rows the header announces.
    const QByteArray zlib_stream = qCompress(QByteArray(16, '\0')).mid(4); // qCompress puts the size first
    // IHDR is 13 bytes; bytes 10 to 12 (compression, filter, interlace) stay zero.
    QByteArray ihdr(13, '\0');
    qToBigEndian<quint32>(w, ihdr.data());
    qToBigEndian<quint32>(h, ihdr.data() + 4);
    // Depth 8 and colour type 6 (RGBA), the same pair png_depth_and_type expects of exported
    // files.
    ihdr[8] = 8;
    ihdr[9] = 6;
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + png_chunk("IHDR", ihdr) + png_chunk("IDAT", zlib_stream)
           + png_chunk("IEND", {});
}

QImage noise_image(int w, int h)
{
    // The fixed seed gives the same pixels on every run, so fixtures and expected images agree.
    // Every byte is random, alpha included, so the PNG hardly compresses.
    std::mt19937 random(7);
    QImage image(w, h, QImage::Format_RGBA8888);
    for (int y = 0; y < h; ++y) {
        uchar* row = image.scanLine(y);
        for (int i = 0; i < 4 * w; ++i)
            row[i] = uchar(random() & 0xFF);
    }
    return image;
}

int varied_alpha(int x, int y)
{
    // Every fifth diagonal is fully transparent and the rest get varied partial alpha. For
    // example, (1, 4) gives 0, and (2, 1) gives 46 + 11 = 57. Any premultiplication round trip or
    // dropped alpha shows up as a difference.
    return (x + y) % 5 == 0 ? 0 : (x * 23 + y * 11) % 256;
}

QImage transparent_pattern(int w, int h)
{
    return pattern_image(w, h, varied_alpha);
}

QImage filled(int w, int h, QRgb rgba)
{
    // The QColor carries the alpha of rgba, so the fill is unpremultiplied RGBA bytes.
    QImage image(w, h, QImage::Format_RGBA8888);
    image.fill(QColor::fromRgba(rgba));
    return image;
}

// Describes the first pixel where actual and expected (both RGBA8888) differ
// by more than tolerance in some channel; empty when none does.
QString first_difference(const QImage& actual, const QImage& expected, int tolerance = 0)
{
    // Only actual's format is checked. expected is read as 4 bytes per pixel, so callers must pass
    // it already as RGBA8888.
    if (actual.format() != QImage::Format_RGBA8888)
        return QStringLiteral("format %1").arg(actual.format());
    if (actual.size() != expected.size())
        return QStringLiteral("size %1x%2").arg(actual.width()).arg(actual.height());
    for (int y = 0; y < actual.height(); ++y) {
        const uchar* a = actual.constScanLine(y);
        const uchar* e = expected.constScanLine(y);
        // In RGBA8888 each pixel is 4 bytes in R, G, B, A order, so i / 4 is x and i % 4 is the
        // channel, with 3 being alpha.
        for (int i = 0; i < 4 * actual.width(); ++i) {
            if (std::abs(int(a[i]) - int(e[i])) > tolerance)
                return QStringLiteral("pixel (%1, %2) channel %3: %4, expected %5")
                    .arg(i / 4)
                    .arg(y)
                    .arg(i % 4)
                    .arg(a[i])
                    .arg(e[i]);
        }
    }
    // An empty string means a match; callers put it in QVERIFY2 so the message names the first bad
    // pixel.
    return {};
}

// The masks, written from their definition: the pixel centre lies in the
// ellipse or the rounded rectangle of the box (0, 0, w, h). Doubled
// coordinates keep it exact.
bool inside_mask(const QString& type, int radius, int x, int y, int w, int h)
{
    // The pixel centre x + 0.5, doubled, is 2x + 1; subtracting w gives the doubled offset from
    // the box centre. Everything stays in integers. The ellipse test (dx/w)^2 + (dy/h)^2 <= 1
    // becomes the product form below. For a 6x4 box at (0, 0): dx = -5, dy = -3, and 25*16 + 9*36
    // = 724 > 576, so that pixel is outside, matching the '.' in the ellipse 6x4 row.
    const qint64 dx = 2 * x + 1 - w;
    const qint64 dy = 2 * y + 1 - h;
    if (type == CIRCLE)
        return dx * dx * h * h + dy * dy * w * w <= qint64(w) * w * h * h;
    // A radius of zero or below means no rounding: every pixel of the box is kept.
    if (radius <= 0)
        return true;
    // r2 is the doubled radius, clamped to the shorter side. For 10x4 with radius 50, r2 =
    // min(100, 4) = 4, a radius of 2, as the "draws as 2" row expects. ox and oy measure how far
    // the pixel centre lies past the straight part of the edges, into a corner circle. At (0, 0):
    // ox = 9 - 6 = 3 and oy = 3, so 18 > 16 and the pixel is outside. At (1, 0): 1 + 9 = 10 <= 16,
    // so it is inside.
    const qint64 r2 = std::min<qint64>(2 * qint64(radius), std::min(w, h));
    const qint64 ox = std::max<qint64>(0, std::abs(dx) - (w - r2));
    const qint64 oy = std::max<qint64>(0, std::abs(dy) - (h - r2));
    return ox * ox + oy * oy <= r2 * r2;
}

QImage expected_cut(const QImage& source, const QRect& box, const QString& type, int radius)
{
    // Source pixels are read 4 bytes at a time, so source must be RGBA8888. Box pixels off the
    // source become (0, 0, 0, 0). Masked-out pixels keep their colour and only lose alpha, the
    // same rule mask_shapes checks.
    QImage out(box.size(), QImage::Format_RGBA8888);
    for (int y = 0; y < box.height(); ++y) {
        for (int x = 0; x < box.width(); ++x) {
            const QPoint at = box.topLeft() + QPoint(x, y);
            uchar* px = out.scanLine(y) + 4 * x;
            if (source.rect().contains(at))
                std::copy_n(source.constScanLine(at.y()) + 4 * at.x(), 4, px);
            else
                std::fill_n(px, 4, uchar(0));
            if (!inside_mask(type, radius, x, y, box.width(), box.height()))
                px[3] = 0;
        }
    }
    return out;
}

QStringList entries(const QString& dir)
{
    // Hidden and system entries are listed too, so a leftover temporary file makes the comparison
    // fail. Sorting by name matches numbering only while numbers stay single-digit.
    return QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
}

QString joined(const QString& dir, const QString& name)
{
    // Uses the native separator; callers compare the result with paths in log messages.
    return dir + QDir::separator() + name;
}

QList<Selection> three_cuts()
{
    // The circle is 15x15. The third selection starts at x = -3, off the raster's left edge, and
    // has radius 4. export_failures expects "0x15" when the second selection's width is 0.5, so
    // the height is its fifth argument.
    return {make_selection(RECTANGLE, 2, 3, 12, 8), make_selection(CIRCLE, 20, 10, 15, 15),
            make_selection(SQUARE, -3, 20, 14, 11, 4)};
}

// Used as an int in a data column, then switched on in export_failures to set up that row.
enum Obstacle { SaveDirIsFile, SaveDirMissing, FolderNamedLikeFile2, InvalidSecondCut };

// The single text expected for every truncated file and every header whose size the data cannot
// back.
const QString DAMAGED = QStringLiteral("图片数据不完整或已损坏");

// An SVG whose one element is an image of the SVG itself.
QByteArray self_referring_svg(const QString& own_name)
{
    // The image element points at the SVG's own file name. The rows expect an unsupported-format
    // refusal rather than any rendering.
    return QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" "
                          "xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"40\" height=\"30\">"
                          "<image xlink:href=\"%1\" width=\"40\" height=\"30\"/></svg>")
        .arg(own_name)
        .toUtf8();
}

// Large enough that half of it ends inside the scan data.
QByteArray noisy_jpeg()
{
    // RGB32 because JPEG stores no alpha. Noise at quality 90 keeps the compressed scan data most
    // of the file, so cutting at half lands inside it.
    return encoded(noise_image(256, 192).convertToFormat(QImage::Format_RGB32), "jpeg", 90);
}

} // namespace

// QtTest runs the private slots in declaration order, with initTestCase first, so every later test
// can rely on the fixtures it wrote.
class TestImageProcessor : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void load_from_file_data();
    void load_from_file();
    void load_from_clipboard();
    void load_photo_sized_data();
    void load_photo_sized();
    void load_opened_formats_data();
    void load_opened_formats();
    void load_refuses_hostile_files_data();
    void load_refuses_hostile_files();
    void clipboard_checks_before_decoding_data();
    void clipboard_checks_before_decoding();

    void crop_box_data();
    void crop_box();
    void cut_selection_data();
    void cut_selection();
    void cut_selection_from_other_formats_data();
    void cut_selection_from_other_formats();
    void mask_shapes_data();
    void mask_shapes();

    void file_names_data();
    void file_names();
    void timestamp_format();

    void export_writes_cuts_data();
    void export_writes_cuts();
    void export_failures_data();
    void export_failures();
    void export_on_full_disk_keeps_old_file();
    void export_with_workers_data();
    void export_with_workers();
    void write_png_file_formats_data();
    void write_png_file_formats();

private:
    // Lives for the whole run and holds every fixture. Rows also add files to it, such as the
    // large photos and the FIFO.
    QTemporaryDir fixtures_;
    QString fixture(const QString& name) const { return fixtures_.filePath(name); }
};

// Writes the fixtures of the load tests. Each encoded file is checked for the PNG depth or colour
// type it must have, so the load rows test the variant they name.
void TestImageProcessor::initTestCase()
{
    QVERIFY(fixtures_.isValid());
    // 0xAE426082 is the CRC every PNG's empty IEND chunk carries, confirming crc32 before any
    // hand-built PNG is used.
    QCOMPARE(crc32("IEND"), 0xAE426082u);

    QVERIFY(write_image(fixture("previous.png"), pattern_image(3, 2), "png"));
    QVERIFY(write_image(fixture("alpha.png"), transparent_pattern(7, 5), "png"));
    // PNG bytes under a .jpg name, so a load succeeds only if the format is taken from the
    // content.
    QVERIFY(write_file_bytes(fixture("png_named.jpg"), read_file_bytes(fixture("alpha.png"))));

    QImage palette(7, 5, QImage::Format_Indexed8);
    // The three entries are opaque, half-transparent and fully transparent. The colour-type-3
    // check below proves the writer kept the palette.
    palette.setColorTable({qRgba(255, 0, 0, 255), qRgba(0, 255, 0, 128), qRgba(0, 0, 255, 0)});
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x)
            palette.setPixel(x, y, uint((x + y) % 3));
    QVERIFY(write_image(fixture("palette.png"), palette, "png"));
    QCOMPARE(png_depth_and_type(read_file_bytes(fixture("palette.png"))).second, 3);

    // Multiplying by 257 maps 0..255 exactly onto 0..65535 (255 * 257 = 65535). Reduced back to 8
    // bits it must equal transparent_pattern with tolerance 0.
    QImage deep(7, 5, QImage::Format_RGBA64);
    const QImage deep_source = transparent_pattern(7, 5);
    for (int y = 0; y < 5; ++y) {
        const uchar* src = deep_source.constScanLine(y);
        auto* dst = reinterpret_cast<quint16*>(deep.scanLine(y));
        for (int i = 0; i < 4 * 7; ++i)
            dst[i] = quint16(src[i] * 257);
    }
    QVERIFY(write_image(fixture("deep.png"), deep, "png"));
    QCOMPARE(png_depth_and_type(read_file_bytes(fixture("deep.png"))).first, 16);

    // Values run from 0 up to 6*30 + 4 = 184. Colour type 0 is grey without alpha.
    QImage grey(7, 5, QImage::Format_Grayscale8);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x)
            grey.scanLine(y)[x] = uchar(x * 30 + y);
    QVERIFY(write_image(fixture("grey.png"), grey, "png"));
    QCOMPARE(png_depth_and_type(read_file_bytes(fixture("grey.png"))).second, 0);

    // A flat colour at quality 100 still decodes lossily, so its load row allows a tolerance of 3.
    QVERIFY(write_image(fixture("photo.jpg"), filled(16, 16, qRgba(200, 100, 50, 255)), "jpeg", 100));
    QVERIFY(write_image(fixture("plain.bmp"), pattern_image(7, 5).convertToFormat(QImage::Format_RGB32), "bmp"));

    // A noise PNG is mostly IDAT, so its first half ends inside the compressed data.
    QVERIFY(write_image(fixture("whole.png"), noise_image(64, 64), "png"));
    const QByteArray whole = read_file_bytes(fixture("whole.png"));
    QVERIFY(write_file_bytes(fixture("truncated.png"), whole.left(whole.size() / 2)));
    QVERIFY(write_file_bytes(fixture("empty.png"), {}));
    QVERIFY(write_file_bytes(fixture("notes.png"), "just some words, no picture\n"));
    // A directory with an image name, for the "不是文件" row.
    QVERIFY(QDir(fixtures_.path()).mkdir("folder.png"));
    // The header claims 100000 x 100000 while the file holds only a few bytes of data.
    QVERIFY(write_file_bytes(fixture("huge.png"), png_header_only(100000, 100000)));
}

void TestImageProcessor::load_from_file_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("loads");
    QTest::addColumn<QImage>("expected");
    QTest::addColumn<int>("tolerance");
    // In the failing rows, the error text must match exactly unless this column is empty.
    QTest::addColumn<QString>("error"); // empty: any text

    QImage grey_rgba(7, 5, QImage::Format_RGBA8888);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x)
            grey_rgba.setPixelColor(x, y, QColor(x * 30 + y, x * 30 + y, x * 30 + y));
    QImage palette_rgba(7, 5, QImage::Format_RGBA8888);
    const QRgb palette[] = {qRgba(255, 0, 0, 255), qRgba(0, 255, 0, 128), qRgba(0, 0, 255, 0)};
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 7; ++x) {
            const QRgb c = palette[(x + y) % 3];
            // Built byte by byte in RGBA order, so the half-transparent green is expected as
            // unpremultiplied (0, 255, 0, 128).
            uchar* px = palette_rgba.scanLine(y) + 4 * x;
            px[0] = uchar(qRed(c));
            px[1] = uchar(qGreen(c));
            px[2] = uchar(qBlue(c));
            px[3] = uchar(qAlpha(c));
        }
    }

    QTest::newRow("png with alpha") << "alpha.png" << true << transparent_pattern(7, 5) << 0 << "";
    QTest::newRow("palette png with transparency") << "palette.png" << true << palette_rgba << 0 << "";
    QTest::newRow("16-bit png") << "deep.png" << true << transparent_pattern(7, 5) << 0 << "";
    QTest::newRow("grey png") << "grey.png" << true << grey_rgba << 0 << "";
    QTest::newRow("jpeg") << "photo.jpg" << true << filled(16, 16, qRgba(200, 100, 50, 255)) << 3 << "";
    QTest::newRow("bmp") << "plain.bmp" << true << pattern_image(7, 5) << 0 << "";
    QTest::newRow("png named .jpg") << "png_named.jpg" << true << transparent_pattern(7, 5) << 0 << "";
    // Its fixed text is checked in load_refuses_hostile_files.
    QTest::newRow("truncated png") << "truncated.png" << false << QImage() << 0 << "";
    QTest::newRow("zero-byte file") << "empty.png" << false << QImage() << 0 << "无法识别的图片格式";
    QTest::newRow("text file") << "notes.png" << false << QImage() << 0 << "无法识别的图片格式";
    QTest::newRow("folder") << "folder.png" << false << QImage() << 0 << "不是文件";
    QTest::newRow("missing file") << "missing.png" << false << QImage() << 0 << "文件不存在";
    QTest::newRow("empty path") << "" << false << QImage() << 0 << "文件路径为空";
    // The error quotes the size from the header, which is read without decoding the data.
    QTest::newRow("header claims 100000 x 100000")
        << "huge.png" << false << QImage() << 0 << "图片尺寸过大 (100000x100000)";
}

void TestImageProcessor::load_from_file()
{
    QFETCH(QString, name);
    QFETCH(bool, loads);
    QFETCH(QImage, expected);
    QFETCH(int, tolerance);
    QFETCH(QString, error);
    // An empty name becomes a null path rather than the fixture folder itself, for the "文件路径为空"
    // row.
    const QString path = name.isEmpty() ? QString() : fixture(name);

    ImageProcessor holder;
    // Preloading gives the failing rows something to keep. cacheKey identifies the exact pixmap,
    // so even replacing it with an equal copy would fail.
    holder.load_from_file(fixture("previous.png"));
    const QImage previous = holder.image;
    const qint64 previous_pixmap = holder.pixmap.cacheKey();

    LogCapture log;
    QString failure;
    QPixmap returned;
    try {
        returned = holder.load_from_file(path);
    } catch (const AppError& e) {
        failure = e.text();
    }
    // The path is logged before any check, so this line appears on failures too.
    QVERIFY(log.has(Level::Info, QStringLiteral("加载图片: ") + path));

    if (!loads) {
        QVERIFY2(!failure.isEmpty(), "the file loaded");
        if (!error.isEmpty())
            QCOMPARE(failure, error);
        // A refused load must leave both members exactly as they were.
        QCOMPARE(holder.image, previous);
        QCOMPARE(holder.pixmap.cacheKey(), previous_pixmap);
        QVERIFY(!log.has_prefix(Level::Info, QStringLiteral("图片加载成功")));
        return;
    }
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    const QString difference = first_difference(holder.image, expected, tolerance);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
    QCOMPARE(returned.size(), expected.size());
    // The returned pixmap and the held one share a cacheKey, so the call hands back the pixmap it
    // stored.
    QCOMPARE(returned.cacheKey(), holder.pixmap.cacheKey());
    QVERIFY(log.has(Level::Info, QStringLiteral("图片加载成功，尺寸: %1x%2").arg(expected.width()).arg(expected.height())));
}

void TestImageProcessor::load_from_clipboard()
{
    ImageProcessor holder;
    QClipboard* clipboard = QGuiApplication::clipboard();

    // Plain text on the clipboard gives an empty optional with no exception, a single log line,
    // and a holder still empty.
    clipboard->setText(QStringLiteral("not a picture"));
    {
        LogCapture log;
        QVERIFY(!holder.load_from_clipboard().has_value());
        QCOMPARE(log.messages(), QStringList{QStringLiteral("从剪贴板加载图片")});
        QVERIFY(!holder.has_image());
        QVERIFY(holder.pixmap.isNull());
    }

    const QImage pasted = transparent_pattern(5, 4);
    // Put on the clipboard as ARGB32. first_difference accepts only RGBA8888, so the loader must
    // convert it back without changing the unpremultiplied values.
    clipboard->setImage(pasted.convertToFormat(QImage::Format_ARGB32));
    LogCapture log;
    const std::optional<QPixmap> pixmap = holder.load_from_clipboard();
    QVERIFY(pixmap.has_value());
    QCOMPARE(pixmap->size(), QSize(5, 4));
    const QString difference = first_difference(holder.image, pasted);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
    QCOMPARE(log.messages(), (QStringList{QStringLiteral("从剪贴板加载图片"), QStringLiteral("剪贴板图片尺寸: 5x4")}));
}

// Large enough for the buffers that are mapped rather than allocated.
QImage photo_sized(bool alpha)
{
    // A 2100x1100 picture. With alpha, each pixel's alpha is (x / 7 + y / 5) % 256; without it,
    // every pixel has alpha 255 though the image still has an alpha channel.
    return pattern_image(2100, 1100, [alpha](int x, int y) { return alpha ? (x / 7 + y / 5) % 256 : 255; });
}

void TestImageProcessor::load_photo_sized_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("opaque");

    QTest::newRow("png with alpha") << "large_alpha.png" << false;
    QTest::newRow("png with an alpha channel, all opaque") << "large_rgba_opaque.png" << true;
    QTest::newRow("png without alpha") << "large_rgb.png" << true;
    QTest::newRow("jpeg") << "large.jpg" << true;
}

// The raster holds exactly what Qt's reader gives, as RGBA; the pixmap shows
// it premultiplied, opaque when every pixel is.
void TestImageProcessor::load_photo_sized()
{
    QFETCH(QString, name);
    QFETCH(bool, opaque);
    const QString path = fixture(name);
    // Each fixture is written the first time its row runs. The RGBA ones go through
    // write_png_file, while the PNG without alpha and the JPEG go through QImageWriter from RGB32.
    if (!QFileInfo::exists(path)) {
        if (name == "large_alpha.png")
            write_png_file(path, photo_sized(true));
        else if (name == "large_rgba_opaque.png")
            write_png_file(path, photo_sized(false));
        else if (name == "large_rgb.png")
            QVERIFY(write_image(path, photo_sized(false).convertToFormat(QImage::Format_RGB32), "png"));
        else
            QVERIFY(write_image(path, photo_sized(false).convertToFormat(QImage::Format_RGB32), "jpeg", 90));
    }
    QImageReader reader(path);
    // The reference is whatever Qt's reader gives, so the JPEG row needs no tolerance.
    const QImage expected = reader.read().convertToFormat(QImage::Format_RGBA8888);
    QVERIFY(!expected.isNull());

    ImageProcessor holder;
    holder.load_from_file(path);
    QCOMPARE(holder.image.format(), QImage::Format_RGBA8888);
    const QString difference = first_difference(holder.image, expected);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));

    // The all-opaque RGBA PNG must give a pixmap without an alpha channel, just like the RGB file
    // and the JPEG.
    QCOMPARE(holder.pixmap.hasAlphaChannel(), !opaque);
    const QImage shown = holder.pixmap.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage expected_shown = expected.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QCOMPARE(shown.size(), expected_shown.size());
    for (int y = 0; y < shown.height(); ++y) {
        // Premultiplied bytes are compared row by row with no tolerance.
        const bool same = std::equal(shown.constScanLine(y), shown.constScanLine(y) + 4 * shown.width(),
                                     expected_shown.constScanLine(y));
        QVERIFY2(same, qPrintable(QStringLiteral("pixmap row %1").arg(y)));
    }

    // The raster is the holder's own: writing to it leaves the pixmap alone.
    holder.image.scanLine(0)[0] = uchar(~holder.image.scanLine(0)[0]);
    // Flipping the raster's first byte must leave the pixmap's first byte as decoded.
    QCOMPARE(holder.pixmap.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied).constScanLine(0)[0],
             expected_shown.constScanLine(0)[0]);
}

void TestImageProcessor::load_opened_formats_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");

    const QImage picture = pattern_image(9, 7);
    QTest::newRow("gif") << "a.gif" << gif_file(QSize(9, 7), QSize(9, 7));
    QTest::newRow("webp") << "a.webp" << encoded(picture, "webp", 100);
    QTest::newRow("ppm") << "a.ppm" << encoded(picture, "ppm");
    QTest::newRow("pgm") << "a.pgm" << encoded(picture, "pgm");
    QTest::newRow("pbm") << "a.pbm" << encoded(picture, "pbm");
    QTest::newRow("xpm") << "a.xpm" << encoded(picture, "xpm");
    // XBM holds one bit per pixel, so the picture is reduced to Mono before encoding.
    QTest::newRow("xbm") << "a.xbm" << encoded(picture.convertToFormat(QImage::Format_Mono), "xbm");
}

// The raster formats besides PNG, JPEG and BMP load as Qt's own readers
// decode them.
void TestImageProcessor::load_opened_formats()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    // Empty bytes fail the row rather than skipping it, so a missing writer cannot pass unnoticed.
    QVERIFY2(!bytes.isEmpty(), "no writer for the format (Debian qt5-image-formats-plugins for webp)");
    const QString path = fixture(name);
    QVERIFY(write_file_bytes(path, bytes));
    // The expectation comes from Qt's own decoder reading the same file.
    const QImage expected = QImage(path).convertToFormat(QImage::Format_RGBA8888);
    QCOMPARE(expected.size(), QSize(9, 7));

    ImageProcessor holder;
    holder.load_from_file(path);
    const QString difference = first_difference(holder.image, expected);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
    QCOMPARE(holder.pixmap.size(), QSize(9, 7));
}

void TestImageProcessor::load_refuses_hostile_files_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("error");

    // Without an SVG reader, a refusal of the self-referring SVG would not show that the loader
    // refuses it.
    QVERIFY2(QImageReader::supportedImageFormats().contains("svg"),
             "Qt's SVG reader (Debian libqt5svg5) is missing: the SVG case would prove nothing");
    QVERIFY(write_file_bytes(fixture("self.svg"), self_referring_svg("self.svg")));
    // The FIFO and the link to it, plus a link to /dev/zero, must all be refused as "不是文件", the
    // same text as the folder row, which means the link target's type is checked.
    QVERIFY(make_fifo(fixture("fifo.png")));
    QVERIFY(QFile::link(fixture("fifo.png"), fixture("link_to_fifo.png")));
    QVERIFY(QFile::link("/dev/zero", fixture("link_to_zero.png")));
    const QByteArray jpeg = noisy_jpeg();
    QVERIFY(write_file_bytes(fixture("cut.jpg"), jpeg.left(jpeg.size() / 2)));
    const QByteArray bmp = encoded(pattern_image(64, 48).convertToFormat(QImage::Format_RGB32), "bmp");
    QVERIFY(write_file_bytes(fixture("cut.bmp"), bmp.left(bmp.size() / 2)));
    const QByteArray gif = gif_file(QSize(50, 40), QSize(50, 40));
    // Dropping the last 3 bytes cuts the GIF inside its data, not just its trailer.
    QVERIFY(write_file_bytes(fixture("cut.gif"), gif.left(gif.size() - 3)));
    // The header-only fixtures claim sizes their few data bytes cannot fill, and each expects
    // DAMAGED, not a size error.
    QVERIFY(write_file_bytes(fixture("bomb.bmp"), bmp_header_only(1, 200000000)));
    QVERIFY(write_file_bytes(fixture("bomb.gif"), gif_file(QSize(16000, 16000), QSize(16000, 16000), 4)));
    // A 1x1 image on a 16000x16000 logical screen, per the row below.
    QVERIFY(write_file_bytes(fixture("canvas.gif"), gif_file(QSize(16000, 16000), QSize(1, 1))));
    QVERIFY(write_file_bytes(fixture("bomb.png"), png_header_only(16000, 16000)));
    // The rows expect these two formats to be refused by name, even though encoded wrote them.
    QVERIFY(write_file_bytes(fixture("icon.ico"), encoded(pattern_image(16, 16), "ico")));
    QVERIFY(write_file_bytes(fixture("scan.tiff"), encoded(pattern_image(16, 16), "tiff")));

    QTest::newRow("svg showing itself") << "self.svg"
                                        << "不支持的图片格式 (svg)";
    QTest::newRow("fifo") << "fifo.png"
                          << "不是文件";
    QTest::newRow("link to a fifo") << "link_to_fifo.png"
                                    << "不是文件";
    QTest::newRow("link to /dev/zero") << "link_to_zero.png"
                                       << "不是文件";
    QTest::newRow("jpeg cut in half") << "cut.jpg" << DAMAGED;
    QTest::newRow("bmp cut in half") << "cut.bmp" << DAMAGED;
    QTest::newRow("gif cut in its data") << "cut.gif" << DAMAGED;
    QTest::newRow("png cut in half") << "truncated.png" << DAMAGED;
    QTest::newRow("bmp header of 1 x 200000000") << "bomb.bmp" << DAMAGED;
    QTest::newRow("gif of 16000 x 16000 with 4 pixels") << "bomb.gif" << DAMAGED;
    QTest::newRow("gif of 1 x 1 on a screen of 16000 x 16000") << "canvas.gif" << DAMAGED;
    QTest::newRow("png header of 16000 x 16000") << "bomb.png" << DAMAGED;
    QTest::newRow("icon") << "icon.ico"
                          << "不支持的图片格式 (ico)";
    QTest::newRow("tiff") << "scan.tiff"
                          << "不支持的图片格式 (tiff)";
}

// Each is refused with its reason, and the image loaded before stays.
void TestImageProcessor::load_refuses_hostile_files()
{
    QFETCH(QString, name);
    QFETCH(QString, error);
    const QString path = fixture(name);

    ImageProcessor holder;
    holder.load_from_file(fixture("previous.png"));
    const QImage previous = holder.image;
    const qint64 previous_pixmap = holder.pixmap.cacheKey();

    LogCapture log;
    QString failure;
    try {
        holder.load_from_file(path);
    } catch (const AppError& e) {
        failure = e.text();
    }
    QCOMPARE(failure, error);
    QCOMPARE(holder.image, previous);
    QCOMPARE(holder.pixmap.cacheKey(), previous_pixmap);
    // Apart from the path line, nothing is logged on a refusal.
    QCOMPARE(log.messages(), QStringList{QStringLiteral("加载图片: ") + path});
}

void TestImageProcessor::clipboard_checks_before_decoding_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QByteArray>("bytes");
    // Such rows leave type and bytes empty and go through setImageData instead.
    QTest::addColumn<QImage>("copied"); // put on the clipboard as an image when not null
    QTest::addColumn<QString>("size");  // logged before the check; empty: nothing logged
    QTest::addColumn<QString>("error"); // empty: it loads

    const QByteArray jpeg = noisy_jpeg();
    QTest::newRow("png") << "image/png" << encoded(transparent_pattern(5, 4), "png") << QImage() << "5x4"
                         << "";
    // The size is logged before the refusal, which shows it comes from the PNG header; the data
    // holds only a few bytes.
    QTest::newRow("png claiming 23170 x 23170")
        << "image/png" << png_header_only(23170, 23170) << QImage() << "23170x23170"
        << "图片尺寸过大 (23170x23170)";
    // An empty size column means the SVG is refused before any size is read, so only the first log
    // line appears.
    QTest::newRow("svg showing itself") << "image/svg+xml" << self_referring_svg("self.svg") << QImage() << ""
                                        << "不支持的图片格式 (svg)";
    QTest::newRow("jpeg cut in half")
        << "image/jpeg" << jpeg.left(jpeg.size() / 2) << QImage() << "256x192" << DAMAGED;
    QTest::newRow("bmp header of 1 x 200000000")
        << "image/bmp" << bmp_header_only(1, 200000000) << QImage() << "1x200000000" << DAMAGED;
    // Mono keeps the 16385 x 16385 image near 33 MB (one bit per pixel). It goes on the clipboard
    // as an image, so the size check cannot rely on an encoded header.
    QImage over_limit(16385, 16385, QImage::Format_Mono);
    over_limit.fill(0);
    QTest::newRow("image copied in this program, over the limit")
        << "" << QByteArray() << over_limit << "16385x16385"
        << "图片尺寸过大 (16385x16385)";
}

// The size comes from the header of the clipboard's encoded image, before it
// is decoded; the format and damage rules are those of files.
void TestImageProcessor::clipboard_checks_before_decoding()
{
    QFETCH(QString, type);
    QFETCH(QByteArray, bytes);
    QFETCH(QImage, copied);
    QFETCH(QString, size);
    QFETCH(QString, error);

    ImageProcessor holder;
    holder.load_from_file(fixture("previous.png"));
    const QImage previous = holder.image;
    const qint64 previous_pixmap = holder.pixmap.cacheKey();
    // Qt's clipboard takes ownership of the QMimeData set on it, so it is not deleted here.
    auto* mime = new QMimeData;
    if (copied.isNull())
        mime->setData(type, bytes);
    else
        mime->setImageData(copied);
    QGuiApplication::clipboard()->setMimeData(mime);

    LogCapture log;
    QString failure;
    std::optional<QPixmap> pasted;
    try {
        pasted = holder.load_from_clipboard();
    } catch (const AppError& e) {
        failure = e.text();
    }
    // An empty error column requires no exception at all.
    QCOMPARE(failure, error);
    QStringList expected_log{QStringLiteral("从剪贴板加载图片")};
    if (!size.isEmpty())
        expected_log << QStringLiteral("剪贴板图片尺寸: ") + size;
    QCOMPARE(log.messages(), expected_log);
    if (error.isEmpty()) {
        QVERIFY(pasted.has_value());
        // Only the PNG row loads, and it decodes to transparent_pattern(5, 4).
        const QString difference = first_difference(holder.image, transparent_pattern(5, 4));
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
        return;
    }
    QCOMPARE(holder.image, previous);
    QCOMPARE(holder.pixmap.cacheKey(), previous_pixmap);
}

void TestImageProcessor::crop_box_data()
{
    QTest::addColumn<QPointF>("pos");
    QTest::addColumn<QRectF>("rect");
    QTest::addColumn<QRect>("box");
    QTest::addColumn<QString>("error"); // a prefix; empty when the box is valid

    // The error column is a prefix, since the tail of the message may vary.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // The box is pos plus the rect's top-left, and the rect's size, each truncated toward zero.
    // "resized from the left and top" gives 20 - 12.5 = 7.5 → 7 and 15 - 6.25 = 8.75 → 8, with
    // sizes 10.9 → 10 and 9.99 → 9. "sum just below zero" gives -0.7 and -0.9, which become 0, not
    // the -1 floor would give.
    QTest::newRow("whole numbers") << QPointF(5, 6) << QRectF(0, 0, 10, 8) << QRect(5, 6, 10, 8) << "";
    QTest::newRow("fractional position and size")
        << QPointF(10.6, 20.2) << QRectF(0, 0, 99.9, 50.5) << QRect(10, 20, 99, 50) << "";
    QTest::newRow("negative, toward zero") << QPointF(-2.7, -3.2) << QRectF(0, 0, 8, 6) << QRect(-2, -3, 8, 6) << "";
    QTest::newRow("resized from the left and top")
        << QPointF(20, 15) << QRectF(-12.5, -6.25, 10.9, 9.99) << QRect(7, 8, 10, 9) << "";
    QTest::newRow("sum just below zero") << QPointF(0.5, 1) << QRectF(-1.2, -1.9, 4, 4) << QRect(0, 0, 4, 4) << "";
    // The right edge reaches 2^30 + 2^30 - 1 = 2147483647. It is built from corner points, since
    // QRect(x, y, w, h) would compute that edge from x + w itself.
    QTest::newRow("box at the coordinate limit")
        << QPointF(1073741824, 0) << QRectF(0, 0, 1073741824, 1)
        << QRect(QPoint(1073741824, 0), QPoint(2147483647, 0)) << "";
    // 0.9 truncates to 0 and the message quotes the truncated size. A negative height is quoted as
    // it is.
    QTest::newRow("width below one") << QPointF(0, 0) << QRectF(0, 0, 0.9, 10) << QRect() << "选区尺寸无效 (0x10)";
    QTest::newRow("negative height") << QPointF(0, 0) << QRectF(0, 0, 10, -3) << QRect() << "选区尺寸无效 (10x-3)";
    // Non-finite values and a height of 2^31 must give the coordinate error, not a size error.
    QTest::newRow("nan position") << QPointF(nan, 0) << QRectF(0, 0, 10, 10) << QRect() << "选区坐标无效";
    QTest::newRow("infinite width") << QPointF(0, 0) << QRectF(0, 0, inf, 10) << QRect() << "选区坐标无效";
    QTest::newRow("beyond 2^30") << QPointF(0, 0) << QRectF(0, 0, 10, 2147483648.0) << QRect() << "选区坐标无效";
}

void TestImageProcessor::crop_box()
{
    QFETCH(QPointF, pos);
    QFETCH(QRectF, rect);
    QFETCH(QRect, box);
    QFETCH(QString, error);
    try {
        // The leading :: calls the free function, which the slot of the same name would otherwise
        // hide.
        const QRect result = ::crop_box(pos, rect);
        QVERIFY2(error.isEmpty(), "no error");
        QCOMPARE(result, box);
    } catch (const AppError& e) {
        QVERIFY2(!error.isEmpty(), qPrintable(e.text()));
        QVERIFY2(e.text().startsWith(error), qPrintable(e.text()));
    }
}

void TestImageProcessor::cut_selection_data()
{
    QTest::addColumn<QImage>("source");
    QTest::addColumn<QPointF>("pos");
    QTest::addColumn<QRectF>("rect");
    QTest::addColumn<QString>("type");
    QTest::addColumn<int>("radius");
    QTest::addColumn<QRect>("box");

    const QImage opaque = pattern_image(40, 30);
    const QImage clear = transparent_pattern(40, 30);
    const QRectF r10x8(0, 0, 10, 8);
    // The expected boxes match crop_box_data, so these rows check pixels rather than rounding.
    QTest::newRow("inside") << clear << QPointF(5, 6) << r10x8 << RECTANGLE << 0 << QRect(5, 6, 10, 8);
    QTest::newRow("past the right edge") << clear << QPointF(35, 10) << r10x8 << RECTANGLE << 0 << QRect(35, 10, 10, 8);
    QTest::newRow("past the left edge") << clear << QPointF(-4, 10) << r10x8 << SQUARE << 0 << QRect(-4, 10, 10, 8);
    QTest::newRow("past the top edge") << clear << QPointF(5, -5) << r10x8 << RECTANGLE << 0 << QRect(5, -5, 10, 8);
    QTest::newRow("past the bottom edge") << clear << QPointF(5, 27) << r10x8 << RECTANGLE << 0 << QRect(5, 27, 10, 8);
    QTest::newRow("wholly outside") << opaque << QPointF(50, 40) << r10x8 << RECTANGLE << 0 << QRect(50, 40, 10, 8);
    QTest::newRow("circle wholly outside") << opaque << QPointF(-30, -30) << QRectF(0, 0, 9, 9) << CIRCLE << 0
                                           << QRect(-30, -30, 9, 9);
    QTest::newRow("fractional") << clear << QPointF(10.6, 20.2) << QRectF(0, 0, 99.9, 50.5) << RECTANGLE << 0
                                << QRect(10, 20, 99, 50);
    QTest::newRow("negative position") << clear << QPointF(-2.7, -3.2) << r10x8 << RECTANGLE << 0
                                       << QRect(-2, -3, 10, 8);
    QTest::newRow("resized from the left") << clear << QPointF(20, 15) << QRectF(-12.5, -6.25, 10.9, 9.99)
                                           << RECTANGLE << 0 << QRect(7, 8, 10, 9);
    // inside_mask tests CIRCLE before looking at the radius, so radius 5 must change nothing.
    QTest::newRow("circle on opaque, radius ignored") << opaque << QPointF(3, 2) << QRectF(0, 0, 17, 11) << CIRCLE
                                                      << 5 << QRect(3, 2, 17, 11);
    QTest::newRow("circle on transparent past two edges")
        << clear << QPointF(30, 20) << QRectF(0, 0, 15, 15) << CIRCLE << 0 << QRect(30, 20, 15, 15);
    QTest::newRow("rounded rectangle on opaque") << opaque << QPointF(4, 4) << QRectF(0, 0, 16, 12) << RECTANGLE << 4
                                                 << QRect(4, 4, 16, 12);
    QTest::newRow("rounded square on transparent")
        << clear << QPointF(1, 1) << QRectF(0, 0, 13, 13) << SQUARE << 6 << QRect(1, 1, 13, 13);
    // Radius 100 on a 20x8 box clamps to half the shorter side, 4.
    QTest::newRow("rounded, radius above half the shorter side")
        << clear << QPointF(2, 2) << QRectF(0, 0, 20, 8) << RECTANGLE << 100 << QRect(2, 2, 20, 8);
    QTest::newRow("negative radius, no mask") << clear << QPointF(2, 2) << r10x8 << RECTANGLE << -3
                                              << QRect(2, 2, 10, 8);
}

void TestImageProcessor::cut_selection()
{
    QFETCH(QImage, source);
    QFETCH(QPointF, pos);
    QFETCH(QRectF, rect);
    QFETCH(QString, type);
    QFETCH(int, radius);
    QFETCH(QRect, box);

    // The deep copy holds the source's pixels, so the final check shows cut_selection did not
    // write into its input.
    const QImage before = source.copy();
    const QImage cut = ::cut_selection(source, selection_at(pos, rect, type, radius));
    const QString difference = first_difference(cut, expected_cut(source, box, type, radius));
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
    QCOMPARE(source, before);
}

void TestImageProcessor::cut_selection_from_other_formats_data()
{
    QTest::addColumn<QImage>("rgba");
    QTest::addColumn<int>("format");
    QTest::addColumn<QPointF>("pos");
    QTest::addColumn<QString>("type");

    const QImage opaque = pattern_image(40, 30);
    const QImage clear = transparent_pattern(40, 30);
    QTest::newRow("ARGB32, past the right edge")
        << clear << int(QImage::Format_ARGB32) << QPointF(35, 10) << RECTANGLE;
    QTest::newRow("RGB32, past the left and top edges")
        << opaque << int(QImage::Format_RGB32) << QPointF(-4, -3) << RECTANGLE;
    QTest::newRow("RGB32, circle past the bottom edge")
        << opaque << int(QImage::Format_RGB32) << QPointF(20, 25) << CIRCLE;
    QTest::newRow("RGB32, wholly outside")
        << opaque << int(QImage::Format_RGB32) << QPointF(50, 40) << RECTANGLE;
}

// Only the part of the box on the raster is converted: pixels off the raster
// stay (0,0,0,0) even when the raster has no alpha.
void TestImageProcessor::cut_selection_from_other_formats()
{
    QFETCH(QImage, rgba);
    QFETCH(int, format);
    QFETCH(QPointF, pos);
    QFETCH(QString, type);

    // The RGBA original stays the reference. Converting the opaque pattern to RGB32 is lossless,
    // so in-raster pixels must match exactly.
    const QImage raster = rgba.convertToFormat(QImage::Format(format));
    // QPointF::toPoint rounds, unlike crop_box, but every position here is whole, so the box is
    // the same.
    const QRect box(pos.toPoint(), QSize(10, 8));
    const QImage cut = ::cut_selection(raster, selection_at(pos, QRectF(0, 0, 10, 8), type));
    // expected_cut fills off-raster pixels with zero alpha, so an RGB32 source still needs (0, 0,
    // 0, 0) there rather than opaque black.
    const QString difference = first_difference(cut, expected_cut(rgba, box, type, 0));
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
}

void TestImageProcessor::mask_shapes_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<int>("radius");
    QTest::addColumn<QStringList>("rows"); // '#' inside, '.' outside

    // The ellipse 7x3 corner at (0, 0): dx = -6 and dy = -2, so 36*9 + 4*49 = 520 > 441, a '.'.
    // The 1x1 centre has dx = dy = 0, a '#'.
    QTest::newRow("ellipse 6x4") << CIRCLE << 0 << QStringList{".####.", "######", "######", ".####."};
    QTest::newRow("ellipse 7x3") << CIRCLE << 0 << QStringList{".#####.", "#######", ".#####."};
    QTest::newRow("ellipse 1x1") << CIRCLE << 0 << QStringList{"#"};
    QTest::newRow("rounded 8x8 radius 4")
        << RECTANGLE << 4
        << QStringList{"..####..", ".######.", "########", "########",
                       "########", "########", ".######.", "..####.."};
    QTest::newRow("rounded 10x4 radius 50 draws as 2")
        << RECTANGLE << 50 << QStringList{".########.", "##########", "##########", ".########."};
    // r2 = 2. At (0, 0): ox = 9 - 8 = 1 and oy = 1 - 0 = 1, so 2 <= 4 and even the corner stays
    // inside. Every cell is '#'.
    QTest::newRow("rounded 10x2 radius 1") << SQUARE << 1 << QStringList{"##########", "##########"};
    QTest::newRow("radius 0") << RECTANGLE << 0 << QStringList{"####", "####"};
}

void TestImageProcessor::mask_shapes()
{
    QFETCH(QString, type);
    QFETCH(int, radius);
    QFETCH(QStringList, rows);

    // The source size comes from the rows: the width is the length of the first row.
    const QImage source = transparent_pattern(rows.first().size(), rows.size());
    QImage masked = source.copy();
    if (type == CIRCLE)
        apply_ellipse_mask(masked);
    else
        apply_rounded_mask(masked, radius);

    for (int y = 0; y < rows.size(); ++y) {
        for (int x = 0; x < rows.at(y).size(); ++x) {
            const uchar* got = masked.constScanLine(y) + 4 * x;
            const uchar* src = source.constScanLine(y) + 4 * x;
            // Inside, the source alpha is kept; outside, alpha is 0. In both cases the three
            // colour bytes must be unchanged.
            const int alpha = rows.at(y).at(x) == QLatin1Char('#') ? src[3] : 0;
            QVERIFY2(got[3] == alpha, qPrintable(QStringLiteral("alpha at (%1, %2): %3").arg(x).arg(y).arg(got[3])));
            QVERIFY2(std::equal(got, got + 3, src), qPrintable(QStringLiteral("colour at (%1, %2)").arg(x).arg(y)));
        }
    }
}

void TestImageProcessor::file_names_data()
{
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<int>("n");
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("name");

    // The timestamp is passed in, so the names are fixed. The number is not zero-padded ("_3",
    // "_12").
    QTest::newRow("with date and time") << "Zentrobel" << 3 << "prefix_with_datetime"
                                        << "Zentrobel_20260131090507_3.png";
    QTest::newRow("prefix only") << "Zentrobel" << 3 << "prefix_only" << "Zentrobel_3.png";
    QTest::newRow("prefix only, two digits") << "图片" << 12 << "prefix_only" << "图片_12.png";
    // Mode names must match exactly. Any other mode, such as an uppercase spelling or an empty
    // one, falls back to the date-and-time form.
    QTest::newRow("unknown mode") << "P" << 1 << "PREFIX_ONLY" << "P_20260131090507_1.png";
    QTest::newRow("empty mode") << "P" << 2 << "" << "P_20260131090507_2.png";
}

void TestImageProcessor::file_names()
{
    QFETCH(QString, prefix);
    QFETCH(int, n);
    QFETCH(QString, mode);
    QFETCH(QString, name);
    QCOMPARE(export_file_name(prefix, QStringLiteral("20260131090507"), n, mode), name);
}

void TestImageProcessor::timestamp_format()
{
    // The format is 14 zero-padded digits of year, month, day, hour, minute and second.
    // Milliseconds are dropped, not rounded: 999 does not carry into the next second.
    QCOMPARE(export_timestamp(QDateTime(QDate(2026, 1, 31), QTime(9, 5, 7, 42))), QStringLiteral("20260131090507"));
    QCOMPARE(export_timestamp(QDateTime(QDate(2026, 12, 1), QTime(23, 59, 59, 999))), QStringLiteral("20261201235959"));
}

void TestImageProcessor::export_writes_cuts_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("pattern");

    // The file number is the last capture group in every pattern, and the timestamp, when there is
    // one, is group 1.
    QTest::newRow("prefix only") << "prefix_only" << "^P_(\\d)\\.png$";
    QTest::newRow("with date and time") << "prefix_with_datetime" << "^P_(\\d{14})_(\\d)\\.png$";
    QTest::newRow("unknown mode") << "something" << "^P_(\\d{14})_(\\d)\\.png$";
}

void TestImageProcessor::export_writes_cuts()
{
    QFETCH(QString, mode);
    QFETCH(QString, pattern);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QImage raster = transparent_pattern(40, 30);
    const QList<Selection> cuts = three_cuts();

    LogCapture log;
    // Timestamps taken before and after bracket the export. Fixed-width 14-digit strings compare
    // in time order.
    const QString before = export_timestamp(QDateTime::currentDateTime());
    // The result is the number of files written.
    QCOMPARE(export_cuts(raster, cuts, dir.path(), "P", mode), 3);
    const QString after = export_timestamp(QDateTime::currentDateTime());

    const QStringList names = entries(dir.path());
    QCOMPARE(names.size(), 3);
    QSet<QString> timestamps;
    for (int i = 0; i < 3; ++i) {
        const QString name = names.at(i);
        const QRegularExpressionMatch match = QRegularExpression(pattern).match(name);
        QVERIFY2(match.hasMatch(), qPrintable(name));
        // Files are numbered by list position, starting at 1.
        QCOMPARE(match.captured(match.lastCapturedIndex()), QString::number(i + 1));
        if (match.lastCapturedIndex() == 2)
            timestamps.insert(match.captured(1));

        const QString path = joined(dir.path(), name);
        const QByteArray bytes = read_file_bytes(path);
        // 8-bit depth with colour type 6, whatever the cut's shape.
        QCOMPARE(png_depth_and_type(bytes), qMakePair(8, 6));
        QImageReader reader(path);
        const QImage decoded = reader.read().convertToFormat(QImage::Format_RGBA8888);
        const QString difference = first_difference(decoded, ::cut_selection(raster, cuts.at(i)));
        QVERIFY2(difference.isEmpty(), qPrintable(name + ": " + difference));
        QVERIFY(log.has(Level::Debug, QStringLiteral("导出成功: ") + path));
    }
    if (!timestamps.isEmpty()) {
        // All files of one export share one timestamp.
        QCOMPARE(timestamps.size(), 1);
        QVERIFY(*timestamps.begin() >= before && *timestamps.begin() <= after);
    }
    // The log opens with the count and folder and closes with the number written.
    QCOMPARE(log.lines.first().second, QStringLiteral("开始导出 3 个选区到: ") + dir.path());
    QCOMPARE(log.lines.last().second, QStringLiteral("导出完成，成功导出 3 张"));
}

void TestImageProcessor::export_failures_data()
{
    QTest::addColumn<int>("obstacle");
    QTest::addColumn<int>("count");
    QTest::addColumn<QList<int>>("failed");
    QTest::addColumn<QStringList>("left"); // what the save folder holds afterwards

    // When the save folder is a file or is missing, all three fail, nothing is written, and
    // listing the absent folder gives an empty list.
    QTest::newRow("save folder is a file") << int(SaveDirIsFile) << 0 << QList<int>{1, 2, 3} << QStringList{};
    QTest::newRow("save folder gone") << int(SaveDirMissing) << 0 << QList<int>{1, 2, 3} << QStringList{};
    // Only P_2.png fails; its directory stays and files 1 and 3 are still written.
    QTest::newRow("folder in the way of file 2")
        << int(FolderNamedLikeFile2) << 2 << QList<int>{2} << QStringList{"P_1.png", "P_2.png", "P_3.png"};
    // Width 0.5 truncates to 0. Numbering follows list position, so P_2.png is absent and P_3.png
    // is not renumbered.
    QTest::newRow("second selection has no size")
        << int(InvalidSecondCut) << 2 << QList<int>{2} << QStringList{"P_1.png", "P_3.png"};
}

void TestImageProcessor::export_failures()
{
    QFETCH(int, obstacle);
    QFETCH(int, count);
    QFETCH(QList<int>, failed);
    QFETCH(QStringList, left);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QString save_dir = dir.filePath("out");
    QList<Selection> cuts = three_cuts();
    switch (obstacle) {
    case SaveDirIsFile:
        QVERIFY(write_file_bytes(save_dir, "a file"));
        break;
    case SaveDirMissing:
        break;
    case FolderNamedLikeFile2:
        // mkpath also creates the save folder that holds the blocking directory.
        QVERIFY(QDir().mkpath(joined(save_dir, "P_2.png")));
        break;
    case InvalidSecondCut:
        QVERIFY(QDir().mkpath(save_dir));
        cuts[1].width = 0.5;
        break;
    }

    LogCapture log;
    QCOMPARE(export_cuts(transparent_pattern(40, 30), cuts, save_dir, "P", "prefix_only"), count);

    for (int n = 1; n <= cuts.size(); ++n) {
        const QString prefix = QStringLiteral("导出第%1个选区失败: ").arg(n);
        // Each number has an Error line with its prefix exactly when that number is listed as
        // failed.
        QCOMPARE(log.has_prefix(Level::Error, prefix), failed.contains(n));
    }
    for (const QString& message : log.messages()) {
        // Every failure line carries a traceback section after the message.
        if (message.startsWith(QStringLiteral("导出第")))
            QVERIFY2(message.contains(QStringLiteral("\nTraceback: ")), qPrintable(message));
    }
    if (obstacle == InvalidSecondCut)
        QVERIFY(log.has_prefix(Level::Error, QStringLiteral("导出第2个选区失败: 选区尺寸无效 (0x15)")));
    QCOMPARE(log.lines.last().second, QStringLiteral("导出完成，成功导出 %1 张").arg(count));
    if (obstacle == SaveDirIsFile)
        QCOMPARE(read_file_bytes(save_dir), QByteArray("a file"));
    else
        QCOMPARE(entries(save_dir), left);
    if (obstacle == FolderNamedLikeFile2)
        QVERIFY(QFileInfo(joined(save_dir, "P_2.png")).isDir());
}

void TestImageProcessor::export_on_full_disk_keeps_old_file()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString target = joined(dir.path(), "P_1.png");
    const QByteArray old_bytes(300, 'o');
    QVERIFY(write_file_bytes(target, old_bytes));
    // With the 4096-byte limit below, writing this file fails partway.
    const QImage raster = noise_image(64, 64); // noise does not compress: its PNG is ~16 KiB
    const QList<Selection> cuts{make_selection(RECTANGLE, 0, 0, 64, 64)};

    // The lambda returns 0 when nothing was written and the failure was logged, and that value
    // comes back as status.
    const int status = run_with_file_size_limit(4096, [&] {
        LogCapture log;
        const int written = export_cuts(raster, cuts, dir.path(), "P", "prefix_only");
        const bool logged = log.has_prefix(Level::Error, QStringLiteral("导出第1个选区失败: "));
        return written == 0 && logged ? 0 : 1;
    });
    QCOMPARE(status, 0);
    // The 300 old bytes must survive the failed write, and no partial or temporary file may remain
    // beside them.
    QCOMPARE(read_file_bytes(target), old_bytes);
    QCOMPARE(entries(dir.path()), QStringList{"P_1.png"});

    // Without the limit, the same export replaces P_1.png with the full picture.
    QCOMPARE(export_cuts(raster, cuts, dir.path(), "P", "prefix_only"), 1);
    QCOMPARE(entries(dir.path()), QStringList{"P_1.png"});
    const QString difference = first_difference(QImage(target).convertToFormat(QImage::Format_RGBA8888), raster);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
}

void TestImageProcessor::export_with_workers_data()
{
    QTest::addColumn<int>("max_workers");
    QTest::newRow("one worker") << 1;
    QTest::newRow("two workers") << 2;
    QTest::newRow("three workers") << 3;
}

// Whatever the number of workers: the same files, numbered by list
// position, every failure logged with its own number, and the log in list
// order, as one worker writes it.
void TestImageProcessor::export_with_workers()
{
    QFETCH(int, max_workers);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QImage raster = transparent_pattern(90, 70);
    QList<Selection> cuts;
    // A fixed seed gives fourteen selections that are the same on every run. Sizes are 5..64 by
    // 5..54 and positions -10..89 by -10..69 on a 90x70 raster, so many cross its edges. Indices
    // 0, 4, 8 and 12 get radius 6.
    std::mt19937 random(3);
    const QString types[] = {RECTANGLE, CIRCLE, SQUARE};
    for (int i = 0; i < 14; ++i) {
        const int w = 5 + int(random() % 60);
        const int h = 5 + int(random() % 50);
        const int x = int(random() % 100) - 10;
        const int y = int(random() % 80) - 10;
        cuts.append(make_selection(types[i % 3], x, y, w, h, i % 4 == 0 ? 6 : 0));
    }
    // Index 4 is file 5. Together with the P_9.png folder, this makes 14 - 2 = 12 files written.
    cuts[4].width = 0.5;                                // cannot be cut
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("P_9.png"))); // cannot be written

    LogCapture log;
    QCOMPARE(export_cuts(raster, cuts, dir.path(), "P", "prefix_only", max_workers), 12);

    QStringList expected_log{QStringLiteral("开始导出 14 个选区到: ") + dir.path()};
    for (int n = 1; n <= cuts.size(); ++n) {
        const QString path = joined(dir.path(), QStringLiteral("P_%1.png").arg(n));
        // Heights are whole numbers, so int() quotes them as made.
        if (n == 5)
            expected_log << QStringLiteral("导出第5个选区失败: 选区尺寸无效 (0x%1)")
                                .arg(int(cuts.at(4).height));
        else if (n == 9)
            expected_log << QStringLiteral("导出第9个选区失败: ");
        else
            expected_log << QStringLiteral("导出成功: ") + path;
    }
    expected_log << QStringLiteral("导出完成，成功导出 12 张");
    QCOMPARE(log.lines.size(), expected_log.size());
    for (int i = 0; i < log.lines.size(); ++i) {
        // Only the text before the traceback is compared, by prefix, in list order, whatever the
        // worker count.
        const QString message = log.lines.at(i).second.section(QStringLiteral("\nTraceback: "), 0, 0);
        QVERIFY2(message.startsWith(expected_log.at(i)), qPrintable(message + " / " + expected_log.at(i)));
        const bool failure = expected_log.at(i).startsWith(QStringLiteral("导出第"));
        // The first and last lines are Info, successes Debug, and failures Error.
        QCOMPARE(log.lines.at(i).first,
                 failure ? Level::Error : (i == 0 || i == log.lines.size() - 1 ? Level::Info : Level::Debug));
        // Only failure lines carry a traceback, and it names export_cuts.
        QCOMPARE(log.lines.at(i).second.contains(QStringLiteral("\nTraceback: export_cuts")), failure);
    }

    for (int n = 1; n <= cuts.size(); ++n) {
        if (n == 5 || n == 9)
            continue;
        const QString path = joined(dir.path(), QStringLiteral("P_%1.png").arg(n));
        QCOMPARE(png_depth_and_type(read_file_bytes(path)), qMakePair(8, 6));
        const QImage decoded = QImageReader(path).read().convertToFormat(QImage::Format_RGBA8888);
        const QString difference = first_difference(decoded, ::cut_selection(raster, cuts.at(n - 1)));
        QVERIFY2(difference.isEmpty(), qPrintable(QStringLiteral("P_%1.png: ").arg(n) + difference));
    }
    QVERIFY(!QFileInfo::exists(joined(dir.path(), "P_5.png")));
    QVERIFY(QFileInfo(joined(dir.path(), "P_9.png")).isDir());
}

void TestImageProcessor::write_png_file_formats_data()
{
    QTest::addColumn<int>("format");
    QTest::newRow("RGBA8888") << int(QImage::Format_RGBA8888);
    QTest::newRow("ARGB32") << int(QImage::Format_ARGB32);
    QTest::newRow("RGB32") << int(QImage::Format_RGB32);
    QTest::newRow("Grayscale8") << int(QImage::Format_Grayscale8);
}

// Whatever it is given, the file is an 8-bit RGBA PNG of the same pixels.
void TestImageProcessor::write_png_file_formats()
{
    QFETCH(int, format);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The Grayscale8 and RGB32 rows lose colour or alpha in this conversion. The file must match
    // the converted image, not the pattern.
    const QImage image = transparent_pattern(13, 6).convertToFormat(QImage::Format(format));
    const QString path = dir.filePath("out.png");
    write_png_file(path, image);
    // The depth and colour type are 8 and 6 even for grey or RGB32 input.
    QCOMPARE(png_depth_and_type(read_file_bytes(path)), qMakePair(8, 6));
    const QImage decoded = QImageReader(path).read().convertToFormat(QImage::Format_RGBA8888);
    const QString difference = first_difference(decoded, image.convertToFormat(QImage::Format_RGBA8888));
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
}

// QTEST_MAIN in a GUI-linked test creates the QGuiApplication that the clipboard and QPixmap need.
QTEST_MAIN(TestImageProcessor)
#include "tst_image_processor.moc"
