// Layouts, batches and image loads on the main window: a layout saved and
// loaded again, bad layout files, another image size, selections kept
// across images, the manifest of a single export, a batch through the
// window, and a load in the background that can be cancelled.
#include "batch_dialog.h"
#include "batch_progress_dialog.h"
#include "config.h"
#include "image_processor.h"
#include "layout.h"
#include "main_window.h"
#include "layout_commands.h"
#include "edit_commands.h"
#include "shape_item.h"
#include "shape_manager.h"
#include "test_support.h"
#include "window_support.h"
#include "shapes.h"
#include "file_names.h"
#include "turned_region.h"

#include <QDir>
#include <QImageWriter>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// Collects the regions in list order, so an equal vector means the same places in the same order.
QVector<QRectF> regions(const QList<ShapeItem*>& shapes)
{
    QVector<QRectF> out;
    for (const ShapeItem* shape : shapes)
        out << shape->region();
    return out;
}

// Collects the shape type names in list order, for comparing against a list of SHAPE_ constants.
QStringList types(const QList<ShapeItem*>& shapes)
{
    QStringList out;
    for (const ShapeItem* shape : shapes)
        out << shape->shape_type;
    return out;
}

} // namespace

// Every test gets a fresh window and an output folder named after the test function. Naming by
// prefix "p" makes a single export write p_1.png, p_2.png and so on, numbered in selection order.
class TestWindowLayouts : public QObject
{
    Q_OBJECT

    std::unique_ptr<ImageCropperWindow> window;
    QTemporaryDir dir;
    QString out;

    // Writes the pattern image only when the file is missing. A second call with the same name
    // returns the same file at its first size, whatever w and h are passed then.
    QString image_file(const QString& name, int w, int h)
    {
        const QString path = dir.filePath(name);
        if (!QFileInfo::exists(path))
            pattern_image(w, h).save(path, "PNG");
        return path;
    }
    void load(const QString& name, int w, int h) { window->_load_image(image_file(name, w, h)); }
    // Returns the last shape in the list, on the understanding that a drop appends the new
    // selection at the end.
    ShapeItem* drop(const QString& type, QPointF at)
    {
        window->_handle_shape_drop(type, at);
        return window->shape_manager->shapes.last();
    }
    // Three selections, one resized from the left so that its rectangle
    // leaves (0, 0), at fractional places.
    void three_selections()
    {
        drop(SHAPE_RECT, {100.25, 80.5});
        ShapeItem* square = drop(SHAPE_SQUARE, {300, 200});
        square->corner_radius = 12;
        ShapeItem* circle = drop(SHAPE_CIRCLE, {30.3, 40.7});
        // The circle's rectangle is moved to start at -10.5 and grows to 90.5, so its local
        // rectangle no longer starts at (0, 0) and the saved region has to take that offset into
        // account.
        apply_geometry(*circle, {circle->pos(), QRectF(-10.5, -10.5, 90.5, 90.5), 0});
    }

private slots:
    // A no-op exit hook, so no exit path taken by a window ends the test program.
    void initTestCase() { ImageCropperWindow::exit_hook = [](int) {}; }

    void init()
    {
        // The preferences are shared by every window. Keeping selections and writing manifests are
        // switched off before each window is built and again in cleanup, so a test that turns them
        // on does not change the tests after it.
        test_preferences().set_keep_selections(false);
        test_preferences().set_write_manifest(false);
        window = std::make_unique<ImageCropperWindow>(test_settings(), test_preferences());
        out = dir.filePath(QStringLiteral("out-%1").arg(QTest::currentTestFunction()));
        QVERIFY(QDir().mkpath(out));
        window->config.save_path = out;
        window->config.naming_mode = NAMING_PREFIX_ONLY;
        window->config.file_prefix = QStringLiteral("p");
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }

    void cleanup()
    {
        window.reset();
        test_preferences().set_keep_selections(false);
        test_preferences().set_write_manifest(false);
    }

    // Saved and loaded again: the same regions, types and radii in the same
    // order, placed as one step.
    void layout_round_trip()
    {
        load(QStringLiteral("a.png"), 400, 300);
        three_selections();
        const QVector<QRectF> saved_regions = regions(window->shape_manager->shapes);
        const QString file = dir.filePath(QStringLiteral("布局.json"));
        // The file choosers are replaced with lambdas that return a fixed path, here one with a
        // non-ASCII name, so no file dialog opens.
        window->layout_commands->choose_layout_to_save = [&](QWidget*) { return file; };
        window->layout_commands->save_layout();
        QCOMPARE(last_tip(*window), QStringLiteral("选区布局已保存"));

        window->_clear_all_shapes();
        // The history size is taken after the clear, so the check below counts only the step that
        // the load adds.
        const int history = window->shape_manager->operation_history.size();
        window->layout_commands->choose_layout_to_load = [&](QWidget*) { return file; };
        // Returning nullopt would cancel the load; since the image size is unchanged the question
        // is never asked, and a stray call would show up as nothing being placed.
        window->layout_commands->ask_size_policy = [](QWidget*, const QSize&, const QSize&) -> std::optional<SizePolicy> {
            return std::nullopt; // never asked: same size
        };
        window->layout_commands->load_layout();
        QCOMPARE(regions(window->shape_manager->shapes), saved_regions);
        QCOMPARE(types(window->shape_manager->shapes), (QStringList{SHAPE_RECT, SHAPE_SQUARE, SHAPE_CIRCLE}));
        QCOMPARE(window->shape_manager->shapes.at(1)->corner_radius, 12);
        QCOMPARE(window->shape_manager->operation_history.size(), history + 1);
        QCOMPARE(last_tip(*window), QStringLiteral("已载入3个选区"));
        // A single undo removes all three loaded selections, because the load was recorded as one
        // step.
        window->_undo_last_shape();
        QVERIFY(window->shape_manager->shapes.isEmpty());
    }

    // Angles go into the layout and come back: a layout without turned
    // selections stays version 1 byte for byte; turned ones make it version
    // 2, and load turned, drawn turned, and turn back with undo and redo.
    void turned_layout_round_trip_data()
    {
        QTest::addColumn<double>("rect_angle");
        QTest::addColumn<double>("circle_angle");
        QTest::addColumn<int>("version");

        QTest::newRow("version 1") << 0.0 << 0.0 << 1;
        QTest::newRow("version 2") << 12.5 << -45.0 << 2;
    }

    void turned_layout_round_trip()
    {
        QFETCH(double, rect_angle);
        QFETCH(double, circle_angle);
        QFETCH(int, version);
        load(QStringLiteral("t.png"), 400, 300);
        drop(SHAPE_RECT, {150.5, 120})->set_angle(rect_angle);
        drop(SHAPE_CIRCLE, {260, 180})->set_angle(circle_angle);
        const QVector<QRectF> saved_regions = regions(window->shape_manager->shapes);
        const QString file = dir.filePath(QStringLiteral("turned-%1.json").arg(version));
        window->layout_commands->choose_layout_to_save = [&](QWidget*) { return file; };
        window->layout_commands->save_layout();
        QCOMPARE(last_tip(*window), QStringLiteral("选区布局已保存"));
        const Layout saved = read_layout_file(file);
        QFile bytes(file);
        QVERIFY(bytes.open(QIODevice::ReadOnly));
        // The raw file bytes are searched for the version text: version 1 when every angle is 0,
        // version 2 as soon as any selection is turned.
        QVERIFY(bytes.readAll().contains(QStringLiteral("\"version\": %1").arg(version).toUtf8()));
        QCOMPARE(saved.selections.at(0).angle, rect_angle);
        QCOMPARE(saved.selections.at(1).angle, circle_angle);

        window->_clear_all_shapes();
        window->layout_commands->choose_layout_to_load = [&](QWidget*) { return file; };
        window->layout_commands->load_layout();
        const QList<ShapeItem*>& shapes = window->shape_manager->shapes;
        QCOMPARE(shapes.size(), 2);
        QCOMPARE(regions(shapes), saved_regions);
        QCOMPARE(shapes.at(0)->angle(), rect_angle);
        QCOMPARE(shapes.at(1)->angle(), circle_angle);
        // Drawn turned: the item's scene outline is the turned region's bounds.
        QCOMPARE(shapes.at(0)->rotation(), rect_angle);
        // The item's own rectangle, mapped to the scene through its rotation, has to match the
        // bounds of the turned region; only the left and bottom edges are compared, within 1e-6.
        const QRectF shown = shapes.at(0)->mapRectToScene(shapes.at(0)->rect());
        const QRectF turned = turned_bounds(shapes.at(0)->region(), rect_angle);
        QVERIFY2(std::abs(shown.left() - turned.left()) < 1e-6 && std::abs(shown.bottom() - turned.bottom()) < 1e-6,
                 qPrintable(QStringLiteral("%1 %2").arg(shown.left()).arg(turned.left())));

        // A turn recorded as a geometry step undoes and redoes with its angle.
        test_preferences().set_undo_geometry(true);
        ShapeItem* rect = shapes.at(0);
        // The geometry before the turn is captured first; selection_resized then records the
        // change from it as one step, which happens only while undo of geometry is switched on.
        const ShapeGeometry before = geometry_of(*rect);
        rect->set_angle(-7.3);
        window->selection_resized(rect, before);
        window->_undo_last_shape();
        QCOMPARE(rect->angle(), rect_angle);
        QCOMPARE(rect->rotation(), rect_angle);
        window->edit_commands->redo_last_edit();
        // The preference is switched back before the last compare, because a failing QCOMPARE
        // returns at once and cleanup does not reset this setting.
        test_preferences().set_undo_geometry(false);
        QCOMPARE(rect->angle(), -7.3);
    }

    void bad_layout_files_place_nothing_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("message");
        QTest::newRow("not json") << QByteArray("{x") << QStringLiteral("JSON 语法错误");
        QTest::newRow("another format")
            << QByteArray(R"({"format": "x", "version": 1})") << QStringLiteral("format 必须是");
        // A well-formed file whose first selection has a negative width must be refused with a
        // message naming that selection and field.
        QTest::newRow("negative width")
            << QByteArray(R"({"format": "quillane-layout", "version": 1, "image": {"width": 10, "height": 10},
                 "selections": [{"type": "rectangle", "x": 0, "y": 0, "width": -3, "height": 2,
                 "corner_radius": 0}]})")
            << QStringLiteral("第 1 个选区的 width");
    }

    void bad_layout_files_place_nothing()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, message);
        load(QStringLiteral("a.png"), 400, 300);
        // One selection and one history entry exist before the load; a refused file must leave
        // both counts as they are.
        drop(SHAPE_RECT, {100, 100});
        const QString file = dir.filePath(QStringLiteral("bad.json"));
        QVERIFY(write_file_bytes(file, content));
        window->layout_commands->choose_layout_to_load = [&](QWidget*) { return file; };
        QString box_text;
        // Closes the next message box when it shows and stores its text, so the load's error box
        // does not block the test.
        close_next_message_box(&box_text);
        window->layout_commands->load_layout();
        QVERIFY2(box_text.startsWith(QStringLiteral("选区布局载入失败: ")), qPrintable(box_text));
        QVERIFY2(box_text.contains(message), qPrintable(box_text));
        QCOMPARE(window->shape_manager->shapes.size(), 1);
        QCOMPARE(window->shape_manager->operation_history.size(), 1);
    }

    // A layout saved on a 400 x 300 image, loaded onto 800 x 600: the answer
    // decides, and cancel places nothing.
    void another_image_size_asks()
    {
        load(QStringLiteral("a.png"), 400, 300);
        drop(SHAPE_RECT, {100, 50});
        const QString file = dir.filePath(QStringLiteral("small.json"));
        window->layout_commands->choose_layout_to_save = [&](QWidget*) { return file; };
        window->layout_commands->save_layout();
        load(QStringLiteral("b.png"), 800, 600);
        window->layout_commands->choose_layout_to_load = [&](QWidget*) { return file; };
        QSize asked_layout;
        QSize asked_image;
        // The answer starts as nullopt, so the first load is cancelled and places nothing.
        std::optional<SizePolicy> answer;
        window->layout_commands->ask_size_policy = [&](QWidget*, const QSize& layout_size, const QSize& image_size) {
            asked_layout = layout_size;
            asked_image = image_size;
            return answer;
        };
        window->layout_commands->load_layout();
        QCOMPARE(asked_layout, QSize(400, 300));
        QCOMPARE(asked_image, QSize(800, 600));
        QVERIFY(window->shape_manager->shapes.isEmpty());
        answer = SizePolicy::Scale;
        window->layout_commands->load_layout();
        // The layout keeps a region of (0, 0, 200, 100) on the 400 x 300 image; scaling to 800 x
        // 600 doubles it to (0, 0, 400, 200).
        QCOMPARE(regions(window->shape_manager->shapes), QVector<QRectF>{QRectF(0, 0, 400, 200)});
        answer = SizePolicy::Place;
        window->layout_commands->load_layout();
        // Place keeps the saved region unscaled. The scaled selection is still there, so only the
        // newly added last one is checked.
        QCOMPARE(regions(window->shape_manager->shapes).last(), QRectF(0, 0, 200, 100));
    }

    void layouts_need_an_image_and_selections()
    {
        window->layout_commands->save_layout();
        QCOMPARE(last_tip(*window), QStringLiteral("请先加载图片"));
        window->layout_commands->load_layout();
        QCOMPARE(last_tip(*window), QStringLiteral("请先加载图片"));
        load(QStringLiteral("a.png"), 400, 300);
        window->layout_commands->save_layout();
        QCOMPARE(last_tip(*window), QStringLiteral("没有可保存的选区"));
    }

    void selections_kept_across_images_on_request_data()
    {
        QTest::addColumn<bool>("keep");
        QTest::newRow("off: a new image starts empty") << false;
        QTest::newRow("on: the selections stay") << true;
    }

    void selections_kept_across_images_on_request()
    {
        QFETCH(bool, keep);
        test_preferences().set_keep_selections(keep);
        load(QStringLiteral("a.png"), 400, 300);
        three_selections();
        const QVector<QRectF> before = regions(window->shape_manager->shapes);
        load(QStringLiteral("b.png"), 800, 600);
        // With keep on, the same regions and scene items carry over to the 800 x 600 image; with
        // keep off, both are empty.
        QCOMPARE(regions(window->shape_manager->shapes), keep ? before : QVector<QRectF>());
        QCOMPARE(shapes_on_scene(window->scene).size(), keep ? 3 : 0);
        // Even kept selections leave no history behind, so an undo after a new image has nothing
        // to remove.
        QVERIFY(window->shape_manager->operation_history.isEmpty());
        window->_undo_last_shape();
        QCOMPARE(last_tip(*window), QStringLiteral("没有可撤销的操作"));
        if (keep) {
            // The kept selections export from the new image, one file each.
            window->_export_all();
            QCOMPARE(QDir(out).entryList(QDir::Files).size(), 3);
        }
    }

    // 导出时写清单: a single export leaves a manifest whose rows name each
    // file and the region it came from.
    void single_export_manifest()
    {
        test_preferences().set_write_manifest(true);
        const QString source = image_file(QStringLiteral("a.png"), 400, 300);
        window->_load_image(source);
        three_selections();
        // A position of 1e12 puts the second selection far outside the image, so its export fails
        // and its manifest row says failed.
        window->shape_manager->shapes.at(1)->setPos(1e12, 0); // fails
        window->_export_all();
        const QStringList manifests = QDir(out).entryList({QStringLiteral("manifest-*.csv")}, QDir::Files);
        QCOMPARE(manifests.size(), 1);
        const QVector<QStringList> rows =
            parse_csv(QString::fromUtf8(read_file_bytes(QDir(out).filePath(manifests.first()))));
        // One header row plus one row for each of the three selections, including the failed one.
        QCOMPARE(rows.size(), 4);
        const QStringList header = rows.first();
        const int status = header.indexOf(QStringLiteral("status"));
        const int output = header.indexOf(QStringLiteral("output"));
        const int x = header.indexOf(QStringLiteral("x"));
        QVERIFY(status >= 0 && output >= 0 && x >= 0);
        // The first column names the source image by the path it was loaded from.
        QCOMPARE(rows.at(1).at(0), source);
        QCOMPARE(rows.at(1).at(status), QStringLiteral("written"));
        QCOMPARE(rows.at(2).at(status), QStringLiteral("failed"));
        QCOMPARE(rows.at(3).at(x), QStringLiteral("-80.2")); // dropped at 30.3, resized from the left
        // The third row is still p_3.png although the second export failed: a failure does not
        // shift the numbers of the files after it.
        QCOMPARE(QFileInfo(rows.at(3).at(output)).fileName(), QStringLiteral("p_3.png"));
        QVERIFY(QFileInfo::exists(rows.at(1).at(output)));
    }

    // The batch through the window writes, for the current selections, the
    // very bytes a single export writes.
    void batch_through_the_window_matches_single_export()
    {
        load(QStringLiteral("a.png"), 400, 300);
        three_selections();
        window->_export_all();
        const QString batch_out = dir.filePath(QStringLiteral("batch-out"));
        // a.png already exists, so the same file is returned unchanged and the batch reads exactly
        // the image the single export used.
        const QString source = image_file(QStringLiteral("a.png"), 400, 300);
        on_next_modal<BatchDialog>([&](BatchDialog* dialog) {
            dialog->add_sources({source});
            dialog->out_input->setText(batch_out);
            dialog->accept();
        });
        // The handler returns at once, so the close button is polled every 20 ms and clicked once
        // it shows at the end of the batch.
        on_next_modal<BatchProgressDialog>([](BatchProgressDialog* progress) {
            QTimer* poll = new QTimer(progress);
            QObject::connect(poll, &QTimer::timeout, progress, [progress] {
                if (progress->close_button->isVisible())
                    progress->close_button->click();
            });
            poll->start(20);
        });
        window->layout_commands->batch_export();
        QCOMPARE(last_tip(*window), QStringLiteral("批量导出完成：已写入 3 个文件"));
        for (int n = 1; n <= 3; ++n) {
            const QByteArray single = read_file_bytes(QDir(out).filePath(QStringLiteral("p_%1.png").arg(n)));
            // Batch file names carry the source's base name, p_a_n.png, where the single export
            // writes p_n.png.
            const QByteArray batch = read_file_bytes(QDir(batch_out).filePath(QStringLiteral("p_a_%1.png").arg(n)));
            QVERIFY(!single.isEmpty());
            QCOMPARE(batch, single);
        }
    }

    // A load runs in the background: the window takes input meanwhile, and
    // 取消 keeps the image and selections there were.
    void cancelled_load_keeps_everything()
    {
        load(QStringLiteral("a.png"), 400, 300);
        drop(SHAPE_RECT, {100, 100});
        const QString big = dir.filePath(QStringLiteral("big.bmp"));
        // A 9000 x 6000 BMP takes long enough to decode that the progress dialog shows before the
        // load is done.
        QImage noise(9000, 6000, QImage::Format_RGB888);
        noise.fill(Qt::darkCyan);
        QVERIFY(QImageWriter(big, "bmp").write(noise));
        // With no delay the progress dialog shows at once, so the cancel handler is sure to run
        // during the load.
        window->progress_delay_ms = 0;
        bool dialog_seen = false;
        on_next_modal<QProgressDialog>([&](QProgressDialog* dialog) {
            dialog_seen = true;
            QCOMPARE(dialog->windowTitle(), QStringLiteral("加载图片"));
            // The dialog's only push button is its cancel button.
            dialog->findChild<QPushButton*>()->click();
        });
        window->_load_image(big);
        QVERIFY(dialog_seen);
        QCOMPARE(window->image_processor->image.size(), QSize(400, 300));
        QCOMPARE(window->shape_manager->shapes.size(), 1);
        QCOMPARE(shapes_on_scene(window->scene).size(), 1);
        // Once the cancelled load returns, the window no longer reports long work running.
        QVERIFY(!window->long_work_running);
    }

    // A cancelled load's decoder cannot stop halfway: until it has ended no
    // new load starts, so cancelling and retrying never piles up decodes.
    void no_new_load_while_a_cancelled_one_decodes()
    {
        load(QStringLiteral("a.png"), 400, 300);
        const QString big = dir.filePath(QStringLiteral("big.bmp"));
        QImage noise(9000, 6000, QImage::Format_RGB888);
        noise.fill(Qt::darkCyan);
        QVERIFY(QImageWriter(big, "bmp").write(noise));
        const QString small = image_file(QStringLiteral("retry.png"), 40, 30);
        window->progress_delay_ms = 0;
        // Rejecting the dialog cancels the load the same way its cancel button does.
        on_next_modal<QProgressDialog>([](QProgressDialog* dialog) { dialog->reject(); });
        window->_load_image(big);
        QCOMPARE(window->image_processor->image.size(), QSize(400, 300));
        window->_load_image(small);
        // Once the decoder is seen running after the retry, it ran during it.
        if (window->cancelled_load_running()) {
            // While the old decoder runs, the retry is refused with the busy tip and the 400 x 300
            // image stays.
            QCOMPARE(last_tip(*window), QStringLiteral("正在处理，请稍候"));
            QCOMPARE(window->image_processor->image.size(), QSize(400, 300));
        }
        // The test waits up to 60 seconds for the cancelled decode to finish; only after that does
        // the same retry load the 40 x 30 image.
        QTRY_VERIFY_WITH_TIMEOUT(!window->cancelled_load_running(), 60000);
        window->_load_image(small);
        QCOMPARE(window->image_processor->image.size(), QSize(40, 30));
    }
};

QTEST_MAIN(TestWindowLayouts)
#include "tst_window_layouts.moc"
