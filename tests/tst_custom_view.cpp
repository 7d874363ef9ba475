// The canvas view on its own: the fit-to-window percentage and the
// checkerboard under the image.
#include "custom_view.h"
#include "test_support.h"

#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QImage>
#include <QPixmap>
#include <QtTest>

#include <optional>
#include <random>

// Lets std::optional<int> serve as a QTest data column and be compared with QCOMPARE.
Q_DECLARE_METATYPE(std::optional<int>)

namespace {

// The view's background brush; every pixel outside the image must be this colour.
const QColor CANVAS(245, 245, 245);

// The fitting percentage by its definition, the slow way: the largest whole
// percentage within the limits at which both sides fit, or the lower limit.
int fit_by_search(const QSize& image, const QSize& viewport, int lowest, int highest)
{
    // Walks down from the upper limit and stops at the first percentage where both sides fit. p >
    // lowest means the lower limit is returned even when it does not fit. The products are taken
    // in qint64 so that INT_MAX sides times 100 do not overflow. For example, 6000x4000 in 958x700
    // first fits at 15, since 6000 * 15 = 90000 <= 95800 while 6000 * 16 = 96000 does not.
    for (int p = highest; p > lowest; --p) {
        if (qint64(image.width()) * p <= qint64(viewport.width()) * 100
            && qint64(image.height()) * p <= qint64(viewport.height()) * 100)
            return p;
    }
    return lowest;
}

// A view as the main window sets up its canvas, showing a fully transparent
// image of the given size.
struct Canvas
{
    // Declared before the view, so the view is built on a scene that already exists and is
    // destroyed before it.
    QGraphicsScene scene;
    CustomGraphicsView view{&scene};

    explicit Canvas(const QSize& image_size)
    {
        QImage clear(image_size, QImage::Format_ARGB32_Premultiplied);
        clear.fill(Qt::transparent);
        scene.addPixmap(QPixmap::fromImage(clear))->setPos(0, 0);
        view.setBackgroundBrush(CANVAS);
        view.setRenderHint(QPainter::Antialiasing);
        // The scene rect is pinned to the image, so the view centres the image when it is smaller
        // than the viewport.
        view.setSceneRect(0, 0, image_size.width(), image_size.height());
        // Without a frame, the viewport's pixels start at the view's edge, so mapFromScene
        // positions line up with the grab.
        view.setFrameShape(QFrame::NoFrame);
        view.resize(400, 300);
    }

    // Converted to RGB32 so that pixel colours compare without an alpha channel.
    QImage shown() { return view.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32); }
};

} // namespace

class TestCustomView : public QObject
{
    Q_OBJECT

private slots:
    void fit_percentage_table_data()
    {
        QTest::addColumn<QSize>("image");
        QTest::addColumn<QSize>("viewport");
        QTest::addColumn<qreal>("min_scale");
        QTest::addColumn<qreal>("max_scale");
        QTest::addColumn<std::optional<int>>("expected");

        // A size with no area has no fitting percentage at all.
        const std::optional<int> none;
        QTest::newRow("photo, width decides")
            << QSize(6000, 4000) << QSize(958, 700) << 0.1 << 10.0 << std::optional(15);
        // The height decides: 700 * 100 / 4000 = 17.5 gives 17, while the width would allow 95.
        QTest::newRow("tall, height decides")
            << QSize(1000, 4000) << QSize(958, 700) << 0.1 << 10.0 << std::optional(17);
        QTest::newRow("exactly the viewport")
            << QSize(800, 600) << QSize(800, 600) << 0.1 << 10.0 << std::optional(100);
        QTest::newRow("one pixel too wide")
            << QSize(801, 600) << QSize(800, 600) << 0.1 << 10.0 << std::optional(99);
        // 0.29 * 100 in doubles is 28.999...; in whole numbers it is 29.
        QTest::newRow("29 % exactly")
            << QSize(1000, 1000) << QSize(290, 500) << 0.1 << 10.0 << std::optional(29);
        // 95800 / 300 gives 319, and 70000 / 200 gives 350, so the width decides at 319.
        QTest::newRow("small image, enlarged")
            << QSize(300, 200) << QSize(958, 700) << 0.1 << 10.0 << std::optional(319);
        QTest::newRow("tiny image, upper limit")
            << QSize(5, 5) << QSize(958, 700) << 0.1 << 10.0 << std::optional(1000);
        // 958 * 100 / 100000 is under 1, so the lower limit of 10 is used.
        QTest::newRow("panorama, lower limit")
            << QSize(100000, 100) << QSize(958, 700) << 0.1 << 10.0 << std::optional(10);
        // A viewport with no room at all falls back to the lower limit.
        QTest::newRow("empty viewport") << QSize(800, 600) << QSize(0, 0) << 0.1 << 10.0 << std::optional(10);
        QTest::newRow("negative viewport")
            << QSize(800, 600) << QSize(-5, -5) << 0.1 << 10.0 << std::optional(10);
        // INT_MAX * 100 overflows int; the answer must still be the upper limit.
        QTest::newRow("huge viewport, no overflow")
            << QSize(1, 1) << QSize(INT_MAX, INT_MAX) << 0.1 << 10.0 << std::optional(1000);
        // Limits of 0.5 and 2.0 become 50 and 200. The fit of 20 is raised to 50, and 800 is cut
        // to 200.
        QTest::newRow("other limits, below")
            << QSize(4000, 4000) << QSize(800, 800) << 0.5 << 2.0 << std::optional(50);
        QTest::newRow("other limits, above")
            << QSize(100, 100) << QSize(800, 800) << 0.5 << 2.0 << std::optional(200);
        QTest::newRow("no image") << QSize(0, 0) << QSize(800, 600) << 0.1 << 10.0 << none;
        QTest::newRow("no width") << QSize(0, 600) << QSize(800, 600) << 0.1 << 10.0 << none;
    }

    void fit_percentage_table()
    {
        QFETCH(QSize, image);
        QFETCH(QSize, viewport);
        QFETCH(qreal, min_scale);
        QFETCH(qreal, max_scale);
        QFETCH(std::optional<int>, expected);
        QCOMPARE(fit_percentage(image, viewport, min_scale, max_scale), expected);
    }

    // Against the definition, over many sizes: the largest whole percentage
    // at which the image fits, within 10 .. 1000.
    void fit_percentage_is_the_largest_that_fits()
    {
        // A fixed seed, so that any failing size comes back on every run.
        std::mt19937 random(17);
        auto side = [&](int hi) { return std::uniform_int_distribution<int>(1, hi)(random); };
        for (int i = 0; i < 20000; ++i) {
            // The ranges alternate so that wide and tall images, and both limits, all turn up.
            const QSize image(side(i % 2 ? 30000 : 2000), side(i % 3 ? 20000 : 900));
            const QSize viewport(side(3000), side(2000));
            const std::optional<int> fit = fit_percentage(image, viewport, 0.1, 10.0);
            // All sides are at least 1, so every case must give a value.
            QVERIFY(fit);
            if (*fit != fit_by_search(image, viewport, 10, 1000))
                QFAIL(qPrintable(QStringLiteral("%1x%2 in %3x%4: %5, by search %6")
                                     .arg(image.width())
                                     .arg(image.height())
                                     .arg(viewport.width())
                                     .arg(viewport.height())
                                     .arg(*fit)
                                     .arg(fit_by_search(image, viewport, 10, 1000))));
        }
    }

    void checker_tile_squares_data()
    {
        QTest::addColumn<qreal>("ratio");
        QTest::addColumn<int>("square"); // device pixels
        QTest::newRow("1x") << 1.0 << 8;
        // A square is 8 logical pixels times the device ratio, and the tile holds two by two
        // squares.
        QTest::newRow("2x") << 2.0 << 16;
        QTest::newRow("1.5x") << 1.5 << 12;
    }

    void checker_tile_squares()
    {
        QFETCH(qreal, ratio);
        QFETCH(int, square);
        const QPixmap tile = checker_tile(ratio);
        QCOMPARE(tile.devicePixelRatioF(), ratio);
        QCOMPARE(tile.size(), QSize(2 * square, 2 * square));
        const QImage image = tile.toImage();
        // Each square is probed at two corners: light on the diagonal from the top-left, dark off
        // it.
        const int last = square - 1;
        for (const QPoint& at :
             {QPoint(0, 0), QPoint(last, last), QPoint(square, square), QPoint(2 * square - 1, 0 + square)})
            QCOMPARE(image.pixelColor(at), CHECKER_LIGHT);
        for (const QPoint& at : {QPoint(square, 0), QPoint(2 * square - 1, last), QPoint(0, square),
                                 QPoint(last, 2 * square - 1)})
            QCOMPARE(image.pixelColor(at), CHECKER_DARK);
    }

    // Under a transparent image the squares show, anchored at its top-left
    // corner and 8 viewport pixels wide at every zoom; around it, the canvas.
    void checkerboard_under_the_image_only_data()
    {
        QTest::addColumn<qreal>("zoom");
        QTest::newRow("100 %") << 1.0;
        QTest::newRow("400 %") << 4.0;
        QTest::newRow("10 %") << 0.1;
    }

    void checkerboard_under_the_image_only()
    {
        QFETCH(qreal, zoom);
        // At 10 % a large image, and at 100 % and 400 % a small one, so that on screen it falls
        // inside the 400x300 view with room around it.
        const QSize image_size = zoom < 1 ? QSize(1600, 1200) : QSize(60, 40);
        Canvas canvas(image_size);
        canvas.view.scale(zoom, zoom);
        canvas.view.set_checkerboard_rect(QRectF(QPointF(0, 0), image_size));
        QCOMPARE(canvas.view.checkerboard_rect(), QRectF(QPointF(0, 0), image_size));
        canvas.view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&canvas.view));

        const QImage shown = canvas.shown();
        const QRect on_screen = canvas.view.mapFromScene(QRectF(QPointF(0, 0), image_size)).boundingRect();
        // Without a margin on each side, the samples outside the image would not land on the
        // canvas.
        QVERIFY2(on_screen.width() > 20 && on_screen.width() < shown.width() - 20,
                 "the image is smaller than the view");
        const QPoint origin = on_screen.topLeft();
        // The samples sit one pixel inside each square to stay off the edges that antialiasing may
        // blend. The size of a square does not depend on zoom.
        QCOMPARE(shown.pixelColor(origin + QPoint(1, 1)), CHECKER_LIGHT);
        QCOMPARE(shown.pixelColor(origin + QPoint(CHECKER_SQUARE + 1, 1)), CHECKER_DARK);
        QCOMPARE(shown.pixelColor(origin + QPoint(1, CHECKER_SQUARE + 1)), CHECKER_DARK);
        QCOMPARE(shown.pixelColor(origin + QPoint(CHECKER_SQUARE + 1, CHECKER_SQUARE + 1)), CHECKER_LIGHT);
        QCOMPARE(shown.pixelColor(origin + QPoint(2 * CHECKER_SQUARE + 1, 1)), CHECKER_LIGHT);
        // Outside the image on every side: only the canvas colour.
        for (const QPoint& at :
             {QPoint(origin.x() - 3, origin.y() + 1), QPoint(origin.x() + 1, origin.y() - 3),
              QPoint(on_screen.right() + 3, on_screen.bottom() - 1),
              QPoint(on_screen.right() - 1, on_screen.bottom() + 3), QPoint(1, 1)})
            QCOMPARE(shown.pixelColor(at), CANVAS);
    }

    void no_checkerboard_without_an_image()
    {
        Canvas canvas(QSize(60, 40));
        // Set and then cleared, so an empty rect must remove a checkerboard shown before.
        canvas.view.set_checkerboard_rect(QRectF(0, 0, 60, 40));
        canvas.view.set_checkerboard_rect(QRectF());
        canvas.view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&canvas.view));
        const QImage shown = canvas.shown();
        // Every third pixel in each direction is enough to catch a square 8 pixels wide.
        for (int y = 0; y < shown.height(); y += 3) {
            for (int x = 0; x < shown.width(); x += 3) {
                if (shown.pixelColor(x, y) != CANVAS)
                    QFAIL(qPrintable(QStringLiteral("(%1, %2) is not the canvas colour").arg(x).arg(y)));
            }
        }
    }

    // The squares stay in place on the image when the view scrolls.
    void checkerboard_moves_with_the_image()
    {
        Canvas canvas(QSize(2000, 2000));
        canvas.view.set_checkerboard_rect(QRectF(0, 0, 2000, 2000));
        canvas.view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&canvas.view));
        // Odd centres move the image by amounts that are not whole squares.
        for (const QPointF& centre : {QPointF(1000, 1000), QPointF(1003, 1005), QPointF(1500, 333)}) {
            canvas.view.centerOn(centre);
            const QImage shown = canvas.shown();
            const QPoint corner = canvas.view.mapFromScene(QPointF(0, 0));
            for (const QPoint& at : {QPoint(37, 81), QPoint(200, 150), QPoint(123, 45)}) {
                // The corner is left of and above the viewport because the image is larger, so the
                // differences stay positive and integer division gives the square's column and
                // row.
                const int col = (at.x() - corner.x()) / CHECKER_SQUARE;
                const int row = (at.y() - corner.y()) / CHECKER_SQUARE;
                const bool light = (col + row) % 2 == 0;
                QCOMPARE(shown.pixelColor(at), light ? CHECKER_LIGHT : CHECKER_DARK);
            }
        }
    }
};

// Creates the application and runs every slot.
QTEST_MAIN(TestCustomView)
#include "tst_custom_view.moc"
