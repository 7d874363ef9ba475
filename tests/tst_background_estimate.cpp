#include "background_estimate.h"
#include "test_support.h"

#include <QBuffer>
#include <QImageWriter>
#include <QtTest>

#include <cmath>
#include <functional>
#include <random>

namespace {

// A lid of level `lid` with sensor noise of sd 2 and whatever `shade` adds
// at each pixel (a shadow, a photo).
QImage lid_image(int w, int h, int lid, const std::function<double(int, int)>& shade = {})
{
    std::mt19937 random(17);
    std::normal_distribution<double> noise(0, 2);
    QImage image(w, h, QImage::Format_RGBA8888);
    for (int y = 0; y < h; ++y) {
        uchar* row = image.scanLine(y);
        for (int x = 0; x < w; ++x) {
            const double v = lid + (shade ? shade(x, y) : 0) + noise(random);
            for (int c = 0; c < 3; ++c)
                row[4 * x + c] = uchar(std::min(255.0, std::max(0.0, std::round(v - 2 * c))));
            row[4 * x + 3] = 255;
        }
    }
    return image;
}

QImage through_jpeg(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(85);
    writer.write(image.convertToFormat(QImage::Format_RGB32));
    return QImage::fromData(bytes, "JPEG").convertToFormat(QImage::Format_RGBA8888);
}

double luma_at(const BackgroundEstimate& e, double x, double y)
{
    const auto c = e.at(x, y);
    return 0.299 * c[0] + 0.587 * c[1] + 0.114 * c[2];
}

// The noise-free lid's luma (its channels are lid, lid - 2, lid - 4).
double lid_luma(double level)
{
    return 0.299 * level + 0.587 * (level - 2) + 0.114 * (level - 4);
}

} // namespace

class TestBackgroundEstimate : public QObject
{
    Q_OBJECT

private slots:
    void textured_borders_data();
    void textured_borders();
    void flat_is_the_border_colour();
    void follows_a_soft_shadow();
    void a_photo_is_not_taken_for_background();
    void lighter_paper_is_not_background();
    void rows_match_points();
    void cancelled_is_flat();
};

void TestBackgroundEstimate::textured_borders_data()
{
    QTest::addColumn<QImage>("image");
    QTest::addColumn<bool>("textured");

    QTest::newRow("flat white") << filled_image(120, 90, qRgba(255, 255, 255, 255)) << false;
    QImage sheet = filled_image(120, 90, qRgba(255, 0, 255, 255));
    fill_box(sheet, QRect(30, 30, 40, 20), qRgba(20, 200, 40, 255));
    QTest::newRow("flat magenta through JPEG") << through_jpeg(sheet) << false;
    QTest::newRow("noisy lid") << lid_image(120, 90, 220) << true;
    QTest::newRow("noisy lid through JPEG") << through_jpeg(lid_image(120, 90, 220)) << true;
    // Unrelated colours all round: no one background to estimate.
    std::mt19937 random(3);
    QImage mix(120, 90, QImage::Format_RGBA8888);
    for (int y = 0; y < 90; ++y)
        for (int x = 0; x < 120; ++x)
            fill_box(mix, QRect(x, y, 1, 1), qRgba(int(random() % 256), int(random() % 256), int(random() % 256), 255));
    QTest::newRow("random colours") << mix << false;
    QTest::newRow("one pixel") << filled_image(1, 1, qRgba(1, 2, 3, 255)) << false;
}

void TestBackgroundEstimate::textured_borders()
{
    QFETCH(QImage, image);
    QFETCH(bool, textured);
    QCOMPARE(border_is_textured(image), textured);
}

void TestBackgroundEstimate::flat_is_the_border_colour()
{
    const BackgroundEstimate e = estimate_background(filled_image(200, 100, qRgba(9, 8, 7, 255)), 0x090807FFu);
    QVERIFY(!e.textured);
    QCOMPARE(e.colour, 0x090807FFu);
    const auto c = e.at(50, 50);
    QCOMPARE(c[0], 9.0f);
    QCOMPARE(c[3], 255.0f);
    // A textured but tiny image is too small for blocks: flat.
    QVERIFY(!estimate_background(lid_image(20, 20, 200), 0).textured);
}

// A shadow 40 levels deep at the left edge, fading over 60 pixels: the
// estimate follows it to within a few levels everywhere.
void TestBackgroundEstimate::follows_a_soft_shadow()
{
    const auto shadow = [](int x, int) { return -40 * std::exp(-x / 60.0); };
    const BackgroundEstimate e = estimate_background(lid_image(400, 300, 225, shadow), 0);
    QVERIFY(e.textured);
    QVERIFY2(e.noise > 0.5 && e.noise < 4, qPrintable(QString::number(e.noise)));
    for (int x = 4; x < 400; x += 9) {
        for (int y : {5, 150, 290}) {
            const double expected = lid_luma(225 + shadow(x, y));
            QVERIFY2(std::abs(luma_at(e, x + 0.5, y + 0.5) - expected) < 6,
                     qPrintable(QStringLiteral("at %1,%2: %3 against %4").arg(x).arg(y).arg(luma_at(e, x, y)).arg(expected)));
        }
    }
}

// A smooth grey photo, darker than the lid as a shadow would be: its blocks
// look like background but are not joined to the edge, so the estimate
// under it is the lid's.
void TestBackgroundEstimate::a_photo_is_not_taken_for_background()
{
    const QRect photo(101, 77, 190, 130);
    const auto shade = [&photo](int x, int y) { return photo.contains(x, y) ? -35.0 : 0.0; };
    const BackgroundEstimate e = estimate_background(lid_image(400, 300, 225, shade), 0);
    QVERIFY(e.textured);
    const QPoint c = photo.center();
    QVERIFY2(std::abs(luma_at(e, c.x(), c.y()) - lid_luma(225)) < 4, qPrintable(QString::number(luma_at(e, c.x(), c.y()))));
}

// A print's white border is a few levels lighter than the lid: never taken
// for background.
void TestBackgroundEstimate::lighter_paper_is_not_background()
{
    const QRect print(100, 80, 200, 140);
    const auto shade = [&print](int x, int y) { return print.contains(x, y) ? 12.0 : 0.0; };
    const BackgroundEstimate e = estimate_background(lid_image(400, 300, 225, shade), 0);
    QVERIFY(e.textured);
    QVERIFY(std::abs(luma_at(e, 200, 150) - lid_luma(225)) < 4);
}

void TestBackgroundEstimate::rows_match_points()
{
    const auto shadow = [](int, int y) { return -30 * std::exp(-y / 50.0); };
    const BackgroundEstimate e = estimate_background(lid_image(300, 200, 210, shadow), 0);
    QVERIFY(e.textured);
    BackgroundRows rows(e, 300);
    std::vector<uchar> line(300 * 4);
    for (int y = 0; y < 200; y += 7) {
        rows.row(y, line.data());
        for (int x = 0; x < 300; x += 13) {
            const auto c = e.at(x + 0.5, y + 0.5);
            for (int ch = 0; ch < 4; ++ch)
                QVERIFY(std::abs(line[size_t(4 * x + ch)] - c[size_t(ch)]) <= 1.5f);
        }
    }
}

void TestBackgroundEstimate::cancelled_is_flat()
{
    const std::atomic<bool> cancel{true};
    const BackgroundEstimate e = estimate_background(lid_image(200, 200, 220), 0x010203FFu, &cancel);
    QVERIFY(!e.textured);
    QCOMPARE(e.colour, 0x010203FFu);
}

QTEST_APPLESS_MAIN(TestBackgroundEstimate)
#include "tst_background_estimate.moc"
