/*
 * Tests the trimming and padding of a cut image. content_box must find the content's rectangle
 * against a transparent, white, JPEG-blurred or textured background, and trim_and_pad crops to it
 * and then adds a margin or centres the content on a fixed canvas. The cut images are built in
 * memory by sprite_cut and textured_cut from filled_image and fill_box. Further cases check that
 * only white joined to the edge is made transparent, that 16-bit cuts keep their format, the texts
 * of refused inputs caught as AppError, and that an option text parses, normalises and parses
 * again to equal settings.
 */
#include "errors.h"
#include "test_support.h"
#include "trim_pad.h"

#include <QBuffer>
#include <QImageWriter>
#include <QtTest>

#include <random>

// Needed so that TrimSettings can be a QTest data column and be read back with QFETCH.
Q_DECLARE_METATYPE(TrimSettings)

namespace {

// CLEAR keeps white stored under alpha 0, while the padding trim_and_pad adds is expected as (0,
// 0, 0, 0), so the two can be told apart.
const QRgb CLEAR = qRgba(255, 255, 255, 0);
const QRgb WHITE = qRgba(255, 255, 255, 255);
const QRgb INK = qRgba(30, 60, 200, 255);

// A sprite of 12 x 8 at (10, 6) in a 40 x 30 cut, with a white hole in it.
QImage sprite_cut(QRgb background)
{
    QImage image = filled_image(40, 30, background);
    fill_box(image, QRect(10, 6, 12, 8), INK);
    // The 3 x 3 hole at (14, 8) lies wholly inside the ink box, so it is white enclosed by content
    // and never joined to the edge.
    fill_box(image, QRect(14, 8, 3, 3), WHITE);
    return image;
}

// Noise, slow shading and a sprite: what a cut of a scan looks like.
QImage textured_cut()
{
    // The fixed seed gives the same noise on every run, so the expected box stays valid.
    std::mt19937 random(5);
    QImage image(80, 60, QImage::Format_RGBA8888);
    for (int y = 0; y < 60; ++y) {
        for (int x = 0; x < 80; ++x) {
            // x / 10 adds 0 to 7 across the 80 columns and the noise adds -3 to 3, so the grey
            // stays between 197 and 210, a slow shading rather than a flat background.
            const int v = 200 + x / 10 + int(random() % 7) - 3;
            fill_box(image, QRect(x, y, 1, 1), qRgba(v, v, v - 5, 255));
        }
    }
    // A dark box far from the 197 to 210 grey; its rectangle is the one the "textured" row
    // expects.
    fill_box(image, QRect(25, 20, 30, 15), qRgba(90, 40, 40, 255));
    return image;
}

QImage through_jpeg(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(85);
    // JPEG carries no alpha, so the image is made opaque RGB32 before encoding at quality 85.
    writer.write(image.convertToFormat(QImage::Format_RGB32));
    // Decoded and converted back to RGBA8888, the format the other rows use.
    return QImage::fromData(bytes, "JPEG").convertToFormat(QImage::Format_RGBA8888);
}

// A null canvas size means no canvas; trim keeps TrimSettings' default, which the untrimmed rows
// switch off themselves.
TrimSettings trim_with(int pad, QSize canvas = QSize(), bool transparent = false)
{
    TrimSettings s;
    s.pad = pad;
    s.canvas = canvas;
    s.transparent_background = transparent;
    return s;
}

// Returns the AppError text, or an empty string when trim_and_pad accepts the input, so an
// unexpected success fails the comparison with the expected text.
QString refusal(const QImage& cut, const TrimSettings& settings)
{
    try {
        trim_and_pad(cut, settings);
    } catch (const AppError& e) {
        return e.text();
    }
    return QString();
}

} // namespace

class TestTrimPad : public QObject
{
    Q_OBJECT

private slots:
    void content_boxes_data();
    void content_boxes();
    void trimmed_and_padded_data();
    void trimmed_and_padded();
    void clearing_keeps_enclosed_background();
    void wide_cuts_stay_wide();
    void refusals_data();
    void refusals();
    void option_data();
    void option();
    void bad_option_data();
    void bad_option();
};

void TestTrimPad::content_boxes_data()
{
    QTest::addColumn<QImage>("cut");
    QTest::addColumn<QRect>("box");

    QTest::newRow("transparent") << sprite_cut(CLEAR) << QRect(10, 6, 12, 8);
    QTest::newRow("white") << sprite_cut(WHITE) << QRect(10, 6, 12, 8);
    // Grey ink: a saturated one rings further through JPEG's halved chroma.
    QImage grey = filled_image(40, 30, WHITE);
    fill_box(grey, QRect(10, 6, 12, 8), qRgba(40, 40, 40, 255));
    QTest::newRow("white through JPEG") << through_jpeg(grey) << QRect(10, 6, 12, 8);
    QTest::newRow("textured") << textured_cut() << QRect(25, 20, 30, 15);
    QImage faint = sprite_cut(CLEAR);
    fill_box(faint, QRect(2, 2, 1, 1), qRgba(0, 0, 0, 1));
    // One pixel of alpha 1 at (2, 2) widens the box: left 2 and top 2, right 10 + 12 - 1 = 21 and
    // bottom 6 + 8 - 1 = 13, so QRect(2, 2, 20, 12).
    QTest::newRow("any alpha counts") << faint << QRect(2, 2, 20, 12);
    // An all-white cut has no content; the emptiness check below is what tells this row apart,
    // since an empty QRect's edges alone are not a reliable match.
    QTest::newRow("nothing") << filled_image(10, 10, WHITE) << QRect();
}

void TestTrimPad::content_boxes()
{
    QFETCH(QImage, cut);
    QFETCH(QRect, box);
    // Default settings are used for every row, so one detection has to handle transparent, white,
    // blurred and textured backgrounds alike.
    const QRect found = content_box(cut, TrimSettings());
    // JPEG blurs an edge by a pixel at most at this quality.
    QVERIFY2(std::abs(found.left() - box.left()) <= 1 && std::abs(found.top() - box.top()) <= 1
                 && std::abs(found.right() - box.right()) <= 1 && std::abs(found.bottom() - box.bottom()) <= 1
                 && found.isEmpty() == box.isEmpty(),
             qPrintable(rects_text(QVector<QRect>{found})));
}

void TestTrimPad::trimmed_and_padded_data()
{
    QTest::addColumn<QImage>("cut");
    QTest::addColumn<TrimSettings>("settings");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QPoint>("at");   // where the content's top-left lands
    QTest::addColumn<QRgb>("corner"); // pixel (0, 0) of the result

    QTest::newRow("trim") << sprite_cut(CLEAR) << trim_with(0) << QSize(12, 8) << QPoint(0, 0) << INK;
    // Pad 3 on each side of the 12 x 8 sprite: 12 + 6 = 18 by 8 + 6 = 14, with the content at (3,
    // 3) and a transparent corner.
    QTest::newRow("pad 3, transparent") << sprite_cut(CLEAR) << trim_with(3) << QSize(18, 14) << QPoint(3, 3)
                                        << qRgba(0, 0, 0, 0);
    // With the background kept, the padding of a white cut is white; the next row, made
    // transparent, gets (0, 0, 0, 0) there instead.
    QTest::newRow("pad 2, white") << sprite_cut(WHITE) << trim_with(2) << QSize(16, 12) << QPoint(2, 2) << WHITE;
    QTest::newRow("pad 2, white made clear")
        << sprite_cut(WHITE) << trim_with(2, QSize(), true) << QSize(16, 12) << QPoint(2, 2) << qRgba(0, 0, 0, 0);
    // 64 - 12 = 52 split 26 / 26; 33 - 8 = 25 split 12 / 13.
    QTest::newRow("canvas 64x33") << sprite_cut(CLEAR) << trim_with(0, QSize(64, 33)) << QSize(64, 33)
                                  << QPoint(26, 12) << qRgba(0, 0, 0, 0);
    // A canvas exactly the content's size is accepted and adds no margin, so the corner is ink.
    QTest::newRow("canvas as large") << sprite_cut(WHITE) << trim_with(0, QSize(12, 8)) << QSize(12, 8)
                                     << QPoint(0, 0) << INK;
    TrimSettings untrimmed = trim_with(1);
    untrimmed.trim = false;
    // Untrimmed, the whole 40 x 30 cut is padded by 1: 42 x 32, with the sprite moved from (10, 6)
    // to (11, 7).
    QTest::newRow("untrimmed, pad 1") << sprite_cut(CLEAR) << untrimmed << QSize(42, 32) << QPoint(11, 7)
                                      << qRgba(0, 0, 0, 0);
}

void TestTrimPad::trimmed_and_padded()
{
    QFETCH(QImage, cut);
    QFETCH(TrimSettings, settings);
    QFETCH(QSize, size);
    QFETCH(QPoint, at);
    QFETCH(QRgb, corner);
    // The result is always checked as RGBA8888 here, whatever the background choice.
    const QImage out = trim_and_pad(cut, settings);
    QCOMPARE(out.size(), size);
    QCOMPARE(out.format(), QImage::Format_RGBA8888);
    QCOMPARE(out.pixelColor(0, 0).rgba(), corner);
    // The sprite, its hole and all, lands whole at `at`.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 12; ++x)
            QCOMPARE(out.pixelColor(at.x() + x, at.y() + y).rgba(), cut.pixelColor(10 + x, 6 + y).rgba());
}

// Made transparent: the white joined to the edge, not the white hole inside
// the sprite; colour stays stored under alpha 0.
void TestTrimPad::clearing_keeps_enclosed_background()
{
    const QImage out = trim_and_pad(sprite_cut(WHITE), trim_with(0, QSize(), true));
    QCOMPARE(out.size(), QSize(12, 8));
    QCOMPARE(out.pixelColor(5, 3).rgba(), WHITE); // the hole at (14..16, 8..10)
    TrimSettings keep = trim_with(0, QSize(), true);
    keep.trim = false;
    const QImage whole = trim_and_pad(sprite_cut(WHITE), keep);
    QCOMPARE(whole.size(), QSize(40, 30));
    // The white joined to the edge becomes alpha 0 while its colour stays white.
    QCOMPARE(whole.pixelColor(0, 0).rgba(), qRgba(255, 255, 255, 0));
    // (15, 9) lies inside the enclosed hole, which keeps full alpha.
    QCOMPARE(whole.pixelColor(15, 9).rgba(), WHITE);
    QCOMPARE(whole.pixelColor(10, 6).rgba(), INK);
    // Nothing to clear on a transparent cut.
    QCOMPARE(trim_and_pad(sprite_cut(CLEAR), keep), sprite_cut(CLEAR));
}

void TestTrimPad::wide_cuts_stay_wide()
{
    // The 8-bit sprite widened to 16 bits per channel; the result must stay RGBA64 and, narrowed
    // again, equal the 8-bit result, so no value shifts on the way.
    const QImage wide = sprite_cut(CLEAR).convertToFormat(QImage::Format_RGBA64);
    const QImage out = trim_and_pad(wide, trim_with(2));
    QCOMPARE(out.format(), QImage::Format_RGBA64);
    QCOMPARE(out.size(), QSize(16, 12));
    QCOMPARE(out.convertToFormat(QImage::Format_RGBA8888), trim_and_pad(sprite_cut(CLEAR), trim_with(2)));
}

void TestTrimPad::refusals_data()
{
    QTest::addColumn<QImage>("cut");
    QTest::addColumn<TrimSettings>("settings");
    QTest::addColumn<QString>("error");

    QTest::newRow("no content") << filled_image(10, 10, CLEAR) << trim_with(0) << "选区内没有内容，无法裁到内容";
    // The content is 12 wide and the canvas 11, so one dimension too small is enough to refuse,
    // though 8 fits in 40.
    QTest::newRow("larger than the canvas") << sprite_cut(CLEAR) << trim_with(0, QSize(11, 40))
                                            << "内容 (12x8) 大于画布 (11x40)";
    // Pad 100000 on each side: 12 + 200000 = 200012 by 8 + 200000 = 200008, over the pixel limit.
    QTest::newRow("beyond the pixel limit") << sprite_cut(CLEAR) << trim_with(100000)
                                            << "裁边结果尺寸过大 (200012x200008)";
    QTest::newRow("pad and canvas") << sprite_cut(CLEAR) << trim_with(2, QSize(64, 64))
                                    << "裁边参数无效：留边与画布只能选一个";
    // A null QImage stands for no cut at all.
    QTest::newRow("no cut") << QImage() << trim_with(0) << "没有图片";
}

void TestTrimPad::refusals()
{
    QFETCH(QImage, cut);
    QFETCH(TrimSettings, settings);
    QFETCH(QString, error);
    QCOMPARE(refusal(cut, settings), error);
}

void TestTrimPad::option_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("normal");

    // An empty text gives the normal form of all defaults, each key written out in a fixed order.
    QTest::newRow("empty: trim only") << "" << "trim=on,pad=0,background=keep,tolerance=24,threshold=0";
    QTest::newRow("pad") << "pad=4" << "trim=on,pad=4,background=keep,tolerance=24,threshold=0";
    QTest::newRow("canvas, transparent") << "canvas=64x48, background=transparent"
                                         << "trim=on,canvas=64x48,background=transparent,tolerance=24,threshold=0";
    // One number gives a square canvas, written back as 32x32.
    QTest::newRow("one number canvas") << "canvas=32" << "trim=on,canvas=32x32,background=keep,tolerance=24,threshold=0";
    QTest::newRow("untrimmed, all keys") << "trim=off,pad=8,background=keep,tolerance=10,threshold=3"
                                         << "trim=off,pad=8,background=keep,tolerance=10,threshold=3";
}

void TestTrimPad::option()
{
    QFETCH(QString, text);
    QFETCH(QString, normal);
    // Round trip: parse, write the normal form, parse that again to equal settings, and the
    // settings must pass trim_settings_problem too.
    const TrimOption option = parse_trim_option(text);
    QCOMPARE(option.error, QString());
    QCOMPARE(format_trim_option(option.settings), normal);
    const TrimOption again = parse_trim_option(normal);
    QCOMPARE(again.error, QString());
    QVERIFY(again.settings == option.settings);
    QCOMPARE(trim_settings_problem(option.settings), QString());
}

void TestTrimPad::bad_option_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("error");

    const QString bad = QStringLiteral("裁边参数无效：");
    // Pad together with canvas is refused already while parsing, with its own text beside the
    // refusal trim_and_pad gives.
    QTest::newRow("pad and canvas") << "pad=2,canvas=64" << bad + "pad 与 canvas 只能给出一个";
    QTest::newRow("negative pad") << "pad=-1" << bad + "pad=-1，应为 0 到 100000 的整数";
    QTest::newRow("zero canvas") << "canvas=0x5" << bad + "canvas=0x5，应为 宽x高 或一个整数，每个 1 到 100000";
    QTest::newRow("background word") << "background=white" << bad + "background=white，应为 keep|transparent 之一";
    QTest::newRow("trim word") << "trim=yes" << bad + "trim=yes，应为 on|off 之一";
    // An unknown key is reported with the list of the six keys accepted.
    QTest::newRow("unknown key")
        << "margin=2" << bad + "未知的键 margin（可用：trim, pad, canvas, background, tolerance, threshold）";
}

void TestTrimPad::bad_option()
{
    QFETCH(QString, text);
    QFETCH(QString, error);
    QCOMPARE(parse_trim_option(text).error, error);
}

QTEST_APPLESS_MAIN(TestTrimPad)
#include "tst_trim_pad.moc"
