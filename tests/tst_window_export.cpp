// The export on the main window: it runs in the background with a progress
// dialog that can cancel it, and its tip tells partial failure apart; the
// image it works from stays while it runs, and a close waits for the files
// in progress.
#include "config.h"
#include "custom_view.h"
#include "image_processor.h"
#include "main_window.h"
#include "shape_item.h"
#include "shape_manager.h"
#include "test_support.h"
#include "window_support.h"
#include "shapes.h"
#include "file_names.h"

#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QProgressDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

class TestWindowExport : public QObject
{
    Q_OBJECT

    std::unique_ptr<ImageCropperWindow> window;
    QTemporaryDir dir;
    QString out;

    bool load(const QImage& image) { return open_in_window(*window, image, dir.filePath(QStringLiteral("source.png"))); }

    QStringList files() const { return QDir(out).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name); }

    // Selections that take a while to encode: a run of them lasts long
    // enough to act on while it runs.
    void slow_selections(int count)
    {
        QVERIFY(load(noisy_image(1600, 1200)));
        for (int i = 0; i < count; ++i)
            window->_handle_shape_drop(SHAPE_RECT, QPointF(300 + (i % 10) * 100, 200 + (i / 10) * 100));
        for (ShapeItem* shape : window->shape_manager->shapes)
            apply_geometry(*shape, {shape->pos(), QRectF(0, 0, 700, 700), 0});
    }

    // Every file of the folder is a whole 700 x 700 PNG, numbered from 1.
    void check_whole_files(const QStringList& written)
    {
        for (int n = 1; n <= written.size(); ++n) {
            const QString name = QStringLiteral("p_%1.png").arg(n);
            QVERIFY2(written.contains(name), qPrintable(written.join(' ')));
            QImageReader reader(QDir(out).filePath(name));
            QCOMPARE(reader.read().size(), QSize(700, 700));
        }
    }

private slots:
    void initTestCase() { ImageCropperWindow::exit_hook = [](int) {}; }

    void init()
    {
        window = std::make_unique<ImageCropperWindow>(test_settings(), test_preferences());
        out = dir.filePath(QStringLiteral("out-%1").arg(QTest::currentTestFunction()));
        QVERIFY(QDir().mkpath(out));
        window->config.save_path = out;
        window->config.naming_mode = NAMING_PREFIX_ONLY;
        window->config.file_prefix = QStringLiteral("p");
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }

    void cleanup() { window.reset(); }

    // Cancelled in the middle: the files written are the first ones, whole,
    // as many as the tip says, and nothing half-written is left.
    void cancel_in_the_middle()
    {
        QVERIFY(load(noisy_image(1600, 1200)));
        for (int i = 0; i < 80; ++i)
            window->_handle_shape_drop(SHAPE_RECT, QPointF(300 + (i % 10) * 100, 200 + (i / 10) * 100));
        for (ShapeItem* shape : window->shape_manager->shapes)
            apply_geometry(*shape, {shape->pos(), QRectF(0, 0, 700, 700), 0});
        bool input_during_work = false;
        bool dialog_seen = false;
        QTimer::singleShot(100, this, [&] {
            // The window still takes input while the files are written.
            input_during_work = window->long_work_running;
            window->zoom_in_btn->click();
        });
        on_next_modal<QProgressDialog>([&](QProgressDialog* dialog) {
            dialog_seen = true;
            QCOMPARE(dialog->windowTitle(), QStringLiteral("全部导出"));
            QPushButton* cancel = dialog->findChild<QPushButton*>();
            QCOMPARE(cancel->text(), QStringLiteral("取消"));
            cancel->click();
        });
        window->_export_all();
        QVERIFY(input_during_work);
        QVERIFY(dialog_seen);
        QVERIFY(window->view->zoom() > 1.0);
        const QStringList written = files();
        QVERIFY(written.size() < 80);
        QCOMPARE(last_tip(*window), QStringLiteral("导出已取消：已导出 %1 张图片").arg(written.size()));
        check_whole_files(written);
    }

    // Paste and clear would take away the image the export cuts from; the
    // manifest names the image the run started with.
    void paste_and_clear_wait_for_the_export()
    {
        slow_selections(40);
        const QString source = dir.filePath(QStringLiteral("source.png"));
        window->preferences.set_write_manifest(true);
        QGuiApplication::clipboard()->setImage(pattern_image(7, 5));
        QStringList tips;
        QTimer::singleShot(50, this, [&] {
            QVERIFY(window->long_work_running);
            window->_paste_image();
            tips << last_tip(*window);
            window->_clear_image();
            tips << last_tip(*window);
            // Whatever the window says now, the run keeps its own.
            window->image_source = QStringLiteral("剪贴板");
        });
        window->_export_all();
        window->preferences.set_write_manifest(false);
        QCOMPARE(tips, (QStringList{QStringLiteral("正在处理，请稍候"), QStringLiteral("正在处理，请稍候")}));
        QCOMPARE(window->image_processor->image.size(), QSize(1600, 1200));
        QCOMPARE(window->shape_manager->shapes.size(), 40);
        const QStringList manifests = QDir(out).entryList({QStringLiteral("manifest-*.csv")}, QDir::Files);
        QCOMPARE(manifests.size(), 1);
        const QVector<QStringList> rows =
            parse_csv(QString::fromUtf8(read_file_bytes(QDir(out).filePath(manifests.first()))));
        QCOMPARE(rows.size(), 41);
        const int width = rows.first().indexOf(QStringLiteral("source_width"));
        QVERIFY(width > 0);
        for (int i = 1; i < rows.size(); ++i) {
            QCOMPARE(rows.at(i).at(0), source);
            QCOMPARE(rows.at(i).at(width), QStringLiteral("1600"));
        }
    }

    // Closing while files are written stops the run after the files in
    // progress, reports it as a cancelled export does, and only then ends
    // the program with its closing log line.
    void closing_during_an_export_waits_for_the_files_in_progress()
    {
        slow_selections(80);
        ExitRecorder exits;
        // The close quits the application: later tests need their loops back.
        struct QuitReset
        {
            ~QuitReset() { reset_quit_state(); }
        } quit_reset;
        LogCapture log;
        bool running_at_close = false;
        QList<int> exits_at_close;
        QTimer::singleShot(100, this, [&] {
            running_at_close = window->long_work_running;
            window->close();
            exits_at_close = exits.statuses;
        });
        window->_export_all();
        QVERIFY(running_at_close);
        QVERIFY(exits_at_close.isEmpty());
        QCOMPARE(exits.statuses, QList<int>{0});
        const QStringList written = files();
        QVERIFY(written.size() < 80);
        check_whole_files(written);
        const QStringList messages = log.messages();
        QVERIFY(messages.size() >= 3);
        QCOMPARE(messages.last(), QStringLiteral("程序退出"));
        QCOMPARE(messages.at(messages.size() - 2), QStringLiteral("导出已取消，已导出 %1 张").arg(written.size()));
        QVERIFY(messages.contains(QStringLiteral("正在结束后台任务，结束后退出")));
        QCOMPARE(last_tip(*window), QStringLiteral("导出已取消：已导出 %1 张图片").arg(written.size()));
    }

    void some_files_fail()
    {
        QVERIFY(load(pattern_image(40, 30)));
        window->_handle_shape_drop(SHAPE_RECT, {20, 15});
        window->_handle_shape_drop(SHAPE_RECT, {20, 15});
        window->shape_manager->shapes.last()->setPos(1e12, 0);
        window->_export_all();
        QCOMPARE(last_tip(*window),
                 QStringLiteral("导出完成：已成功导出 1 张图片到 %1，1 张失败（详见日志）").arg(out));
        QCOMPARE(files(), QStringList{QStringLiteral("p_1.png")});
    }

    void a_quick_export_shows_no_dialog()
    {
        QVERIFY(load(pattern_image(40, 30)));
        window->_handle_shape_drop(SHAPE_CIRCLE, {20, 15});
        bool dialog_seen = false;
        QTimer::singleShot(0, this, [&] { dialog_seen = QApplication::activeModalWidget() != nullptr; });
        window->_export_all();
        QVERIFY(!dialog_seen);
        QCOMPARE(last_tip(*window), QStringLiteral("导出完成：已成功导出 1 张图片到 %1").arg(out));
    }

    void export_table_of_tips_data()
    {
        QTest::addColumn<int>("written");
        QTest::addColumn<int>("failed");
        QTest::addColumn<QString>("text");
        QTest::newRow("all") << 3 << 0 << QStringLiteral("导出完成：已成功导出 3 张图片到 F");
        QTest::newRow("some failed") << 2 << 1 << QStringLiteral("导出完成：已成功导出 2 张图片到 F，1 张失败（详见日志）");
    }

    void export_table_of_tips()
    {
        QFETCH(int, written);
        QFETCH(int, failed);
        QFETCH(QString, text);
        QCOMPARE(export_done_text(written, failed, QStringLiteral("F")), text);
    }
};

QTEST_MAIN(TestWindowExport)
#include "tst_window_export.moc"
