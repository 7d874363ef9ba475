// 文件 ▸ 导出选项… in a real window: values refused with a red line, JPEG
// picked, kept in the preferences, and 全部导出 writing JPEG cuts that equal
// the engine's for the same options.
#include "main_window.h"

#include "export.h"
#include "source_decode.h"
#include "export_options_dialog.h"
#include "file_names.h"
#include "output_options_form.h"
#include "output_options_text.h"
#include "shapes.h"
#include "image_processor.h"
#include "shape_item.h"
#include "shape_manager.h"
#include "test_support.h"
#include "window_support.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

// Opens the export options dialog from the window's menu, enters values in it, then exports and
// compares the written JPEG with what run_export writes for the same stored options.
class TestExportOptions : public QObject
{
    Q_OBJECT

    QAction* menu_action(const QString& text)
    {
        // Looks one level deep: each top-level menu's own actions, matched on their exact text.
        // Returns null when no action has that text.
        for (QAction* menu : window->menuBar()->actions())
            for (QAction* action : menu->menu()->actions())
                if (action->text() == text)
                    return action;
        return nullptr;
    }

    // Held by pointer so the test can destroy the window with reset() before it clears the shared
    // preferences.
    std::unique_ptr<ImageCropperWindow> window;

private slots:
    // Swaps the window's exit hook for one that ignores the status it is given.
    void initTestCase() { ImageCropperWindow::exit_hook = [](int) {}; }

    void jpeg_picked_and_exported()
    {
        QTemporaryDir dir;
        const QString out = dir.filePath("out");
        QVERIFY(QDir().mkpath(out));
        // Cleared first, so the dialog opens on empty options and the comparison below sees only
        // what this test entered.
        test_preferences().set_output_options(QString());
        window = std::make_unique<ImageCropperWindow>(test_settings(), test_preferences());
        // Save folder, prefix-only naming and prefix "p" together give the single expected name
        // p_1.jpg.
        window->config.save_path = out;
        window->config.naming_mode = NAMING_PREFIX_ONLY;
        window->config.file_prefix = QStringLiteral("p");
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));

        QAction* action = menu_action(QStringLiteral("导出选项…"));
        QVERIFY(action);
        bool refused = false;
        // Registered before trigger(), because the modal dialog blocks until it closes. A failed
        // QVERIFY in here only returns from the lambda, so the refusal is kept in a flag and
        // checked after trigger().
        on_next_modal<ExportOptionsDialog>([&](ExportOptionsDialog* dialog) {
            OutputOptionsForm* form = dialog->form;
            form->format_combo->setCurrentIndex(1); // JPEG
            form->quality_input->setText(QStringLiteral("0"));
            dialog->button_box->button(QDialogButtonBox::Ok)->click();
            // Quality 0 must be refused: the dialog stays open and the red line names the range 1
            // 到 100.
            refused = dialog->isVisible() && form->problem_label->isVisible()
                      && form->problem_label->text().contains(QStringLiteral("1 到 100"));
            form->quality_input->setText(QStringLiteral("85"));
            form->matte_input->setText(QStringLiteral("#336699"));
            // Changing the field must hide the red line before the second Ok.
            QVERIFY(!form->problem_label->isVisible());
            dialog->button_box->button(QDialogButtonBox::Ok)->click();
        });
        action->trigger();
        QVERIFY(refused);
        QCOMPARE(test_preferences().output_options(), QStringLiteral("format=jpeg quality=85 matte=#336699"));

        // Alpha is 200 everywhere, so the image has translucency and the tip about JPEG not
        // supporting transparency must appear.
        QImage image(64, 48, QImage::Format_RGBA8888);
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 64; ++x)
                image.setPixel(x, y, qRgba(x * 4, y * 5, 128, 200));
        QVERIFY(open_in_window(*window, image, dir.filePath("source.png")));
        window->_handle_shape_drop(SHAPE_CIRCLE, QPointF(30, 24));
        window->_export_all();
        QCOMPARE(QDir(out).entryList(QDir::Files), QStringList{"p_1.jpg"});
        QCOMPARE(QImageReader(QDir(out).filePath("p_1.jpg")).format(), QByteArray("jpeg"));
        QVERIFY2(last_tip(*window).contains(QStringLiteral("JPEG 不支持透明")), qPrintable(last_tip(*window)));

        // The same bytes as the engine writes for these options.
        ExportOptions options;
        options.source = read_source_info_file(dir.filePath("source.png"));
        QVERIFY(options.source.resolution); // Qt's pHYs: it travels once an option is set
        QCOMPARE(parse_output_options_text(test_preferences().output_options(), &options.output), QString());
        const QString again = dir.filePath("again");
        QVERIFY(QDir().mkpath(again));
        QList<Selection> cuts;
        // The cuts come from the window's own shapes, so the engine gets exactly the selections
        // the window exported.
        for (const ShapeItem* shape : window->shape_manager->shapes)
            cuts << selection_of(*shape);
        QCOMPARE(run_export(window->image_processor->image, cuts, again, "p", NAMING_PREFIX_ONLY, options).written, 1);
        QVERIFY(read_file_bytes(again + "/p_1.jpg") == read_file_bytes(out + "/p_1.jpg"));
        // Leaves the shared preferences empty for any later test.
        test_preferences().set_output_options(QString());
        window.reset();
    }
};

QTEST_MAIN(TestExportOptions)
#include "tst_export_options_x11.moc"
