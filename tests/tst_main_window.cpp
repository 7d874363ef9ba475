// The main window on the offscreen platform: zoom, tips, image intake,
// registry commands, drop placement, export, parameter controls, preview,
// copy and paste, nudging and the prefix field.
#include "config.h"
#include "custom_view.h"
#include "image_processor.h"
#include "settings_dialog.h"
#include "main_window.h"
#include "shape_item.h"
#include "shape_manager.h"
#include "test_support.h"
#include "window_support.h"
#include "shapes.h"
#include "file_names.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QDropEvent>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QShortcut>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QStyle>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QtTest>

#include <functional>
#include <memory>

// What a menu switch stores.
using StoredSwitch = std::function<bool(const Preferences&)>;
// Registers the std::function type with Qt's meta-type system, so that
// QTest::addColumn<StoredSwitch> and QFETCH can carry one getter per data row of
// menu_switches_data.
Q_DECLARE_METATYPE(StoredSwitch)

namespace {

// Saves a pattern_image of w x h into dir under name and hands back the full path. Calling it
// twice with the same name replaces the earlier file, which fit_to_window relies on when every
// data row writes "fit.png".
QString write_png(const QTemporaryDir& dir, const QString& name, int w, int h)
{
    const QString path = dir.filePath(name);
    pattern_image(w, h).save(path, "PNG");
    return path;
}

// Fills the dialog's fields as a user would before pressing OK. It always picks the prefix-only
// radio button, so tests that compare config.naming_mode with NAMING_PREFIX_ONLY hold whatever
// custom_text is.
void fill_settings(SettingsDialog* dialog, const QString& prefix, const QString& path, bool custom_text)
{
    dialog->prefix_input->setText(prefix);
    dialog->path_input->setText(path);
    dialog->custom_text_check->setChecked(custom_text);
    dialog->prefix_only_radio->setChecked(true);
}

} // namespace

// Each test gets a new window from init() and loses it in cleanup(). dir and the 800 x 600 source
// image outlive them and are shared by the whole run.
class TestMainWindow : public QObject
{
    Q_OBJECT

    std::unique_ptr<ImageCropperWindow> window;
    // Holds every input image and, below it, the "out" folder that init() names as the save path.
    // That folder is not created up front, so export_command can see the missing-folder refusal
    // first.
    QTemporaryDir dir;
    // 800 x 600 sets the limits the parameter tests expect: 600 for a square's size (the smaller
    // side), 800 for a width, 600 for a height.
    QString image_800x600;

    // Places a shape directly at a scene point, as a finished drag would, with no drag events.
    // canvas_drop_reaches_the_placement covers the real event path into the same placement.
    void drop(const QString& type, QPointF at) { window->_handle_shape_drop(type, at); }

private slots:
    // exit_hook is given a callable that ignores its int and does nothing, so no test run can be
    // ended through it.
    void initTestCase()
    {
        ImageCropperWindow::exit_hook = [](int) {};
        image_800x600 = write_png(dir, QStringLiteral("a.png"), 800, 600);
    }

    // test_settings() and test_preferences() are shared by every window. The three config fields
    // are then overwritten in memory only: exports go to dir/out, and prefix-only naming with
    // prefix "t" yields the t_1.png, t_2.png names that the export tests open.
    void init()
    {
        window = std::make_unique<ImageCropperWindow>(test_settings(), test_preferences());
        window->config.save_path = dir.filePath(QStringLiteral("out"));
        window->config.naming_mode = NAMING_PREFIX_ONLY;
        window->config.file_prefix = QStringLiteral("t");
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }

    void cleanup()
    {
        window.reset();
        // test_preferences() outlives the window, and a new window starts from what is stored (see
        // fit_on_open_preference). Tests that turn these two switches on would otherwise leave
        // them on for the tests after them.
        test_preferences().set_fit_on_open(false);
        test_preferences().set_show_export_numbers(false);
    }

    // 显示导出序号 draws 1, 2, ... in the accent colour at the top-left
    // corner of each selection, in export order, and nothing when off.
    void export_numbers_show_at_the_selections()
    {
        // Two selections, a 200 x 200 square centred at (200, 200) and a rectangle centred at
        // (550, 350). Their order in shapes is the export order that the numbers follow.
        window->_load_image(image_800x600);
        window->_handle_shape_drop(SHAPE_SQUARE, QPointF(200, 200));
        window->_handle_shape_drop(SHAPE_RECT, QPointF(550, 350));
        QCOMPARE(window->shape_manager->shapes.size(), 2);
        QVERIFY(!window->export_numbers_action->isChecked());
        QWidget* viewport = window->view->viewport();
        // Counts the pixels of exactly EXPORT_NUMBER_COLOR in a 12 x 12 box that starts
        // EXPORT_NUMBER_INSET pixels inside the shape's top-left corner, in viewport coordinates.
        // A fresh grab is taken on each call, so it sees the state after the last toggle.
        const auto accent_pixels = [&](const ShapeItem* shape) {
            const QImage shot = viewport->grab().toImage();
            const QPoint corner = window->view->mapFromScene(shape->region().topLeft());
            const QRect badge(corner + QPoint(EXPORT_NUMBER_INSET, EXPORT_NUMBER_INSET), QSize(12, 12));
            int count = 0;
            for (int y = badge.top(); y <= badge.bottom(); ++y) {
                for (int x = badge.left(); x <= badge.right(); ++x) {
                    // The grab is in device pixels. Logical points are scaled by its ratio: at
                    // ratio 2, logical (10, 10) reads pixel (20, 20). valid() skips points that
                    // fall outside the grab.
                    const QPoint at = QPoint(x, y) * shot.devicePixelRatio();
                    count += shot.valid(at) && QColor(shot.pixel(at)) == EXPORT_NUMBER_COLOR;
                }
            }
            return count;
        };
        const ShapeItem* first = window->shape_manager->shapes.at(0);
        const ShapeItem* second = window->shape_manager->shapes.at(1);
        QCOMPARE(accent_pixels(first), 0);
        // The action is checkable, so trigger() flips it. Turning it on both stores the preference
        // and gives the view an export_regions callable.
        window->export_numbers_action->trigger();
        QVERIFY(test_preferences().show_export_numbers());
        QVERIFY(window->view->export_regions);
        // The callable lists the regions in shapes order, first then second, which is the
        // numbering the badges show.
        QCOMPARE(window->view->export_regions(), (QVector<QRectF>{first->region(), second->region()}));
        // More than 40 accent pixels of the 144 in the box count as a drawn number. Without the
        // badge the box shows only the image and the outline, so the count is 0.
        QVERIFY2(accent_pixels(first) > 40, qPrintable(QString::number(accent_pixels(first))));
        QVERIFY(accent_pixels(second) > 40);
        window->export_numbers_action->trigger();
        // Turning it off empties the callable again (tested as a bool), and the badge pixels
        // disappear.
        QVERIFY(!window->view->export_regions);
        QCOMPARE(accent_pixels(first), 0);
    }

    // The open dialog: the documented filter first, then every format the
    // program opens, then 所有文件; and dialog buttons carry no stock icons.
    void open_dialog_filters_and_plain_buttons()
    {
        // The filter string has three parts separated by ";;": the documented image filter, the
        // list of every readable format, and the catch-all.
        const QStringList filters = open_image_filter().split(QStringLiteral(";;"));
        QCOMPARE(filters.size(), 3);
        QCOMPARE(filters.first(), QStringLiteral("图片文件 (*.png *.jpg *.jpeg *.bmp)"));
        for (const char* pattern : {"*.png", "*.jpg", "*.jpeg", "*.bmp", "*.gif", "*.webp", "*.pbm", "*.pgm",
                                    "*.ppm", "*.xbm", "*.xpm"})
            QVERIFY2(filters.at(1).contains(QLatin1String(pattern)), pattern);
        // svg stays out of the list, matching svg_refused_with_its_format, where loading one is
        // turned down by format.
        QVERIFY(!filters.at(1).contains(QLatin1String("*.svg")));
        QCOMPARE(filters.last(), QStringLiteral("所有文件 (*)"));
        // A style hint of 0 means dialog button boxes show no icons. A real QDialogButtonBox is
        // built to confirm that the OK button gets none.
        QCOMPARE(QApplication::style()->styleHint(QStyle::SH_DialogButtonBox_ButtonsHaveIcons), 0);
        QDialogButtonBox buttons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
        QVERIFY(buttons.button(QDialogButtonBox::Ok)->icon().isNull());
    }

    // ------------------------------------------------------------ zoom

    void zoom_rows_data()
    {
        // Both rows expect the same sequences of percentages, so the zoom buttons and Ctrl + wheel
        // must take identical steps.
        QTest::addColumn<bool>("by_wheel");
        QTest::newRow("buttons") << false;
        QTest::newRow("ctrl+wheel") << true;
    }

    void zoom_rows()
    {
        QFETCH(bool, by_wheel);
        // One step: a button click, or a synthetic wheel event of one notch (angle delta ±120)
        // with Ctrl held, sent straight to the viewport.
        auto step = [&](bool in) {
            if (!by_wheel) {
                (in ? window->zoom_in_btn : window->zoom_out_btn)->click();
                return;
            }
            QWheelEvent wheel(QPointF(10, 10), window->view->viewport()->mapToGlobal(QPoint(10, 10)), QPoint(),
                              QPoint(0, in ? 120 : -120), Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase,
                              false);
            QApplication::sendEvent(window->view->viewport(), &wheel);
        };
        // After every step the read-out must show the expected percentage. The slider shows it
        // clamped to 10..1000, so an 8 % read-out leaves the slider at 10.
        auto run_row = [&](bool in, const QList<int>& expected) {
            for (int percent : expected) {
                step(in);
                QCOMPARE(window->zoom_label->text(), QString::number(percent) + "%");
                QCOMPARE(window->zoom_slider->value(), qBound(10, percent, 1000));
            }
        };
        // The expected values grow by 1.15 from the whole percentage before, dropping the
        // fraction: 100 → 114 (1.15 in binary is just under 1.15), 114 × 1.15 = 131.1 → 131, 131 ×
        // 1.15 = 150.65 → 150. 902 × 1.15 = 1037 is held at 1000, and further steps stay there.
        run_row(true, {114, 131, 150, 172, 197, 226, 259, 297, 341, 392, 450, 517, 594, 683, 785, 902, 1000, 1000});
        // At the upper limit the view's zoom factor is exactly 10.0, not some value near it.
        QCOMPARE(window->view->zoom(), 10.0);
        window->reset_zoom();
        QCOMPARE(window->view->zoom(), 1.0);
        // Downward steps divide by 1.15 and drop the fraction: 100 → 86, 86 / 1.15 = 74.8 → 74.
        // The expected values end at 10, then 8, and a further step stays at 8.
        run_row(false, {86, 74, 64, 55, 47, 40, 34, 29, 25, 21, 18, 15, 13, 11, 10, 8, 8});
        // This row starts from the 8 % left by the row before. Its first step up lands on 10, and
        // from there the ×1.15 rule continues: 11, 12 (12.65), 13, 14, 16 … up to 991 and then
        // 1000.
        run_row(true, {10, 11, 12, 13, 14, 16, 18, 20, 23, 26, 29, 33, 37, 42, 48, 55, 63, 72, 82, 94, 108, 124, 142,
                       163, 187, 215, 247, 284, 326, 374, 430, 494, 568, 653, 750, 862, 991, 1000});
    }

    void zoom_reset_and_slider()
    {
        // The spy on zoomChanged shows that moving the slider sets the zoom and the read-out
        // without sending that signal; only the count is tested.
        QSignalSpy zoom_changed(window->view, &CustomGraphicsView::zoomChanged);
        window->zoom_slider->setValue(250);
        QCOMPARE(window->view->zoom(), 2.5);
        QCOMPARE(window->zoom_label->text(), QStringLiteral("250%"));
        QCOMPARE(zoom_changed.count(), 0);

        // Nine steps up from 250 %, then Ctrl+0 must bring zoom, read-out and slider all back to
        // exactly 100 %.
        for (int i = 0; i < 9; ++i)
            window->zoom_in_btn->click();
        QTest::keyClick(window.get(), Qt::Key_0, Qt::ControlModifier);
        QCOMPARE(window->view->zoom(), 1.0);
        QCOMPARE(window->zoom_label->text(), QStringLiteral("100%"));
        QCOMPARE(window->zoom_slider->value(), 100);

        // Without Ctrl the wheel scrolls and never zooms.
        QWheelEvent wheel(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        // A wheel event without modifiers goes to the view. The zoom is still 1.0 afterwards.
        QApplication::sendEvent(window->view->viewport(), &wheel);
        QCOMPARE(window->view->zoom(), 1.0);
    }

    // ------------------------------------------------------------ fit to window

    // The whole image in view at the largest whole percentage that fits,
    // within 10 .. 1000 %, with slider and read-out showing it; zooming on
    // from there follows the usual steps.
    void fit_to_window_data()
    {
        // An empty limit means the fitted percentage must be the largest whole one at which the
        // image fits; "upper" and "lower" name the zoom limit that ends up holding the result
        // instead.
        QTest::addColumn<QSize>("image");
        QTest::addColumn<QString>("limit"); // which zoom limit holds the result, if any
        QTest::newRow("photo, shrunk") << QSize(2400, 1600) << "";
        QTest::newRow("tall, shrunk") << QSize(500, 3000) << "";
        QTest::newRow("small, enlarged") << QSize(150, 70) << "";
        // A 20 x 10 image would need far more than 1000 % to fill the canvas, so the fit stops at
        // 1000.
        QTest::newRow("tiny, at 1000 %") << QSize(20, 10) << "upper";
        // 16000 pixels across need less than 10 % to fit, so the fit stops at 10 % and the image
        // still does not fit.
        QTest::newRow("panorama, at 10 %") << QSize(16000, 60) << "lower";
    }

    void fit_to_window()
    {
        QFETCH(QSize, image);
        QFETCH(QString, limit);
        // Each row writes its own size over the same "fit.png" and loads it.
        window->_load_image(write_png(dir, QStringLiteral("fit.png"), image.width(), image.height()));
        // Two zoom steps first, so that the fit has a zoom of its own to replace.
        window->zoom_in_btn->click();
        window->zoom_in_btn->click();
        QSignalSpy zoom_changed(window->view, &CustomGraphicsView::zoomChanged);
        window->fit_btn->click();
        // The spy shows that the fit sends no zoomChanged signal.
        QCOMPARE(zoom_changed.count(), 0); // like the slider, not like a zoom step

        const QString text = window->zoom_label->text();
        QVERIFY(text.endsWith(QLatin1Char('%')));
        // chopped(1) drops the "%" sign, leaving the integer percentage that the slider and the
        // view's zoom must agree with.
        const int percent = text.chopped(1).toInt();
        QCOMPARE(window->zoom_slider->value(), percent);
        QVERIFY(qFuzzyCompare(window->view->zoom(), percent / 100.0));
        // maximumViewportSize() is the viewport without scroll bars: the room the whole image has
        // to fit in.
        const QSize room = window->view->maximumViewportSize();
        // Kept in 64-bit integers with no division, so that no rounding decides the edge case.
        // With a room 1000 wide, a 2400-pixel image fits at 41 (98400 ≤ 100000) and not at 42
        // (100800).
        const bool fits = qint64(image.width()) * percent <= qint64(room.width()) * 100
                          && qint64(image.height()) * percent <= qint64(room.height()) * 100;
        // The next whole percentage must not fit, which proves the fit picked the largest one and
        // did not settle for a smaller one.
        const bool one_more_fits = qint64(image.width()) * (percent + 1) <= qint64(room.width()) * 100
                                   && qint64(image.height()) * (percent + 1) <= qint64(room.height()) * 100;
        if (limit == QLatin1String("upper")) {
            QCOMPARE(percent, 1000);
        } else if (limit == QLatin1String("lower")) {
            QCOMPARE(percent, 10);
            QVERIFY(!fits);
        } else {
            QVERIFY2(fits && !one_more_fits, qPrintable(text));
        }
        // Only when the image fits can there be nothing to scroll. The lower-limit row skips this.
        if (fits) {
            // Nothing to scroll: the whole image is in view.
            QCOMPARE(window->view->horizontalScrollBar()->maximum(), 0);
            QCOMPARE(window->view->verticalScrollBar()->maximum(), 0);
        }

        const qreal fitted = window->view->zoom();
        window->zoom_in_btn->click();
        // One step in after the fit follows the ×1.15 rule from the fitted zoom. Fitted at 0.41:
        // 0.41 × 1.15 × 100 = 47.15 → 47 %. At 1000 % the step stays at 1000.
        const int stepped = percent < 1000 ? static_cast<int>(fitted * 1.15 * 100.0) : 1000;
        QCOMPARE(window->zoom_label->text(), QString::number(std::min(stepped, 1000)) + "%");
    }

    // The zoom bar button, the menu entry and Ctrl+9 do the same; the button
    // stands after 重置.
    void fit_entry_points()
    {
        window->_load_image(image_800x600);
        // The view menu is found by its title through menu_title; the fit action must be its first
        // entry.
        QMenu* view_menu = nullptr;
        for (QAction* entry : window->menuBar()->actions()) {
            if (menu_title(entry) == QStringLiteral("视图"))
                view_menu = entry->menu();
        }
        QVERIFY(view_menu);
        QCOMPARE(view_menu->actions().first(), window->fit_action);
        QCOMPARE(window->fit_action->text(), QStringLiteral("适应窗口"));
        QCOMPARE(window->fit_action->shortcut(), QKeySequence(Qt::CTRL + Qt::Key_9));
        QVERIFY(view_menu->actions().contains(window->fit_on_open_action));
        QCOMPARE(window->fit_btn->text(), QStringLiteral("适应窗口"));
        // The zoom buttons sit in a layout nested inside the one that holds reset_btn's parent.
        // Each child layout is searched for the reset button to find it.
        QLayout* bar = window->reset_btn->parentWidget()->layout();
        QVERIFY(bar);
        QLayout* zoom_bar = nullptr;
        for (int i = 0; i < bar->count(); ++i) {
            QLayout* inner = bar->itemAt(i)->layout();
            if (inner && inner->indexOf(window->reset_btn) >= 0)
                zoom_bar = inner;
        }
        QVERIFY(zoom_bar);
        // The fit button must stand immediately after the reset button in that row.
        QCOMPARE(zoom_bar->indexOf(window->fit_btn), zoom_bar->indexOf(window->reset_btn) + 1);

        // The same fit reached four ways: the last one presses Ctrl+9 while the prefix field has
        // the focus, where the shortcut must still fit and no "9" may be typed.
        const std::function<void()> ways[] = {
            [&] { window->fit_btn->click(); },
            [&] { window->fit_action->trigger(); },
            [&] { QTest::keyClick(window->view, Qt::Key_9, Qt::ControlModifier); },
            [&] { QTest::keyClick(window->prefix_input, Qt::Key_9, Qt::ControlModifier); },
        };
        const QString typed = window->prefix_input->text();
        QString first;
        for (const auto& fit : ways) {
            // Each way starts again from 100 %, so each has to change the zoom itself. The first
            // result is recorded, and all four must give it.
            window->reset_zoom();
            QCOMPARE(window->zoom_label->text(), QStringLiteral("100%"));
            fit();
            if (first.isEmpty())
                first = window->zoom_label->text();
            QCOMPARE(window->zoom_label->text(), first);
            QVERIFY(first != QStringLiteral("100%"));
        }
        QCOMPARE(window->prefix_input->text(), typed); // no 9 typed into the field
    }

    // From the step below 10 % the slider already stands at 10: the fit still
    // brings the zoom to 10 % and says so.
    void fit_from_below_ten_percent()
    {
        // A 16000 x 60 image cannot fit above 10 %, like the panorama row of fit_to_window.
        window->_load_image(write_png(dir, QStringLiteral("wide.png"), 16000, 60));
        // Sixteen steps down from 100 % follow the sequence in zoom_rows (86, 74, … 11, 10, 8) and
        // end at 8 %.
        for (int i = 0; i < 16; ++i)
            window->zoom_out_btn->click();
        QCOMPARE(window->zoom_label->text(), QStringLiteral("8%"));
        // The slider cannot go under its minimum of 10, so it shows 10 while the read-out says 8
        // %.
        QCOMPARE(window->zoom_slider->value(), 10);
        window->fit_to_window();
        // The slider's value does not change during this fit, yet the read-out must still move
        // from 8 % to 10 %.
        QCOMPARE(window->zoom_label->text(), QStringLiteral("10%"));
        QCOMPARE(window->zoom_slider->value(), 10);
        QVERIFY(qFuzzyCompare(window->view->zoom(), 0.1));
    }

    void fit_without_an_image_does_nothing()
    {
        // No image is loaded: the fit leaves the 114 % from one step in untouched.
        window->zoom_in_btn->click();
        window->fit_to_window();
        QCOMPARE(window->zoom_label->text(), QStringLiteral("114%"));
        QCOMPARE(window->zoom_slider->value(), 114);
        // Loading resets the zoom to 100 %, and clearing the image leaves nothing to fit, so the
        // zoom stays at 1.0.
        window->_load_image(image_800x600);
        window->_clear_image();
        window->fit_to_window();
        QCOMPARE(window->view->zoom(), 1.0);
        QCOMPARE(window->zoom_label->text(), QStringLiteral("100%"));
    }

    // 打开图片时适应窗口: off at first (a load shows 100 %); once checked, kept
    // in the preferences and applied after every load.
    void fit_on_open_preference()
    {
        // 2400 x 1600 is larger than the canvas, so the fitted percentage differs from 100 % and
        // the two cases can be told apart.
        const QString big = write_png(dir, QStringLiteral("big.png"), 2400, 1600);
        QVERIFY(window->fit_on_open_action->isCheckable());
        QVERIFY(!window->fit_on_open_action->isChecked());
        window->_load_image(big);
        QCOMPARE(window->view->zoom(), 1.0);
        QCOMPARE(window->zoom_label->text(), QStringLiteral("100%"));

        // Checking the action writes the preference right away: a new Preferences object reading
        // the same file already sees it.
        window->fit_on_open_action->setChecked(true);
        QVERIFY(Preferences(window->preferences.file_name()).fit_on_open());
        // One zoom step before the load, so that the load itself has to set the zoom.
        window->zoom_in_btn->click();
        window->_load_image(big);
        // Loading and fitting by hand gives the percentage the automatic fit must reach. The zoom
        // is then reset, so the next load alone has to bring it back.
        window->fit_to_window();
        const QString fitted = window->zoom_label->text();
        window->reset_zoom();
        window->_load_image(big);
        QCOMPARE(window->zoom_label->text(), fitted);
        QVERIFY(fitted != QStringLiteral("100%"));
        QCOMPARE(window->zoom_slider->value(), fitted.chopped(1).toInt());
        // The fitted image is wholly in view, so there is no horizontal range to scroll.
        QCOMPARE(window->view->horizontalScrollBar()->maximum(), 0);

        // A new window starts with the box checked.
        window.reset();
        // The new window reads the stored preference and starts with the action checked.
        window = std::make_unique<ImageCropperWindow>(test_settings(), test_preferences());
        QVERIFY(window->fit_on_open_action->isChecked());
        window->fit_on_open_action->setChecked(false);
        // Unchecking writes false to the file at once. cleanup() writes the same value again, in
        // case this line is never reached.
        QVERIFY(!Preferences(window->preferences.file_name()).fit_on_open());
    }

    // Each switch of the menu bar: where it stands, off at first (the
    // documented behaviour), stored when checked, shown checked by the next
    // window, and stored again when unchecked.
    void menu_switches_data()
    {
        // Each row names the menu title, the entry text and the getter that reads the entry's
        // stored value from a Preferences object.
        QTest::addColumn<QString>("menu");
        QTest::addColumn<QString>("entry");
        QTest::addColumn<StoredSwitch>("stored");
        // The titles and entries are UTF-8 literals, so they are turned into QStrings with
        // fromUtf8 before they go into the row.
        const auto row = [](const char* name, const char* menu, const char* entry,
                            StoredSwitch stored) {
            QTest::newRow(name) << QString::fromUtf8(menu) << QString::fromUtf8(entry) << stored;
        };
        row("manifest", "文件", "导出时写清单", [](const Preferences& p) { return p.write_manifest(); });
        row("keep selections", "选区", "换图时保留选区", [](const Preferences& p) { return p.keep_selections(); });
        row("undo geometry", "编辑", "撤销移动与调整大小", [](const Preferences& p) { return p.undo_geometry(); });
        row("fit on open", "视图", "打开图片时适应窗口", [](const Preferences& p) { return p.fit_on_open(); });
        row("export numbers", "视图", "显示导出序号", [](const Preferences& p) { return p.show_export_numbers(); });
    }

    void menu_switches()
    {
        QFETCH(QString, menu);
        QFETCH(QString, entry);
        QFETCH(StoredSwitch, stored);
        // Walks every menu of the bar whose title matches, then its entries by text. The explicit
        // cast makes both return statements give QAction*, and a null result means the entry was
        // not found.
        const auto find = [&] {
            for (QAction* title : window->menuBar()->actions()) {
                if (menu_title(title) == menu && title->menu()) {
                    for (QAction* action : title->menu()->actions()) {
                        if (action->text() == entry)
                            return action;
                    }
                }
            }
            return static_cast<QAction*>(nullptr);
        };
        // The file name is read once, because the window and its preferences object are replaced
        // halfway through the test.
        const QString file = window->preferences.file_name();
        QAction* action = find();
        QVERIFY(action);
        QVERIFY(action->isCheckable());
        QVERIFY(!action->isChecked());
        // A new Preferences is built on the file for each check, so it is the stored value that is
        // tested, not the window's copy in memory.
        QVERIFY(!stored(Preferences(file)));

        action->trigger();
        QVERIFY(action->isChecked());
        QVERIFY(stored(Preferences(file)));

        // A second window must show the stored switch checked, and unchecking it there must store
        // false again.
        window.reset();
        window = std::make_unique<ImageCropperWindow>(test_settings(), test_preferences());
        action = find();
        QVERIFY(action && action->isChecked());
        action->trigger();
        QVERIFY(!stored(Preferences(file)));
    }

    // Every shortcut of the window is bound once, so that none of them
    // silently stops working.
    void every_key_is_bound_once()
    {
        // Gathers the key of every QShortcut and every action shortcut in the window. Two bindings
        // of one key make Qt treat the key as ambiguous, and neither of them fires.
        QList<QKeySequence> keys;
        for (const QShortcut* shortcut : window->findChildren<QShortcut*>())
            keys << shortcut->key();
        for (const QAction* action : window->findChildren<QAction*>()) {
            if (!action->shortcut().isEmpty())
                keys << action->shortcut();
        }
        // Ctrl+9 must be among them, so that the fit shortcut tested in fit_entry_points is
        // counted too.
        QVERIFY(keys.contains(QKeySequence(Qt::CTRL + Qt::Key_9)));
        for (const QKeySequence& key : keys)
            QVERIFY2(keys.count(key) == 1, qPrintable(key.toString()));
    }

    // ------------------------------------------------------------ checkerboard

    // Transparent pixels show the checkerboard, the canvas around the image
    // keeps its colour, and the exported file holds the image's own pixels.
    void checkerboard_under_transparent_pixels()
    {
        // Before any image is loaded there is no checkerboard area at all.
        QVERIFY(window->view->checkerboard_rect().isEmpty());
        const QString path = dir.filePath(QStringLiteral("band.png"));
        // A 200 x 120 image whose columns below 100 get the value 0 and the others 255; the left
        // half is the one tested as transparent.
        const QImage source = pattern_image(200, 120, [](int x, int) { return x < 100 ? 0 : 255; });
        QVERIFY(source.save(path, "PNG"));
        window->_load_image(path);
        // The checkerboard covers exactly the image's bounds in scene coordinates.
        QCOMPARE(window->view->checkerboard_rect(), QRectF(0, 0, 200, 120));

        // Converted to RGB32 so that every pixel read back is an opaque screen colour.
        const QImage shown = window->view->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        // Scene point (50, 60) lies in the transparent half, where only the checkerboard's two
        // colours may show.
        const QPoint band = window->view->mapFromScene(QPointF(50, 60));
        const QColor under = shown.pixelColor(band);
        QVERIFY2(under == CHECKER_LIGHT || under == CHECKER_DARK, qPrintable(under.name()));
        // An opaque pixel shows the image itself (one of the source pixels
        // around that point: the image may sit half a pixel off the grid).
        const QColor opaque = shown.pixelColor(window->view->mapFromScene(QPointF(150.5, 60.5)));
        bool from_source = false;
        // The 3 x 3 source pixels around (150, 60) are accepted, each channel within 2, because
        // the shown image may be placed half a pixel off the grid.
        for (int y = 59; y <= 61; ++y) {
            for (int x = 149; x <= 151; ++x) {
                const QColor near = source.pixelColor(x, y);
                from_source |= std::abs(near.red() - opaque.red()) <= 2
                               && std::abs(near.green() - opaque.green()) <= 2
                               && std::abs(near.blue() - opaque.blue()) <= 2;
            }
        }
        QVERIFY2(from_source, qPrintable(opaque.name()));
        const QPoint outside = window->view->mapFromScene(QPointF(-20, 60));
        // Left of the image, at scene x = -20, the canvas keeps its own colour (245, 245, 245),
        // with no checkerboard.
        QCOMPARE(shown.pixelColor(outside), QColor(245, 245, 245));

        // A folder of its own, so that t_1.png read below is the file from this export.
        window->config.save_path = dir.filePath(QStringLiteral("band_out"));
        QVERIFY(QDir().mkpath(window->config.save_path));
        // The 200 x 100 rectangle centred at (100, 60) covers scene x 0..200 and y 10..110, so the
        // exported file must equal the source copied from (0, 10) at 200 x 100, transparent half
        // included.
        drop(SHAPE_RECT, {100, 60});
        window->_export_all();
        QImage cut(QDir(window->config.save_path).filePath(QStringLiteral("t_1.png")));
        // Converted to RGBA8888 so that the exact comparison with the copied source keeps the
        // alpha of the transparent half.
        cut = cut.convertToFormat(QImage::Format_RGBA8888);
        QCOMPARE(cut, source.copy(0, 10, 200, 100));

        // Clearing the image removes the checkerboard area as well.
        window->_clear_image();
        QVERIFY(window->view->checkerboard_rect().isEmpty());
    }

    // ------------------------------------------------------------ tips

    void tips_stack_fade_and_move_up()
    {
        // Two error tips and a success tip in quick succession: they must stack, not replace one
        // another.
        window->_show_error_tip(QStringLiteral("第一条"));
        window->_show_success_tip(QStringLiteral("第二条提示要长一些"));
        window->_show_error_tip(QStringLiteral("三"));
        const auto& tips = window->active_tooltips;
        QCOMPARE(tips.size(), 3);
        // Each tip is centred across the viewport, rounded down. The first is 20 pixels from the
        // top, and each later one sits 15 pixels below the one above it.
        const int viewport_width = window->view->viewport()->width();
        const int h1 = tips[0]->height();
        const int h2 = tips[1]->height();
        QCOMPARE(tips[0]->pos(), QPoint(int(std::floor((viewport_width - tips[0]->width()) / 2.0)), 20));
        QCOMPARE(tips[1]->y(), 20 + h1 + 15);
        // The third tip sits below both earlier tips and both 15-pixel gaps: 20 + h1 + 15 + h2 +
        // 15.
        QCOMPARE(tips[2]->y(), 20 + h1 + h2 + 30);
        // The style sheet text sets the colour: translucent red for an error tip, translucent
        // green for a success tip.
        QVERIFY(tips[0]->styleSheet().contains(QStringLiteral("rgba(255, 0, 0, 0.8)")));
        QVERIFY(tips[1]->styleSheet().contains(QStringLiteral("rgba(0, 128, 0, 0.8)")));

        QLabel* second = tips[1];
        // All three were shown together, so all three leave together.
        QTRY_COMPARE_WITH_TIMEOUT(window->active_tooltips.size(), 0, 3000);
        Q_UNUSED(second);

        // A is shown 400 ms before B, so A expires first. B then moves up into the first place, 20
        // pixels from the top.
        window->_show_error_tip(QStringLiteral("A"));
        QTest::qWait(400);
        window->_show_error_tip(QStringLiteral("B"));
        QLabel* b = window->active_tooltips.last();
        QTRY_COMPARE_WITH_TIMEOUT(window->active_tooltips.size(), 1, 3000);
        QCOMPARE(window->active_tooltips.first(), b);
        QCOMPARE(b->y(), 20);
    }

    void tip_position_arithmetic_data()
    {
        // Worked cases for tip_position: (801 − 200) / 2 = 300.5 → 300. (100 − 105) / 2 = −2.5
        // rounds down to −3, not towards zero. Below tips 30 and 40 high, y = 20 + 30 + 15 + 40 +
        // 15 = 120 and x = (400 − 100) / 2 = 150.
        QTest::addColumn<int>("viewport");
        QTest::addColumn<int>("label");
        QTest::addColumn<QList<int>>("above");
        QTest::addColumn<QPoint>("expected");
        QTest::newRow("centred") << 801 << 200 << QList<int>{} << QPoint(300, 20);
        QTest::newRow("wider than viewport rounds down") << 100 << 105 << QList<int>{} << QPoint(-3, 20);
        QTest::newRow("below two") << 400 << 100 << QList<int>{30, 40} << QPoint(150, 20 + 30 + 15 + 40 + 15);
    }

    void tip_position_arithmetic()
    {
        QFETCH(int, viewport);
        QFETCH(int, label);
        QFETCH(QList<int>, above);
        QFETCH(QPoint, expected);
        // The last argument is the 15-pixel gap between tips used in the window test above.
        QCOMPARE(tip_position(viewport, label, above, 15), expected);
    }

    void tips_are_plain_text()
    {
        // The text is markup. As plain text the tags are shown as typed, not turned into bold.
        window->_show_error_tip(QStringLiteral("<b>x</b>"));
        QCOMPARE(window->active_tooltips.last()->textFormat(), Qt::PlainText);
    }

    // ------------------------------------------------------------ image intake

    void load_resets_canvas_and_enables_controls()
    {
        // With no image loaded, parameter spins and preview boxes are disabled.
        QVERIFY(!window->shape_size_spins[SHAPE_SQUARE]->isEnabled());
        QVERIFY(!window->preview_checkboxes[SHAPE_CIRCLE]->isEnabled());
        // One zoom step before the load, which must bring zoom, read-out and slider back to 100 %.
        window->zoom_in_btn->click();
        window->_load_image(image_800x600);
        QVERIFY(window->image_processor->has_image());
        QCOMPARE(window->view->sceneRect(), QRectF(0, 0, 800, 600));
        QCOMPARE(window->view->zoom(), 1.0);
        QCOMPARE(window->zoom_label->text(), QStringLiteral("100%"));
        QCOMPARE(window->zoom_slider->value(), 100);
        // After the load, the scene holds exactly one item, the image pixmap placed at the origin,
        // and its rect is the image's 800 x 600.
        const QList<QGraphicsItem*> items = window->scene->items();
        QCOMPARE(items.size(), 1);
        QCOMPARE(items.first()->type(), int(QGraphicsPixmapItem::Type));
        QCOMPARE(items.first()->pos(), QPointF(0, 0));
        // Every spin box of all four parameter maps and every preview box become usable once an
        // image is present.
        for (auto* spins : {&window->shape_size_spins, &window->shape_width_spins, &window->shape_height_spins,
                            &window->shape_corner_spins})
            for (QSpinBox* spin : *spins)
                QVERIFY(spin->isEnabled());
        for (QCheckBox* check : window->preview_checkboxes)
            QVERIFY(check->isEnabled());
        QVERIFY(window->active_tooltips.isEmpty()); // a file load shows no tip
    }

    void failed_load_keeps_everything()
    {
        // A loaded image with one selection is the state a failed load must leave untouched.
        window->_load_image(image_800x600);
        drop(SHAPE_RECT, {100, 100});
        ShapeItem* kept = window->shape_manager->shapes.value(0);
        QString box_text;
        // Set up before the load because the message box appears during it; the box's text ends up
        // in box_text.
        close_next_message_box(&box_text);
        window->_load_image(dir.filePath(QStringLiteral("missing.png")));
        QVERIFY(box_text.startsWith(QStringLiteral("图片加载失败: ")));
        QCOMPARE(window->image_processor->image.size(), QSize(800, 600));
        // The very same selection object is still the only one, and it is still on the window's
        // scene.
        QCOMPARE(window->shape_manager->shapes, QList<ShapeItem*>{kept});
        QCOMPARE(kept->scene(), window->scene);
        QVERIFY(window->shape_size_spins[SHAPE_SQUARE]->isEnabled());
    }

    // The box names the refusal; the image and its selections stay.
    void svg_refused_with_its_format()
    {
        window->_load_image(image_800x600);
        drop(SHAPE_RECT, {100, 100});
        ShapeItem* kept = window->shape_manager->shapes.value(0);
        const QString svg = dir.filePath(QStringLiteral("self.svg"));
        QFile file(svg);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // A small svg document whose image element points at the file itself. Whatever its
        // content, the load must be refused by its format, and the box must name "svg".
        file.write("<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
                   "width=\"9\" height=\"9\"><image xlink:href=\"self.svg\" width=\"9\" height=\"9\"/></svg>");
        file.close();
        QString box_text;
        close_next_message_box(&box_text);
        window->_load_image(svg);
        // The exact text: the load-failure prefix followed by the refusal, which names the format
        // in brackets.
        QCOMPARE(box_text, QStringLiteral("图片加载失败: 不支持的图片格式 (svg)"));
        QCOMPARE(window->image_processor->image.size(), QSize(800, 600));
        QCOMPARE(window->shape_manager->shapes, QList<ShapeItem*>{kept});
        QCOMPARE(kept->scene(), window->scene);
    }

    void file_drop_loads_first_url_and_refuses_web_links()
    {
        // A 30 x 20 image, so that the window's image size shows which of the dropped files was
        // loaded.
        const QString second = write_png(dir, QStringLiteral("b.png"), 30, 20);
        auto send_drop = [&](const QList<QUrl>& urls) {
            QMimeData mime;
            mime.setUrls(urls);
            // The drag-enter event must be accepted for URL data before the drop is sent.
            QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(window.get(), &enter);
            QVERIFY(enter.isAccepted());
            QDropEvent dropped(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(window.get(), &dropped);
        };
        // Of two local files, only the first is loaded, giving 30 x 20 and not 800 x 600.
        send_drop({QUrl::fromLocalFile(second), QUrl::fromLocalFile(image_800x600)});
        QCOMPARE(window->image_processor->image.size(), QSize(30, 20));

        QString box_text;
        close_next_message_box(&box_text);
        // A web URL ends in a load-failure box, and the 30 x 20 image stays.
        send_drop({QUrl(QStringLiteral("https://example.com/a.png"))});
        QVERIFY(box_text.startsWith(QStringLiteral("图片加载失败: ")));
        QCOMPARE(window->image_processor->image.size(), QSize(30, 20));
    }

    void clear_image_resets_everything()
    {
        window->_load_image(image_800x600);
        drop(SHAPE_SQUARE, {200, 200});
        // A copy, a selection and a checked preview box, so that clearing has every kind of state
        // to remove.
        window->_copy_selected_shape();
        window->preview_checkboxes[SHAPE_RECT]->setChecked(true);
        // LogCapture records the log lines written while it exists, which has() then searches by
        // level and text.
        LogCapture log;
        window->_clear_image();
        QVERIFY(log.has(qlog::Level::Info, QStringLiteral("已清除当前图片和所有形状")));
        QVERIFY(!window->image_processor->has_image());
        QVERIFY(window->image_processor->pixmap.isNull());
        QVERIFY(window->shape_manager->shapes.isEmpty());
        QVERIFY(!window->copied_shape_data);
        QVERIFY(window->preview_shapes.isEmpty());
        QVERIFY(window->scene->items().isEmpty());
        // The preview box is unchecked and disabled as well, like the parameter spins, until an
        // image is loaded again.
        QVERIFY(!window->preview_checkboxes[SHAPE_RECT]->isChecked());
        QVERIFY(!window->preview_checkboxes[SHAPE_RECT]->isEnabled());
        QVERIFY(!window->shape_width_spins[SHAPE_RECT]->isEnabled());
        // After clearing, undo finds no history and paste finds neither a copy nor a preview; each
        // says so in a tip.
        window->_undo_last_shape();
        QCOMPARE(last_tip(*window), QStringLiteral("没有可撤销的操作"));
        window->_paste_copied_shape();
        QCOMPARE(last_tip(*window), QStringLiteral("没有可粘贴的选区或预览形状"));
    }

    // ------------------------------------------------------------ registry commands

    void undo_sequences()
    {
        // Three selections A, B and C (square, rectangle, circle), kept in abc for comparing
        // identities later.
        window->_load_image(image_800x600);
        drop(SHAPE_SQUARE, {100, 100});
        drop(SHAPE_RECT, {300, 300});
        drop(SHAPE_CIRCLE, {500, 300});
        QList<ShapeItem*> abc = window->shape_manager->shapes;
        QCOMPARE(abc.size(), 3);

        // Clear B alone, undo: B comes back last.
        window->scene->clearSelection();
        // Only B is selected, so clearing the selection removes B alone and takes it off the
        // scene.
        abc[1]->setSelected(true);
        window->_clear_selected_shape();
        QCOMPARE(last_tip(*window), QStringLiteral("已清除1个选区"));
        QCOMPARE(abc[1]->scene(), nullptr);
        LogCapture log;
        window->_undo_last_shape();
        QCOMPARE(last_tip(*window), QStringLiteral("已恢复删除的选区"));
        QVERIFY(log.has(qlog::Level::Info, QStringLiteral("已撤销删除形状，当前剩余形状数: 3")));
        // The restored B comes back at the end of the list, not at its old middle place.
        QCOMPARE(window->shape_manager->shapes, (QList<ShapeItem*>{abc[0], abc[2], abc[1]}));

        // Clear all, drop D, undo twice: D goes, A C B come back in order.
        window->_clear_all_shapes();
        // Clear all takes every selection off the scene as one operation.
        QCOMPARE(last_tip(*window), QStringLiteral("已清除所有选区"));
        QCOMPARE(shapes_on_scene(window->scene).size(), 0);
        // D is added after the clear. The first undo removes D; the second reverses the clear and
        // brings back three selections, in the order A C B they had before it.
        drop(SHAPE_SQUARE, {50, 50});
        window->_undo_last_shape();
        QCOMPARE(last_tip(*window), QStringLiteral("已撤销添加选区"));
        QVERIFY(log.has(qlog::Level::Info, QStringLiteral("已撤销添加形状，当前剩余形状数: 0")));
        window->_undo_last_shape();
        QCOMPARE(last_tip(*window), QStringLiteral("已恢复3个选区"));
        QVERIFY(log.has(qlog::Level::Info, QStringLiteral("已撤销清除所有，恢复3个形状")));
        QCOMPARE(window->shape_manager->shapes, (QList<ShapeItem*>{abc[0], abc[2], abc[1]}));
        QCOMPARE(shapes_on_scene(window->scene).size(), 3);

        // Clear all with nothing registered records nothing: the next undo
        // reverses the clear before it.
        window->_clear_all_shapes();
        // The first clear empties the list, and the second finds nothing to clear. Because it
        // records nothing, the undo after it still reverses the first clear and restores three.
        window->_clear_all_shapes();
        QCOMPARE(last_tip(*window), QStringLiteral("没有可清除的选区"));
        window->_undo_last_shape();
        QCOMPARE(window->shape_manager->shapes.size(), 3);
    }

    void clear_selected_several_restores_order()
    {
        window->_load_image(image_800x600);
        // Three squares centred at x = 100, 300 and 500, all selected and cleared together.
        for (int i = 0; i < 3; ++i)
            drop(SHAPE_SQUARE, {100.0 + 200 * i, 300});
        const QList<ShapeItem*> before = window->shape_manager->shapes;
        for (ShapeItem* shape : before)
            shape->setSelected(true);
        window->_clear_selected_shape();
        QCOMPARE(last_tip(*window), QStringLiteral("已清除3个选区"));
        QVERIFY(window->shape_manager->shapes.isEmpty());
        // Three undos bring the three selections back in their old order. A fourth undo then
        // reverses the third add, leaving two.
        for (int i = 0; i < 3; ++i)
            window->_undo_last_shape();
        QCOMPARE(window->shape_manager->shapes, before);
        window->_undo_last_shape(); // the third add
        QCOMPARE(window->shape_manager->shapes.size(), 2);
    }

    void clear_commands_leave_previews()
    {
        window->_load_image(image_800x600);
        // With an image but no selections, clearing all only reports that there is nothing to
        // clear.
        window->_clear_all_shapes();
        QCOMPARE(last_tip(*window), QStringLiteral("没有可清除的选区"));
        window->preview_checkboxes[SHAPE_SQUARE]->setChecked(true);
        drop(SHAPE_RECT, {100, 100});
        window->scene->clearSelection();
        // Only the preview is selected. Clearing the selection refuses, because a preview does not
        // count as a selection, and clearing all leaves the preview on show.
        window->preview_shapes[SHAPE_SQUARE]->setSelected(true);
        window->_clear_selected_shape();
        QCOMPARE(last_tip(*window), QStringLiteral("请先选中要清除的选区"));
        window->_clear_all_shapes();
        QVERIFY(window->visible_preview(SHAPE_SQUARE));
    }

    void undo_after_new_image_touches_nothing()
    {
        window->_load_image(image_800x600);
        drop(SHAPE_SQUARE, {100, 100});
        drop(SHAPE_RECT, {300, 100});
        window->scene->clearSelection();
        window->shape_manager->shapes[0]->setSelected(true);
        // Removes the first selection from the scene; the history keeps it for undo.
        window->_clear_selected_shape(); // one selection off the scene, kept by the history
        // Loading an image, even the same file, empties the history. The undo then has nothing to
        // do, and the removed selection does not return to the new scene.
        window->_load_image(image_800x600);
        window->_undo_last_shape();
        QCOMPARE(last_tip(*window), QStringLiteral("没有可撤销的操作"));
        QVERIFY(window->shape_manager->operation_history.isEmpty());
        QCOMPARE(shapes_on_scene(window->scene).size(), 0);
    }

    // ------------------------------------------------------------ drop placement

    void drop_placement_data()
    {
        // pos is the shape's top-left in the scene: the drop point minus half its size. That is
        // 100 x 100 for the 200 x 200 square and circle, and 100 x 50 for the 200 x 100 rectangle,
        // e.g. (400, 300) → (300, 250).
        QTest::addColumn<QString>("type");
        QTest::addColumn<QPointF>("at");
        QTest::addColumn<QPointF>("pos");
        QTest::addColumn<QString>("log");
        QTest::newRow("rectangle") << SHAPE_RECT << QPointF(400, 300) << QPointF(300, 250)
                                   << QStringLiteral("拖放形状: 矩形, 位置: (400.0, 300.0)");
        QTest::newRow("square near the corner")
            << SHAPE_SQUARE << QPointF(10, 10) << QPointF(-90, -90) << QStringLiteral("拖放形状: 正方形, 位置: (10.0, 10.0)");
        // The log prints one decimal: 0.25 appears as "0.2" and −0.0 keeps its sign, while the
        // position keeps the exact −99.75.
        QTest::newRow("C rounding") << SHAPE_CIRCLE << QPointF(0.25, -0.0) << QPointF(-99.75, -100)
                                    << QStringLiteral("拖放形状: 圆形, 位置: (0.2, -0.0)");
    }

    void drop_placement()
    {
        QFETCH(QString, type);
        QFETCH(QPointF, at);
        QFETCH(QPointF, pos);
        QFETCH(QString, log);
        window->_load_image(image_800x600);
        // A first square is dropped so that the placement under test makes the total 2, as the
        // success log line states.
        drop(SHAPE_SQUARE, {500, 500});
        LogCapture capture;
        drop(type, at);
        // The first captured line must be the drop's own log line with the shape name and point.
        QCOMPARE(capture.lines.value(0).second, log);
        QVERIFY(capture.has(qlog::Level::Info, QStringLiteral("形状添加成功，当前总形状数: 2")));
        ShapeItem* shape = window->shape_manager->shapes.last();
        QCOMPARE(shape->pos(), pos);
        QCOMPARE(shape->rect().topLeft(), QPointF(0, 0));
        // After the drop, the new shape is the only selected item.
        QCOMPARE(window->scene->selectedItems(), QList<QGraphicsItem*>{shape});
    }

    void drop_refusals()
    {
        LogCapture log;
        // With no image, the drop logs a warning and shows a tip, and the history stays empty.
        drop(SHAPE_SQUARE, {10, 10});
        QVERIFY(log.has(qlog::Level::Warning, QStringLiteral("拖放失败: 未加载图片")));
        QCOMPARE(last_tip(*window), QStringLiteral("请先加载图片"));
        QVERIFY(window->shape_manager->operation_history.isEmpty());

        window->_load_image(image_800x600);
        const int tips = window->active_tooltips.size();
        // An empty type and an unknown type each log an error beginning with the refusal prefix.
        // Neither adds a tip or a shape.
        drop(QString(), {10, 10});
        drop(QStringLiteral("三角形"), {10, 10});
        QVERIFY(log.has_prefix(qlog::Level::Error, QStringLiteral("处理拖放失败: ")));
        QCOMPARE(window->active_tooltips.size(), tips);
        QVERIFY(window->shape_manager->shapes.isEmpty());
    }

    void canvas_drop_reaches_the_placement()
    {
        window->_load_image(image_800x600);
        QMimeData mime;
        // The drag carries its type as text: the prefix "shape:" followed by the shape's name,
        // here the rectangle.
        mime.setText(QStringLiteral("shape:矩形"));
        QWidget* viewport = window->view->viewport();
        const QPoint at(100, 80);
        QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent dropped(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &dropped);
        QCOMPARE(window->shape_manager->shapes.size(), 1);
        // The new shape is centred on the scene point under the drop position in the viewport.
        const QPointF centre = window->view->mapToScene(at);
        QCOMPARE(window->shape_manager->shapes[0]->sceneBoundingRect().center(), centre);
    }

    // ------------------------------------------------------------ export command

    void export_command()
    {
        LogCapture log;
        // Neither image nor selection: the refusal shows as a tip and as a warning in the log.
        window->_export_all();
        QCOMPARE(last_tip(*window), QStringLiteral("导出失败：无图片或选区"));
        QVERIFY(log.has(qlog::Level::Warning, QStringLiteral("导出失败: 无图片或选区")));

        window->_load_image(image_800x600);
        // A preview alone is not a selection, so the export still refuses.
        window->preview_checkboxes[SHAPE_SQUARE]->setChecked(true);
        window->_export_all();
        QCOMPARE(last_tip(*window), QStringLiteral("导出失败：无图片或选区")); // a preview is never exported

        drop(SHAPE_RECT, {400, 300});
        drop(SHAPE_CIRCLE, {100, 100});
        window->_export_all();
        // The save folder does not exist, and the export refuses without creating it.
        QCOMPARE(last_tip(*window), QStringLiteral("导出失败：保存路径不存在"));
        QVERIFY(!QFileInfo::exists(window->config.save_path));

        QVERIFY(QDir().mkpath(window->config.save_path));
        window->_export_all();
        QCOMPARE(last_tip(*window),
                 QStringLiteral("导出完成：已成功导出 2 张图片到 %1").arg(window->config.save_path));
        const QImage first(QDir(window->config.save_path).filePath(QStringLiteral("t_1.png")));
        // The rectangle centred at (400, 300) spans (300, 250) to (500, 350), so its file is 200 x
        // 100 and starts with source pixel (300, 250).
        QCOMPARE(first.size(), QSize(200, 100));
        QCOMPARE(first.pixel(0, 0), pattern_image(800, 600).pixel(300, 250));
        QVERIFY(QFileInfo::exists(QDir(window->config.save_path).filePath(QStringLiteral("t_2.png"))));

        // Every file refused: the save folder path is a plain file.
        const QString blocked = dir.filePath(QStringLiteral("plainfile"));
        QFile file(blocked);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        // A plain file in place of the save folder makes every write fail, and the tip says no
        // image was exported.
        window->config.save_path = blocked;
        window->_export_all();
        QCOMPARE(last_tip(*window), QStringLiteral("导出失败：未能导出任何图片"));
    }

    // ------------------------------------------------------------ parameter controls

    void control_clamping_data()
    {
        // typed goes into the spin box; shown is what it must hold afterwards; tip is the expected
        // tip text, empty when the value is within its limit.
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("control");
        QTest::addColumn<int>("typed");
        QTest::addColumn<int>("shown");
        QTest::addColumn<QString>("tip");
        QTest::newRow("size over the smaller side") << SHAPE_SQUARE << "size" << 1000 << 600
                                                    << QStringLiteral("尺寸已自动调整为图片最大尺寸600px");
        QTest::newRow("size at the limit") << SHAPE_CIRCLE << "size" << 600 << 600 << QString();
        QTest::newRow("width") << SHAPE_RECT << "width" << 1000 << 800
                               << QStringLiteral("宽度已自动调整为图片最大宽度800px");
        QTest::newRow("height") << SHAPE_RECT << "height" << 700 << 600
                                << QStringLiteral("高度已自动调整为图片最大高度600px");
        // A rectangle of 200 x 100 allows a corner of at most half its shorter side: 100 / 2 = 50,
        // so 51 is brought back to 50.
        QTest::newRow("corner of 200x100") << SHAPE_RECT << "corner" << 51 << 50
                                           << QStringLiteral("圆角不能超过最小边长的一半，最大支持50px");
        QTest::newRow("corner at the limit") << SHAPE_RECT << "corner" << 50 << 50 << QString();
    }

    void control_clamping()
    {
        QFETCH(QString, type);
        QFETCH(QString, control);
        QFETCH(int, typed);
        QFETCH(int, shown);
        QFETCH(QString, tip);
        window->_load_image(image_800x600);
        // Picks the spin-box map for the control named in the row; "corner" is the fallback.
        QMap<QString, QSpinBox*>& spins = control == "size"    ? window->shape_size_spins
                                          : control == "width" ? window->shape_width_spins
                                          : control == "height" ? window->shape_height_spins
                                                                : window->shape_corner_spins;
        spins[type]->setValue(typed);
        QCOMPARE(spins[type]->value(), shown);
        // A tip appears only when the value was clamped. A value right at the limit shows none.
        QCOMPARE(window->active_tooltips.size(), tip.isEmpty() ? 0 : 1);
        if (!tip.isEmpty())
            QCOMPARE(last_tip(*window), tip);
        const ShapeConfig& config = window->shape_manager->shape_configs[type];
        // The size spin of a square or circle stores into config.width, next to the separate
        // height and corner fields.
        const int stored = control == "height" ? config.height
                           : control == "corner" ? config.corner_radius
                                                 : config.width;
        QCOMPARE(stored, shown);
        // A size change also reaches the type's preview width.
        if (control == "size")
            QCOMPARE(window->shape_previews[type]->preview_width, shown);
    }

    void corner_limit_follows_the_square()
    {
        QSpinBox* size = window->shape_size_spins[SHAPE_SQUARE];
        QSpinBox* corner = window->shape_corner_spins[SHAPE_SQUARE];
        // Enabled by hand because no image is loaded, so only the corner-to-size rule limits the
        // values.
        size->setEnabled(true);
        corner->setEnabled(true);
        // With a size of 201, the corner may reach 201 / 2 = 100. With a size of 1 the limit is 1
        // / 2 = 0, so a typed 1 becomes 0, in the field and in the stored configuration.
        size->setValue(201);
        corner->setValue(100);
        QCOMPARE(corner->value(), 100);
        size->setValue(1);
        corner->setValue(1);
        QCOMPARE(corner->value(), 0);
        QCOMPARE(window->shape_manager->shape_configs[SHAPE_SQUARE].corner_radius, 0);
    }

    void typing_passes_through_every_value()
    {
        window->_load_image(image_800x600);
        QSpinBox* size = window->shape_size_spins[SHAPE_SQUARE];
        size->setFocus();
        // The field is emptied first, so the three key presses build 7, then 70, then 700.
        size->selectAll();
        QTest::keyClick(size, Qt::Key_Delete);
        QList<int> seen;
        // The spy lambda records every valueChanged. Each partial value is reported, and the
        // clamped 600 is not among the reported values.
        connect(size, QOverload<int>::of(&QSpinBox::valueChanged), this, [&seen](int v) { seen << v; });
        QTest::keyClicks(size, QStringLiteral("700"));
        QCOMPARE(seen, (QList<int>{7, 70, 700}));
        QCOMPARE(size->value(), 600);
        // Only the final 700 exceeds the 600 limit, so there is exactly one tip.
        QCOMPARE(window->active_tooltips.size(), 1);
        QCOMPARE(window->shape_manager->shape_configs[SHAPE_SQUARE].width, 600);
    }

    // ------------------------------------------------------------ preview, copy, paste, nudge

    void preview_follows_its_box()
    {
        window->_load_image(image_800x600);
        drop(SHAPE_RECT, {100, 100});
        // Checking a preview box shows that type's preview: blue pen, the only selected item,
        // outside the list of real selections.
        window->preview_checkboxes[SHAPE_SQUARE]->setChecked(true);
        ShapeItem* square = window->visible_preview(SHAPE_SQUARE);
        QVERIFY(square);
        QVERIFY(square->is_preview);
        QCOMPARE(square->pen().color(), QColor(0, 120, 215));
        QCOMPARE(window->scene->selectedItems(), QList<QGraphicsItem*>{square});
        const QRect viewport = window->view->viewport()->rect();
        // (w − 1) / 2 and (h − 1) / 2 in integers is the viewport centre. A 200 x 200 square
        // preview centred there sits at centre − (100, 100).
        const QPointF centre = window->view->mapToScene(QPoint((viewport.width() - 1) / 2, (viewport.height() - 1) / 2));
        QCOMPARE(square->pos(), centre - QPointF(100, 100));
        QVERIFY(!window->shape_manager->shapes.contains(square));

        // Only one preview at a time: checking the circle unchecks the square and removes its
        // preview.
        window->preview_checkboxes[SHAPE_CIRCLE]->setChecked(true);
        QVERIFY(!window->preview_checkboxes[SHAPE_SQUARE]->isChecked());
        QVERIFY(!window->preview_shapes.contains(SHAPE_SQUARE));
        QCOMPARE(window->preview_shapes.size(), 1);

        // The controls drive the preview.
        window->shape_size_spins[SHAPE_CIRCLE]->setValue(150);
        ShapeItem* circle = window->visible_preview(SHAPE_CIRCLE);
        QCOMPARE(circle->rect(), QRectF(0, 0, 150, 150));

        // Unchecking removes the preview. The one real selection stays.
        window->preview_checkboxes[SHAPE_CIRCLE]->setChecked(false);
        QVERIFY(window->preview_shapes.isEmpty());
        QCOMPARE(window->shape_manager->shapes.size(), 1);
    }

    void preview_across_a_new_image()
    {
        window->_load_image(image_800x600);
        window->preview_checkboxes[SHAPE_RECT]->setChecked(true);
        // The preview box stays checked and enabled across the new image, but no preview is shown,
        // and paste finds none.
        window->_load_image(image_800x600);
        QVERIFY(window->preview_checkboxes[SHAPE_RECT]->isChecked());
        QVERIFY(window->preview_checkboxes[SHAPE_RECT]->isEnabled());
        QVERIFY(!window->visible_preview(SHAPE_RECT));
        window->shape_width_spins[SHAPE_RECT]->setValue(300); // must not touch the destroyed preview
        window->_paste_copied_shape();
        QCOMPARE(last_tip(*window), QStringLiteral("没有可粘贴的选区或预览形状"));
        // Toggling the box off and on builds a new preview, which uses the width of 300 set in
        // between and the height of 100.
        window->preview_checkboxes[SHAPE_RECT]->setChecked(false);
        window->preview_checkboxes[SHAPE_RECT]->setChecked(true);
        QVERIFY(window->visible_preview(SHAPE_RECT));
        QCOMPARE(window->visible_preview(SHAPE_RECT)->rect(), QRectF(0, 0, 300, 100));
    }

    void preview_resize_by_mouse_feeds_the_controls()
    {
        // The window is made active first so that the mouse events reach the view.
        QApplication::setActiveWindow(window.get());
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        window->_load_image(image_800x600);
        window->preview_checkboxes[SHAPE_SQUARE]->setChecked(true);
        ShapeItem* preview = window->visible_preview(SHAPE_SQUARE);
        CustomGraphicsView* view = window->view;
        QWidget* viewport = view->viewport();
        // Press on the right band, drag far to the right.
        const QPoint press = view->mapFromScene(preview->mapToScene(QPointF(195, 100)));
        QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, press);
        QVERIFY(preview->resizing);
        // Moves of 10, 300 and 700 pixels to the right. The last one is far past the image, so the
        // size ends at the 600 limit, in the spin, the stored configuration and the preview, with
        // the usual clamp tip.
        for (int dx : {10, 300, 700}) {
            QMouseEvent move(QEvent::MouseMove, press + QPoint(dx, 0), viewport->mapToGlobal(press + QPoint(dx, 0)),
                             Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(viewport, &move);
        }
        QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, press + QPoint(700, 0));
        QCOMPARE(window->shape_size_spins[SHAPE_SQUARE]->value(), 600);
        QCOMPARE(window->shape_manager->shape_configs[SHAPE_SQUARE].width, 600);
        QCOMPARE(preview->rect(), QRectF(0, 0, 600, 600));
        QVERIFY(tip_texts(*window).contains(QStringLiteral("尺寸已自动调整为图片最大尺寸600px")));
    }

    void copy_paste_sequences()
    {
        // With nothing selected there is nothing to copy; the tip asks for a selection.
        window->_copy_selected_shape();
        QCOMPARE(last_tip(*window), QStringLiteral("请先选中要复制的选区"));
        window->_load_image(image_800x600);
        drop(SHAPE_RECT, {300, 300});
        // A corner radius is set directly on the selection, so the paste must carry it over, as
        // well as the 200 x 100 rect.
        window->shape_manager->shapes[0]->corner_radius = 7;
        window->_copy_selected_shape();
        QCOMPARE(last_tip(*window), QStringLiteral("选区已复制"));
        window->scene->clearSelection();
        window->_copy_selected_shape(); // nothing selected: the copy stays
        QVERIFY(window->copied_shape_data);

        // The paste puts the copy's top-left at the scene point under the cursor, here viewport
        // point (40, 50).
        QCursor::setPos(window->view->viewport()->mapToGlobal(QPoint(40, 50)));
        const QPointF under_cursor = window->view->mapToScene(QPoint(40, 50));
        window->_paste_copied_shape();
        QCOMPARE(last_tip(*window), QStringLiteral("选区已粘贴"));
        ShapeItem* pasted = window->shape_manager->shapes.last();
        QCOMPARE(pasted->rect(), QRectF(0, 0, 200, 100));
        QCOMPARE(pasted->corner_radius, 7);
        QCOMPARE(pasted->pos(), under_cursor);

        // With a preview shown, paste takes the preview rather than the copy: a real circle
        // selection with the grey pen.
        window->preview_checkboxes[SHAPE_CIRCLE]->setChecked(true);
        window->_paste_copied_shape();
        QCOMPARE(last_tip(*window), QStringLiteral("预览形状已粘贴为选区"));
        ShapeItem* from_preview = window->shape_manager->shapes.last();
        QCOMPARE(from_preview->shape_type, SHAPE_CIRCLE);
        QVERIFY(!from_preview->is_preview);
        QCOMPARE(from_preview->pen().color(), QColor(128, 128, 128));
        QCOMPARE(window->shape_manager->shapes.size(), 3);
        // Both pastes are recorded as adds, so two undos leave the original selection alone.
        window->_undo_last_shape();
        window->_undo_last_shape();
        QCOMPARE(window->shape_manager->shapes.size(), 1);
    }

    void nudge_moves_selected_by_image_pixels_data()
    {
        // Five steps in put the zoom at 197 %, where a step of 5 image pixels is no longer 5
        // screen pixels.
        QTest::addColumn<int>("zoom_steps");
        QTest::newRow("100%") << 0;
        QTest::newRow("zoomed in") << 5;
    }

    void nudge_moves_selected_by_image_pixels()
    {
        QFETCH(int, zoom_steps);
        window->_load_image(image_800x600);
        for (int i = 0; i < zoom_steps; ++i)
            window->zoom_in_btn->click();
        // The first square sits at (300, 200) and the second at (0, 0). Only the last dropped
        // shape is selected at first.
        drop(SHAPE_SQUARE, {400, 300});
        drop(SHAPE_SQUARE, {100, 100});
        ShapeItem* first = window->shape_manager->shapes[0];
        ShapeItem* second = window->shape_manager->shapes[1];
        window->view->setFocus();
        const int history = window->shape_manager->operation_history.size();
        // W then D move the selected second square 5 image pixels up and 5 right, to (5, −5), at
        // every zoom; the unselected first one stays.
        QTest::keyClick(window->view, Qt::Key_W);
        QTest::keyClick(window->view, Qt::Key_D);
        QCOMPARE(second->pos(), QPointF(0 + 5, 0 - 5));
        QCOMPARE(first->pos(), QPointF(300, 200));
        // With the first square also selected, A then S move it 5 left and 5 down, to (295, 205).
        first->setSelected(true);
        QTest::keyClick(window->view, Qt::Key_A);
        QTest::keyClick(window->view, Qt::Key_S);
        QCOMPARE(first->pos(), QPointF(295, 205));
        // Nudges add nothing to the undo history.
        QCOMPARE(window->shape_manager->operation_history.size(), history);
    }

    // ------------------------------------------------------------ prefix field

    void prefix_field_data()
    {
        // typed goes into the field; field is the text left in it; prefix is the stored value; tip
        // tells whether the forbidden-characters tip appears.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<bool>("tip");
        QTest::newRow("slash") << "ab/" << "ab" << "ab" << true;
        // Forbidden characters are removed from the field while its outer spaces stay. The stored
        // prefix is trimmed.
        QTest::newRow("outer spaces and colon") << " a:b " << " ab " << "ab" << true;
        // When nothing is left, or only spaces, the stored prefix falls back to the value in the
        // row's third column. Only removing characters shows the tip.
        QTest::newRow("only forbidden") << "\\/:*?\"<>|\t" << "" << "Zentrobel" << true;
        QTest::newRow("empty") << "" << "" << "Zentrobel" << false;
        QTest::newRow("spaces") << "   " << "   " << "Zentrobel" << false;
        QTest::newRow("allowed marks") << QStringLiteral("#%.\u007f截图") << QStringLiteral("#%.\u007f截图")
                                       << QStringLiteral("#%.\u007f截图") << false;
    }

    void prefix_field()
    {
        QFETCH(QString, typed);
        QFETCH(QString, field);
        QFETCH(QString, prefix);
        QFETCH(bool, tip);
        // Setting "x" first means the row's text is always a change, even an empty one.
        window->prefix_input->setText(QStringLiteral("x"));
        window->prefix_input->setText(typed);
        QCOMPARE(window->prefix_input->text(), field);
        QCOMPARE(window->config.file_prefix, prefix);
        QCOMPARE(tip_texts(*window).contains(QStringLiteral("文件名前缀不能包含 \\ / : * ? \" < > | 等特殊字符")), tip);
    }

    void focus_in_prefix_field_keeps_editing_keys()
    {
        QApplication::setActiveWindow(window.get());
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        window->_load_image(image_800x600);
        drop(SHAPE_SQUARE, {300, 300});
        ShapeItem* shape = window->shape_manager->shapes[0];
        window->prefix_input->setFocus();
        window->prefix_input->setText(QStringLiteral("ab"));
        // With the focus in the field, W is typed rather than nudging, and Home then Delete remove
        // the "a" from "abw". The shape stays at (200, 200), where the drop at (300, 300) put it.
        QTest::keyClick(window->prefix_input, Qt::Key_W);
        QTest::keyClick(window->prefix_input, Qt::Key_Home);
        QTest::keyClick(window->prefix_input, Qt::Key_Delete);
        QCOMPARE(window->prefix_input->text(), QStringLiteral("bw"));
        QCOMPARE(shape->pos(), QPointF(200, 200));
        QCOMPARE(window->shape_manager->shapes.size(), 1);
        window->view->setFocus();
        // Once the view has the focus, Delete removes the selected shape.
        QTest::keyClick(window->view, Qt::Key_Delete);
        QVERIFY(window->shape_manager->shapes.isEmpty());
    }
    // ------------------------------------------------------------ dialogs

    void settings_ok_and_cancel()
    {
        const QString folder = dir.filePath(QStringLiteral("new/sub"));
        const QString old_field = window->prefix_input->text();
        // on_next_modal runs its lambda once the next SettingsDialog opens modally; the lambda
        // fills the fields and presses OK.
        on_next_modal<SettingsDialog>([&](SettingsDialog* dialog) {
            fill_settings(dialog, QStringLiteral("  新 前缀 "), folder, false);
            dialog->button_box->button(QDialogButtonBox::Ok)->click();
        });
        window->_show_settings_dialog();
        // The prefix is trimmed at both ends; the space inside it stays.
        QCOMPARE(window->config.file_prefix, QStringLiteral("新 前缀"));
        QCOMPARE(window->config.save_path, folder);
        QCOMPARE(window->config.naming_mode, NAMING_PREFIX_ONLY);
        QVERIFY(!window->config.show_custom_text);
        // The new folder, two levels deep, has been created.
        QVERIFY(QFileInfo(folder).isDir());
        QCOMPARE(window->windowTitle(), QStringLiteral("Quillane v1.1"));
        QCOMPARE(last_tip(*window), QStringLiteral("设置已保存"));
        // The prefix field in the side panel keeps its old text after the dialog's prefix is
        // applied.
        QCOMPARE(window->prefix_input->text(), old_field);
        QFile saved(window->config.config_file());
        QVERIFY(saved.open(QIODevice::ReadOnly));
        // The settings file holds exactly the bytes that serialize_config gives for the new
        // values.
        QCOMPARE(saved.readAll(), serialize_config(QStringLiteral("新 前缀"), folder, NAMING_PREFIX_ONLY, false));

        const int tips = window->active_tooltips.size();
        // Cancel applies nothing: prefix and title stay, the folder is not made, and no tip is
        // added.
        on_next_modal<SettingsDialog>([&](SettingsDialog* dialog) {
            fill_settings(dialog, QStringLiteral("other"), dir.filePath(QStringLiteral("never")), true);
            dialog->reject();
        });
        window->_show_settings_dialog();
        QCOMPARE(window->config.file_prefix, QStringLiteral("新 前缀"));
        QCOMPARE(window->windowTitle(), QStringLiteral("Quillane v1.1"));
        QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("never"))));
        QCOMPARE(window->active_tooltips.size(), tips);

        // Leave the shared settings file as a first start would write it.
        window->config.show_custom_text = true;
        // Written back with save_config, since the settings file is shared with the other tests.
        window->config.file_prefix = DEFAULT_FILE_PREFIX;
        window->config.naming_mode = DEFAULT_NAMING_MODE;
        window->config.save_path = DEFAULT_SAVE_PATH();
        QVERIFY(window->config.save_config());
    }

    void settings_folder_that_cannot_be_made_applies_nothing()
    {
        // A plain file named "blocker" means no folder "blocker/sub" can be created.
        QFile blocker(dir.filePath(QStringLiteral("blocker")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        const QString before = window->config.save_path;
        QString warning;
        bool stayed_open = false;
        on_next_modal<SettingsDialog>([&](SettingsDialog* dialog) {
            fill_settings(dialog, QStringLiteral("p"), dir.filePath(QStringLiteral("blocker/sub")), false);
            // Nested on_next_modal: the warning box that OK raises is read and closed. The dialog
            // check is left to a zero-delay timer, so it runs after the box has closed.
            on_next_modal<QMessageBox>([&, dialog](QMessageBox* box) {
                warning = box->text();
                box->accept();
                QTimer::singleShot(0, [&, dialog] {
                    // The settings dialog must still be open after the warning. Only then is it
                    // cancelled.
                    stayed_open = dialog->isVisible();
                    dialog->reject();
                });
            });
            dialog->button_box->button(QDialogButtonBox::Ok)->click();
        });
        window->_show_settings_dialog();
        QVERIFY(warning.startsWith(QStringLiteral("保存目录创建失败: ")));
        QVERIFY(warning.contains(QStringLiteral("blocker")));
        QVERIFY(stayed_open);
        // Neither the save path nor the prefix changed: the failed folder leaves the whole dialog
        // unapplied.
        QCOMPARE(window->config.save_path, before);
        QCOMPARE(window->config.file_prefix, QStringLiteral("t"));
    }

    void settings_failed_save_is_reported()
    {
        // The child cannot write a single byte, so the save fails; the parent
        // keeps its settings file.
        const int status = run_with_file_size_limit(0, [this] {
            on_next_modal<SettingsDialog>([&](SettingsDialog* dialog) {
                fill_settings(dialog, QStringLiteral("p"), dir.path(), false);
                dialog->button_box->button(QDialogButtonBox::Ok)->click();
            });
            window->_show_settings_dialog();
            if (last_tip(*window) != QStringLiteral("设置保存失败"))
                return 1;
            // Even though the file could not be written, the prefix "p" is applied in memory and
            // the title stays the same.
            if (window->windowTitle() != QStringLiteral("Quillane v1.1") || window->config.file_prefix != "p")
                return 2;
            return 0;
        });
        QCOMPARE(status, 0);
    }

    void help_uses_show_the_hidden_dialogs()
    {
        QStringList titles;
        // 53 openings of the help: the fifth and the fifty-second have titles of their own, and
        // every other one shows the usual help title.
        for (int use = 1; use <= 53; ++use) {
            on_next_modal<QDialog>([&titles](QDialog* dialog) {
                titles << dialog->windowTitle();
                dialog->reject();
            });
            window->_show_help_dialog();
        }
        // The window counts every opening, here 53.
        QCOMPARE(window->help_click_count, 53);
        QCOMPARE(titles.size(), 53);
        for (int use = 1; use <= 53; ++use) {
            const QString expected = use == 5    ? QStringLiteral("啊哦~")
                                     : use == 52 ? QStringLiteral("🎉 彩蛋解锁！")
                                                 : QStringLiteral("使用帮助");
            QCOMPARE(titles[use - 1], expected);
        }
    }
};

QTEST_MAIN(TestMainWindow)
#include "tst_main_window.moc"
