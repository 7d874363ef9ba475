/*
 * Drives DetectDialog through its widgets and checks the region count, status text, background
 * description and preview boxes it produces as the settings change. The dialog detects after a
 * debounce, reports through its detected signal and passes boxes to a preview callback that
 * PreviewLog records. The tests wait on that signal or poll with the QTRY_ macros. Expected boxes
 * come from calling detect_regions directly with the dialog's settings, so the dialog must show
 * exactly what a direct run gives. Accepting, cancelling and destroying the dialog are checked to
 * leave an empty preview and no later callbacks.
 */
#include "detect_dialog.h"
#include "test_support.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QtTest>

#include <memory>

namespace {

const QRgb WHITE = qRgba(255, 255, 255, 255);

// Five sprites on white: four blocks of 6 x 6 and one speck of 2 x 2.
QImage sprites_on_white()
{
    // The four blocks start at x = 5, 23, 41 and 59 and cover 36 pixels each; the speck at (40,
    // 30) covers 4. With min_area 16 only the blocks count, and with 4 all five do.
    QImage image = filled_image(80, 40, WHITE);
    for (int i = 0; i < 4; ++i)
        fill_box(image, QRect(5 + 18 * i, 5, 6, 6), qRgba(30, 30, 160, 255));
    fill_box(image, QRect(40, 30, 2, 2), qRgba(30, 30, 160, 255));
    return image;
}

// With margin 0, the reported boxes equal the sprites' own bounds.
DetectSettings settings(int min_area)
{
    DetectSettings settings;
    settings.min_area = min_area;
    settings.margin = 0;
    return settings;
}

QVector<QRectF> detected_here(const QImage& image, const DetectSettings& settings)
{
    QVector<QRectF> rects;
    // Converts the integer boxes to QRectF so that rects_text formats them the same way as the
    // preview's rects.
    for (const QRect& box : detect_regions(image, settings).boxes)
        rects << QRectF(box);
    return rects;
}

} // namespace

class TestDetectDialog : public QObject
{
    Q_OBJECT

private slots:
    void counts_and_previews_as_settings_change();
    void typing_quickly_ends_with_the_last_settings();
    void nothing_found_says_why_and_blocks_ok();
    void ok_right_after_a_change_uses_the_shown_settings();
    void cancel_returns_nothing();
    void colour_swatch_shows_the_colour();
    void closing_during_a_long_run();
};

void TestDetectDialog::counts_and_previews_as_settings_change()
{
    const QImage image = sprites_on_white();
    PreviewLog preview;
    DetectDialog dialog(image, settings(16), preview.callback());
    QCOMPARE(dialog.windowTitle(), QStringLiteral("自动识别选区"));
    QVERIFY(!dialog.windowFlags().testFlag(Qt::WindowContextHelpButtonHint));
    QVERIFY(dialog.settings() == settings(16));
    QSignalSpy detected(&dialog, &DetectDialog::detected);
    QVERIFY(detected.wait(5000));
    QCOMPARE(detected.last().at(0).toInt(), 4);
    QCOMPARE(dialog.status_label->text(), QStringLiteral("找到 4 个区域"));
    QCOMPARE(dialog.background_label->text(), QStringLiteral("背景：边框颜色 #ffffff"));
    QVERIFY(!dialog.background_swatch->isHidden());
    QVERIFY(dialog.background_swatch->pixmap() && !dialog.background_swatch->pixmap()->isNull());
    QCOMPARE(rects_text(preview.last()), "5,5 6x6; 23,5 6x6; 41,5 6x6; 59,5 6x6");
    // The first finished detection calls the preview exactly once.
    QCOMPARE(preview.calls.size(), 1);

    dialog.min_area_spin->setValue(4);
    // A change shows the busy text at once, before the debounce ends and detection runs.
    QCOMPARE(dialog.status_label->text(), QStringLiteral("正在识别…"));
    QTRY_COMPARE(preview.last().size(), 5);
    QCOMPARE(dialog.status_label->text(), QStringLiteral("找到 5 个区域"));

    dialog.margin_spin->setValue(1);
    // Margin 1 grows the first block at 5,5 6x6 by one pixel on each side, to 4,4 8x8.
    QTRY_COMPARE(preview.last().first(), QRectF(4, 4, 8, 8));

    // The white image is fully opaque, so with a transparent background the whole image is one
    // region, 0,0 80x40; tolerance is disabled because it only applies to a colour background.
    dialog.transparent_radio->setChecked(true);
    QVERIFY(!dialog.tolerance_spin->isEnabled());
    QTRY_COMPARE(dialog.status_label->text(), QStringLiteral("找到 1 个区域"));
    QCOMPARE(dialog.background_label->text(), QStringLiteral("背景：透明像素"));
    QVERIFY(dialog.background_swatch->isHidden());
    QCOMPARE(preview.last(), (QVector<QRectF>{QRectF(0, 0, 80, 40)}));
}

// The border colour's swatch: opaque on the left half; on the right half as
// it is, over the light checkerboard where it is transparent.
void TestDetectDialog::colour_swatch_shows_the_colour()
{
    // The value is read as RGBA with alpha in the lowest byte, as the expected colours show; scale
    // 2.0 doubles the pixmap to 40 x 20.
    const QImage opaque = colour_swatch(0x4e3936ffu, QSize(20, 10)).toImage();
    QCOMPARE(opaque.size(), QSize(20, 10));
    QCOMPARE(QColor(opaque.pixel(4, 5)), QColor(0x4e, 0x39, 0x36));
    QCOMPARE(QColor(opaque.pixel(15, 5)), QColor(0x4e, 0x39, 0x36));
    const QImage clear = colour_swatch(0x4e393600u, QSize(20, 10), 2.0).toImage();
    QCOMPARE(clear.size(), QSize(40, 20));
    QCOMPARE(QColor(clear.pixel(8, 10)), QColor(0x4e, 0x39, 0x36));
    QVERIFY(QColor(clear.pixel(30, 10)) != QColor(0x4e, 0x39, 0x36));
}

// Many changes inside the debounce time and during runs: what the preview
// shows in the end is the detection of the settings shown.
void TestDetectDialog::typing_quickly_ends_with_the_last_settings()
{
    const QImage image = sprites_on_white();
    PreviewLog preview;
    DetectDialog dialog(image, settings(16), preview.callback());
    QSignalSpy detected(&dialog, &DetectDialog::detected);
    // Forty rounds change two spins each, pausing half a debounce every tenth round so that some
    // runs can start and be overtaken.
    for (int v = 1; v <= 40; ++v) {
        dialog.min_area_spin->setValue(v);
        dialog.merge_spin->setValue(v % 7);
        if (v % 10 == 0)
            QTest::qWait(DetectDialog::DEBOUNCE_MS / 2);
    }
    dialog.merge_spin->setValue(20);
    dialog.min_area_spin->setValue(1);
    // Waits for a finished detection whose status is no longer the busy text.
    QTRY_VERIFY(dialog.detection() && dialog.status_label->text() != QStringLiteral("正在识别…"));
    QCOMPARE(rects_text(preview.last()), rects_text(detected_here(image, dialog.settings())));
    QCOMPARE(preview.last().size(), 1); // merge 20 joins everything
    // At most three signals show that rapid changes coalesce rather than each producing a result.
    QVERIFY(detected.size() <= 3);
}

void TestDetectDialog::nothing_found_says_why_and_blocks_ok()
{
    PreviewLog preview;
    // An all-white image is all background, so OK is disabled, accept() still ends as rejected and
    // no preview is sent.
    DetectDialog dialog(filled_image(30, 20, WHITE), settings(16), preview.callback());
    QTRY_VERIFY(dialog.detection().has_value());
    QCOMPARE(dialog.status_label->text(), QStringLiteral("未找到区域：整张图片都是背景"));
    QVERIFY(dialog.status_label->styleSheet().contains(QStringLiteral("#ff0000")));
    QVERIFY(!dialog.button_box->button(QDialogButtonBox::Ok)->isEnabled());
    QVERIFY(preview.calls.isEmpty());
    dialog.accept();
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QVERIFY(!dialog.choice());

    PreviewLog none;
    DetectDialog no_image(QImage(), settings(16), none.callback());
    QTRY_COMPARE(no_image.status_label->text(), QStringLiteral("没有图片"));
}

void TestDetectDialog::ok_right_after_a_change_uses_the_shown_settings()
{
    const QImage image = sprites_on_white();
    PreviewLog preview;
    DetectDialog dialog(image, settings(16), preview.callback());
    dialog.min_area_spin->setValue(1);
    dialog.margin_spin->setValue(3);
    // OK is clicked before the debounce fires; the choice must carry the settings on screen and a
    // run made with them. That gives five boxes, because min_area 1 keeps the speck.
    dialog.button_box->button(QDialogButtonBox::Ok)->click();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QVERIFY(dialog.choice());
    QVERIFY(dialog.choice()->settings == dialog.settings());
    QCOMPARE(dialog.choice()->settings.margin, 3);
    QCOMPARE(rects_text(dialog.choice()->boxes), rects_text(detected_here(image, dialog.settings())));
    QCOMPARE(dialog.choice()->boxes.size(), 5);
    QCOMPARE(preview.last(), QVector<QRectF>());
    // A run that ends after closing changes nothing.
    QTest::qWait(2 * DetectDialog::DEBOUNCE_MS);
    QCOMPARE(preview.last(), QVector<QRectF>());
}

void TestDetectDialog::cancel_returns_nothing()
{
    PreviewLog preview;
    DetectDialog dialog(sprites_on_white(), settings(16), preview.callback());
    QTRY_COMPARE(preview.last().size(), 4);
    dialog.button_box->button(QDialogButtonBox::Cancel)->click();
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QVERIFY(!dialog.choice());
    QCOMPARE(preview.last(), QVector<QRectF>());
}

// A dialog closed and destroyed while its worker is busy on a large image:
// the worker is stopped and waited for, nothing is called afterwards.
void TestDetectDialog::closing_during_a_long_run()
{
    // A black line every 4 rows makes 500 regions at min_area 1, so detection takes long enough to
    // still be running when the dialog goes.
    QImage large = filled_image(3000, 2000, WHITE);
    for (int y = 0; y < 2000; y += 4)
        fill_box(large, QRect(0, y, 3000, 1), qRgba(0, 0, 0, 255));
    PreviewLog preview;
    auto dialog = std::make_unique<DetectDialog>(large, settings(1), preview.callback());
    dialog->merge_spin->setValue(0);
    dialog->reject();
    dialog.reset();
    // A second dialog destroyed at once, before any run ends; after the wait neither dialog may
    // have called the preview.
    auto again = std::make_unique<DetectDialog>(large, settings(1), preview.callback());
    again.reset();
    QTest::qWait(50);
    QVERIFY(preview.calls.isEmpty());
}

QTEST_MAIN(TestDetectDialog)
#include "tst_detect_dialog.moc"
