// The selection generators on the main window: proposals shown while the
// dialog is open, placed as one undoable step on OK, nothing left on Cancel.
#include "config.h"
#include "detect_dialog.h"
#include "grid_dialog.h"
#include "main_window.h"
#include "name_pattern_field.h"
#include "generator_commands.h"
#include "edit_commands.h"
#include "proposal_item.h"
#include "shape_item.h"
#include "shape_manager.h"
#include "test_support.h"
#include "window_support.h"
#include "shapes.h"

#include <QGraphicsScene>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QLabel>
#include <QLineEdit>
#include <QtTest>

#include <memory>

namespace {

// Collects each shape's region in the list's own order, so a comparison against an expected vector
// checks both the places and the order in which the selections were placed.
QVector<QRectF> regions(const QList<ShapeItem*>& shapes)
{
    QVector<QRectF> out;
    for (const ShapeItem* shape : shapes)
        out << shape->region();
    return out;
}

// Counts proposals, not items: every ProposalItem on the scene adds the size of its proposal list.
// One item holding six grid cells therefore counts 6, and a scene with no proposal item, or only
// empty ones, counts 0.
int proposals_on(QGraphicsScene* scene)
{
    int count = 0;
    for (QGraphicsItem* item : scene->items()) {
        if (auto* proposals = dynamic_cast<ProposalItem*>(item))
            count += proposals->proposals().size();
    }
    return count;
}

} // namespace

// Each test builds a fresh window on shared test settings and preferences, and destroys it in
// cleanup, so no selection, history or dialog state carries from one test to the next.
class TestWindowGenerators : public QObject
{
    Q_OBJECT

    std::unique_ptr<ImageCropperWindow> window;
    QTemporaryDir dir;

    // Writes the image into the temporary folder under a fixed name and opens it in the window. It
    // returns false when that fails, which the tests turn into a failure with QVERIFY.
    bool load(const QImage& image) { return open_in_window(*window, image, dir.filePath(QStringLiteral("image.png"))); }

private slots:
    void init()
    {
        // The preferences outlive each window, and the grid and detect dialogs keep their last
        // settings there. Clearing both lets every test's dialog start from the defaults rather
        // than from what an earlier test chose.
        test_preferences().set_grid_options(QString());
        test_preferences().set_detect_options(QString());
        window = std::make_unique<ImageCropperWindow>(test_settings(), test_preferences());
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }

    void cleanup() { window.reset(); }

    // A 300 x 200 image split into 2 rows by 3 columns gives 100 x 100 cells: first y = 0 at x =
    // 0, 100, 200, then the same three at y = 100, which is the order expected below.
    void grid_places_cells_in_reading_order_as_one_step()
    {
        QVERIFY(load(pattern_image(300, 200)));
        int shown_while_open = -1;
        // The handler runs while the dialog is modal inside show_grid_dialog, so it can count the
        // proposals drawn for the live settings before OK is pressed.
        on_next_modal<GridDialog>([&](GridDialog* dialog) {
            dialog->by_count_radio->setChecked(true);
            dialog->rows_spin->setValue(2);
            dialog->columns_spin->setValue(3);
            shown_while_open = proposals_on(window->scene);
            dialog->accept();
        });
        window->generator_commands->show_grid_dialog();
        QCOMPARE(shown_while_open, 6);
        // After OK no proposal remains on the scene; only the placed selections are left.
        QCOMPARE(proposals_on(window->scene), 0);
        const QVector<QRectF> expected{{0, 0, 100, 100},   {100, 0, 100, 100},   {200, 0, 100, 100},
                                       {0, 100, 100, 100}, {100, 100, 100, 100}, {200, 100, 100, 100}};
        QCOMPARE(regions(window->shape_manager->shapes), expected);
        // All six cells make a single history entry, which is why the single undo below removes
        // every one of them and the tip counts 6.
        QCOMPARE(window->shape_manager->operation_history.size(), 1);
        QCOMPARE(window->scene->selectedItems().size(), 6);

        window->_undo_last_shape();
        QVERIFY(window->shape_manager->shapes.isEmpty());
        QVERIFY(shapes_on_scene(window->scene).isEmpty());
        QCOMPARE(last_tip(*window), QStringLiteral("已撤销放置6个选区"));
        // Redo brings back the same six regions in the same order, and puts the items back on the
        // scene as well as into the list.
        window->edit_commands->redo_last_edit();
        QCOMPARE(regions(window->shape_manager->shapes), expected);
        QCOMPARE(shapes_on_scene(window->scene).size(), 6);

        // The settings are kept for the next time.
        QVERIFY(test_preferences().grid_options().contains(QStringLiteral("rows=2")));
    }

    void cancel_leaves_nothing_behind()
    {
        QVERIFY(load(pattern_image(300, 200)));
        on_next_modal<GridDialog>([&](GridDialog* dialog) {
            // Proposals are already shown with the default settings, before anything in the dialog
            // is changed, so the cancel has something to remove.
            QVERIFY(proposals_on(window->scene) > 0);
            dialog->reject();
        });
        window->generator_commands->show_grid_dialog();
        QCOMPARE(proposals_on(window->scene), 0);
        QVERIFY(window->shape_manager->shapes.isEmpty());
        // Reject adds no history entry, so there is nothing to undo afterwards.
        QVERIFY(window->shape_manager->operation_history.isEmpty());
    }

    void detection_places_the_boxes()
    {
        // A fully transparent background with two opaque boxes. Detecting by transparency with a
        // margin of 0 should give exactly the filled rectangles, upper box first.
        QImage image = filled_image(120, 80, qRgba(0, 0, 0, 0));
        fill_box(image, QRect(10, 10, 20, 15), qRgba(200, 30, 30, 255));
        fill_box(image, QRect(70, 40, 30, 30), qRgba(30, 200, 30, 255));
        QVERIFY(load(image));
        on_next_modal<DetectDialog>([](DetectDialog* dialog) {
            dialog->transparent_radio->setChecked(true);
            dialog->margin_spin->setValue(0);
            dialog->accept(); // waits for the settings shown
        });
        window->generator_commands->show_detect_dialog();
        QCOMPARE(regions(window->shape_manager->shapes),
                 (QVector<QRectF>{QRectF(10, 10, 20, 15), QRectF(70, 40, 30, 30)}));
        for (const ShapeItem* shape : window->shape_manager->shapes)
            QCOMPARE(shape->shape_type, SHAPE_RECT);
        QCOMPARE(proposals_on(window->scene), 0);
    }

    // A name pattern names the placed selections; the empty default names
    // none; a refused pattern keeps the dialog open with a red line.
    void grid_name_patterns_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QStringList>("names"); // empty: refused
        // An empty pattern still places all four cells of the 2 x 2 grid, each with an empty name.
        QTest::newRow("none") << QString() << QStringList{"", "", "", ""};
        QTest::newRow("row and column") << QStringLiteral("cell_{row}_{col}")
                                        << QStringList{"cell_1_1", "cell_1_2", "cell_2_1", "cell_2_2"};
        // The :02 suffix pads the running number to two digits, so cells 1 to 4 become r01 to r04.
        QTest::newRow("padded number") << QStringLiteral("r{n:02}") << QStringList{"r01", "r02", "r03", "r04"};
        QTest::newRow("slash refused") << QStringLiteral("a/{n}") << QStringList{};
        QTest::newRow("unknown token refused") << QStringLiteral("{cell}") << QStringList{};
    }

    void grid_name_patterns()
    {
        QFETCH(QString, pattern);
        QFETCH(QStringList, names);
        QVERIFY(load(pattern_image(200, 200)));
        bool red_line = false;
        on_next_modal<GridDialog>([&](GridDialog* dialog) {
            dialog->by_count_radio->setChecked(true);
            dialog->rows_spin->setValue(2);
            dialog->columns_spin->setValue(2);
            dialog->name_pattern_field->edit->setText(pattern);
            // The red line is read straight after setText, so the check is made while the text is
            // typed, not only on OK.
            red_line = dialog->name_pattern_field->error->isVisible();
            // A refused pattern keeps the dialog open on accept. The reject that follows closes
            // it, so show_grid_dialog returns and nothing is placed.
            dialog->accept();
            if (dialog->isVisible())
                dialog->reject();
        });
        window->generator_commands->show_grid_dialog();
        // The red line shows exactly for the rows whose expected name list is empty, that is, the
        // refused patterns.
        QCOMPARE(red_line, names.isEmpty());
        QStringList placed;
        for (const ShapeItem* shape : window->shape_manager->shapes)
            placed << shape->name();
        QCOMPARE(placed, names);
    }

    void detection_names_regions()
    {
        QImage image = filled_image(120, 80, qRgba(0, 0, 0, 0));
        fill_box(image, QRect(10, 10, 20, 15), qRgba(200, 30, 30, 255));
        fill_box(image, QRect(70, 40, 30, 30), qRgba(30, 200, 30, 255));
        QVERIFY(load(image));
        on_next_modal<DetectDialog>([](DetectDialog* dialog) {
            dialog->transparent_radio->setChecked(true);
            dialog->name_pattern_field->edit->setText(QStringLiteral("region_{n}"));
            dialog->accept();
        });
        // The pattern numbers the boxes from 1 in the order they are placed, the upper-left box
        // first.
        window->generator_commands->show_detect_dialog();
        QStringList placed;
        for (const ShapeItem* shape : window->shape_manager->shapes)
            placed << selection_of(*shape).name;
        QCOMPARE(placed, (QStringList{"region_1", "region_2"}));
    }

    void both_need_an_image()
    {
        // Without an image neither generator opens its dialog; each one only leaves a tip.
        window->generator_commands->show_grid_dialog();
        QCOMPARE(last_tip(*window), QStringLiteral("请先加载图片"));
        window->generator_commands->show_detect_dialog();
        // Two tips in all: the detect command refuses with a tip of its own rather than staying
        // silent.
        QCOMPARE(tip_texts(*window).size(), 2);
    }

    // Whatever damage is kept as the last settings, the dialog opens.
    void damaged_kept_settings_fall_back_to_defaults()
    {
        // A negative row count and a column count that is not a number are both kept as the last
        // settings.
        test_preferences().set_grid_options(QStringLiteral("rows=-3,cols=x"));
        QVERIFY(load(pattern_image(300, 200)));
        bool opened = false;
        on_next_modal<GridDialog>([&](GridDialog* dialog) {
            opened = true;
            // The damaged row count falls back to the default GridSettings value instead of
            // keeping the dialog from opening.
            QCOMPARE(dialog->settings().rows, GridSettings().rows);
            dialog->reject();
        });
        window->generator_commands->show_grid_dialog();
        QVERIFY(opened);
    }
};

QTEST_MAIN(TestWindowGenerators)
#include "tst_window_generators.moc"
