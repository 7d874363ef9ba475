// The window for every user, offscreen: every control and every dialog's
// field has an accessible name (in Chinese and in English) and is reached
// by Tab; the selections added from the keyboard; no two commands share a
// key; the recent files and layouts; the language menu.
#include "accessibility.h"
#include "batch_dialog.h"
#include "custom_view.h"
#include "detect_dialog.h"
#include "export_options_dialog.h"
#include "grid_dialog.h"
#include "help_dialog.h"
#include "image_processor.h"
#include "language.h"
#include "layout_commands.h"
#include "main_window.h"
#include "naming_dialog.h"
#include "properties_dialog.h"
#include "recent_menu.h"
#include "settings_dialog.h"
#include "shape_item.h"
#include "shape_manager.h"
#include "shapes.h"
#include "test_paths.h"
#include "test_support.h"
#include "window_support.h"

#include <QAbstractScrollArea>
#include <QAccessible>
#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QSlider>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTranslator>
#include <QtTest>

#include <memory>

namespace {

// Returns the Name text of the widget's accessibility interface, or an empty string when Qt gives
// no interface, so a comparison then fails instead of dereferencing null.
QString accessible_name(QWidget* widget)
{
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
    return accessible ? accessible->text(QAccessible::Name) : QString();
}

// The dialogs of the window, built as the commands build them.
std::vector<std::unique_ptr<QDialog>> every_dialog(QWidget* parent)
{
    // Each dialog has the window as its Qt parent but is owned by a unique_ptr, so it is deleted
    // when the returned vector is destroyed, which is at the end of the loop that uses it.
    std::vector<std::unique_ptr<QDialog>> dialogs;
    dialogs.emplace_back(new SettingsDialog(test_settings(), parent));
    dialogs.emplace_back(new BatchDialog(QStringLiteral("/tmp"), 2, parent));
    dialogs.emplace_back(new GridDialog(QSize(400, 300), GridSettings(), {}, parent));
    dialogs.emplace_back(new DetectDialog(pattern_image(40, 30), DetectSettings(), {}, parent));
    dialogs.emplace_back(
        new SelectionPropertiesDialog(SHAPE_SQUARE, SelectionProperties{1, 2, 30, 30, 4}, QSize(400, 300), parent));
    dialogs.emplace_back(new ExportOptionsDialog(OutputOptions(), parent));
    // The sample values the naming dialog is built with: number 1, a square, a 30 by 30 box at the
    // origin.
    NameValues first;
    first.n = 1;
    first.shape = QStringLiteral("square");
    first.box = QRect(0, 0, 30, 30);
    dialogs.emplace_back(new NamingDialog(QString(), first, QStringLiteral("1.png"), parent));
    dialogs.emplace_back(build_manual_dialog(parent));
    dialogs.emplace_back(build_easter_egg_dialog(parent, HelpView::FifthUse));
    return dialogs;
}

// Collects the text of every key bound to a command, keeping duplicates so that
// commands_have_keys_of_their_own can count how often each one occurs.
QStringList key_sequences(const ImageCropperWindow& window)
{
    QStringList keys;
    // findChildren searches recursively by default, so actions owned by any descendant of the
    // window are counted too.
    for (const QAction* action : window.findChildren<QAction*>()) {
        for (const QKeySequence& sequence : action->shortcuts())
            keys << sequence.toString();
    }
    for (const QShortcut* shortcut : window.findChildren<QShortcut*>()) {
        // The view's Enter answers only while the view has the focus.
        if (shortcut->context() != Qt::WidgetShortcut)
            keys << shortcut->key().toString();
    }
    return keys;
}

} // namespace

// Each test gets a new window from init, which cleanup destroys; the temporary folder and the
// images written into it last for the whole run and are shared by all tests.
class TestAccessibility : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    std::unique_ptr<ImageCropperWindow> window;

    // Writes a pattern PNG only when no file of that name exists yet, so a later call with the
    // same name but another size returns the earlier file unchanged.
    QString image_file(const QString& name, int w, int h)
    {
        const QString path = dir.filePath(name);
        if (!QFileInfo::exists(path))
            pattern_image(w, h).save(path, "PNG");
        return path;
    }
    // Waits until the window is exposed and makes it active, so that focus and key clicks reach
    // it; a failing QVERIFY here returns only from this helper, not from the test that called it.
    void new_window()
    {
        window = std::make_unique<ImageCropperWindow>(test_settings(), test_preferences());
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QApplication::setActiveWindow(window.get());
    }

private slots:
    // Both recent lists are emptied before each test, so files opened by earlier tests cannot show
    // up in the lists checked later.
    void init()
    {
        test_preferences().set_recent_images({});
        test_preferences().set_recent_layouts({});
        new_window();
    }
    void cleanup() { window.reset(); }

    // Example: in "part shows", the visible rect 300..800 by 200..700 meets the 400 by 300 image
    // in 300..400 by 200..300, whose centre is (350, 250); when the visible rect misses the image,
    // the expected point falls back to the image centre (200, 150); the pointer (7, 9) wins only
    // in the row where it lies inside the visible rect.
    void drop_point_data()
    {
        QTest::addColumn<QRectF>("image");
        QTest::addColumn<QRectF>("visible");
        QTest::addColumn<bool>("has_pointer");
        QTest::addColumn<QPointF>("expected");
        const QRectF image(0, 0, 400, 300);
        QTest::newRow("whole image shows") << image << QRectF(-100, -50, 900, 600) << false << QPointF(200, 150);
        QTest::newRow("part shows") << image << QRectF(300, 200, 500, 500) << false << QPointF(350, 250);
        QTest::newRow("pointer over the canvas") << image << QRectF(0, 0, 10, 10) << true << QPointF(7, 9);
        QTest::newRow("image scrolled away") << image << QRectF(1000, 1000, 50, 50) << false << QPointF(200, 150);
    }

    void drop_point()
    {
        QFETCH(QRectF, image);
        QFETCH(QRectF, visible);
        QFETCH(bool, has_pointer);
        QFETCH(QPointF, expected);
        const std::optional<QPointF> pointer =
            has_pointer ? std::optional<QPointF>(QPointF(7, 9)) : std::nullopt;
        QCOMPARE(keyboard_drop_point(image, visible, pointer), std::optional<QPointF>(expected));
        // An empty image rect yields no point at all, whatever the visible rect or the pointer is.
        QVERIFY(!keyboard_drop_point(QRectF(), visible, pointer));
    }

    void window_controls_have_names()
    {
        // The names are checked on a window that already shows an image.
        window->_load_image(image_file(QStringLiteral("names.png"), 400, 300));
        const QStringList missing = controls_without_accessible_name(window.get());
        QVERIFY2(missing.isEmpty(), qPrintable(missing.join(QLatin1Char('\n'))));
        QCOMPARE(accessible_name(window->view), QStringLiteral("画布"));
        QCOMPARE(accessible_name(window->shape_previews.value(SHAPE_CIRCLE)), QStringLiteral("圆形"));
        QCOMPARE(accessible_name(window->shape_size_spins.value(SHAPE_SQUARE)), QStringLiteral("正方形 - 尺寸"));
        QCOMPARE(accessible_name(window->shape_corner_spins.value(SHAPE_RECT)), QStringLiteral("矩形 - 圆角"));
        QCOMPARE(accessible_name(window->zoom_slider), QStringLiteral("缩放比例"));
        // The square tile must also carry a non-empty accessible description, not only a name.
        QVERIFY(!window->shape_previews.value(SHAPE_SQUARE)->accessibleDescription().isEmpty());
    }

    void scroll_area_children_data()
    {
        // An empty area means the canvas view itself; any other value is the object name of the
        // scroll area to look up.
        QTest::addColumn<QString>("area");
        QTest::newRow("canvas") << QString();
        QTest::newRow("side panel") << QStringLiteral("left_panel_scroll");
    }

    // A screen reader counts a scroll area's children, then asks for them one
    // by one; a scroll bar that hides in between (the canvas cleared, the
    // side panel fitting again) leaves it asking for an index that is gone.
    // That index has no child, and the ones left still lead down and back up.
    void scroll_area_children()
    {
        QFETCH(QString, area);
        window->_load_image(image_file(QStringLiteral("scroll.png"), 400, 300));
        QAbstractScrollArea* scroll = area.isEmpty() ? window->view : window->findChild<QAbstractScrollArea*>(area);
        QVERIFY(scroll);
        // The bar is forced on so that it shows no matter how large the content is, and QTRY waits
        // until the layout has actually shown it.
        scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        QTRY_VERIFY(scroll->verticalScrollBar()->isVisible());
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(scroll);
        QVERIFY(accessible);
        const int counted = accessible->childCount();
        // At least the viewport and the visible vertical bar are counted, and the viewport comes
        // first.
        QVERIFY(counted >= 2);
        QCOMPARE(accessible->child(0)->object(), scroll->viewport());

        scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        QTRY_VERIFY(!scroll->verticalScrollBar()->isVisible());
        // Hiding the bar must take exactly one child away while the same interface object stays in
        // use.
        QCOMPARE(accessible->childCount(), counted - 1);
        // Example: if three children were counted, the indices 2 and 3 are past the end after the
        // bar hides, and -1 is never valid; each of them must yield null.
        for (int stale : {counted - 1, counted, -1})
            QVERIFY2(!accessible->child(stale), qPrintable(QString::number(stale)));
        // Every child still present must map back to its own index and report this interface as
        // its parent.
        for (int i = 0; i < accessible->childCount(); ++i) {
            QAccessibleInterface* child = accessible->child(i);
            QVERIFY(child);
            QCOMPARE(accessible->indexOfChild(child), i);
            QCOMPARE(child->parent(), accessible);
        }
        QCOMPARE(accessible->role(), QAccessible::Client);
    }

    // The dialog's class name starts each failure message, so the failing dialog can be identified
    // in the output.
    void dialogs_have_names_and_tab_stops()
    {
        for (const auto& dialog : every_dialog(window.get())) {
            const QString name = QString::fromLatin1(dialog->metaObject()->className());
            const QStringList missing = controls_without_accessible_name(dialog.get());
            QVERIFY2(missing.isEmpty(), qPrintable(name + QLatin1Char('\n') + missing.join(QLatin1Char('\n'))));
            const QStringList unreachable = controls_out_of_tab_order(dialog.get());
            QVERIFY2(unreachable.isEmpty(),
                     qPrintable(name + QLatin1Char('\n') + unreachable.join(QLatin1Char('\n'))));
        }
    }

    // The side panel from top to bottom, then the canvas column.
    void tab_order()
    {
        window->_load_image(image_file(QStringLiteral("tab.png"), 400, 300));
        const QStringList unreachable = controls_out_of_tab_order(window.get());
        QVERIFY2(unreachable.isEmpty(), qPrintable(unreachable.join(QLatin1Char('\n'))));
        const QList<QWidget*> wanted = {
            window->shape_previews.value(SHAPE_SQUARE),  window->shape_size_spins.value(SHAPE_SQUARE),
            window->shape_corner_spins.value(SHAPE_SQUARE), window->preview_checkboxes.value(SHAPE_SQUARE),
            window->shape_previews.value(SHAPE_RECT),    window->shape_width_spins.value(SHAPE_RECT),
            window->shape_height_spins.value(SHAPE_RECT), window->shape_corner_spins.value(SHAPE_RECT),
            window->preview_checkboxes.value(SHAPE_RECT), window->shape_previews.value(SHAPE_CIRCLE),
            window->shape_size_spins.value(SHAPE_CIRCLE), window->preview_checkboxes.value(SHAPE_CIRCLE),
            window->prefix_input,                         window->zoom_out_btn,
            window->zoom_slider,                          window->zoom_in_btn,
            window->reset_btn,                            window->fit_btn,
            window->view,
        };
        // Walks the focus chain from the square tile and keeps only the wanted widgets, in the
        // order they are first met; the cap of 500 steps ends the walk if the chain loops without
        // reaching all of them, and the comparison then fails.
        QList<QWidget*> chain;
        QWidget* at = window->shape_previews.value(SHAPE_SQUARE);
        for (int i = 0; i < 500 && chain.size() < wanted.size(); ++i, at = at->nextInFocusChain()) {
            if (wanted.contains(at) && !chain.contains(at))
                chain << at;
        }
        QCOMPARE(chain, wanted);
        // Tab itself, from the prefix field on.
        QTest::qWaitForWindowActive(window.get());
        // Beyond the static chain, a real Tab key press from the prefix field must put the focus
        // on the zoom-out button.
        window->prefix_input->setFocus();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(window->zoom_out_btn));
    }

    void commands_have_keys_of_their_own()
    {
        // Any key text that occurs more than once fails and is named in the message; the three
        // Ctrl+digit keys must also be bound.
        const QStringList keys = key_sequences(*window);
        for (const QString& key : keys)
            QVERIFY2(keys.count(key) == 1, qPrintable(key));
        for (const char* key : {"Ctrl+1", "Ctrl+2", "Ctrl+3"})
            QVERIFY2(keys.contains(QString::fromLatin1(key)), key);
    }

    void add_from_keyboard_data()
    {
        // The same add is reached three ways: triggering the menu action, calling the window
        // method, and pressing Space on the shape's tile.
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("shape_type");
        QTest::newRow("menu entry") << "action" << SHAPE_CIRCLE;
        QTest::newRow("window method") << "method" << SHAPE_SQUARE;
        QTest::newRow("space on the tile") << "tile" << SHAPE_RECT;
    }

    // At the centre of the image as shown, through the drop path: its log
    // lines, one undo step, selected, the canvas focused for the arrows.
    void add_from_keyboard()
    {
        QFETCH(QString, how);
        QFETCH(QString, shape_type);
        window->_load_image(image_file(QStringLiteral("keys.png"), 400, 300));
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        // The focus starts on the prefix field so that the later check proves the add itself moved
        // it to the canvas.
        window->prefix_input->setFocus();
        LogCapture log;
        if (how == QLatin1String("action")) {
            // The action is found by object name, built from "add_shape_" and the shape's name.
            auto* action = window->findChild<QAction*>(QStringLiteral("add_shape_") + shape_name(shape_type));
            QVERIFY(action);
            action->trigger();
        } else if (how == QLatin1String("tile")) {
            ShapePreview* tile = window->shape_previews.value(shape_type);
            tile->setFocus();
            QTest::keyClick(tile, Qt::Key_Space);
        } else {
            window->add_shape_from_keyboard(shape_type);
        }
        QCOMPARE(window->shape_manager->shapes.size(), 1);
        ShapeItem* shape = window->shape_manager->shapes.first();
        QCOMPARE(shape->shape_type, shape_type);
        // (200, 150) is the centre of the 400 by 300 image, the same point drop_point expects when
        // the whole image shows.
        QCOMPARE(shape->region().center(), QPointF(200, 150));
        QVERIFY(shape->isSelected());
        QVERIFY(log.has(qlog::Level::Info,
                        QStringLiteral("拖放形状: %1, 位置: (200.0, 150.0)").arg(shape_type)));
        QVERIFY(log.has(qlog::Level::Info, QStringLiteral("形状添加成功，当前总形状数: 1")));
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(window->view));
        // A single undo removes the shape, so the add was recorded as exactly one undo step.
        window->_undo_last_shape();
        QVERIFY(window->shape_manager->shapes.isEmpty());
    }

    // With a 3000 by 2000 image centred near its bottom-right corner, the expected centre is that
    // of the visible part clipped to the image, not the image centre (1500, 1000).
    void add_from_keyboard_at_the_visible_part()
    {
        window->_load_image(image_file(QStringLiteral("large.png"), 3000, 2000));
        window->view->centerOn(2800, 1900);
        const QRectF visible =
            window->view->mapToScene(window->view->viewport()->rect()).boundingRect() & QRectF(0, 0, 3000, 2000);
        window->add_shape_from_keyboard(SHAPE_SQUARE);
        QCOMPARE(window->shape_manager->shapes.size(), 1);
        QCOMPARE(window->shape_manager->shapes.first()->region().center(), visible.center());
    }

    void add_from_keyboard_without_image()
    {
        // Without an image nothing is added and the tip asks for an image to be loaded first.
        window->add_shape_from_keyboard(SHAPE_SQUARE);
        QVERIFY(window->shape_manager->shapes.isEmpty());
        QCOMPARE(last_tip(*window), QStringLiteral("请先加载图片"));
    }

    void recent_images_follow_opens()
    {
        const QString first = image_file(QStringLiteral("first.png"), 40, 30);
        const QString second = image_file(QStringLiteral("second.png"), 50, 30);
        window->_load_image(first);
        window->_load_image(second);
        // The list is newest first; opening first.png again moves it to the front without adding a
        // second entry.
        QCOMPARE(test_preferences().recent_images(), (QStringList{second, first}));
        window->_load_image(first);
        QCOMPARE(test_preferences().recent_images(), (QStringList{first, second}));

        auto* menu = qobject_cast<RecentMenu*>(window->recent_images_menu);
        QVERIFY(menu);
        // The second file is deleted so that the refilled menu must mark its entry as missing.
        QVERIFY(QFile::remove(second));
        menu->refill();
        const QList<QAction*> entries = menu->actions();
        // Two entries, a separator and 清除列表.
        QCOMPARE(entries.size(), 4);
        QVERIFY(entries.at(0)->text().contains(QStringLiteral("first.png")));
        QVERIFY(!RecentMenu::shown_missing(entries.at(0)));
        QVERIFY(RecentMenu::shown_missing(entries.at(1)));
        QVERIFY(entries.at(1)->text().endsWith(QStringLiteral("（文件不存在）")));
        QCOMPARE(entries.at(3)->text(), QStringLiteral("清除列表"));
        // Triggering the clear entry empties the stored list, not only the menu.
        entries.at(3)->trigger();
        QVERIFY(test_preferences().recent_images().isEmpty());
    }

    void refused_recent_image_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("gone") << "gone";
        QTest::newRow("now a folder") << "folder";
        QTest::newRow("now a FIFO") << "fifo";
        QTest::newRow("now damaged") << "damaged";
    }

    // The usual refusal, the entry off the list with a tip, and the image
    // and selections as they were.
    void refused_recent_image()
    {
        QFETCH(QString, kind);
        const QString kept = image_file(QStringLiteral("kept.png"), 60, 40);
        // The bad file is opened first and the kept one second, so the recent list reads {kept,
        // bad}; one shape is then dropped so the test can later check that the selections survived
        // the refusal.
        const QString bad = image_file(QStringLiteral("bad_%1.png").arg(kind), 30, 20);
        window->_load_image(bad);
        window->_load_image(kept);
        window->_handle_shape_drop(SHAPE_SQUARE, QPointF(30, 20));
        QCOMPARE(test_preferences().recent_images(), (QStringList{kept, bad}));
        // The "gone" row keeps the file deleted; the other rows put a folder, a FIFO or a short
        // file that is not a loadable image at the same path.
        QVERIFY(QFile::remove(bad));
        if (kind == QLatin1String("folder"))
            QVERIFY(QDir().mkdir(bad));
        else if (kind == QLatin1String("fifo"))
            QVERIFY(make_fifo(bad));
        else if (kind == QLatin1String("damaged"))
            QVERIFY(write_file_bytes(bad, QByteArray("\x89PNG\r\n\x1a\n broken", 16)));
        QString box;
        // Set up before the open, so that the text of the refusal's message box lands in box.
        close_next_message_box(&box);
        window->open_recent_image(bad);
        QVERIFY2(box.startsWith(QStringLiteral("图片加载失败: ")), qPrintable(box));
        QCOMPARE(test_preferences().recent_images(), QStringList{kept});
        QCOMPARE(last_tip(*window), QStringLiteral("已从最近打开中移除: bad_%1.png").arg(kind));
        // The window still shows the kept 60 by 40 image with its one shape.
        QCOMPARE(window->image_source, kept);
        QCOMPARE(window->image_processor->image.size(), QSize(60, 40));
        QCOMPARE(window->shape_manager->shapes.size(), 1);
        // A folder needs rmdir; for the "gone" row the remove simply finds nothing.
        if (kind == QLatin1String("folder"))
            QDir().rmdir(bad);
        else
            QFile::remove(bad);
    }

    void recent_layouts()
    {
        window->_load_image(image_file(QStringLiteral("layout.png"), 80, 60));
        window->_handle_shape_drop(SHAPE_RECT, QPointF(40, 30));
        const QString layout = dir.filePath(QStringLiteral("saved.json"));
        // The save-path chooser is replaced with a lambda returning a fixed path, so saving opens
        // no file dialog.
        window->layout_commands->choose_layout_to_save = [layout](QWidget*) { return layout; };
        window->layout_commands->save_layout();
        QCOMPARE(test_preferences().recent_layouts(), QStringList{layout});
        // Clearing and then reopening the layout from the recent list must bring back the one
        // shape.
        window->_clear_all_shapes();
        window->open_recent_layout(layout);
        QCOMPARE(window->shape_manager->shapes.size(), 1);

        // A lone "{" is not valid JSON, so the next open fails; the entry is dropped from the list
        // and the shape that is already loaded stays.
        QVERIFY(write_file_bytes(layout, "{"));
        QString box;
        close_next_message_box(&box);
        window->open_recent_layout(layout);
        QVERIFY2(box.startsWith(QStringLiteral("选区布局载入失败: ")), qPrintable(box));
        QVERIFY(test_preferences().recent_layouts().isEmpty());
        QCOMPARE(last_tip(*window), QStringLiteral("已从最近的选区布局中移除: saved.json"));
        QCOMPARE(window->shape_manager->shapes.size(), 1);
    }

    void language_menu()
    {
        QVERIFY(test_preferences().language().isEmpty());
        auto* english = window->findChild<QAction*>(QStringLiteral("language_en"));
        auto* chinese = window->findChild<QAction*>(QStringLiteral("language_zh"));
        QVERIFY(english && chinese);
        // With no language stored, the Chinese entry is the checked one.
        QVERIFY(chinese->isChecked());
        english->trigger();
        QCOMPARE(test_preferences().language(), QStringLiteral("en"));
        // The tip is still Chinese right after choosing English, and it says the change takes
        // effect after a restart.
        QCOMPARE(last_tip(*window), QStringLiteral("界面语言已保存，重新启动程序后生效"));
        chinese->trigger();
        QCOMPARE(test_preferences().language(), QStringLiteral("zh"));
        QCOMPARE(last_tip(*window), QStringLiteral("界面语言已保存"));
        // The stored language is cleared again so that later tests start with an empty preference.
        test_preferences().set_language(QString());
    }

    // Last: the English translation stays installed.
    void english_names()
    {
        // The old window is destroyed before the translator is installed, so the new window is
        // built with English strings.
        window.reset();
        QVERIFY(install_english(qApp, QStringLiteral(QUILLANE_BUILD_DIR "/translations")));
        new_window();
        window->_load_image(image_file(QStringLiteral("english.png"), 400, 300));
        QStringList missing = controls_without_accessible_name(window.get());
        for (const auto& dialog : every_dialog(window.get()))
            missing << controls_without_accessible_name(dialog.get());
        QVERIFY2(missing.isEmpty(), qPrintable(missing.join(QLatin1Char('\n'))));
        QCOMPARE(accessible_name(window->view), QStringLiteral("Canvas"));
        QCOMPARE(accessible_name(window->shape_previews.value(SHAPE_SQUARE)), QStringLiteral("Square"));
        QCOMPARE(accessible_name(window->shape_width_spins.value(SHAPE_RECT)), QStringLiteral("Rectangle - width"));
        QCOMPARE(window->menuBar()->actions().first()->text(), QStringLiteral("&File"));
        QCOMPARE(tool_bar_action(*window, QStringLiteral("Export all")) != nullptr, true);
        // A shape is still added under the English interface.
        window->add_shape_from_keyboard(SHAPE_SQUARE);
        // The log stays Chinese.
        QCOMPARE(window->shape_manager->shapes.size(), 1);
        // With the image cleared, the same add is refused, and this time the tip is in English.
        window->_clear_image();
        window->add_shape_from_keyboard(SHAPE_SQUARE);
        QCOMPARE(last_tip(*window), QStringLiteral("Load an image first"));
    }
};

QTEST_MAIN(TestAccessibility)
#include "tst_accessibility.moc"
