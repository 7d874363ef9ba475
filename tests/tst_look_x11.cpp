// What the window looks like on a real X display, at scale 1 and at scale 2
// (QT_SCALE_FACTOR=2, a HiDPI screen): the size, the spin box arrows, sharp
// tool bar icons and selection outlines, and no text cut off. The scale-2
// run is this same test, started again by scale_two() in a child process on
// an X server of its own that is large enough for the doubled window.
//
// The English interface gets the same checks in two more children
// (english_at_both_scales), at scale 1 and 2.
//
// Each run saves its screenshot as window_scale_<n>.png (window_scale_<n>_en.png
// in English) in the folder named by QUILLANE_SCREENSHOTS, or in screenshots/
// beside the test binary.
#include "batch_dialog.h"
#include "batch_progress_dialog.h"
#include "config.h"
#include "custom_view.h"
#include "detect_dialog.h"
#include "generator_commands.h"
#include "grid_dialog.h"
#include "help_dialog.h"
#include "image_processor.h"
#include "properties_dialog.h"
#include "settings_dialog.h"
#include "elided_label.h"
#include "language.h"
#include "main_window.h"
#include "shape_item.h"
#include "side_panel_fit.h"
#include "shape_manager.h"
#include "test_paths.h"
#include "test_support.h"
#include "window_support.h"
#include "shapes.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QImageWriter>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QProcess>
#include <QSaveFile>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QToolBar>
#include <QToolButton>
#include <QtTest>

#include <memory>

namespace {

// What a 768-pixel laptop screen keeps for a dialog's title bar and a
// desktop panel.
constexpr int LAPTOP_FRAME_AND_PANEL = 70;

// Marks the child run, so that it does not start another one.
const char* const CHILD_MARK = "QUILLANE_LOOK_CHILD";
// The language of a child run: "en", or Chinese when unset.
const char* const LANGUAGE_MARK = "QUILLANE_LOOK_LANGUAGE";
constexpr int CHILD_TIMEOUT_MS = 600000;

QString screenshot_folder()
{
    const QString chosen = qEnvironmentVariable("QUILLANE_SCREENSHOTS");
    return chosen.isEmpty()
               ? QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("screenshots"))
               : chosen;
}

bool save_png(const QImage& image, const QString& path)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QImageWriter writer(&file, "png");
    if (!writer.write(image)) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

// A widget's rectangle in the device pixels of a grab of window.
QRect device_rect(const QWidget* widget, const QWidget* window, qreal ratio)
{
    const QRect logical(widget->mapTo(window, QPoint(0, 0)), widget->size());
    return QRect(qRound(logical.x() * ratio), qRound(logical.y() * ratio), qRound(logical.width() * ratio),
                 qRound(logical.height() * ratio));
}

// picture drawn over white, as a tool button shows it, pixel for pixel.
QImage over_white(QImage picture)
{
    // Read from a name@2x.png file it says 2 device pixels per pixel, and
    // drawImage would shrink it.
    picture.setDevicePixelRatio(1);
    QImage out(picture.size(), QImage::Format_RGB32);
    out.fill(Qt::white);
    QPainter painter(&out);
    painter.drawImage(0, 0, picture);
    return out;
}

bool matches_at(const QImage& shot, const QImage& picture, const QPoint& at, int tolerance)
{
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            const QRgb a = shot.pixel(at.x() + x, at.y() + y);
            const QRgb b = picture.pixel(x, y);
            if (std::abs(qRed(a) - qRed(b)) > tolerance || std::abs(qGreen(a) - qGreen(b)) > tolerance
                || std::abs(qBlue(a) - qBlue(b)) > tolerance)
                return false;
        }
    }
    return true;
}

// Whether picture appears pixel for pixel somewhere inside area of shot.
bool appears_in(const QImage& shot, const QRect& area, const QImage& picture)
{
    const QRect inside = area & shot.rect();
    for (int y = inside.top(); y + picture.height() - 1 <= inside.bottom(); ++y) {
        for (int x = inside.left(); x + picture.width() - 1 <= inside.right(); ++x) {
            if (matches_at(shot, picture, QPoint(x, y), 3))
                return true;
        }
    }
    return false;
}

// The longest run of pixels of exactly colour in one row of area.
int longest_run(const QImage& shot, const QRect& area, const QColor& colour)
{
    int best = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        int run = 0;
        for (int x = area.left(); x <= area.right(); ++x) {
            run = (shot.pixel(x, y) & RGB_MASK) == (colour.rgb() & RGB_MASK) ? run + 1 : 0;
            best = std::max(best, run);
        }
    }
    return best;
}

QString describe(const QWidget* widget, const QString& text)
{
    return QStringLiteral("%1 \"%2\": hint %3x%4, size %5x%6")
        .arg(QString::fromLatin1(widget->metaObject()->className()), text)
        .arg(widget->sizeHint().width())
        .arg(widget->sizeHint().height())
        .arg(widget->width())
        .arg(widget->height());
}

} // namespace

class TestLook : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    std::unique_ptr<ImageCropperWindow> window;
    ShapeItem* selection = nullptr;
    qreal ratio = 1.0;
    QImage shot;

    int scale() const { return qRound(ratio); }
    bool english() const { return qEnvironmentVariable(LANGUAGE_MARK) == QLatin1String("en"); }

    // This test again in a child on a screen of its own, at scale, in language.
    void run_child(int scale, const QString& language)
    {
        const QString xvfb_run = QStandardPaths::findExecutable(QStringLiteral("xvfb-run"));
        QVERIFY2(!xvfb_run.isEmpty(), "xvfb-run is needed for the child runs");
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(CHILD_MARK), QStringLiteral("1"));
        env.insert(QStringLiteral("QT_SCALE_FACTOR"), QString::number(scale));
        if (!language.isEmpty())
            env.insert(QString::fromLatin1(LANGUAGE_MARK), language);
        env.insert(QStringLiteral("QUILLANE_SCREENSHOTS"), screenshot_folder());
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        const QString screen = scale == 2 ? QStringLiteral("-screen 0 2600x1800x24 -nolisten tcp")
                                          : QStringLiteral("-screen 0 1600x1000x24 -nolisten tcp");
        QProcess child;
        bool finished = false;
        QByteArray output;
        // xvfb-run -a can lose the race for a display number to an X server
        // that another test starts at the same moment; then it starts none
        // and the test never ran.
        for (int attempt = 0; attempt < 3 && !output.contains("Start testing"); ++attempt) {
            child.setProcessEnvironment(env);
            child.setProcessChannelMode(QProcess::MergedChannels);
            child.start(xvfb_run, {QStringLiteral("-a"), QStringLiteral("-s"), screen,
                                   QCoreApplication::applicationFilePath()});
            QVERIFY(child.waitForStarted(10000));
            finished = child.waitForFinished(CHILD_TIMEOUT_MS);
            if (!finished)
                child.kill();
            output = child.readAll();
        }
        QVERIFY2(finished && child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0,
                 output.constData());
        const QString shot = QStringLiteral("window_scale_%1%2.png")
                                 .arg(scale)
                                 .arg(language.isEmpty() ? QString() : QLatin1Char('_') + language);
        QVERIFY2(output.contains(shot.toUtf8()), output.constData());
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(QFileInfo::exists(resource_file(QStringLiteral("spin_up.png"))),
                 "the pictures of res/ must be beside the test binary");
        ImageCropperWindow::exit_hook = [](int) {};
        if (english())
            QVERIFY(install_english(qApp, QStringLiteral(QUILLANE_BUILD_DIR "/translations")));
        // Larger than the canvas, so that it scrolls in whole pixels; its left
        // part is transparent and shows the checkerboard.
        const QString image = dir.filePath(QStringLiteral("look.png"));
        QVERIFY(pattern_image(1400, 900, [](int x, int) { return x < 300 ? 0 : 255; }).save(image, "PNG"));

        window = std::make_unique<ImageCropperWindow>(test_settings(), test_preferences());
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        window->activateWindow();
        QApplication::setActiveWindow(window.get());
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        window->_load_image(image);
        window->_handle_shape_drop(SHAPE_RECT, QPointF(500, 300));
        selection = window->shape_manager->shapes.last();
        QVERIFY(selection->isSelected());
        window->view->centerOn(500, 300);
        QTest::qWait(100);
        ratio = window->devicePixelRatioF();
        QCOMPARE(ratio, qEnvironmentVariable("QT_SCALE_FACTOR") == QLatin1String("2") ? 2.0 : 1.0);
        shot = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
        QVERIFY(QDir().mkpath(screenshot_folder()));
        const QString path =
            QDir(screenshot_folder())
                .filePath(QStringLiteral("window_scale_%1%2.png").arg(scale()).arg(english() ? "_en" : ""));
        QVERIFY2(save_png(shot, path), qPrintable(path));
        qInfo("screenshot: %s", qPrintable(path));
    }

    void cleanupTestCase() { window.reset(); }

    void window_is_1200_by_800()
    {
        QCOMPARE(window->size(), QSize(1200, 800));
        QCOMPARE(shot.size(), QSize(1200, 800) * scale());
    }

    // Every arrow whole, from the picture drawn for this scale (its exact
    // pixel count), in the colour of its state: at 0 the corner field
    // cannot step down.
    void spin_arrows_show()
    {
        struct Case
        {
            QSpinBox* spin;
            bool down_on;
        } cases[] = {
            {window->shape_size_spins.value(SHAPE_SQUARE), true},
            {window->shape_corner_spins.value(SHAPE_SQUARE), false},
            {window->shape_width_spins.value(SHAPE_RECT), true},
        };
        const int whole = scale() == 2 ? ARROW_PIXELS_2X : ARROW_PIXELS_1X;
        for (const Case& c : cases) {
            QVERIFY(c.spin && c.spin->isEnabled());
            // Inside the border, which has the arrow colour while the field
            // has the focus.
            const QRect box = device_rect(c.spin, window.get(), ratio)
                                  .adjusted(2 * scale(), 2 * scale(), -2 * scale(), -2 * scale());
            const int column = 22 * scale();
            const QRect up(box.right() - column + 1, box.top(), column, box.height() / 2);
            const QRect down(up.left(), up.bottom() + 1, column, box.bottom() - up.bottom());
            QCOMPARE(count_pixels(shot, up, ARROW_ON_COLOUR), whole);
            QCOMPARE(count_pixels(shot, down, c.down_on ? ARROW_ON_COLOUR : ARROW_OFF_COLOUR), whole);
        }
    }

    // The tool bar icons are their own files for this scale, pixel for
    // pixel: at scale 2 the @2x file, not the small one enlarged.
    void tool_bar_icons_are_sharp()
    {
        const struct
        {
            const char* text;
            const char* file;
        } icons[] = {{"打开图片", "folder"}, {"全部导出", "save"}, {"清除选中选区", "x"}, {"退出", "exit"}};
        for (const auto& icon : icons) {
            QToolButton* button = nullptr;
            for (QAction* action : window->tool_bar->actions()) {
                if (action->text() == QCoreApplication::translate("ImageCropperWindow", icon.text))
                    button = qobject_cast<QToolButton*>(window->tool_bar->widgetForAction(action));
            }
            QVERIFY(button);
            const QString file = QString::fromLatin1(icon.file) + (scale() == 2 ? "@2x.png" : ".png");
            const QImage picture(resource_file(file));
            QCOMPARE(picture.size(), QSize(16, 16) * scale());
            QVERIFY2(appears_in(shot, device_rect(button, window.get(), ratio), over_white(picture)),
                     qPrintable(file));
        }
    }

    // The selected selection's 2-pixel outline is 2 x scale device pixels of
    // solid colour across its left edge: drawn at the screen's density.
    void selection_outline_is_sharp()
    {
        const QPoint left_edge =
            window->view->mapFromScene(selection->mapToScene(selection->rect().topLeft()));
        const QPoint in_window = window->view->viewport()->mapTo(window.get(), left_edge);
        const QRect across(qRound((in_window.x() - 6) * ratio), qRound((in_window.y() + 20) * ratio),
                           12 * scale(), 12 * scale());
        QCOMPARE(longest_run(shot, across, QColor(64, 64, 64)), 2 * scale());
    }

    // The checkerboard shows under the transparent part of the image.
    void checkerboard_under_the_transparent_part()
    {
        const QPoint at =
            window->view->viewport()->mapTo(window.get(), window->view->mapFromScene(QPointF(250, 250)));
        const QRect area(qRound(at.x() * ratio), qRound(at.y() * ratio), 20 * scale(), 20 * scale());
        QVERIFY(count_pixels(shot, area, CHECKER_LIGHT) > 20 * scale());
        QVERIFY(count_pixels(shot, area, CHECKER_DARK) > 20 * scale());
    }

    // No label, button or check box is smaller than the text it shows, and
    // every number fits its field. The shortcut hint is cut on purpose (with
    // "…" and the whole text as its tool tip) but keeps its height. The zoom
    // read-out has its fixed 50 pixels, in which the centred text may reach
    // into the padding but stays inside the border, up to "1000%".
    void no_text_is_cut_off()
    {
        QStringList cut;
        QLabel* read_out = window->zoom_label;
        for (const QString& text : {QStringLiteral("8%"), QStringLiteral("100%"), QStringLiteral("1000%")}) {
            if (read_out->fontMetrics().horizontalAdvance(text) > read_out->width() - 2)
                cut << describe(read_out, text);
        }
        for (QLabel* label : window->findChildren<QLabel*>()) {
            if (!label->isVisible() || label->text().isEmpty() || label == read_out)
                continue;
            const QSize hint = label->sizeHint();
            if (auto* elided = dynamic_cast<ElidedLabel*>(label)) {
                if (hint.height() > label->height() || elided->toolTip() != label->text())
                    cut << describe(label, label->text());
                continue;
            }
            if (hint.width() > label->width() || hint.height() > label->height())
                cut << describe(label, label->text());
        }
        for (QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
            if (!button->isVisible() || button->text().isEmpty())
                continue;
            const QSize hint = button->sizeHint();
            if (hint.width() > button->width() || hint.height() > button->height())
                cut << describe(button, button->text());
        }
        for (QSpinBox* spin : window->findChildren<QSpinBox*>()) {
            const QLineEdit* field = spin->findChild<QLineEdit*>();
            QVERIFY(field);
            if (field->fontMetrics().horizontalAdvance(field->text()) > field->width())
                cut << describe(spin, field->text());
        }
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QLatin1Char('\n'))));
    }

    // At the window's 1200 x 800 the side panel shows its three shape boxes
    // and the prefix field whole, with nothing to scroll; the scroll column
    // is only there for larger fonts.
    void side_panel_fits_without_scrolling()
    {
        auto* scroll = window->findChild<QScrollArea*>(QStringLiteral("left_panel_scroll"));
        QVERIFY(scroll);
        const QRect visible(scroll->viewport()->mapTo(window.get(), QPoint(0, 0)), scroll->viewport()->size());
        QStringList out_of_view;
        QList<QWidget*> parts = window->findChildren<QWidget*>(QStringLiteral("shape_container"));
        QCOMPARE(parts.size(), SHAPE_TYPES.size());
        parts << window->prefix_input;
        for (QWidget* part : parts) {
            const QRect area(part->mapTo(window.get(), QPoint(0, 0)), part->size());
            if (!part->isVisible() || !visible.contains(area))
                out_of_view << QStringLiteral("%1 at %2,%3 %4x%5, below the panel by %6")
                                   .arg(part->objectName().isEmpty() ? QStringLiteral("prefix field")
                                                                     : part->objectName())
                                   .arg(area.x())
                                   .arg(area.y())
                                   .arg(area.width())
                                   .arg(area.height())
                                   .arg(area.bottom() - visible.bottom());
        }
        QVERIFY2(out_of_view.isEmpty(), qPrintable(out_of_view.join(QLatin1Char('\n'))));
        QCOMPARE(scroll->verticalScrollBar()->maximum(), 0);
        QVERIFY(!scroll->verticalScrollBar()->isVisible());

        // With room enough (a taller window) the documented spacing comes
        // back, and tightens again at 800.
        auto* fit = scroll->findChild<SidePanelFit*>();
        QVERIFY(fit);
        QLayout* box = parts.first()->layout();
        const QMargins at_800 = box->contentsMargins();
        // The Chinese labels' lines are taller: at 800 they need the tight
        // spacing, where the English ones fit with the documented one.
        const bool tight_at_800 = fit->tight();
        if (!english())
            QVERIFY(tight_at_800);
        window->resize(1200, 1000);
        QVERIFY(QTest::qWaitFor([&] { return !fit->tight(); }));
        QCOMPARE(box->contentsMargins(), QMargins(12, 12, 12, 12));
        QCOMPARE(box->spacing(), 10);
        window->resize(1200, 800);
        QVERIFY(QTest::qWaitFor([&] { return fit->tight() == tight_at_800 && window->height() == 800; }));
        QTRY_COMPARE(box->contentsMargins(), at_800);
        QTRY_COMPARE(scroll->verticalScrollBar()->maximum(), 0);
    }

    // Every dialog of the window fits a 1366 x 768 laptop screen with room
    // for a title bar and a desktop panel.
    void dialogs_fit_a_laptop_screen()
    {
        const QSize room(1366, 768 - LAPTOP_FRAME_AND_PANEL);
        const QImage& raster = window->image_processor->image;
        const struct
        {
            const char* name;
            std::function<QDialog*()> make;
        } dialogs[] = {
            {"网格选区", [&] { return new GridDialog(raster.size(), GridSettings(), {}, window.get()); }},
            {"自动识别选区", [&] { return new DetectDialog(raster, DetectSettings(), {}, window.get()); }},
            {"批量导出", [&] { return new BatchDialog(QStringLiteral("/tmp"), 3, window.get()); }},
            {"批量导出进度", [&] { return new BatchProgressDialog(BatchJob(), window.get()); }},
            {"设置", [&] { return new SettingsDialog(test_settings(), window.get()); }},
            {"选区属性",
             [&] {
                 return new SelectionPropertiesDialog(SHAPE_RECT, SelectionProperties{10, 10, 200, 100, 0},
                                                      raster.size(), window.get());
             }},
            {"帮助", [&] { return build_manual_dialog(window.get()); }},
        };
        QStringList too_large;
        for (const auto& entry : dialogs) {
            std::unique_ptr<QDialog> dialog(entry.make());
            dialog->show();
            QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
            const QSize size = dialog->frameGeometry().size();
            qInfo("%s: %dx%d", entry.name, size.width(), size.height());
            if (size.width() > room.width() || size.height() > room.height())
                too_large << QStringLiteral("%1: %2x%3").arg(QString::fromUtf8(entry.name)).arg(size.width()).arg(size.height());
        }
        QVERIFY2(too_large.isEmpty(), qPrintable(too_large.join(QLatin1Char('\n'))));
    }

    // While 网格选区 is open it stands beside the canvas, hiding none of the
    // image, which is fitted into the canvas it leaves free; Cancel brings
    // back the zoom and the scroll position. Its screenshot is saved as
    // grid_dialog_scale_<n>.png.
    void grid_dialog_stands_beside_the_fitted_image()
    {
        CustomGraphicsView* view = window->view;
        window->reset_zoom();
        view->horizontalScrollBar()->setValue(37);
        const QTransform zoom_before = view->transform();
        const QString read_out_before = window->zoom_label->text();
        const QPoint scroll_before(view->horizontalScrollBar()->value(), view->verticalScrollBar()->value());
        const QSizeF image = window->image_processor->image.size();
        bool checked = false;
        on_next_modal<GridDialog>([&](GridDialog* dialog) {
            QVERIFY(QTest::qWaitForWindowExposed(dialog));
            const QRect dialog_area = dialog->frameGeometry();
            const QRect viewport(view->viewport()->mapToGlobal(QPoint(0, 0)), view->viewport()->size());
            const QRect shown = view->mapFromScene(QRectF(QPointF(0, 0), image)).boundingRect();
            const QRect image_area(view->viewport()->mapToGlobal(shown.topLeft()), shown.size());
            const QString where = QStringLiteral("dialog %1,%2 %3x%4, image %5,%6 %7x%8, viewport %9,%10")
                                      .arg(dialog_area.x()).arg(dialog_area.y())
                                      .arg(dialog_area.width()).arg(dialog_area.height())
                                      .arg(image_area.x()).arg(image_area.y())
                                      .arg(image_area.width()).arg(image_area.height())
                                      .arg(viewport.x()).arg(viewport.y());
            QVERIFY2(!dialog_area.intersects(image_area), qPrintable(where));
            QVERIFY2(viewport.adjusted(-1, -1, 1, 1).contains(image_area), qPrintable(where));
            QVERIFY(window->zoom_label->text() != read_out_before);
            QTest::qWait(100);
            const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
            const QString path =
                QDir(screenshot_folder()).filePath(QStringLiteral("grid_dialog_scale_%1.png").arg(scale()));
            QVERIFY2(save_png(screen, path), qPrintable(path));
            checked = true;
            dialog->reject();
        });
        window->generator_commands->show_grid_dialog();
        QVERIFY(checked);
        QCOMPARE(view->transform(), zoom_before);
        QCOMPARE(window->zoom_label->text(), read_out_before);
        QCOMPARE(window->zoom_slider->value(), 100);
        QCOMPARE(QPoint(view->horizontalScrollBar()->value(), view->verticalScrollBar()->value()), scroll_before);
        QCOMPARE(view->covered_left(), 0);
    }

    // The same checks at scale 2, in a child on a screen large enough for a
    // 2400 x 1600 pixel window.
    void scale_two()
    {
        if (qEnvironmentVariableIsSet(CHILD_MARK))
            QSKIP("this is a child run");
        run_child(2, QString());
    }

    // Every tool bar button shows in English too: none is pushed into the
    // tool bar's overflow menu.
    void tool_bar_fits()
    {
        for (QAction* action : window->tool_bar->actions()) {
            if (action->isSeparator())
                continue;
            QWidget* button = window->tool_bar->widgetForAction(action);
            QVERIFY2(button && button->isVisible()
                         && window->tool_bar->rect().contains(button->geometry()),
                     qPrintable(action->text()));
        }
    }

    void english_at_both_scales()
    {
        if (qEnvironmentVariableIsSet(CHILD_MARK))
            QSKIP("this is a child run");
        run_child(1, QStringLiteral("en"));
        run_child(2, QStringLiteral("en"));
    }
};

QTEST_MAIN(TestLook)
#include "tst_look_x11.moc"
