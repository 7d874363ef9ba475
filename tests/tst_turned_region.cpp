/*
 * Checks the turned-rectangle helpers against Qt's own transform and against areas worked out by
 * hand. Each data function feeds rows to the slot of the same name, which reads them with QFETCH.
 * Corners and bounds are compared with a QTransform that turns the rect about its centre. Angle
 * checks cover the usable range and non-finite values, and overlap ratios cover turned, shifted,
 * crossed and empty rects.
 */
#include "turned_region.h"

#include <QTransform>
#include <QtTest>

#include <cmath>

// Needed so TurnedRect can serve as a QTest column type in the overlap rows.
Q_DECLARE_METATYPE(TurnedRect)

// The outline arithmetic of turned selections, against Qt's own transform:
// "clockwise on screen" is what QTransform::rotate() does with y down.
class TestTurnedRegion : public QObject
{
    Q_OBJECT

private slots:
    void corners_follow_qtransform_data();
    void corners_follow_qtransform();
    void angle_zero_is_the_rect_itself();
    void bounds_of_a_square_at_45();
    void angle_problem_data();
    void angle_problem();
    void overlap_data();
    void overlap();
};

void TestTurnedRegion::corners_follow_qtransform_data()
{
    QTest::addColumn<QRectF>("rect");
    QTest::addColumn<double>("angle");
    // Rows mix squares, wide and tall rects, both signs of angle, positions away from the origin
    // and a tiny angle, so the arithmetic is tried near zero too.
    QTest::newRow("square, 30") << QRectF(10, 20, 100, 100) << 30.0;
    QTest::newRow("wide, -12.5") << QRectF(-4.5, 7.25, 300, 40) << -12.5;
    QTest::newRow("tall, 45") << QRectF(0, 0, 3, 200) << 45.0;
    QTest::newRow("tall, -45") << QRectF(1000, 2000, 30, 20) << -45.0;
    QTest::newRow("tiny angle") << QRectF(5, 5, 10, 10) << 0.1;
}

void TestTurnedRegion::corners_follow_qtransform()
{
    QFETCH(QRectF, rect);
    QFETCH(double, angle);
    const QPointF c = rect.center();
    // Qt applies these calls to a point in reverse order, so the point is shifted to the origin
    // first, then turned, then shifted back: a turn about the rect's own centre.
    const QTransform t = QTransform().translate(c.x(), c.y()).rotate(angle).translate(-c.x(), -c.y());
    const auto corners = turned_corners(rect, angle);
    // The corner order turned_corners must follow: top-left, top-right, bottom-right, bottom-left.
    const QPointF plain[4] = {rect.topLeft(), rect.topRight(), rect.bottomRight(), rect.bottomLeft()};
    QRectF bounds;
    for (int i = 0; i < 4; ++i) {
        const QPointF expected = t.map(plain[i]);
        // A 1e-9 tolerance absorbs the different floating-point paths of QTransform and
        // turned_corners.
        QVERIFY2(std::abs(corners[size_t(i)].x() - expected.x()) < 1e-9
                     && std::abs(corners[size_t(i)].y() - expected.y()) < 1e-9,
                 qPrintable(QStringLiteral("corner %1").arg(i)));
        // Exact comparison: turned_point on a plain corner must give the same x bit for bit as
        // turned_corners.
        QCOMPARE(turned_point(plain[i], c, angle).x(), corners[size_t(i)].x());
    }
    // mapRect gives the axis-aligned box around the mapped rect, which is what turned_bounds must
    // return.
    const QRectF mapped = t.mapRect(rect);
    const QRectF bounds_here = turned_bounds(rect, angle);
    QVERIFY(std::abs(bounds_here.left() - mapped.left()) < 1e-9);
    QVERIFY(std::abs(bounds_here.top() - mapped.top()) < 1e-9);
    QVERIFY(std::abs(bounds_here.right() - mapped.right()) < 1e-9);
    QVERIFY(std::abs(bounds_here.bottom() - mapped.bottom()) < 1e-9);
    // Positive turns clockwise on screen: the top edge's right end goes down.
    if (angle > 0)
        QVERIFY(corners[1].y() > corners[0].y());
    else
        QVERIFY(corners[1].y() < corners[0].y());
}

void TestTurnedRegion::angle_zero_is_the_rect_itself()
{
    // Fractional values with exact comparisons show that angle 0 returns coordinates with no
    // rounding from a turn.
    const QRectF rect(10.6, 20.2, 99.9, 50.5);
    const auto corners = turned_corners(rect, 0);
    QCOMPARE(corners[0], rect.topLeft());
    QCOMPARE(corners[2], rect.bottomRight());
    QCOMPARE(turned_bounds(rect, 0), rect);
    // Negative zero must also count as no turn, here through the TurnedRect overload.
    QCOMPARE(turned_bounds(TurnedRect{rect, -0.0}), rect);
}

void TestTurnedRegion::bounds_of_a_square_at_45()
{
    const QRectF bounds = turned_bounds(QRectF(0, 0, 10, 10), 45);
    // Worked: the square's half-diagonal is 5√2 ≈ 7.071, so its bounds run from 5 − 7.071 ≈ −2.071
    // to 12.071, width and height ≈ 14.142.
    const double half = 5 * std::sqrt(2.0);
    QVERIFY(std::abs(bounds.left() - (5 - half)) < 1e-12);
    QVERIFY(std::abs(bounds.width() - 2 * half) < 1e-12);
    QVERIFY(std::abs(bounds.height() - 2 * half) < 1e-12);
}

void TestTurnedRegion::angle_problem_data()
{
    QTest::addColumn<double>("angle");
    QTest::addColumn<bool>("usable");
    // The usable range is −45 to 45 inclusive: both ends pass, while 45.0001, −90, NaN and both
    // infinities fail.
    QTest::newRow("0") << 0.0 << true;
    QTest::newRow("-45") << -45.0 << true;
    QTest::newRow("45") << 45.0 << true;
    QTest::newRow("45.0001") << 45.0001 << false;
    QTest::newRow("-90") << -90.0 << false;
    QTest::newRow("NaN") << std::nan("") << false;
    QTest::newRow("inf") << HUGE_VAL << false;
    QTest::newRow("-inf") << -HUGE_VAL << false;
}

void TestTurnedRegion::angle_problem()
{
    QFETCH(double, angle);
    QFETCH(bool, usable);
    // The global qualifier picks the free function rather than this slot of the same name.
    const QString problem = ::angle_problem(angle);
    // An empty string means usable. Any other string is the message.
    QCOMPARE(problem.isEmpty(), usable);
    if (!usable)
        QVERIFY2(problem.startsWith(QStringLiteral("角度无效 (")) && problem.endsWith(QStringLiteral("应为 -45 到 45 度")),
                 qPrintable(problem));
}

void TestTurnedRegion::overlap_data()
{
    QTest::addColumn<TurnedRect>("a");
    QTest::addColumn<TurnedRect>("b");
    QTest::addColumn<double>("iou");

    const QRectF square(0, 0, 10, 10);
    // The expected value is intersection area over union area.
    QTest::newRow("same") << TurnedRect{square, 0} << TurnedRect{square, 0} << 1.0;
    QTest::newRow("same, turned") << TurnedRect{square, 20} << TurnedRect{square, 20} << 1.0;
    // Worked: squares at x 0 and 5 share 5 × 10 = 50. The union is 100 + 100 − 50 = 150, so the
    // IoU is 1/3.
    QTest::newRow("half shifted") << TurnedRect{square, 0} << TurnedRect{QRectF(5, 0, 10, 10), 0} << 50.0 / 150.0;
    QTest::newRow("apart") << TurnedRect{square, 0} << TurnedRect{QRectF(20, 0, 10, 10), 30} << 0.0;
    // A square and itself at 45 degrees share an octagon: the square less
    // four right isosceles corner triangles with legs 10 - 5 sqrt 2.
    const double leg = 10 - 5 * std::sqrt(2.0);
    // Worked: leg = 10 − 7.071 ≈ 2.929, each triangle ≈ 4.289, octagon ≈ 82.84. The union is 200 −
    // 82.84, so the IoU ≈ 0.7071.
    const double octagon = 100 - 4 * (leg * leg / 2);
    QTest::newRow("square at 45") << TurnedRect{square, 0} << TurnedRect{square, 45}
                                  << octagon / (200 - octagon);
    // A 100 x 10 strip and the same turned by 90 degrees' worth of shape:
    // a 10 x 100 strip about the same centre: they share 10 x 10.
    QTest::newRow("cross") << TurnedRect{QRectF(0, 45, 100, 10), 0} << TurnedRect{QRectF(45, 0, 10, 100), 0}
                           << 100.0 / 1900.0;
    // Zero width means zero area: intersection 0, union 100, so the IoU is 0.
    QTest::newRow("empty") << TurnedRect{QRectF(0, 0, 0, 10), 0} << TurnedRect{square, 0} << 0.0;
}

void TestTurnedRegion::overlap()
{
    QFETCH(TurnedRect, a);
    QFETCH(TurnedRect, b);
    QFETCH(double, iou);
    // On failure, the computed IoU is printed to 12 significant digits.
    QVERIFY2(std::abs(turned_iou(a, b) - iou) < 1e-9, qPrintable(QString::number(turned_iou(a, b), 'g', 12)));
    // Swapping the arguments must give the same value.
    QVERIFY(std::abs(turned_iou(b, a) - iou) < 1e-9);
}

// Runs without creating an application object, since only geometry is tested.
QTEST_APPLESS_MAIN(TestTurnedRegion)
#include "tst_turned_region.moc"
