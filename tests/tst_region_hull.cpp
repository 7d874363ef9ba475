#include "region_boxes.h"
#include "region_hull.h"

#include <QtTest>

#include <cmath>
#include <map>
#include <random>

Q_DECLARE_METATYPE(TurnedRect)

namespace {

using Pixels = std::vector<QPoint>;

Hull hull_of_pixels(const Pixels& pixels)
{
    std::vector<GridPoint> corners;
    for (const QPoint& p : pixels) {
        corners.push_back({p.x(), p.y()});
        corners.push_back({p.x() + 1, p.y()});
        corners.push_back({p.x(), p.y() + 1});
        corners.push_back({p.x() + 1, p.y() + 1});
    }
    return convex_hull(corners);
}

// The same hull from each row's outermost pixels only: enough for large regions.
Hull hull_of_rows(const Pixels& pixels)
{
    std::map<int, std::pair<int, int>> rows;
    for (const QPoint& p : pixels) {
        auto it = rows.find(p.y());
        if (it == rows.end())
            rows[p.y()] = {p.x(), p.x()};
        else
            it->second = {std::min(it->second.first, p.x()), std::max(it->second.second, p.x())};
    }
    Pixels ends;
    for (const auto& row : rows) {
        ends.push_back(QPoint(row.second.first, row.first));
        ends.push_back(QPoint(row.second.second, row.first));
    }
    return hull_of_pixels(ends);
}

// The pixels of a region fed to chains row by row, each row as its runs.
HullChains chains_of(const Pixels& pixels, int height, int width)
{
    std::vector<std::vector<bool>> on(size_t(height), std::vector<bool>(size_t(width), false));
    for (const QPoint& p : pixels)
        on[size_t(p.y())][size_t(p.x())] = true;
    HullChains chains;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width;) {
            if (!on[size_t(y)][size_t(x)]) {
                ++x;
                continue;
            }
            const int start = x;
            while (x < width && on[size_t(y)][size_t(x)])
                ++x;
            chains.add_row(y, start, x);
        }
    }
    return chains;
}

// Pixel centres inside a turned rect.
Pixels digitised(const TurnedRect& r)
{
    Pixels pixels;
    const QRectF bounds = turned_bounds(r);
    const QPointF c = r.rect.center();
    // The inverse turn, worked out once: a point is inside when, turned back
    // about the centre, it lies in the rect.
    const QPointF unit = turned_point(c + QPointF(1, 0), c, -r.angle) - c;
    const double cs = unit.x(), sn = unit.y();
    for (int y = int(std::floor(bounds.top())); y <= int(bounds.bottom()); ++y) {
        for (int x = int(std::floor(bounds.left())); x <= int(bounds.right()); ++x) {
            const double dx = x + 0.5 - c.x(), dy = y + 0.5 - c.y();
            const QPointF local(c.x() + dx * cs - dy * sn, c.y() + dx * sn + dy * cs);
            if (r.rect.contains(local))
                pixels.push_back(QPoint(x, y));
        }
    }
    return pixels;
}

Pixels random_blob(std::mt19937& random, int size)
{
    Pixels pixels;
    std::vector<std::vector<bool>> on(size_t(size), std::vector<bool>(size_t(size), false));
    int x = size / 2, y = size / 2;
    for (int i = 0; i < size * 3; ++i) {
        if (!on[size_t(y)][size_t(x)])
            pixels.push_back(QPoint(x, y));
        on[size_t(y)][size_t(x)] = true;
        x = std::min(size - 1, std::max(0, x + int(random() % 3) - 1));
        y = std::min(size - 1, std::max(0, y + int(random() % 3) - 1));
    }
    return pixels;
}

double signed_twice_area(const Hull& hull)
{
    double twice = 0;
    for (size_t i = 0; i < hull.size(); ++i) {
        const GridPoint& p = hull[i];
        const GridPoint& q = hull[(i + 1) % hull.size()];
        twice += double(p.x) * q.y - double(q.x) * p.y;
    }
    return twice;
}

} // namespace

class TestRegionHull : public QObject
{
    Q_OBJECT

private slots:
    void hulls_of_shapes_data();
    void hulls_of_shapes();
    void chains_match_the_plain_hull();
    void joined_chains_match_the_hull_of_both();
    void near_matches_boxes_near();
    void near_for_turned_shapes_data();
    void near_for_turned_shapes();
    void fit_of_a_turned_rect_data();
    void fit_of_a_turned_rect();
    void fit_of_blocks_and_discs();
};

void TestRegionHull::hulls_of_shapes_data()
{
    QTest::addColumn<QVector<QPoint>>("pixels");
    QTest::addColumn<int>("points");
    QTest::addColumn<int>("twice_area");

    QTest::newRow("one pixel") << QVector<QPoint>{QPoint(3, 4)} << 4 << 2;
    QVector<QPoint> block;
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            block << QPoint(10 + x, 20 + y);
    QTest::newRow("5 x 3 block") << block << 4 << 30;
    // Two pixels corner to corner: a hexagon of 2 squares and 2 half-squares.
    QTest::newRow("diagonal pair") << QVector<QPoint>{QPoint(0, 0), QPoint(1, 1)} << 6 << 6;
    // An L: 3 x 1 along the top and 1 x 3 down the left: its hull cuts the
    // inner corner with the diagonal from (3, 1) to (1, 3).
    QTest::newRow("L") << QVector<QPoint>{QPoint(0, 0), QPoint(1, 0), QPoint(2, 0), QPoint(0, 1), QPoint(0, 2)} << 5
                       << 14;
}

void TestRegionHull::hulls_of_shapes()
{
    QFETCH(QVector<QPoint>, pixels);
    QFETCH(int, points);
    QFETCH(int, twice_area);
    const Pixels list(pixels.begin(), pixels.end());
    const Hull hull = hull_of_pixels(list);
    QCOMPARE(int(hull.size()), points);
    QCOMPARE(::twice_area(hull), qint64(twice_area));
    // One orientation for all: clockwise on screen.
    QVERIFY(signed_twice_area(hull) > 0);
    int top = INT_MAX;
    for (const GridPoint& p : hull)
        top = std::min(top, p.y);
    QCOMPARE(hull.front().y, top);
    int width = 0;
    for (const QPoint& p : pixels)
        width = std::max(width, p.x() + 2);
    QCOMPARE(chains_of(list, 40, std::max(width, 30)).hull(), hull);
}

void TestRegionHull::chains_match_the_plain_hull()
{
    std::mt19937 random(7);
    for (int round = 0; round < 200; ++round) {
        const Pixels blob = random_blob(random, 5 + round % 30);
        QCOMPARE(chains_of(blob, 40, 40).hull(), hull_of_pixels(blob));
    }
}

// A region whose two parts meet only in a later row is tracked as two chains
// until then; joined, they give the hull of the whole.
void TestRegionHull::joined_chains_match_the_hull_of_both()
{
    std::mt19937 random(11);
    for (int round = 0; round < 100; ++round) {
        Pixels a = random_blob(random, 20);
        Pixels b = random_blob(random, 20);
        for (QPoint& p : b)
            p += QPoint(int(random() % 15), int(random() % 15));
        HullChains ca = chains_of(a, 40, 40);
        HullChains cb = chains_of(b, 40, 40);
        ca.absorb(cb);
        QVERIFY(cb.empty());
        Pixels both = a;
        both.insert(both.end(), b.begin(), b.end());
        QCOMPARE(ca.hull(), hull_of_pixels(both));
    }
}

void TestRegionHull::near_matches_boxes_near()
{
    std::mt19937 random(3);
    int near = 0;
    for (int round = 0; round < 3000; ++round) {
        const QRect a(int(random() % 20), int(random() % 20), 1 + int(random() % 8), 1 + int(random() % 8));
        const QRect b(int(random() % 20), int(random() % 20), 1 + int(random() % 8), 1 + int(random() % 8));
        const int distance = int(random() % 4);
        const bool expected = boxes_near(a, b, distance);
        near += expected;
        QCOMPARE(hulls_near(box_hull(a), box_hull(b), distance), expected);
        QCOMPARE(hulls_near(box_hull(b), box_hull(a), distance), expected);
    }
    QVERIFY(near > 300 && near < 2700);
}

void TestRegionHull::near_for_turned_shapes_data()
{
    QTest::addColumn<int>("gap"); // columns and rows between the diamond's corner and the box
    QTest::addColumn<int>("distance");
    QTest::addColumn<bool>("near");

    QTest::newRow("touching") << 0 << 0 << true;
    QTest::newRow("3 apart, distance 3") << 3 << 3 << true;
    QTest::newRow("3 apart, distance 2") << 3 << 2 << false;
    QTest::newRow("10 apart, distance 9") << 10 << 9 << false;
}

// A diamond (turned square) whose right corner points at a box: their boxes
// overlap whatever the gap, the shapes do not.
void TestRegionHull::near_for_turned_shapes()
{
    QFETCH(int, gap);
    QFETCH(int, distance);
    QFETCH(bool, near);
    const Hull diamond = convex_hull({{20, 0}, {40, 20}, {20, 40}, {0, 20}});
    const Hull box = box_hull(QRect(40 + gap, 18, 10, 4));
    QCOMPARE(hulls_near(diamond, box, distance), near);
    QCOMPARE(hulls_near(box, diamond, distance), near);
    // Past the diamond's slanted side, its box is near while it is not.
    const Hull off = box_hull(QRect(36, 36, 5, 5));
    QVERIFY(boxes_near(QRect(0, 0, 40, 40), QRect(36, 36, 5, 5), 0));
    QVERIFY(!hulls_near(diamond, off, 2));
}

void TestRegionHull::fit_of_a_turned_rect_data()
{
    QTest::addColumn<TurnedRect>("rect");
    QTest::newRow("600 x 400 at 7") << TurnedRect{QRectF(100, 120, 600, 400), 7};
    QTest::newRow("300 x 500 at -13.4") << TurnedRect{QRectF(50.5, 80.25, 300, 500), -13.4};
    QTest::newRow("200 x 200 at 1.5") << TurnedRect{QRectF(300, 300, 200, 200), 1.5};
    QTest::newRow("900 x 60 at -0.6") << TurnedRect{QRectF(40, 400, 900, 60), -0.6};
    QTest::newRow("400 x 300 at 44") << TurnedRect{QRectF(300, 300, 400, 300), 44};
}

// Digitised, a turned rect's hull gives back its angle within a few tenths
// of a degree (less for longer sides) and its sides within two pixels.
void TestRegionHull::fit_of_a_turned_rect()
{
    QFETCH(TurnedRect, rect);
    const Pixels pixels = digitised(rect);
    const FittedRect fit = min_area_rect(hull_of_rows(pixels));
    double error = std::abs(fit.angle - rect.angle);
    error = std::min(error, std::abs(90 - error));
    QVERIFY2(error < 0.25, qPrintable(QString::number(fit.angle)));
    const bool swapped = std::abs(fit.angle - rect.angle) > 45;
    const double w = swapped ? fit.height : fit.width, h = swapped ? fit.width : fit.height;
    QVERIFY2(std::abs(w - rect.rect.width()) < 2.5 && std::abs(h - rect.rect.height()) < 2.5,
             qPrintable(QStringLiteral("%1 x %2").arg(fit.width).arg(fit.height)));
    QVERIFY(QLineF(fit.centre, rect.rect.center()).length() < 1.5);
    QVERIFY2(turned_iou(fit.turned(), rect) > 0.98, qPrintable(QStringLiteral("%1: %2 x %3 at %4, %5,%6").arg(turned_iou(fit.turned(), rect)).arg(fit.width).arg(fit.height).arg(fit.angle).arg(fit.centre.x()).arg(fit.centre.y())));
    QVERIFY(fit.angle >= -45 && fit.angle < 45);
    // The fit holds every pixel whole.
    const auto corners = turned_corners(fit.turned());
    const std::vector<QPointF> outline(corners.begin(), corners.end());
    for (size_t i = 0; i < pixels.size(); i += 97) {
        const QPointF p = pixels[i];
        const std::vector<QPointF> square{p, p + QPointF(1, 0), p + QPointF(1, 1), p + QPointF(0, 1)};
        QVERIFY(std::abs(convex_overlap_area(square, outline) - 1) < 1e-6);
    }
}

void TestRegionHull::fit_of_blocks_and_discs()
{
    const Hull block = box_hull(QRect(10, 20, 30, 7));
    FittedRect fit = min_area_rect(block);
    QCOMPARE(fit.angle, 0.0);
    QCOMPARE(fit.width, 30.0);
    QCOMPARE(fit.height, 7.0);
    QCOMPARE(fit.centre, QPointF(25, 23.5));
    // A square block is as small at 0 as at any edge: the least turned wins.
    fit = min_area_rect(box_hull(QRect(0, 0, 10, 10)));
    QCOMPARE(fit.angle, 0.0);
    // At a given angle, the rect holds the hull: a block at 45 degrees.
    fit = rect_at_angle(block, 45);
    QVERIFY(std::abs(fit.width - 37 / std::sqrt(2.0)) < 1e-9);
    QVERIFY(std::abs(fit.height - 37 / std::sqrt(2.0)) < 1e-9);
}

QTEST_APPLESS_MAIN(TestRegionHull)
#include "tst_region_hull.moc"
