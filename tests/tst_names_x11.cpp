// Names in a real window (xcb): a name typed into 选区属性 shows as a label
// on the canvas, goes with copy, paste, undo and redo, and files the cut
// into a folder of its own once 文件命名 is {name}/{stem} and 全部导出 runs.
// With QUILLANE_SHOTS set to a folder, the screen is saved there at each
// step, to be looked at.

#include "config.h"
#include "custom_view.h"
#include "edit_commands.h"
#include "main_window.h"
#include "name_label.h"
#include "name_template_field.h"
#include "naming_dialog.h"
#include "preferences.h"
#include "properties_dialog.h"
#include "shape_item.h"
#include "shape_manager.h"
#include "shapes.h"
#include "test_support.h"
#include "window_support.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

void shot(const QString& name)
{
    const QString folder = qEnvironmentVariable("QUILLANE_SHOTS");
    if (folder.isEmpty())
        return;
    QTest::qWait(150);
    QGuiApplication::primaryScreen()->grabWindow(0).save(QDir(folder).filePath(name + QStringLiteral(".png")));
}

QAction* menu_action(QMenuBar* bar, const QString& text)
{
    for (QAction* menu : bar->actions()) {
        if (!menu->menu())
            continue;
        for (QAction* action : menu->menu()->actions()) {
            if (action->text() == text)
                return action;
        }
    }
    return nullptr;
}

} // namespace

class TestNamesX11 : public QObject
{
    Q_OBJECT

    std::unique_ptr<ImageCropperWindow> window;
    QTemporaryDir dir;
    QString image_path;
    QString out;

private slots:
    void initTestCase()
    {
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        ImageCropperWindow::exit_hook = [](int) {};
        image_path = dir.filePath(QStringLiteral("scan.png"));
        QVERIFY(pattern_image(800, 600).save(image_path, "PNG"));
        out = dir.filePath(QStringLiteral("out"));
        QVERIFY(QDir().mkpath(out));
    }

    void init()
    {
        test_settings().save_path = out;
        test_preferences().set_export_name_template(QString());
        window = std::make_unique<ImageCropperWindow>(test_settings(), test_preferences());
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        window->_load_image(image_path);
    }

    void cleanup()
    {
        window.reset();
        test_preferences().set_export_name_template(QString());
    }

    void name_in_properties_files_the_export()
    {
        window->_handle_shape_drop(SHAPE_RECT, {300, 200});
        ShapeItem* shape = window->shape_manager->shapes.last();

        // A refused name: a red line, OK held back; then a good one, typed.
        bool refused_shown = false;
        QString refusal;
        on_next_modal<SelectionPropertiesDialog>([&](SelectionPropertiesDialog* dialog) {
            QTest::keyClicks(dialog->name_field, QStringLiteral("a/b"));
            refusal = dialog->name_error->text();
            refused_shown = dialog->name_error->isVisible() && refusal == QStringLiteral("名称含有 /");
            QPushButton* ok = dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
            const bool held = !ok->isEnabled();
            shot(QStringLiteral("properties-refused"));
            dialog->name_field->clear();
            // QTest types ASCII only: the Chinese goes in as an input method would put it.
            dialog->name_field->insert(QStringLiteral("签名"));
            refused_shown = refused_shown && held && !dialog->name_error->isVisible() && ok->isEnabled();
            shot(QStringLiteral("properties-named"));
            QTest::mouseClick(ok, Qt::LeftButton);
        });
        window->edit_commands->edit_selected_shape();
        QVERIFY2(refused_shown, qPrintable(refusal));
        QCOMPARE(shape->name(), QStringLiteral("签名"));
        QVERIFY(shape->name_label() && shape->name_label()->isVisible());
        QCOMPARE(shape->name_label()->text(), QStringLiteral("签名"));
        shot(QStringLiteral("canvas-label"));

        // 文件 ▸ 文件命名…: the live example names the selection's folder.
        QAction* naming = menu_action(window->menuBar(), QStringLiteral("文件命名…"));
        QVERIFY(naming);
        QString example;
        on_next_modal<NamingDialog>([&](NamingDialog* dialog) {
            QTest::keyClicks(dialog->field->edit, QStringLiteral("{name}/{stem}"));
            example = dialog->field->example->text();
            shot(QStringLiteral("naming-dialog"));
            dialog->accept();
        });
        naming->trigger();
        QCOMPARE(example, QStringLiteral("第一个文件: 签名/scan.png"));
        QCOMPARE(test_preferences().export_name_template(), QStringLiteral("{name}/{stem}"));

        QAction* export_all = tool_bar_action(*window, QStringLiteral("全部导出"));
        QVERIFY(export_all);
        export_all->trigger();
        QTRY_VERIFY(QFileInfo(QDir(out).filePath(QStringLiteral("签名/scan.png"))).isFile());
        QCOMPARE(files_under(out), QStringList{"签名/scan.png"});

        // A second selection of the same name is refused before anything is
        // written, and the tip names both.
        QVERIFY(QFile::remove(QDir(out).filePath(QStringLiteral("签名/scan.png"))));
        window->scene->clearSelection();
        shape->setSelected(true);
        window->_copy_selected_shape();
        QCursor::setPos(window->view->viewport()->mapToGlobal(window->view->mapFromScene(QPointF(100, 100))));
        window->_paste_copied_shape();
        ShapeItem* pasted = window->shape_manager->shapes.last();
        QVERIFY(pasted != shape);
        QCOMPARE(pasted->name(), QStringLiteral("签名"));
        shot(QStringLiteral("canvas-pasted"));
        export_all->trigger();
        QVERIFY2(last_tip(*window).contains(QStringLiteral("文件名相同")), qPrintable(last_tip(*window)));
        QCOMPARE(files_under(out), QStringList());
    }

    // The name is one undo step of 选区属性 and comes back with redo; a
    // deleted selection comes back with its name.
    void undo_and_redo_keep_the_name()
    {
        window->_handle_shape_drop(SHAPE_SQUARE, {300, 200});
        ShapeItem* shape = window->shape_manager->shapes.last();
        on_next_modal<SelectionPropertiesDialog>([](SelectionPropertiesDialog* dialog) {
            dialog->name_field->setText(QStringLiteral("stamp"));
            dialog->accept();
        });
        window->edit_commands->edit_selected_shape();
        QCOMPARE(shape->name(), QStringLiteral("stamp"));
        window->_undo_last_shape();
        QCOMPARE(shape->name(), QString());
        QVERIFY(!shape->name_label()->isVisible());
        window->edit_commands->redo_last_edit();
        QCOMPARE(shape->name(), QStringLiteral("stamp"));
        QVERIFY(shape->name_label()->isVisible());

        window->scene->clearSelection();
        shape->setSelected(true);
        window->edit_commands->clear_selected_shape();
        QVERIFY(!window->shape_manager->shapes.contains(shape));
        window->_undo_last_shape();
        QVERIFY(window->shape_manager->shapes.contains(shape));
        QCOMPARE(selection_of(*shape).name, QStringLiteral("stamp"));
    }
};

QTEST_MAIN(TestNamesX11)
#include "tst_names_x11.moc"
