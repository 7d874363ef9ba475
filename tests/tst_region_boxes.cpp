/*
 * Tests the box joining that follows region detection: when two boxes count as near at a given
 * distance, how merge_boxes joins a set until no pair is near, how BoxMerger handles a long chain,
 * and how boxes are put in reading order by rows with a fixed or automatic row tolerance. Each
 * data function builds rows of inputs and expected text, and the matching slot fetches them, calls
 * the function and compares through rects_text, which writes each rect as left,top widthxheight
 * joined by semicolons. The randomised test holds the fast merge to merge_boxes_by_pairs in both
 * insertion orders.
 */
#include "region_boxes.h"
#include "test_support.h"

#include <QtTest>

#include <algorithm>
#include <random>

namespace {

// Inclusive corners, as the detector's boxes are written.
QRect box(int left, int top, int right, int bottom)
{
    // Two-point QRect: box(10, 10, 19, 19) is 10 x 10, since right and bottom name the last pixel
    // inside.
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

} // namespace

class TestRegionBoxes : public QObject
{
    Q_OBJECT

private slots:
    void near_data();
    void near();
    void merge_data();
    void merge();
    void merge_matches_the_pairwise_rule_data();
    void merge_matches_the_pairwise_rule();
    void long_chain_joins_into_one();
    void reading_order_rows_data();
    void reading_order_rows();
    void automatic_tolerance();
};

// Distance counts the free columns or rows between two boxes: a ends at column 19 and a box
// starting at 21 leaves column 20 free, so they are near at distance 1 but not 0. Diagonally both
// gaps must be within the distance: 2 and 2 free passes at 2, 3 and 2 fails.
void TestRegionBoxes::near_data()
{
    QTest::addColumn<QRect>("a");
    QTest::addColumn<QRect>("b");
    QTest::addColumn<int>("distance");
    QTest::addColumn<bool>("near");

    const QRect a = box(10, 10, 19, 19);
    QTest::newRow("overlap, distance 0") << a << box(15, 15, 30, 30) << 0 << true;
    QTest::newRow("inside") << a << box(12, 12, 13, 13) << 0 << true;
    QTest::newRow("side by side, no gap") << a << box(20, 10, 25, 19) << 0 << true;
    QTest::newRow("one column between, distance 0") << a << box(21, 10, 25, 19) << 0 << false;
    QTest::newRow("one column between, distance 1") << a << box(21, 10, 25, 19) << 1 << true;
    // This box covers rows 0..40 and so overlaps a vertically; only the free columns 20..23 count.
    QTest::newRow("four columns between, distance 4") << a << box(24, 0, 30, 40) << 4 << true;
    QTest::newRow("five columns between, distance 4") << a << box(25, 0, 30, 40) << 4 << false;
    QTest::newRow("left side") << a << box(0, 12, 5, 14) << 4 << true;
    QTest::newRow("above, three rows between") << a << box(10, 0, 19, 6) << 3 << true;
    QTest::newRow("above, four rows between") << a << box(10, 0, 19, 5) << 3 << false;
    QTest::newRow("diagonal corner touch") << a << box(20, 20, 22, 22) << 0 << true;
    QTest::newRow("diagonal, 2 and 2 between") << a << box(22, 22, 25, 25) << 2 << true;
    QTest::newRow("diagonal, 3 and 2 between") << a << box(23, 22, 25, 25) << 2 << false;
    QTest::newRow("far apart in x, overlapping in y") << a << box(100, 0, 120, 40) << 50 << false;
}

void TestRegionBoxes::near()
{
    QFETCH(QRect, a);
    QFETCH(QRect, b);
    QFETCH(int, distance);
    QFETCH(bool, near);
    // Both argument orders are checked, so nearness must be symmetric.
    QCOMPARE(boxes_near(a, b, distance), near);
    QCOMPARE(boxes_near(b, a, distance), near);
}

void TestRegionBoxes::merge_data()
{
    QTest::addColumn<QVector<QRect>>("boxes");
    QTest::addColumn<int>("distance");
    QTest::addColumn<QString>("merged"); // sorted by top, then left

    QTest::newRow("none") << QVector<QRect>{} << 4 << "";
    QTest::newRow("far apart stay") << QVector<QRect>{box(0, 0, 9, 9), box(20, 0, 29, 9)} << 4
                                    << "0,0 10x10; 20,0 10x10";
    // Columns 10..13 lie between, four free, exactly the distance, so the pair joins into 0..19 by
    // 0..9.
    QTest::newRow("close pair joins")
        << QVector<QRect>{box(0, 0, 9, 9), box(14, 3, 19, 5)} << 4 << "0,0 20x10";
    QTest::newRow("overlap joins at distance 0")
        << QVector<QRect>{box(0, 0, 9, 9), box(5, 5, 12, 12)} << 0 << "0,0 13x13";
    // A and B join; their common box then covers C, which was near neither.
    QTest::newRow("common box takes in a third")
        << QVector<QRect>{box(0, 0, 9, 1), box(0, 2, 1, 9), box(7, 7, 9, 9)} << 0 << "0,0 10x10";
    // Reversed insertion must give the same single box, so the result cannot depend on which box
    // comes first.
    QTest::newRow("same, inserted the other way round")
        << QVector<QRect>{box(7, 7, 9, 9), box(0, 2, 1, 9), box(0, 0, 9, 1)} << 0 << "0,0 10x10";
    // Each step leaves two free columns to the next, so the first three join at distance 2 into
    // 0,0 10x2; the box at 30 is twenty columns off and stays alone.
    QTest::newRow("chain") << QVector<QRect>{box(0, 0, 1, 1), box(4, 0, 5, 1), box(8, 0, 9, 1),
                                             box(30, 0, 31, 1)}
                           << 2 << "0,0 10x2; 30,0 2x2";
    // The first two are one column and one row apart diagonally and join into 0..10; the third,
    // starting at column 12, is seven columns from the first and three rows from the second, but
    // only one column from the joined box, which then takes it in.
    QTest::newRow("joined box reaches one near neither part")
        << QVector<QRect>{box(0, 0, 4, 4), box(6, 6, 10, 10), box(12, 0, 14, 2)} << 1 << "0,0 15x11";
    // A null QRect is skipped, neither joined nor returned.
    QTest::newRow("empty boxes ignored") << QVector<QRect>{box(0, 0, 1, 1), QRect()} << 4 << "0,0 2x2";
}

void TestRegionBoxes::merge()
{
    QFETCH(QVector<QRect>, boxes);
    QFETCH(int, distance);
    QFETCH(QString, merged);
    // The result is sorted before comparing, so these rows fix the set of boxes, not their order.
    QCOMPARE(rects_text(sorted_boxes(merge_boxes(boxes, distance))), merged);
}

// Seeds make each row repeatable; the rows vary how many boxes there are, how big against the
// distance and over how wide an area.
void TestRegionBoxes::merge_matches_the_pairwise_rule_data()
{
    QTest::addColumn<int>("seed");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("extent"); // the boxes lie in [0, extent)^2
    QTest::addColumn<int>("max_side");
    QTest::addColumn<int>("distance");

    QTest::newRow("specks, distance 0") << 1 << 600 << 120 << 1 << 0;
    QTest::newRow("specks, distance 1") << 2 << 600 << 120 << 1 << 1;
    QTest::newRow("small boxes, distance 4") << 3 << 400 << 400 << 12 << 4;
    QTest::newRow("mixed sizes, distance 3") << 4 << 300 << 500 << 80 << 3;
    QTest::newRow("sparse, distance 20") << 5 << 200 << 2000 << 30 << 20;
    QTest::newRow("dense big boxes") << 6 << 150 << 300 << 150 << 2;
    QTest::newRow("distance larger than a cell") << 7 << 300 << 1200 << 10 << 40;
    QTest::newRow("wide domain, larger cells") << 8 << 400 << 40000 << 600 << 100;
}

// Against the slow pairwise rule, on boxes placed at random: the grid, its
// skipped cells and its change of host must never miss a join.
void TestRegionBoxes::merge_matches_the_pairwise_rule()
{
    QFETCH(int, seed);
    QFETCH(int, count);
    QFETCH(int, extent);
    QFETCH(int, max_side);
    QFETCH(int, distance);
    std::mt19937 random{unsigned(seed)};
    // Integer in [lo, hi] with both ends included: pick(1, 1) always gives 1.
    const auto pick = [&random](int lo, int hi) { return lo + int(random() % unsigned(hi - lo + 1)); };
    for (int round = 0; round < 5; ++round) {
        QVector<QRect> boxes;
        for (int i = 0; i < count; ++i) {
            const int w = pick(1, max_side);
            const int h = pick(1, max_side);
            // Corners lie anywhere in [0, extent), so a box can reach up to max_side - 1 pixels
            // past extent.
            boxes << QRect(pick(0, extent - 1), pick(0, extent - 1), w, h);
        }
        // The pairwise result is computed once and compared with both insertion orders.
        const QVector<QRect> expected = sorted_boxes(merge_boxes_by_pairs(boxes, distance));
        QCOMPARE(rects_text(sorted_boxes(merge_boxes(boxes, distance))), rects_text(expected));
        std::reverse(boxes.begin(), boxes.end());
        QCOMPARE(rects_text(sorted_boxes(merge_boxes(boxes, distance))), rects_text(expected));
    }
}

// A staircase of 2,000 small steps, each near only the one before it: one
// box in the end, the growing box scanning only what each step adds.
void TestRegionBoxes::long_chain_joins_into_one()
{
    const QRect domain(0, 0, 8000, 8000);
    // Steps of 3 x 3 every 4 pixels leave one free column and one free row to the next, so at
    // distance 1 each step joins the one before.
    BoxMerger merger(domain, 1);
    for (int i = 0; i < 2000; ++i)
        merger.insert(QRect(i * 4, i * 4, 3, 3));
    QCOMPARE(merger.count(), 1);
    // The last step starts at 1999 * 4 = 7996 and ends at 7998, so the one box is 7999 wide and
    // high.
    QCOMPARE(merger.boxes(), (QVector<QRect>{QRect(0, 0, 7999, 7999)}));

    // At distance 0 the free row and column keep every step apart.
    BoxMerger apart(domain, 0);
    for (int i = 0; i < 2000; ++i)
        apart.insert(QRect(i * 4, i * 4, 3, 3));
    QCOMPARE(apart.count(), 2000);
}

void TestRegionBoxes::reading_order_rows_data()
{
    QTest::addColumn<QVector<QRect>>("boxes");
    QTest::addColumn<int>("tolerance");
    QTest::addColumn<QString>("ordered");

    // Tops 0, 3 and 6 in the upper group and 40 and 42 in the lower; within a row boxes go by
    // left, rows go by their first top.
    const QVector<QRect> ragged{QRect(50, 3, 10, 10), QRect(0, 0, 10, 10), QRect(25, 6, 10, 10),
                                QRect(30, 40, 10, 10), QRect(2, 42, 10, 10)};
    QTest::newRow("ragged rows, tolerance 6")
        << ragged << 6 << "0,0 10x10; 25,6 10x10; 50,3 10x10; 2,42 10x10; 30,40 10x10";
    // At 5 the top 6 is more than 5 below the row's first top of 0, so 25,6 opens a row of its
    // own.
    QTest::newRow("tolerance 5 splits the first row")
        << ragged << 5 << "0,0 10x10; 50,3 10x10; 25,6 10x10; 2,42 10x10; 30,40 10x10";
    // At 0 only equal tops share a row, which leaves the order top first, then left.
    QTest::newRow("tolerance 0: by top, then left")
        << ragged << 0 << "0,0 10x10; 50,3 10x10; 25,6 10x10; 30,40 10x10; 2,42 10x10";
    // -1 asks for the automatic tolerance: every height is 10, giving 5, the same order as the row
    // above.
    QTest::newRow("automatic: half of 10")
        << ragged << -1 << "0,0 10x10; 50,3 10x10; 25,6 10x10; 2,42 10x10; 30,40 10x10";
    // The row is measured from its first box, not from the box before.
    QTest::newRow("no drifting rows")
        << QVector<QRect>{QRect(20, 0, 5, 5), QRect(10, 4, 5, 5), QRect(0, 8, 5, 5)} << 4
        << "10,4 5x5; 20,0 5x5; 0,8 5x5";
    // Equal lefts in one row fall back to top.
    QTest::newRow("same left: top first")
        << QVector<QRect>{QRect(0, 3, 5, 5), QRect(0, 0, 2, 2)} << 10 << "0,0 2x2; 0,3 5x5";
    QTest::newRow("empty") << QVector<QRect>{} << -1 << "";
}

void TestRegionBoxes::reading_order_rows()
{
    QFETCH(QVector<QRect>, boxes);
    QFETCH(int, tolerance);
    QFETCH(QString, ordered);
    QCOMPARE(rects_text(reading_order(boxes, tolerance)), ordered);
}

void TestRegionBoxes::automatic_tolerance()
{
    // Half the upper median height, rounded down: one box of height 1 gives 0, one of height 9
    // gives 4, no boxes give 0.
    QCOMPARE(automatic_row_tolerance({}), 0);
    QCOMPARE(automatic_row_tolerance({QRect(0, 0, 4, 1)}), 0);
    QCOMPARE(automatic_row_tolerance({QRect(0, 0, 4, 9)}), 4);
    // Upper median of 2, 10, 40, 50 is 40.
    QCOMPARE(automatic_row_tolerance(
                 {QRect(0, 0, 1, 50), QRect(0, 0, 1, 2), QRect(0, 0, 1, 40), QRect(0, 0, 1, 10)}),
             20);
}

QTEST_APPLESS_MAIN(TestRegionBoxes)
#include "tst_region_boxes.moc"
