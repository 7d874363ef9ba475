/*
 * Tests GridDialog, built from a 100 x 60 image size, starting settings and a preview callback
 * that PreviewLog records. Each test drives the dialog's spin boxes, radios and combos directly.
 * It then checks the cells sent to the preview against grid_cells, the status text, which widgets
 * are enabled, and the result and choice() after OK, Cancel or accept(). The preview is called
 * once on construction, again only when the cells change, and once more with an empty list when
 * the dialog closes.
 */
#include "config.h"
#include "grid_dialog.h"
#include "test_support.h"
#include "shapes.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QtTest>

namespace {

const QSize IMAGE(100, 60);

// Eight rectangles counted by rows and columns; on IMAGE each cell is 100 / 4 = 25 wide and 60 / 2
// = 30 high.
GridSettings two_by_four()
{
    GridSettings settings;
    settings.rows = 2;
    settings.columns = 4;
    settings.shape_type = SHAPE_RECT;
    return settings;
}

QPushButton* ok_button(GridDialog& dialog)
{
    return dialog.button_box->button(QDialogButtonBox::Ok);
}

} // namespace

class TestGridDialog : public QObject
{
    Q_OBJECT

private slots:
    void opens_with_the_given_settings();
    void settings_change_the_preview();
    void no_cells_says_why_and_blocks_ok();
    void ok_returns_settings_and_cells();
    void cancel_returns_nothing();
};

void TestGridDialog::opens_with_the_given_settings()
{
    PreviewLog preview;
    GridSettings initial = two_by_four();
    initial.offset_x = 4;
    initial.gap_y = 2;
    initial.remainder = GridRemainder::Stretch;
    GridDialog dialog(IMAGE, initial, preview.callback());
    QCOMPARE(dialog.windowTitle(), QStringLiteral("网格选区"));
    QVERIFY(!dialog.windowFlags().testFlag(Qt::WindowContextHelpButtonHint));
    QVERIFY(dialog.settings() == initial);
    // Construction alone previews once, with the cells of the given settings.
    QCOMPARE(preview.calls.size(), 1);
    QCOMPARE(rects_text(preview.last()), rects_text(grid_cells(initial, IMAGE).cells));
    QCOMPARE(dialog.status_label->text(), QStringLiteral("共 8 个选区"));
    QVERIFY(dialog.rows_spin->isEnabled() && dialog.columns_spin->isEnabled());
    // In count mode the cell size boxes are off, while the radius box stays on because the shape
    // is a rectangle.
    QVERIFY(!dialog.cell_width_spin->isEnabled() && !dialog.cell_height_spin->isEnabled());
    QVERIFY(dialog.radius_spin->isEnabled());
    QVERIFY(ok_button(dialog)->isEnabled());
}

void TestGridDialog::settings_change_the_preview()
{
    PreviewLog preview;
    GridDialog dialog(IMAGE, two_by_four(), preview.callback());

    dialog.columns_spin->setValue(5);
    QCOMPARE(preview.calls.size(), 2);
    QCOMPARE(preview.last().size(), 10);
    // Five columns of 100 / 5 = 20 and two rows of 60 / 2 = 30.
    QCOMPARE(preview.last().first(), QRectF(0, 0, 20, 30));

    // The radius of a rectangle changes no cell: no new preview.
    dialog.radius_spin->setValue(6);
    QCOMPARE(preview.calls.size(), 2);

    dialog.by_size_radio->setChecked(true);
    QVERIFY(!dialog.rows_spin->isEnabled() && dialog.cell_width_spin->isEnabled());
    dialog.cell_width_spin->setValue(30);
    dialog.cell_height_spin->setValue(20);
    // Cells of 30 x 20 fit 100 / 30 = 3 across and 60 / 20 = 3 down, 9 in all.
    QCOMPARE(preview.last().size(), 9);
    QCOMPARE(dialog.status_label->text(), QStringLiteral("共 9 个选区"));

    dialog.shape_combo->setCurrentIndex(SHAPE_TYPES.indexOf(SHAPE_CIRCLE));
    QVERIFY(!dialog.radius_spin->isEnabled());
    // A circle takes a 20 x 20 square centred in its 30 x 20 cell, (30 - 20) / 2 = 5 from the
    // cell's left edge.
    QCOMPARE(preview.last().first(), QRectF(5, 0, 20, 20));

    dialog.remainder_combo->setCurrentIndex(1);
    dialog.gap_x_spin->setValue(5);
    dialog.shape_combo->setCurrentIndex(SHAPE_TYPES.indexOf(SHAPE_RECT));
    const GridSettings shown = dialog.settings();
    QCOMPARE(shown.mode, GridMode::CellSize);
    QCOMPARE(shown.remainder, GridRemainder::Stretch);
    QCOMPARE(shown.gap_x, 5);
    // The radius set while the rectangle was shown survives the switch to the circle and back.
    QCOMPARE(shown.corner_radius, 6);
    QCOMPARE(rects_text(preview.last()), rects_text(grid_cells(shown, IMAGE).cells));
    // With a gap of 5, three 30-wide columns use 30 + 5 + 30 + 5 + 30 = 100 exactly, so the last
    // starts at 70; the third row starts at 2 x 20 = 40.
    QCOMPARE(preview.last().last(), QRectF(70, 40, 30, 20));
}

void TestGridDialog::no_cells_says_why_and_blocks_ok()
{
    PreviewLog preview;
    GridDialog dialog(IMAGE, two_by_four(), preview.callback());
    dialog.gap_x_spin->setValue(40);
    // Three gaps of 40 take 120 pixels, and four columns of at least one pixel each bring it to
    // 124.
    QCOMPARE(dialog.status_label->text(),
             QStringLiteral("无法生成网格：宽度不足：4 列至少需要 124 像素，图片宽度只有 100 像素"));
    QVERIFY(dialog.status_label->styleSheet().contains(QStringLiteral("#ff0000")));
    QVERIFY(!ok_button(dialog)->isEnabled());
    QCOMPARE(preview.last(), QVector<QRectF>());
    // Calling accept() directly while no cells exist still leaves the dialog rejected with no
    // choice.
    dialog.accept();
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QVERIFY(!dialog.choice());

    dialog.gap_x_spin->setValue(0);
    QVERIFY(ok_button(dialog)->isEnabled());
    QVERIFY(!dialog.status_label->styleSheet().contains(QStringLiteral("#ff0000")));
    QCOMPARE(preview.last().size(), 8);

    // An invalid size stands for no image and gives its own reason.
    GridDialog no_image(QSize(), two_by_four(), preview.callback());
    QCOMPARE(no_image.status_label->text(), QStringLiteral("无法生成网格：没有图片"));
}

void TestGridDialog::ok_returns_settings_and_cells()
{
    PreviewLog preview;
    GridDialog dialog(IMAGE, two_by_four(), preview.callback());
    dialog.rows_spin->setValue(3);
    const int calls = preview.calls.size();
    ok_button(dialog)->click();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QVERIFY(dialog.choice());
    QVERIFY(dialog.choice()->settings == dialog.settings());
    QCOMPARE(dialog.choice()->settings.rows, 3);
    QCOMPARE(rects_text(dialog.choice()->cells), rects_text(grid_cells(dialog.settings(), IMAGE).cells));
    // Three rows of four columns.
    QCOMPARE(dialog.choice()->cells.size(), 12);
    // Closing takes the preview away; the window places the selections.
    QCOMPARE(preview.calls.size(), calls + 1);
    QCOMPARE(preview.last(), QVector<QRectF>());
}

void TestGridDialog::cancel_returns_nothing()
{
    PreviewLog preview;
    GridDialog dialog(IMAGE, two_by_four(), preview.callback());
    dialog.columns_spin->setValue(2);
    dialog.button_box->button(QDialogButtonBox::Cancel)->click();
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QVERIFY(!dialog.choice());
    QCOMPARE(preview.last(), QVector<QRectF>());
}

QTEST_MAIN(TestGridDialog)
#include "tst_grid_dialog.moc"
