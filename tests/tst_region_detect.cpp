/*
 * Tests detect_regions end to end on synthetic images: transparent and flat sprite sheets, sheets
 * damaged by a JPEG round trip, noisy scanner lids with turned prints, and grids of specks. Each
 * result is checked against expected box text, reason text or a turned rect. A plain reference
 * detector, built from a per-pixel rule, a breadth-first fill over eight neighbours, the pairwise
 * join and a clipped margin, is compared with the real one on random images. Other tests cover how
 * the background is resolved, how the border colour is sampled, minimum area, margin, reading
 * order, cancellation, input formats, angles on scans, the region caps and the parse and format
 * round trip of the option text.
 */
#include "region_boxes.h"
#include "region_detect.h"
#include "scan_maker.h"
#include "test_support.h"

#include <QBuffer>
#include <QImageWriter>
#include <QtTest>

#include <cstdlib>
#include <deque>
#include <random>

// Registers the three types with the meta-type system so QTest data columns can hold them; the
// settings, background and rotate columns below depend on this.
Q_DECLARE_METATYPE(DetectSettings)
Q_DECLARE_METATYPE(DetectBackground)
Q_DECLARE_METATYPE(DetectRotate)

namespace {

// Transparent white rather than transparent black, so the sampled border colour of such a canvas
// comes back as white with alpha 0.
const QRgb CLEAR = qRgba(255, 255, 255, 0); // transparent, with colour stored
const QRgb WHITE = qRgba(255, 255, 255, 255);

// Exact settings for the fixtures: every region counts, nothing joins,
// nothing grows.
DetectSettings exact(DetectBackground background)
{
    DetectSettings settings;
    settings.background = background;
    settings.min_area = 1;
    settings.merge_distance = 0;
    settings.margin = 0;
    // A fixed row tolerance of 5 instead of automatic; the rows that want the automatic value set
    // -1 themselves.
    settings.row_tolerance = 5;
    return settings;
}

// Sprites of every kind on a 40 x 30 canvas of background: a block, an L,
// a diagonal line (joined only through corners) and a faint block (alpha 1).
QImage sprite_sheet(QRgb background)
{
    // The L is a bar over columns 20..30 with a stem under its left end, 11 x 11 together from
    // (20, 2). The diagonal runs from (5, 20) to (12, 27), one pixel a step, so it is one region
    // only because corners connect.
    QImage image = filled_image(40, 30, background);
    fill_box(image, QRect(3, 4, 6, 6), qRgba(220, 20, 20, 255));
    fill_box(image, QRect(20, 2, 11, 2), qRgba(20, 20, 220, 255));
    fill_box(image, QRect(20, 4, 2, 9), qRgba(20, 20, 220, 255));
    for (int i = 0; i < 8; ++i)
        fill_box(image, QRect(5 + i, 20 + i, 1, 1), qRgba(0, 0, 0, 255));
    fill_box(image, QRect(33, 20, 4, 6), qRgba(10, 150, 10, 1));
    return image;
}
// Expected boxes in reading order at row tolerance 5: tops 2 and 4 share the first row and go by
// left, then the two boxes at top 20.
const QString SPRITES = QStringLiteral("3,4 6x6; 20,2 11x11; 5,20 8x8; 33,20 4x6");
const QString SPRITES_BUT_FAINT = QStringLiteral("3,4 6x6; 20,2 11x11; 5,20 8x8");

// Through a JPEG file of quality 80 and back, as a scan or a screenshot
// saved as JPEG arrives.
QImage through_jpeg(const QImage& image)
{
    // The image is written as RGB32 because JPEG keeps no alpha; read back and converted to
    // RGBA8888, every pixel is opaque, which is why Auto later resolves to the border colour.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(80);
    // qFatal ends the whole run here, so a missing JPEG writer shows up as one clear message
    // instead of rows failing on an empty image.
    if (!writer.write(image.convertToFormat(QImage::Format_RGB32)))
        qFatal("JPEG encoding failed: %s", qPrintable(writer.errorString()));
    return QImage::fromData(bytes, "JPEG").convertToFormat(QImage::Format_RGBA8888);
}

// The detection written out plainly: a per-pixel rule, a breadth-first fill
// per region, the slow pairwise join.
QVector<QRect> detect_plainly(const QImage& image, const DetectSettings& settings, bool by_colour, QRgb border)
{
    const int w = image.width();
    const int h = image.height();
    // Foreground when alpha is above the threshold and, when comparing by colour, when the largest
    // channel difference from the border colour, alpha included, is above the tolerance: at
    // tolerance 24 a channel 24 away stays background and one 25 away counts.
    const auto foreground = [&](int x, int y) {
        const QRgb p = image.pixelColor(x, y).rgba();
        if (qAlpha(p) <= settings.alpha_threshold)
            return false;
        if (!by_colour)
            return true;
        const int d = std::max({std::abs(qRed(p) - qRed(border)), std::abs(qGreen(p) - qGreen(border)),
                                std::abs(qBlue(p) - qBlue(border)), std::abs(qAlpha(p) - qAlpha(border))});
        return d > settings.tolerance;
    };
    // A pixel is marked when it is queued, not when popped, so none enters the queue twice and
    // area counts each pixel once.
    QVector<bool> seen(w * h, false);
    QVector<QRect> boxes;
    for (int y0 = 0; y0 < h; ++y0) {
        for (int x0 = 0; x0 < w; ++x0) {
            if (seen[y0 * w + x0] || !foreground(x0, y0))
                continue;
            std::deque<QPoint> queue{QPoint(x0, y0)};
            seen[y0 * w + x0] = true;
            // The box starts as the seed pixel and grows by the union with each popped pixel's 1 x
            // 1 rect, giving the bounding box of the region.
            QRect box(x0, y0, 1, 1);
            int area = 0;
            while (!queue.empty()) {
                const QPoint p = queue.front();
                queue.pop_front();
                ++area;
                box |= QRect(p, QSize(1, 1));
                // All eight neighbours are tried, so pixels touching only at a corner are one
                // region, as the diagonal sprite needs.
                for (int dy = -1; dy <= 1; ++dy) {
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int x = p.x() + dx;
                        const int y = p.y() + dy;
                        if (x < 0 || y < 0 || x >= w || y >= h || seen[y * w + x] || !foreground(x, y))
                            continue;
                        seen[y * w + x] = true;
                        queue.push_back(QPoint(x, y));
                    }
                }
            }
            // Area is the number of pixels, not the size of the box, so a thin diagonal can fail a
            // minimum its 15 x 15 box would pass.
            if (area >= settings.min_area)
                boxes << box;
        }
    }
    // Joining works on the boxes that passed the area filter; only afterwards does the margin grow
    // each box, and the growth is cut to the image, so grown boxes may overlap without joining.
    boxes = merge_boxes_by_pairs(boxes, settings.merge_distance);
    for (QRect& box : boxes)
        box = box.adjusted(-settings.margin, -settings.margin, settings.margin, settings.margin) & image.rect();
    return boxes;
}

// A turned rect painted with its pixel centres inside in colour.
void fill_turned(QImage& image, const TurnedRect& r, QRgb colour)
{
    // Each pixel in the turned rect's axis-aligned bounds, cut to the image, has its centre mapped
    // by turned_point about the rect's centre with the negated angle, and is filled when that
    // point lies inside the unturned rect.
    const QRectF bounds = turned_bounds(r).intersected(QRectF(image.rect()));
    // The loops end at the ceiling of right and bottom, so a pixel only partly inside the bounds
    // is still tested.
    for (int y = int(bounds.top()); y < int(std::ceil(bounds.bottom())); ++y) {
        for (int x = int(bounds.left()); x < int(std::ceil(bounds.right())); ++x) {
            if (r.rect.contains(turned_point(QPointF(x + 0.5, y + 0.5), r.rect.center(), -r.angle)))
                fill_box(image, QRect(x, y, 1, 1), colour);
        }
    }
}

// A scanner lid: level with sensor noise (sd 2) and a little grain.
QImage noisy_lid(int w, int h, int level, unsigned seed = 9)
{
    // With the default seed of 9 every lid of a given size is the same from run to run; each grey
    // value is rounded and clamped to 0..255, written to red, green and blue alike, with alpha
    // 255.
    std::mt19937 random(seed);
    std::normal_distribution<double> noise(0, 2);
    QImage image(w, h, QImage::Format_RGBA8888);
    for (int y = 0; y < h; ++y) {
        uchar* row = image.scanLine(y);
        for (int x = 0; x < w; ++x) {
            const double v = level + noise(random);
            row[4 * x] = row[4 * x + 1] = row[4 * x + 2] = uchar(std::min(255.0, std::max(0.0, std::round(v))));
            row[4 * x + 3] = 255;
        }
    }
    return image;
}

// A turned print on a noisy lid: a white border of the given width a few
// levels lighter than the lid, and a picture inside.
QImage print_on_lid(const TurnedRect& print, int border)
{
    // Lid at 228 and print at 244, 244, 242: at most 16 levels apart, less than the default
    // tolerance of 24.
    QImage image = noisy_lid(600, 450, 228);
    fill_turned(image, print, qRgba(244, 244, 242, 255));
    TurnedRect picture = print;
    // The picture is the print shrunk by border on every side, so it keeps the print's centre and
    // angle.
    picture.rect.adjust(border, border, -border, -border);
    fill_turned(image, picture, qRgba(70, 110, 160, 255));
    return image;
}

// The difference is folded by whole multiples of 90 into [-45, 45] and made positive: 89.8 against
// 0 gives 89.8 - 90 = -0.2, an error of 0.2, so a rect reported with its sides swapped is not
// counted wrong.
double angle_error(double a, double b)
{
    double d = a - b;
    d -= 90 * std::round(d / 90);
    return std::abs(d);
}

// One pixel every other column and row: as many separate specks as fit.
QImage specks(int w, int h)
{
    // A 2000 x 2000 image gives 1000 x 1000 specks, 220 x 200 gives 11000; one empty pixel lies
    // between neighbours, even diagonally, so they stay apart at merge 0 and join at merge 1.
    QImage image = filled_image(w, h, CLEAR);
    for (int y = 0; y < h; y += 2) {
        for (int x = 0; x < w; x += 2)
            fill_box(image, QRect(x, y, 1, 1), qRgba(0, 0, 0, 255));
    }
    return image;
}

} // namespace

class TestRegionDetect : public QObject
{
    Q_OBJECT

private slots:
    void sprites_data();
    void sprites();
    void sprites_on_white_after_jpeg();
    void touching_data();
    void touching();
    void minimum_area_counts_pixels_data();
    void minimum_area_counts_pixels();
    void margin_is_clipped_to_the_image();
    void reading_order_in_rows();
    void background_choice_data();
    void background_choice();
    void border_colour_is_the_most_frequent();
    void no_regions_data();
    void no_regions();
    void cancelled_before_the_first_row();
    void other_formats_are_converted();
    void matches_a_plain_detection_data();
    void matches_a_plain_detection();
    void a_million_specks_join_or_stop();
    void turning_data();
    void turning();
    void tilted_neighbours_stay_apart();
    void automatic_minimum_area_data();
    void automatic_minimum_area();
    void print_border_joins_the_photo();
    void sprite_sheets_keep_their_boxes();
    void generated_scans_are_found_with_defaults();
    void hostile_scans_stay_bounded_data();
    void hostile_scans_stay_bounded();
    void option_data();
    void option();
    void bad_option_data();
    void bad_option();
};

void TestRegionDetect::sprites_data()
{
    QTest::addColumn<QImage>("image");
    QTest::addColumn<DetectSettings>("settings");
    QTest::addColumn<QString>("boxes");

    const QImage on_clear = sprite_sheet(CLEAR);
    const QImage on_white = sprite_sheet(WHITE);
    // Transparent background with every other setting exact; the rows below change one setting at
    // a time.
    DetectSettings settings = exact(DetectBackground::Transparent);
    QTest::newRow("transparent") << on_clear << settings << SPRITES;
    // Foreground needs alpha above the threshold, so at threshold 1 the block of alpha 1 becomes
    // background.
    settings.alpha_threshold = 1;
    QTest::newRow("transparent, threshold 1 drops the faint one") << on_clear << settings << SPRITES_BUT_FAINT;
    QTest::newRow("auto on transparent") << on_clear << exact(DetectBackground::Auto) << SPRITES;
    // Against white, the faint sprite differs by 254 in alpha.
    QTest::newRow("white border colour") << on_white << exact(DetectBackground::Border) << SPRITES;
    QTest::newRow("auto on white") << on_white << exact(DetectBackground::Auto) << SPRITES;
    settings = exact(DetectBackground::Border);
    settings.alpha_threshold = 1;
    QTest::newRow("white, threshold 1") << on_white << settings << SPRITES_BUT_FAINT;

    QImage near_white = filled_image(30, 10, WHITE);
    // The first block is 5 from white in each colour channel, the second 24 from white in blue
    // only; the three rows put the tolerance on either side of 24 and well under 5.
    fill_box(near_white, QRect(2, 2, 5, 5), qRgba(250, 250, 250, 255));
    fill_box(near_white, QRect(20, 3, 4, 4), qRgba(255, 255, 231, 255));
    settings = exact(DetectBackground::Border);
    settings.tolerance = 24;
    QTest::newRow("within tolerance 24 is background") << near_white << settings << "";
    settings.tolerance = 23;
    QTest::newRow("24 away is foreground at tolerance 23") << near_white << settings << "20,3 4x4";
    settings.tolerance = 4;
    QTest::newRow("tolerance 4") << near_white << settings << "2,2 5x5; 20,3 4x4";

    // In transparent mode, colour never counts: an opaque photo is one region.
    QTest::newRow("opaque image, transparent mode")
        << on_white << exact(DetectBackground::Transparent) << "0,0 40x30";
}

void TestRegionDetect::sprites()
{
    QFETCH(QImage, image);
    QFETCH(DetectSettings, settings);
    QFETCH(QString, boxes);
    const DetectResult result = detect_regions(image, settings);
    QCOMPARE(rects_text(result.boxes), boxes);
    // A reason is given exactly when no box is found.
    QCOMPARE(result.reason.isEmpty(), !boxes.isEmpty());
    QVERIFY(!result.cancelled);
    // On flat or transparent backgrounds every region is its box, unturned.
    QCOMPARE(result.regions.size(), result.boxes.size());
    for (int i = 0; i < result.regions.size(); ++i)
        QCOMPARE(result.regions.at(i), (TurnedRect{QRectF(result.boxes.at(i)), 0}));
}

// Textured sprites on white, through JPEG: the ringing around the edges stays
// within the tolerance, the sprites far outside it, and the boxes are exact.
void TestRegionDetect::sprites_on_white_after_jpeg()
{
    QImage image = filled_image(96, 64, WHITE);
    const QVector<QPair<QRect, QRgb>> sprites{
        {QRect(37, 5, 13, 25), qRgba(20, 20, 120, 255)}, {QRect(5, 7, 20, 14), qRgba(200, 30, 30, 255)},
        {QRect(61, 9, 27, 11), qRgba(30, 140, 40, 255)}, {QRect(9, 38, 17, 19), qRgba(90, 60, 20, 255)},
        {QRect(45, 41, 33, 12), qRgba(0, 0, 0, 255)},
    };
    for (const auto& sprite : sprites) {
        const QRect& r = sprite.first;
        for (int y = r.top(); y <= r.bottom(); ++y) {
            for (int x = r.left(); x <= r.right(); ++x) {
                // Each pixel gets a shade of 0 to 32 added, ((x * 7 + y * 13) mod 9) * 4, so the
                // sprites are textured and JPEG has detail to blur.
                const int shade = ((x * 7 + y * 13) % 9) * 4;
                const QRgb c = sprite.second;
                fill_box(image, QRect(x, y, 1, 1),
                         qRgba(qMin(255, qRed(c) + shade), qMin(255, qGreen(c) + shade),
                               qMin(255, qBlue(c) + shade), 255));
            }
        }
    }
    const QImage noisy = through_jpeg(image);
    // Unless JPEG changed the pixels, the rows below would show nothing about ringing.
    QVERIFY(noisy != image);

    DetectSettings settings = exact(DetectBackground::Auto);
    // At tolerance 64 the ringing around the edges counts as background and the 16-pixel minimum
    // drops any small leftovers, so the exact sprite boxes come back.
    settings.tolerance = 64;
    settings.min_area = 16;
    settings.row_tolerance = -1;
    const DetectResult result = detect_regions(noisy, settings);
    // Every pixel is opaque after JPEG, so Auto picks the border colour.
    QCOMPARE(result.background, DetectBackground::Border);
    QCOMPARE(rects_text(result.boxes), "5,7 20x14; 37,5 13x25; 61,9 27x11; 9,38 17x19; 45,41 33x12");

    // The default tolerance takes the ringing in: boxes only grow, and stay apart.
    settings.tolerance = 24;
    const DetectResult loose = detect_regions(noisy, settings);
    // Boxes are matched by index, so reading order must be the same at both tolerances.
    QCOMPARE(loose.boxes.size(), sprites.size());
    for (int i = 0; i < loose.boxes.size(); ++i)
        QVERIFY2(loose.boxes.at(i).contains(result.boxes.at(i)), qPrintable(rects_text(loose.boxes)));
}

void TestRegionDetect::touching_data()
{
    QTest::addColumn<QRect>("second"); // the first sprite is (10, 10) 5 x 5
    QTest::addColumn<int>("merge");
    QTest::addColumn<QString>("boxes");

    QTest::newRow("sharing an edge") << QRect(15, 10, 5, 5) << 0 << "10,10 10x5";
    // Corner to corner joins even at merge 0, since regions connect through corners.
    QTest::newRow("corner to corner") << QRect(15, 15, 5, 5) << 0 << "10,10 10x10";
    QTest::newRow("one pixel apart") << QRect(16, 10, 5, 5) << 0 << "10,10 5x5; 16,10 5x5";
    QTest::newRow("one pixel apart, merge 1") << QRect(16, 10, 5, 5) << 1 << "10,10 11x5";
    QTest::newRow("two pixels apart, merge 1") << QRect(17, 10, 5, 5) << 1 << "10,10 5x5; 17,10 5x5";
    // The first sprite covers rows 10..14 and the second starts at 19: rows 15..18 are four free
    // rows, so merge 4 joins them, while a start at 20 leaves five and they stay apart.
    QTest::newRow("four apart below, merge 4") << QRect(10, 19, 5, 5) << 4 << "10,10 5x14";
    QTest::newRow("five apart below, merge 4") << QRect(10, 20, 5, 5) << 4 << "10,10 5x5; 10,20 5x5";
    QTest::newRow("diagonal, one apart each way") << QRect(16, 16, 5, 5) << 0 << "10,10 5x5; 16,16 5x5";
    QTest::newRow("diagonal, merge 1") << QRect(16, 16, 5, 5) << 1 << "10,10 11x11";
}

void TestRegionDetect::touching()
{
    QFETCH(QRect, second);
    QFETCH(int, merge);
    QFETCH(QString, boxes);
    QImage image = filled_image(40, 40, CLEAR);
    fill_box(image, QRect(10, 10, 5, 5), qRgba(200, 0, 0, 255));
    fill_box(image, second, qRgba(0, 0, 200, 255));
    DetectSettings settings = exact(DetectBackground::Transparent);
    settings.merge_distance = merge;
    QCOMPARE(rects_text(detect_regions(image, settings).boxes), boxes);
}

void TestRegionDetect::minimum_area_counts_pixels_data()
{
    QTest::addColumn<int>("min_area");
    QTest::addColumn<QString>("boxes");

    // A speck; a 4 x 4 block (16 pixels); a 15-pixel diagonal whose box is 15 x 15.
    QTest::newRow("1 keeps the speck") << 1 << "2,2 1x1; 10,2 4x4; 20,2 15x15";
    QTest::newRow("2 drops the speck") << 2 << "10,2 4x4; 20,2 15x15";
    // The diagonal has exactly 15 pixels, so a minimum of 15 still keeps it.
    QTest::newRow("15") << 15 << "10,2 4x4; 20,2 15x15";
    QTest::newRow("16: the diagonal's pixels count, not its box") << 16 << "10,2 4x4";
}

void TestRegionDetect::minimum_area_counts_pixels()
{
    QFETCH(int, min_area);
    QFETCH(QString, boxes);
    QImage image = filled_image(40, 20, WHITE);
    fill_box(image, QRect(2, 2, 1, 1), qRgba(0, 0, 0, 255));
    fill_box(image, QRect(10, 2, 4, 4), qRgba(0, 0, 0, 255));
    for (int i = 0; i < 15; ++i)
        fill_box(image, QRect(20 + i, 2 + i, 1, 1), qRgba(0, 0, 0, 255));
    DetectSettings settings = exact(DetectBackground::Border);
    settings.min_area = min_area;
    QCOMPARE(rects_text(detect_regions(image, settings).boxes), boxes);
}

void TestRegionDetect::margin_is_clipped_to_the_image()
{
    // Margin 2 would push the corner blocks out of the 30 x 20 image: the block at the origin
    // grows to (-2, -2)..(4, 4) and is cut to 0,0 5x5, the far one likewise to 25,15 5x5.
    QImage image = filled_image(30, 20, CLEAR);
    fill_box(image, QRect(0, 0, 3, 3), qRgba(9, 9, 9, 255));
    fill_box(image, QRect(12, 8, 4, 4), qRgba(9, 9, 9, 255));
    fill_box(image, QRect(27, 17, 3, 3), qRgba(9, 9, 9, 255));
    DetectSettings settings = exact(DetectBackground::Transparent);
    settings.margin = 2;
    QCOMPARE(rects_text(detect_regions(image, settings).boxes), "0,0 5x5; 10,6 8x8; 25,15 5x5");
    // The margin comes after joining: grown boxes may overlap, they stay two.
    QImage pair = filled_image(30, 10, CLEAR);
    fill_box(pair, QRect(2, 2, 3, 3), qRgba(9, 9, 9, 255));
    fill_box(pair, QRect(8, 2, 3, 3), qRgba(9, 9, 9, 255));
    // The blocks leave columns 5..7 free, three apart, so merge 0 keeps them two; grown by 2 they
    // span 0..6 and 6..12 and share column 6.
    QCOMPARE(rects_text(detect_regions(pair, settings).boxes), "0,0 7x7; 6,0 7x7");
}

void TestRegionDetect::reading_order_in_rows()
{
    // Three rows of sprites of different heights, tops up to 6 apart in a row.
    QImage image = filled_image(100, 100, WHITE);
    const QVector<QRect> placed{QRect(70, 4, 10, 12),  QRect(5, 0, 12, 20),   QRect(40, 6, 8, 8),
                                QRect(60, 40, 12, 20), QRect(10, 45, 20, 10), QRect(35, 80, 10, 10)};
    for (const QRect& r : placed)
        fill_box(image, r, qRgba(40, 40, 40, 255));
    DetectSettings settings = exact(DetectBackground::Border);
    settings.row_tolerance = -1; // half the median height: 6
    QCOMPARE(rects_text(detect_regions(image, settings).boxes),
             "5,0 12x20; 40,6 8x8; 70,4 10x12; 10,45 20x10; 60,40 12x20; 35,80 10x10");
    // At 0 every distinct top opens its own row, so the first three come by top: 0, 4, 6.
    settings.row_tolerance = 0;
    QCOMPARE(rects_text(detect_regions(image, settings).boxes),
             "5,0 12x20; 70,4 10x12; 40,6 8x8; 60,40 12x20; 10,45 20x10; 35,80 10x10");
}

void TestRegionDetect::background_choice_data()
{
    QTest::addColumn<QImage>("image");
    QTest::addColumn<DetectBackground>("resolved");
    QTest::addColumn<quint32>("colour");

    // border_colour packs red into the top byte down to alpha in the lowest, so transparent white
    // is 0xFFFFFF00 and opaque white 0xFFFFFFFF.
    QTest::newRow("transparent") << sprite_sheet(CLEAR) << DetectBackground::Transparent
                                 << quint32(0xFFFFFF00);
    QTest::newRow("white") << sprite_sheet(WHITE) << DetectBackground::Border << quint32(0xFFFFFFFF);
    // 4 x 3: 10 outermost pixels; 5 transparent is half, enough for transparent.
    QImage half = filled_image(4, 3, qRgba(1, 2, 3, 255));
    fill_box(half, QRect(0, 0, 4, 1), CLEAR);
    fill_box(half, QRect(0, 1, 1, 1), CLEAR);
    QTest::newRow("half transparent") << half << DetectBackground::Transparent << quint32(0x010203FF);
    // Making the left pixel of the middle row opaque leaves 4 of 10 outermost pixels transparent,
    // under half, so Border wins; in the half case the counts tie at five and the lower packed
    // value 0x010203FF is the colour.
    QImage under_half = half;
    fill_box(under_half, QRect(0, 1, 1, 1), qRgba(1, 2, 3, 255));
    QTest::newRow("under half transparent") << under_half << DetectBackground::Border << quint32(0x010203FF);
}

void TestRegionDetect::background_choice()
{
    QFETCH(QImage, image);
    QFETCH(DetectBackground, resolved);
    QFETCH(quint32, colour);
    const DetectResult result = detect_regions(image, exact(DetectBackground::Auto));
    QCOMPARE(result.background, resolved);
    QCOMPARE(result.border_colour, colour);
}

void TestRegionDetect::border_colour_is_the_most_frequent()
{
    // 5 x 4: 14 outermost pixels, each counted once, the corners too.
    QImage image = filled_image(5, 4, qRgba(0, 0, 0, 255)); // the inside never counts
    fill_box(image, QRect(0, 0, 5, 1), qRgba(200, 200, 200, 255));
    fill_box(image, QRect(0, 3, 5, 1), qRgba(100, 100, 100, 255));
    fill_box(image, QRect(0, 1, 1, 2), qRgba(100, 100, 100, 255));
    fill_box(image, QRect(4, 1, 1, 2), qRgba(200, 200, 200, 255));
    fill_box(image, QRect(1, 1, 3, 2), qRgba(7, 7, 7, 255));
    BorderSample sample = sample_border(image, 0);
    QCOMPARE(sample.pixels, qint64(14));
    QCOMPARE(sample.transparent, qint64(0));
    // 7 each: the tie goes to the lower value.
    QCOMPARE(sample.colour, quint32(0x646464FF));
    // The top row and right column give 200 seven times, the bottom row and left column give 100
    // seven times; repainting the bottom-right corner moves one count over, 8 against 6, and 200
    // wins.
    fill_box(image, QRect(4, 3, 1, 1), qRgba(200, 200, 200, 255));
    QCOMPARE(sample_border(image, 0).colour, quint32(0xC8C8C8FF));

    // A single pixel is its whole border; at threshold 8 its alpha of 8 counts as transparent, so
    // transparent means alpha at or below the threshold.
    const QImage one = filled_image(1, 1, qRgba(5, 6, 7, 8));
    sample = sample_border(one, 8);
    QCOMPARE(sample.pixels, qint64(1));
    QCOMPARE(sample.transparent, qint64(1));
    QCOMPARE(sample.colour, quint32(0x05060708));
}

void TestRegionDetect::no_regions_data()
{
    QTest::addColumn<QImage>("image");
    QTest::addColumn<DetectSettings>("settings");
    QTest::addColumn<QString>("reason");

    QTest::newRow("no image") << QImage() << DetectSettings() << "没有图片";
    QTest::newRow("all background") << filled_image(50, 40, WHITE) << DetectSettings()
                                    << "未找到区域：整张图片都是背景";
    // With default settings the minimum area is automatic, 16 on a transparent image, so three 3 x
    // 3 blocks of 9 pixels all fall under it.
    QImage small = filled_image(50, 40, CLEAR);
    for (int i = 0; i < 3; ++i)
        fill_box(small, QRect(5 + 10 * i, 5, 3, 3), qRgba(0, 0, 0, 255));
    QTest::newRow("all below the minimum area")
        << small << DetectSettings() << "未找到区域：3 个区域都小于最小面积 16 像素";
    DetectSettings settings = exact(DetectBackground::Transparent);
    // 220 x 200 specks make 11000 regions, over the region cap of 10000 but under the candidate
    // cap; 700 x 700 makes 122500 and trips the candidate cap of 100000 instead.
    QTest::newRow("over the region cap")
        << specks(220, 200) << settings << "找到 11000 个区域，超过上限 10000 个；请调大最小面积或合并距离";
    QTest::newRow("over the candidate cap")
        << specks(700, 700) << settings << "区域过多（超过 100000 个），请调大最小面积、容差或合并距离";
    // Settings out of range come back as a reason with no boxes, in the same form as an empty
    // result, not as a failure.
    settings.tolerance = 255;
    QTest::newRow("tolerance 255") << specks(10, 10) << settings << "透明阈值和容差应为 0 到 254";
    settings = DetectSettings();
    settings.min_area = 0;
    QTest::newRow("minimum area 0") << specks(10, 10) << settings << "最小面积应为 1 到 100000000 像素";
    settings = DetectSettings();
    settings.margin = -1;
    QTest::newRow("negative margin") << specks(10, 10) << settings << "合并距离和边距应为 0 到 100000 像素";
    settings = DetectSettings();
    settings.row_tolerance = -2;
    QTest::newRow("row tolerance -2") << specks(10, 10) << settings << "行分组容差应为自动或 0 到 100000 像素";
}

void TestRegionDetect::no_regions()
{
    QFETCH(QImage, image);
    QFETCH(DetectSettings, settings);
    QFETCH(QString, reason);
    const DetectResult result = detect_regions(image, settings);
    QCOMPARE(result.reason, reason);
    QVERIFY(result.boxes.isEmpty());
    QVERIFY(!result.cancelled);
}

void TestRegionDetect::cancelled_before_the_first_row()
{
    // A flag already set when the call starts ends detection with the cancelled reason and no
    // boxes.
    const std::atomic<bool> cancel{true};
    const DetectResult result = detect_regions(sprite_sheet(CLEAR), DetectSettings(), &cancel);
    QVERIFY(result.cancelled);
    QCOMPARE(result.reason, QStringLiteral("已取消"));
    QVERIFY(result.boxes.isEmpty());
    // A flag left false changes nothing: the boxes are those of a run without one.
    const std::atomic<bool> go_on{false};
    QCOMPARE(rects_text(detect_regions(sprite_sheet(CLEAR), exact(DetectBackground::Auto), &go_on).boxes),
             SPRITES);
}

void TestRegionDetect::other_formats_are_converted()
{
    const QImage rgba = sprite_sheet(CLEAR);
    // Straight, premultiplied and 16-bit-per-channel copies of the same sheet must all give the
    // same boxes.
    for (QImage::Format format :
         {QImage::Format_ARGB32, QImage::Format_ARGB32_Premultiplied, QImage::Format_RGBA64}) {
        const DetectResult result =
            detect_regions(rgba.convertToFormat(format), exact(DetectBackground::Auto));
        QCOMPARE(rects_text(result.boxes), SPRITES);
    }
}

void TestRegionDetect::matches_a_plain_detection_data()
{
    QTest::addColumn<int>("seed");
    QTest::addColumn<DetectSettings>("settings");

    DetectSettings settings = exact(DetectBackground::Transparent);
    QTest::newRow("transparent, all regions") << 1 << settings;
    settings.alpha_threshold = 100;
    settings.min_area = 3;
    QTest::newRow("threshold 100, min area 3") << 2 << settings;
    settings = exact(DetectBackground::Border);
    settings.merge_distance = 2;
    settings.margin = 1;
    QTest::newRow("border colour, merge 2, margin 1") << 3 << settings;
    settings.tolerance = 60;
    settings.min_area = 5;
    settings.merge_distance = 5;
    QTest::newRow("tolerance 60, merge 5") << 4 << settings;
}

// Random blobs and noise on a grey field, against the plain detection.
void TestRegionDetect::matches_a_plain_detection()
{
    QFETCH(int, seed);
    QFETCH(DetectSettings, settings);
    std::mt19937 random{unsigned(seed)};
    const auto pick = [&random](int lo, int hi) { return lo + int(random() % unsigned(hi - lo + 1)); };
    for (int round = 0; round < 12; ++round) {
        const int w = pick(1, 90);
        const int h = pick(1, 70);
        // The field is grey, opaque or fully transparent at random, so both kinds of canvas meet
        // each settings row.
        const QRgb field = qRgba(128, 128, 128, pick(0, 1) ? 255 : 0);
        QImage image = filled_image(w, h, field);
        for (int i = pick(0, 25); i > 0; --i) {
            const QRgb c = qRgba(pick(0, 255), pick(0, 255), pick(0, 255), pick(0, 255));
            fill_box(image, QRect(pick(-3, w), pick(-3, h), pick(1, 12), pick(1, 12)), c);
        }
        for (int i = pick(0, 200); i > 0; --i)
            fill_box(image, QRect(pick(0, w), pick(0, h), 1, 1), qRgba(pick(0, 255), 128, 128, pick(0, 255)));
        const DetectResult result = detect_regions(image, settings);
        // The reference takes the background and border colour the detector resolved, so only the
        // finding and joining of regions is compared, not how the background was chosen.
        const bool by_colour = result.background == DetectBackground::Border;
        // The packed colour is unpacked byte by byte, red from the top byte down to alpha, into
        // the QRgb the reference rule compares with.
        const QRgb border = qRgba(int(result.border_colour >> 24), int(result.border_colour >> 16) & 0xFF,
                                  int(result.border_colour >> 8) & 0xFF, int(result.border_colour) & 0xFF);
        const QVector<QRect> expected = sorted_boxes(detect_plainly(image, settings, by_colour, border));
        // When the reference finds nothing, the detector must give a reason; there are no boxes to
        // compare.
        if (expected.isEmpty()) {
            QVERIFY(!result.reason.isEmpty());
            continue;
        }
        QCOMPARE(rects_text(sorted_boxes(result.boxes)), rects_text(expected));
        // Boxes are compared sorted above; this line checks separately that the detector already
        // returns them in reading order at the row's tolerance.
        QCOMPARE(result.boxes, reading_order(result.boxes, settings.row_tolerance));
    }
}

// Hostile input, a million one-pixel specks: joined into one box when they
// are close enough, otherwise stopped by the candidate cap; either way soon.
void TestRegionDetect::a_million_specks_join_or_stop()
{
    // At merge 1 every speck reaches its neighbours, so all join; the last speck sits at 1998,
    // making the box 1999 wide and high.
    const QImage image = specks(2000, 2000);
    DetectSettings settings = exact(DetectBackground::Transparent);
    settings.merge_distance = 1;
    QCOMPARE(rects_text(detect_regions(image, settings).boxes), "0,0 1999x1999");
    settings.merge_distance = 0;
    QCOMPARE(detect_regions(image, settings).reason,
             QStringLiteral("区域过多（超过 100000 个），请调大最小面积、容差或合并距离"));
    // With minimum area 2 the reason is no longer the candidate cap: all 1000000 one-pixel regions
    // are reported as under the minimum.
    settings.min_area = 2;
    QCOMPARE(detect_regions(image, settings).reason,
             QStringLiteral("未找到区域：1000000 个区域都小于最小面积 2 像素"));
}

void TestRegionDetect::turning_data()
{
    QTest::addColumn<QImage>("image");
    QTest::addColumn<DetectRotate>("rotate");
    QTest::addColumn<double>("angle"); // of the one region proposed

    // The same card turned 10 degrees on a flat white page and on a noisy lid: under Auto it comes
    // back turned only on the lid, On turns it on the page too, Off keeps it straight on the lid.
    const TurnedRect card{QRectF(150, 100, 300, 200), 10};
    QImage flat = filled_image(600, 400, WHITE);
    fill_turned(flat, card, qRgba(60, 90, 30, 255));
    QImage scan = noisy_lid(600, 400, 225);
    fill_turned(scan, card, qRgba(60, 90, 30, 255));
    QTest::newRow("flat, auto: straight") << flat << DetectRotate::Auto << 0.0;
    QTest::newRow("flat, on: turned") << flat << DetectRotate::On << 10.0;
    QTest::newRow("scan, auto: turned") << scan << DetectRotate::Auto << 10.0;
    QTest::newRow("scan, off: straight") << scan << DetectRotate::Off << 0.0;
    QImage upright = noisy_lid(600, 400, 225);
    fill_box(upright, QRect(150, 100, 300, 200), qRgba(60, 90, 30, 255));
    QTest::newRow("scan, upright photo: straight") << upright << DetectRotate::Auto << 0.0;
    // A disc and an upright block on the same lid must both come back at angle 0 under Auto.
    QImage disc = noisy_lid(600, 400, 225);
    for (int y = 0; y < 400; ++y)
        for (int x = 0; x < 600; ++x)
            if (std::hypot(x + 0.5 - 300, y + 0.5 - 200) < 120)
                fill_box(disc, QRect(x, y, 1, 1), qRgba(60, 90, 30, 255));
    QTest::newRow("scan, a disc: straight") << disc << DetectRotate::Auto << 0.0;
}

void TestRegionDetect::turning()
{
    QFETCH(QImage, image);
    QFETCH(DetectRotate, rotate);
    QFETCH(double, angle);
    DetectSettings settings;
    settings.rotate = rotate;
    // Margin 0 so the region is compared with the card as painted, without growth.
    settings.margin = 0;
    const DetectResult result = detect_regions(image, settings);
    QCOMPARE(result.regions.size(), 1);
    const TurnedRect region = result.regions.first();
    // 0.15 degrees of slack around the expected angle.
    QVERIFY2(std::abs(region.angle - angle) <= 0.15, qPrintable(QString::number(region.angle)));
    // Whole-pixel sides and corner, whatever the angle.
    QCOMPARE(region.rect, QRectF(region.rect.toRect()));
    // The straight box is the turned rect's bounds widened to whole pixels and cut to the image.
    QCOMPARE(result.boxes.first(), turned_bounds(region).toAlignedRect() & image.rect());
    if (angle != 0) {
        QVERIFY(turned_iou(region, TurnedRect{QRectF(150, 100, 300, 200), 10}) > 0.97);
        // The angle is proposed in tenths of a degree.
        QCOMPARE(std::round(region.angle * 10) / 10, region.angle);
    }
}

// Two tilted photos close together: their boxes overlap, the photos do not.
void TestRegionDetect::tilted_neighbours_stay_apart()
{
    // The rects are 30 pixels apart when straight; turned 12 degrees their bounds widen enough to
    // overlap, which the first check confirms.
    QImage scan = noisy_lid(700, 400, 225);
    const TurnedRect left{QRectF(60, 80, 240, 220), 12};
    const TurnedRect right{QRectF(330, 90, 240, 220), 12};
    fill_turned(scan, left, qRgba(200, 40, 40, 255));
    fill_turned(scan, right, qRgba(40, 40, 200, 255));
    QVERIFY(turned_bounds(left).intersects(turned_bounds(right)));
    DetectSettings settings;
    settings.margin = 0;
    const DetectResult turned = detect_regions(scan, settings);
    QCOMPARE(turned.regions.size(), 2);
    QVERIFY(turned_iou(turned.regions.at(0), left) > 0.97);
    QVERIFY(turned_iou(turned.regions.at(1), right) > 0.97);
    // With rotation off the two overlapping straight boxes make a single region.
    settings.rotate = DetectRotate::Off;
    QCOMPARE(detect_regions(scan, settings).regions.size(), 1);
}

void TestRegionDetect::automatic_minimum_area_data()
{
    QTest::addColumn<QImage>("image");
    QTest::addColumn<int>("min_area");
    QTest::addColumn<QString>("boxes");

    // Transparent: 16, as always.
    QImage clear = filled_image(200, 200, CLEAR);
    fill_box(clear, QRect(10, 10, 4, 4), qRgba(9, 9, 9, 255));
    // 3 x 5 is 15 pixels, one under 16, so only the 4 x 4 block is kept.
    fill_box(clear, QRect(50, 50, 3, 5), qRgba(9, 9, 9, 255));
    QTest::newRow("transparent") << clear << 16 << "10,10 4x4";
    // Opaque, 1000 x 1000: 0.02 % of the image is 200, 1 % of the largest
    // (500 x 500) is 2500; the lesser wins.
    QImage page = filled_image(1000, 1000, WHITE);
    fill_box(page, QRect(100, 100, 500, 500), qRgba(9, 9, 9, 255));
    fill_box(page, QRect(700, 100, 15, 13), qRgba(9, 9, 9, 255)); // 195 pixels
    fill_box(page, QRect(700, 300, 15, 14), qRgba(9, 9, 9, 255)); // 210 pixels
    QTest::newRow("opaque, 0.02 % of the image") << page << 200 << "100,100 500x500; 700,300 15x14";
    // 1 % of a largest region of 40 x 40 is 16: the floor.
    QImage small = filled_image(1000, 1000, WHITE);
    fill_box(small, QRect(100, 100, 40, 40), qRgba(9, 9, 9, 255));
    fill_box(small, QRect(300, 100, 4, 4), qRgba(9, 9, 9, 255));
    // Again 15 pixels against the floor of 16: dropped, while the 4 x 4 block of exactly 16 stays.
    fill_box(small, QRect(500, 100, 3, 5), qRgba(9, 9, 9, 255));
    QTest::newRow("opaque, 1 % of the largest") << small << 16 << "100,100 40x40; 300,100 4x4";
}

void TestRegionDetect::automatic_minimum_area()
{
    QFETCH(QImage, image);
    QFETCH(int, min_area);
    QFETCH(QString, boxes);
    DetectSettings settings;
    settings.margin = 0;
    const DetectResult result = detect_regions(image, settings);
    // result.min_area gives the minimum that was used once the automatic choice was made.
    QCOMPARE(result.min_area, min_area);
    QCOMPARE(rects_text(result.boxes), boxes);
}

// A white print border only a few levels lighter than the lid does not stand
// out pixel by pixel; it belongs to the photo all the same.
void TestRegionDetect::print_border_joins_the_photo()
{
    const TurnedRect print{QRectF(150, 100, 300, 220), -6};
    const QImage image = print_on_lid(print, 20);
    DetectSettings settings;
    settings.margin = 0;
    const DetectResult result = detect_regions(image, settings);
    QVERIFY(result.textured);
    QCOMPARE(result.regions.size(), 1);
    QVERIFY2(turned_iou(result.regions.first(), print) > 0.95,
             qPrintable(QString::number(turned_iou(result.regions.first(), print))));
    // Within 0.2 degrees of -6, with sides swapped by 90 degrees still accepted through
    // angle_error.
    QVERIFY(angle_error(result.regions.first().angle, -6) <= 0.2);
    // An upright one too, through JPEG.
    const TurnedRect upright{QRectF(100, 90, 320, 240), 0};
    const DetectResult straight = detect_regions(through_jpeg(print_on_lid(upright, 25)), settings);
    QCOMPARE(straight.regions.size(), 1);
    QVERIFY(turned_iou(straight.regions.first(), upright) > 0.95);
}

// Generated sprite sheets on transparency: the defaults give exactly what
// the old defaults gave (16 pixels, straight boxes), unturned.
void TestRegionDetect::sprite_sheets_keep_their_boxes()
{
    for (quint32 seed : {1u, 2u}) {
        const Sample sheet = make_sample(SampleKind::SpritesTransparent, seed);
        // before pins the minimum to 16 and rotation off; the defaults must reach the same boxes,
        // and the emptiness check keeps the equality from passing on two empty results.
        DetectSettings before;
        before.min_area = 16;
        before.rotate = DetectRotate::Off;
        const DetectResult old = detect_regions(sheet.image, before);
        const DetectResult now = detect_regions(sheet.image, DetectSettings());
        QVERIFY(!now.boxes.isEmpty());
        QCOMPARE(now.boxes, old.boxes);
        for (int i = 0; i < now.regions.size(); ++i)
            QCOMPARE(now.regions.at(i), (TurnedRect{QRectF(now.boxes.at(i)), 0}));
    }
}

// Five generated flatbed scans (at 100 dpi, to stay quick): with the default
// settings every photo is found once, nothing else, each as a turned rect
// close to the print and its angle within half a degree.
void TestRegionDetect::generated_scans_are_found_with_defaults()
{
    for (quint32 seed = 1; seed <= 5; ++seed) {
        const Sample scan = make_sample(SampleKind::Scan, seed, 100);
        const DetectResult result = detect_regions(scan.image, DetectSettings());
        QVERIFY(result.textured);
        QCOMPARE(result.regions.size(), scan.truth.size());
        for (const TurnedRect& truth : scan.truth) {
            // matches counts the found regions overlapping this truth by IoU 0.5 or more; exactly
            // one must, with IoU above 0.9 and an angle within half a degree.
            int matches = 0;
            for (const TurnedRect& found : result.regions) {
                if (turned_iou(found, truth) < 0.5)
                    continue;
                ++matches;
                QVERIFY2(turned_iou(found, truth) > 0.9,
                         qPrintable(QStringLiteral("seed %1: IoU %2").arg(seed).arg(turned_iou(found, truth))));
                QVERIFY(angle_error(found.angle, truth.angle) <= 0.5);
            }
            QCOMPARE(matches, 1);
        }
    }
}

void TestRegionDetect::hostile_scans_stay_bounded_data()
{
    QTest::addColumn<QImage>("image");
    QTest::addColumn<DetectSettings>("settings");
    QTest::addColumn<QString>("reason");

    // Zeroing red and green leaves blue at 255: one dark speck every other pixel of every other
    // row, a million in all.
    QImage specks_on_white = filled_image(2000, 2000, WHITE);
    for (int y = 0; y < 2000; y += 2)
        for (int x = 0; x < 2000; x += 2)
            specks_on_white.scanLine(y)[4 * x] = specks_on_white.scanLine(y)[4 * x + 1] = 0;
    QTest::newRow("a million specks on white") << specks_on_white << DetectSettings()
                                               << "未找到区域：1000000 个区域都小于最小面积 16 像素";
    // Minimum area 1, merge 0 and forced rotation keep every speck as a candidate, so the
    // candidate cap ends the run.
    DetectSettings every;
    every.min_area = 1;
    every.merge_distance = 0;
    every.rotate = DetectRotate::On;
    QTest::newRow("a million specks kept") << specks_on_white << every
                                           << "区域过多（超过 100000 个），请调大最小面积、容差或合并距离";
    // Specks of 3 x 3 survive the opening that takes hairs and single pixels;
    // the minimum area takes them.
    QImage dusty = noisy_lid(1000, 1000, 220);
    // Blocks start every 9 pixels from 1 to 991, 111 a side and 12321 in all, each of 9 pixels.
    for (int y = 1; y < 1000; y += 9)
        for (int x = 1; x < 1000; x += 9)
            fill_box(dusty, QRect(x, y, 3, 3), qRgba(40, 40, 40, 255));
    QTest::newRow("dust everywhere on a lid") << dusty << DetectSettings()
                                              << "未找到区域：12321 个区域都小于最小面积 16 像素";
    // Single pixels every 3 pixels, 333 a side; none is left to count, so the reason is all
    // background rather than under the minimum.
    QImage fine_dust = noisy_lid(1000, 1000, 220);
    for (int y = 1; y < 1000; y += 3)
        for (int x = 1; x < 1000; x += 3)
            fill_box(fine_dust, QRect(x, y, 1, 1), qRgba(40, 40, 40, 255));
    QTest::newRow("single pixels everywhere on a lid") << fine_dust << DetectSettings()
                                                       << "未找到区域：整张图片都是背景";
    QTest::newRow("nothing but lid") << noisy_lid(800, 600, 220) << DetectSettings() << "未找到区域：整张图片都是背景";
}

void TestRegionDetect::hostile_scans_stay_bounded()
{
    QFETCH(QImage, image);
    QFETCH(DetectSettings, settings);
    QFETCH(QString, reason);
    const DetectResult result = detect_regions(image, settings);
    QCOMPARE(result.reason, reason);
    QVERIFY(result.regions.isEmpty());
}

void TestRegionDetect::option_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("normal");

    // The formatted text lists all eight keys in a fixed order, writing auto for the automatic
    // minimum area and row tolerance.
    const QString defaults = QStringLiteral("background=auto,threshold=0,tolerance=24,min-area=auto,merge=4,margin=2,"
                                            "row-tolerance=auto,rotate=auto");
    QTest::newRow("empty: defaults") << "" << defaults;
    QTest::newRow("blank: defaults") << "  " << defaults;
    QTest::newRow("example") << "background=border,threshold=0,tolerance=24,min-area=16,merge=4,margin=2"
                             << "background=border,threshold=0,tolerance=24,min-area=16,merge=4,margin=2,"
                                "row-tolerance=auto,rotate=auto";
    // Spaces around a pair are dropped, and keys not given take their defaults.
    QTest::newRow("transparent, some keys")
        << "background=transparent, threshold=254 ,margin=0"
        << "background=transparent,threshold=254,tolerance=24,min-area=auto,"
           "merge=4,margin=0,row-tolerance=auto,rotate=auto";
    QTest::newRow("row tolerance number")
        << "row-tolerance=0,min-area=1,merge=0"
        << "background=auto,threshold=0,tolerance=24,min-area=1,merge=0,margin=2,"
           "row-tolerance=0,rotate=auto";
    // The top of each range is accepted: 254 for tolerance, 100000000 for minimum area, 100000 for
    // merge, margin and row tolerance.
    QTest::newRow("largest values")
        << "tolerance=254,min-area=100000000,merge=100000,margin=100000,row-tolerance=100000"
        << "background=auto,threshold=0,tolerance=254,min-area=100000000,merge=100000,"
           "margin=100000,row-tolerance=100000,rotate=auto";
    QTest::newRow("rotate off, min area auto")
        << "rotate=off,min-area=auto"
        << "background=auto,threshold=0,tolerance=24,min-area=auto,merge=4,margin=2,"
           "row-tolerance=auto,rotate=off";
}

void TestRegionDetect::option()
{
    QFETCH(QString, text);
    QFETCH(QString, normal);
    const DetectOption option = parse_detect_option(text);
    QCOMPARE(option.error, QString());
    QCOMPARE(format_detect_option(option.settings), normal);
    // The formatted text must parse again to equal settings, so formatting loses nothing that
    // parsing accepted.
    const DetectOption again = parse_detect_option(normal);
    QCOMPARE(again.error, QString());
    QVERIFY(again.settings == option.settings);
}

void TestRegionDetect::bad_option_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("error");

    // Every error starts with the same prefix; the rest names the pair or key and what is allowed.
    const QString bad = QStringLiteral("识别参数无效：");
    QTest::newRow("unknown background")
        << "background=white" << bad + "background=white，应为 auto|transparent|border 之一";
    QTest::newRow("threshold 255") << "threshold=255" << bad + "threshold=255，应为 0 到 254 的整数";
    QTest::newRow("negative tolerance") << "tolerance=-1" << bad + "tolerance=-1，应为 0 到 254 的整数";
    QTest::newRow("zero min area") << "min-area=0" << bad + "min-area=0，应为 1 到 100000000 的整数";
    // Keys are spelled with hyphens; the underscore form is an unknown key, and the message lists
    // all eight accepted keys.
    QTest::newRow("min_area spelling")
        << "min_area=4"
        << bad
               + "未知的键 min_area（可用：background, threshold, tolerance, min-area, "
                 "merge, margin, row-tolerance, rotate）";
    QTest::newRow("min area word") << "min-area=none" << bad + "min-area=none，应为 1 到 100000000 的整数";
    QTest::newRow("rotate word") << "rotate=yes" << bad + "rotate=yes，应为 auto|on|off 之一";
    QTest::newRow("merge too large") << "merge=100001" << bad + "merge=100001，应为 0 到 100000 的整数";
    QTest::newRow("margin word") << "margin=auto" << bad + "margin=auto，应为 0 到 100000 的整数";
    QTest::newRow("row tolerance word")
        << "row-tolerance=none" << bad + "row-tolerance=none，应为 auto 或 0 到 100000 的整数";
    // A repeated key is refused rather than the later value taking over, and a part without = is
    // refused on its own.
    QTest::newRow("twice") << "merge=1,merge=2" << bad + "merge 出现了两次";
    QTest::newRow("no value") << "merge" << bad + "“merge”不是 键=值 的形式";
}

void TestRegionDetect::bad_option()
{
    QFETCH(QString, text);
    QFETCH(QString, error);
    QCOMPARE(parse_detect_option(text).error, error);
}

QTEST_APPLESS_MAIN(TestRegionDetect)
#include "tst_region_detect.moc"
