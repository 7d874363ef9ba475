/*
 * Checks grid_cells, which splits an image size into cell rectangles from a GridSettings, and
 * parse_grid_option and format_grid_option, which read and write the option text. Table rows give
 * option text and an image size and compare the cells, written by rects_text, with a fixed list.
 * Other tests check the inclusive 10000-cell cap, the reason given for each refused setting,
 * random settings against general invariants, and that parsing the normal text again yields equal
 * settings. The error tables pin every parser message word for word.
 */
#include "config.h"
#include "grid.h"
#include "test_support.h"
#include "shapes.h"

#include <QtTest>

#include <random>

// Lets GridSettings be the type of a QTest data column in no_cells_data.
Q_DECLARE_METATYPE(GridSettings)

namespace {

// A settings from its option text; the option table below checks the parsing.
GridSettings settings_of(const char* text)
{
    // A bad fixture aborts the run, so a typo in a table row cannot silently test default
    // settings.
    const GridOption option = parse_grid_option(QString::fromUtf8(text));
    if (!option.error.isEmpty())
        qFatal("bad fixture %s: %s", text, qPrintable(option.error));
    return option.settings;
}

// Sets only the mode and its two counts; every other field keeps its GridSettings default. This
// lets no_cells_data build values that the parser would refuse.
GridSettings rows_columns(int rows, int columns)
{
    GridSettings settings;
    settings.mode = GridMode::RowsColumns;
    settings.rows = rows;
    settings.columns = columns;
    return settings;
}

GridSettings cell_size(int w, int h)
{
    GridSettings settings;
    settings.mode = GridMode::CellSize;
    settings.cell_width = w;
    settings.cell_height = h;
    return settings;
}

} // namespace

class TestGrid : public QObject
{
    Q_OBJECT

private slots:
    void cells_data();
    void cells();
    void cap_is_inclusive();
    void no_cells_data();
    void no_cells();
    void random_grids_keep_their_invariants();
    void option_data();
    void option();
    void bad_option_data();
    void bad_option();
};

void TestGrid::cells_data()
{
    QTest::addColumn<QString>("option");
    QTest::addColumn<QSize>("image");
    QTest::addColumn<QString>("cells");

    // 100 / 4 columns = 25 wide and 60 / 2 rows = 30 high.
    QTest::newRow("2 x 4, exact") << "rows=2,cols=4" << QSize(100, 60)
                                  << "0,0 25x30; 25,0 25x30; 50,0 25x30; 75,0 25x30; "
                                     "0,30 25x30; 25,30 25x30; 50,30 25x30; 75,30 25x30";
    QTest::newRow("reading order")
        << "rows=3,cols=2" << QSize(20, 30)
        << "0,0 10x10; 10,0 10x10; 0,10 10x10; 10,10 10x10; 0,20 10x10; 10,20 10x10";
    // 100 / 3 = 33 per column, so the last pixel column, 99 to 100, stays uncovered.
    QTest::newRow("remainder left") << "rows=1,cols=3" << QSize(100, 10)
                                    << "0,0 33x10; 33,0 33x10; 66,0 33x10";
    // With stretch the leftover pixel joins the last column: 33 + 1 = 34.
    QTest::newRow("remainder stretched")
        << "rows=1,cols=3,remainder=stretch" << QSize(100, 10) << "0,0 33x10; 33,0 33x10; 66,0 34x10";
    // (100 − 2 × 5) / 3 = 30, so the columns start at 0, 35 and 70.
    QTest::newRow("gap") << "rows=1,cols=3,gap=5" << QSize(100, 10) << "0,0 30x10; 35,0 30x10; 70,0 30x10";
    // (100 − 98) / 2 = 1 pixel each; the second column starts at 1 + 98 = 99.
    QTest::newRow("gap takes all but one pixel a column")
        << "rows=1,cols=2,gap=98" << QSize(100, 1) << "0,0 1x1; 99,0 1x1";
    // The offset leaves 40 × 20, which gives 20 × 10 cells starting at 10,4.
    QTest::newRow("offset") << "rows=2,cols=2,offset=10x4" << QSize(50, 24)
                            << "10,4 20x10; 30,4 20x10; 10,14 20x10; 30,14 20x10";
    // Width 50 − 3 − 2 = 45 gives 22 + 23; height 25 − 1 − 3 = 21 gives 10 + 11. The second row
    // starts at 1 + 10 + 3 = 14.
    QTest::newRow("offset, gaps, stretch both ways")
        << "rows=2,cols=2,offset=3x1,gap=2x3,remainder=stretch" << QSize(50, 25)
        << "3,1 22x10; 27,1 23x10; 3,14 22x11; 27,14 23x11";
    // Three 30-pixel columns fill 90; the 10-pixel rest is not a column. 60 / 20 gives exactly 3
    // rows.
    QTest::newRow("cell size, partial column dropped")
        << "cell=30x20" << QSize(100, 60)
        << "0,0 30x20; 30,0 30x20; 60,0 30x20; 0,20 30x20; 30,20 30x20; 60,20 30x20; "
           "0,40 30x20; 30,40 30x20; 60,40 30x20";
    // Columns at 0, 35 and 70 end exactly at 100. A third row would start at 50 and end at 70,
    // past 60, so it is dropped.
    QTest::newRow("cell size with gaps")
        << "cell=30x20,gap=5x5" << QSize(100, 60)
        << "0,0 30x20; 35,0 30x20; 70,0 30x20; 0,25 30x20; 35,25 30x20; 70,25 30x20";
    // Stretch lets the last row run from 25 to the bottom edge, 35 high; the columns already reach
    // 100.
    QTest::newRow("cell size, last row stretched")
        << "cell=30x20,gap=5x5,remainder=stretch" << QSize(100, 60)
        << "0,0 30x20; 35,0 30x20; 70,0 30x20; 0,25 30x35; 35,25 30x35; 70,25 30x35";
    // Columns at 10 and 50 fit; the next would end at 130. Only one 40-high row fits below offset
    // 10.
    QTest::newRow("cell size, offset, cells past the edge dropped")
        << "cell=40x40,offset=10x10" << QSize(100, 60) << "10,10 40x40; 50,10 40x40";
    // The last column grows from 50 to the edge, 50 wide, and the row from 10 to 60, 50 high.
    QTest::newRow("cell size, stretched to the edge")
        << "cell=40x40,offset=10x10,remainder=stretch" << QSize(100, 60) << "10,10 40x50; 50,10 50x50";
    QTest::newRow("one cell of the whole image") << "cell=7x5" << QSize(7, 5) << "0,0 7x5";
    // Each 50 × 30 cell holds a 30-pixel square, and the 20-pixel margin is split 10 and 10,
    // giving x = 10 and 60.
    QTest::newRow("squares centred in wide cells")
        << "rows=1,cols=2,shape=square" << QSize(100, 30) << "10,0 30x30; 60,0 30x30";
    // A 4-pixel side in a 7 × 4 cell leaves 3 pixels of margin; half of it, rounded down, is 1.
    QTest::newRow("circle, odd margin rounded down")
        << "rows=1,cols=1,shape=circle" << QSize(7, 4) << "1,0 4x4";
    // Cells are 10 × 25, so the side is 10 and the margin 15 gives an offset of 7: y = 7 and 25 +
    // 7 = 32.
    QTest::newRow("circles in tall cells")
        << "rows=2,cols=1,shape=circle" << QSize(10, 50) << "0,7 10x10; 0,32 10x10";
    // The columns are 50 and 51 wide. Margins of 20 and 21 both halve to 10, so the squares sit at
    // 10 and 60.
    QTest::newRow("square in a stretched cell")
        << "rows=1,cols=2,shape=square,remainder=stretch" << QSize(101, 30) << "10,0 30x30; 60,0 30x30";
    // Rectangles take the whole cell; the radius does not change the rectangle.
    QTest::newRow("rectangle keeps its cell")
        << "rows=1,cols=2,shape=rectangle,radius=8" << QSize(100, 30) << "0,0 50x30; 50,0 50x30";
}

void TestGrid::cells()
{
    QFETCH(QString, option);
    QFETCH(QSize, image);
    QFETCH(QString, cells);
    const GridCells result = grid_cells(settings_of(qPrintable(option)), image);
    QCOMPARE(result.reason, QString());
    QCOMPARE(rects_text(result.cells), cells);
}

void TestGrid::cap_is_inclusive()
{
    // 1 × 1 cells on 100 × 100 make exactly 10000 and are accepted, the last at 99,99. One more
    // row makes 10100, which is refused with no cells at all.
    const GridCells at_cap = grid_cells(cell_size(1, 1), QSize(100, 100));
    QCOMPARE(at_cap.cells.size(), MAX_GRID_CELLS);
    QCOMPARE(at_cap.cells.last(), QRectF(99, 99, 1, 1));
    const GridCells over = grid_cells(cell_size(1, 1), QSize(100, 101));
    QVERIFY(over.cells.isEmpty());
    QCOMPARE(over.reason, QStringLiteral("网格共 10100 个单元格，超过上限 10000 个"));
}

void TestGrid::no_cells_data()
{
    QTest::addColumn<GridSettings>("settings");
    QTest::addColumn<QSize>("image");
    QTest::addColumn<QString>("reason");

    const QSize image(100, 50);
    // A zero width and a null QSize both count as no image.
    QTest::newRow("no image") << rows_columns(2, 2) << QSize(0, 50) << "没有图片";
    QTest::newRow("null size") << rows_columns(2, 2) << QSize() << "没有图片";
    QTest::newRow("zero rows") << rows_columns(0, 2) << image << "行数和列数应为 1 到 10000";
    QTest::newRow("negative columns") << rows_columns(2, -3) << image << "行数和列数应为 1 到 10000";
    // 101 × 100 = 10100, over the cap.
    QTest::newRow("too many rows x columns")
        << rows_columns(101, 100) << image << "网格共 10100 个单元格，超过上限 10000 个";
    QTest::newRow("zero cell width") << cell_size(0, 10) << image << "单元格宽度和高度应为 1 到 1000000 像素";
    QTest::newRow("negative cell height")
        << cell_size(10, -1) << image << "单元格宽度和高度应为 1 到 1000000 像素";
    GridSettings settings = rows_columns(2, 2);
    settings.gap_x = -1;
    QTest::newRow("negative gap") << settings << image << "偏移和间距应为 0 到 1000000 像素";
    settings = rows_columns(2, 2);
    settings.offset_y = -5;
    QTest::newRow("negative offset") << settings << image << "偏移和间距应为 0 到 1000000 像素";
    settings = rows_columns(2, 2);
    settings.corner_radius = -1;
    QTest::newRow("negative radius") << settings << image << "圆角半径应为 0 到 1000000 像素";
    settings = rows_columns(2, 2);
    settings.shape_type = QStringLiteral("三角形");
    QTest::newRow("unknown shape") << settings << image << "未知的形状类型：三角形";
    settings = rows_columns(2, 2);
    settings.offset_x = 100;
    // An offset equal to the width already leaves no room.
    QTest::newRow("offset at the right edge") << settings << image << "偏移 100 超出图片宽度 100";
    settings = cell_size(10, 10);
    settings.offset_y = 70;
    QTest::newRow("offset below the image") << settings << image << "偏移 70 超出图片高度 50";
    settings = rows_columns(1, 3);
    settings.gap_x = 60;
    // 3 columns of at least 1 pixel with two gaps of 60 need 3 + 120 = 123 pixels.
    QTest::newRow("gaps wider than the image")
        << settings << image << "宽度不足：3 列至少需要 123 像素，图片宽度只有 100 像素";
    // 100 rows of at least 1 pixel need 100 pixels against a height of 50.
    QTest::newRow("more rows than pixels")
        << rows_columns(100, 1) << image << "高度不足：100 行至少需要 100 像素，图片高度只有 50 像素";
    QTest::newRow("cell wider than the image")
        << cell_size(200, 10) << image << "单元格宽度 200 大于可用宽度 100（图片宽度减去偏移）";
    // 50 − 10 leaves 40, less than the 45-pixel cell.
    settings = cell_size(10, 45);
    settings.offset_y = 10;
    QTest::newRow("cell taller than what the offset leaves")
        << settings << image << "单元格高度 45 大于可用高度 40（图片高度减去偏移）";
    // The cap also holds in cell-size mode: 200 × 100 = 20000.
    QTest::newRow("cell size, too many cells")
        << cell_size(1, 1) << QSize(200, 100) << "网格共 20000 个单元格，超过上限 10000 个";
    settings = cell_size(1, 1);
    settings.gap_x = 1000000;
    settings.gap_y = 1000000;
    // The first cell fits in the 1 × 1 image and the next would start far past it. An empty reason
    // here means success with one cell.
    QTest::newRow("huge gaps: one cell") << settings << QSize(1, 1) << QString();
}

void TestGrid::no_cells()
{
    QFETCH(GridSettings, settings);
    QFETCH(QSize, image);
    QFETCH(QString, reason);
    const GridCells result = grid_cells(settings, image);
    QCOMPARE(result.reason, reason);
    // Cells are empty exactly when a reason is given.
    QCOMPARE(result.cells.isEmpty(), !reason.isEmpty());
}

// Any sound settings gives whole-pixel cells inside the image, without overlaps,
// in reading order, square for square-like types, equal in size but for the
// stretched last row and column.
void TestGrid::random_grids_keep_their_invariants()
{
    // Fixed seed, so a failing round repeats on every run.
    std::mt19937 random(20260131);
    const auto pick = [&random](int lo, int hi) { return lo + int(random() % unsigned(hi - lo + 1)); };
    int with_cells = 0;
    for (int round = 0; round < 3000; ++round) {
        GridSettings settings;
        settings.mode = pick(0, 1) ? GridMode::RowsColumns : GridMode::CellSize;
        settings.rows = pick(1, 12);
        settings.columns = pick(1, 12);
        settings.cell_width = pick(1, 60);
        settings.cell_height = pick(1, 60);
        settings.offset_x = pick(0, 20);
        settings.offset_y = pick(0, 20);
        settings.gap_x = pick(0, 9);
        settings.gap_y = pick(0, 9);
        // Takes one of the first three entries of SHAPE_TYPES.
        settings.shape_type = SHAPE_TYPES.at(pick(0, 2));
        settings.remainder = pick(0, 1) ? GridRemainder::Stretch : GridRemainder::Leave;
        // Small images make many settings invalid; those rounds only check that a reason is given.
        const QSize image(pick(1, 150), pick(1, 150));
        const GridCells result = grid_cells(settings, image);
        if (result.cells.isEmpty()) {
            QVERIFY2(!result.reason.isEmpty(), qPrintable(format_grid_option(settings)));
            continue;
        }
        ++with_cells;
        QVERIFY(result.reason.isEmpty());
        const QString what =
            format_grid_option(settings) + QStringLiteral(" on %1x%2").arg(image.width()).arg(image.height());
        // Every type other than SHAPE_RECT counts as square-like, circles included.
        const bool square = settings.shape_type != SHAPE_RECT;
        // Each pixel covered at most once: no two cells overlap.
        QVector<char> covered(image.width() * image.height(), 0);
        for (int i = 0; i < result.cells.size(); ++i) {
            const QRectF& c = result.cells.at(i);
            QVERIFY2(c.x() == std::floor(c.x()) && c.y() == std::floor(c.y())
                         && c.width() == std::floor(c.width()) && c.height() == std::floor(c.height()),
                     qPrintable(what));
            QVERIFY2(c.width() >= 1 && c.height() >= 1, qPrintable(what));
            QVERIFY2(c.left() >= settings.offset_x && c.top() >= settings.offset_y, qPrintable(what));
            QVERIFY2(c.right() <= image.width() && c.bottom() <= image.height(), qPrintable(what));
            if (square)
                QVERIFY2(c.width() == c.height(), qPrintable(what));
            for (int y = int(c.top()); y < int(c.bottom()); ++y) {
                for (int x = int(c.left()); x < int(c.right()); ++x)
                    QVERIFY2(covered[y * image.width() + x]++ == 0, qPrintable(what));
            }
            // A later cell must lie on a lower row, or on the same row further right. This is not
            // checked for square-like types.
            if (i > 0) {
                const QRectF& before = result.cells.at(i - 1);
                QVERIFY2(c.top() > before.top() || (c.top() == before.top() && c.left() > before.left())
                             || square,
                         qPrintable(what));
            }
        }
        // The count is fixed only in rows-and-columns mode; in cell-size mode it depends on how
        // many cells fit.
        if (settings.mode == GridMode::RowsColumns)
            QCOMPARE(result.cells.size(), settings.rows * settings.columns);
        // A stretched rectangle grid always ends at the image's right and bottom edges.
        if (!square && settings.remainder == GridRemainder::Stretch) {
            QCOMPARE(result.cells.last().right(), double(image.width()));
            QCOMPARE(result.cells.last().bottom(), double(image.height()));
        }
        // Without stretch, cell-size mode must keep every cell at exactly the requested size.
        if (!square && settings.mode == GridMode::CellSize && settings.remainder == GridRemainder::Leave) {
            for (const QRectF& c : result.cells)
                QVERIFY2(c.width() == settings.cell_width && c.height() == settings.cell_height, qPrintable(what));
        }
    }
    // At least a third of the rounds must give cells, so the invariants are actually exercised and
    // not only the refusals.
    QVERIFY(with_cells > 1000);
}

void TestGrid::option_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("normal");

    // The normal form lists rows and cols, or cell, then offset, gap, shape, radius and remainder,
    // filling in the defaults.
    QTest::newRow("example")
        << "rows=3,cols=4,gap=8x8,offset=10x10,shape=rectangle,radius=0,remainder=stretch"
        << "rows=3,cols=4,offset=10x10,gap=8x8,shape=rectangle,radius=0,remainder=stretch";
    QTest::newRow("cell, defaults")
        << "cell=64x32"
        << "cell=64x32,offset=0x0,gap=0x0,shape=rectangle,radius=0,remainder=leave";
    // A single number stands for both width and height.
    QTest::newRow("one number for both")
        << "cell=64,offset=5,gap=2"
        << "cell=64x64,offset=5x5,gap=2x2,shape=rectangle,radius=0,remainder=leave";
    // Blanks around keys and values are trimmed, a capital X is accepted and empty items are
    // skipped.
    QTest::newRow("blanks, capital X, empty items")
        << " rows = 2 ,, cols=2 , gap = 4X6 , shape=circle ,"
        << "rows=2,cols=2,offset=0x0,gap=4x6,shape=circle,radius=0,remainder=leave";
    QTest::newRow("square with radius")
        << "shape=square,radius=12,rows=1,cols=1"
        << "rows=1,cols=1,offset=0x0,gap=0x0,shape=square,radius=12,remainder=leave";
    QTest::newRow("leading zeros")
        << "rows=007,cols=01000"
        << "rows=7,cols=1000,offset=0x0,gap=0x0,shape=rectangle,radius=0,remainder=leave";
    // 100 × 100 = 10000 is accepted because the cap is inclusive.
    QTest::newRow("at the cap")
        << "rows=100,cols=100"
        << "rows=100,cols=100,offset=0x0,gap=0x0,shape=rectangle,radius=0,remainder=leave";
    QTest::newRow("largest lengths") << "cell=1000000x1,offset=1000000,gap=1000000x0,radius=1000000"
                                     << "cell=1000000x1,offset=1000000x1000000,gap=1000000x0,shape=rectangle,"
                                        "radius=1000000,remainder=leave";
}

void TestGrid::option()
{
    QFETCH(QString, text);
    QFETCH(QString, normal);
    // Round trip: parse, format to the normal text, parse that text again, and compare the two
    // settings with ==.
    const GridOption option = parse_grid_option(text);
    QCOMPARE(option.error, QString());
    QCOMPARE(format_grid_option(option.settings), normal);
    const GridOption again = parse_grid_option(normal);
    QCOMPARE(again.error, QString());
    QVERIFY(again.settings == option.settings);
}

void TestGrid::bad_option_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("error");

    const QString bad = QStringLiteral("网格参数无效：");
    // Empty and all-blank text give the same message.
    QTest::newRow("empty") << ""
                           << "网格参数为空";
    QTest::newRow("blank") << "  "
                           << "网格参数为空";
    QTest::newRow("rows alone") << "rows=3" << bad + "rows 和 cols 需要同时给出";
    QTest::newRow("no mode") << "offset=3" << bad + "需要 rows 和 cols，或者 cell";
    QTest::newRow("two modes") << "rows=2,cols=2,cell=4x4" << bad + "cell 不能与 rows、cols 同时使用";
    QTest::newRow("zero rows") << "rows=0,cols=2" << bad + "rows=0，应为 1 到 10000 的整数";
    QTest::newRow("negative") << "rows=-1,cols=2" << bad + "rows=-1，应为 1 到 10000 的整数";
    // Only plain digits are accepted, so a plus sign is refused.
    QTest::newRow("plus sign") << "rows=+1,cols=2" << bad + "rows=+1，应为 1 到 10000 的整数";
    QTest::newRow("word") << "rows=abc,cols=2" << bad + "rows=abc，应为 1 到 10000 的整数";
    QTest::newRow("fraction") << "rows=2,cols=2.5" << bad + "cols=2.5，应为 1 到 10000 的整数";
    // Too long a number is reported with the same range message as any other bad count.
    QTest::newRow("ten digits") << "rows=1234567890,cols=1"
                                << bad + "rows=1234567890，应为 1 到 10000 的整数";
    // The parser applies the cap as well: 200 × 200 = 40000.
    QTest::newRow("over the cap") << "rows=200,cols=200" << bad + "网格共 40000 个单元格，超过上限 10000 个";
    QTest::newRow("zero cell") << "cell=0x4" << bad + "cell=0x4，应为 宽x高 或一个整数，每个 1 到 1000000";
    // A pair needs both numbers, and more than two is refused the same way.
    QTest::newRow("half a pair") << "rows=2,cols=2,gap=3x"
                                 << bad + "gap=3x，应为 宽x高 或一个整数，每个 0 到 1000000";
    QTest::newRow("three numbers") << "rows=2,cols=2,gap=3x4x5"
                                   << bad + "gap=3x4x5，应为 宽x高 或一个整数，每个 0 到 1000000";
    QTest::newRow("offset too far") << "cell=2,offset=1000001"
                                    << bad + "offset=1000001，应为 宽x高 或一个整数，每个 0 到 1000000";
    QTest::newRow("unknown shape") << "rows=2,cols=2,shape=triangle"
                                   << bad + "shape=triangle，应为 square|rectangle|circle 之一";
    // Shape names are only the lower-case English words; the message lists them.
    QTest::newRow("Chinese shape name")
        << "rows=2,cols=2,shape=矩形" << bad + "shape=矩形，应为 square|rectangle|circle 之一";
    QTest::newRow("upper-case word") << "rows=2,cols=2,remainder=Stretch"
                                     << bad + "remainder=Stretch，应为 leave|stretch 之一";
    QTest::newRow("negative radius") << "rows=2,cols=2,radius=-4"
                                     << bad + "radius=-4，应为 0 到 1000000 的整数";
    QTest::newRow("unknown key")
        << "rows=2,cols=2,columns=3"
        << bad + "未知的键 columns（可用：rows, cols, cell, offset, gap, shape, radius, remainder）";
    // A repeated key is an error, even when a later value would be valid.
    QTest::newRow("key twice") << "rows=2,rows=3,cols=1" << bad + "rows 出现了两次";
    // A missing '=' and an empty value give different messages.
    QTest::newRow("no equals sign") << "rows=2,cols" << bad + "“cols”不是 键=值 的形式";
    QTest::newRow("no value") << "rows=2,cols=" << bad + "cols 没有值";
}

void TestGrid::bad_option()
{
    QFETCH(QString, text);
    QFETCH(QString, error);
    QCOMPARE(parse_grid_option(text).error, error);
}

// Runs without creating an application object.
QTEST_APPLESS_MAIN(TestGrid)
#include "tst_grid.moc"
