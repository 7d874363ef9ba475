// Editing on the main window: undo and redo of every edit, moves by mouse and
// by keys, select all, the properties dialog and the status bar.
#include "config.h"
#include "custom_view.h"
#include "main_window.h"
#include "edit_commands.h"
#include "properties_dialog.h"
#include "shape_item.h"
#include "shape_manager.h"
#include "test_support.h"
#include "window_support.h"
#include "shapes.h"

#include <QAction>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QGraphicsScene>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <random>

namespace {

// What the user can see of the registered selections, in export order.
struct Snapshot
{
    // One formatted line per registered selection, in registry order. Equality compares that order
    // too.
    QStringList rows;
    bool operator==(const Snapshot& other) const { return rows == other.rows; }
    // Undoing a removal puts the selection last, as it always has: on the way
    // back the same selections are there, possibly in another order.
    QStringList sorted() const
    {
        // Sorting drops the order, so states can be compared after an undo that reorders the list.
        QStringList out = rows;
        out.sort();
        return out;
    }
};

// Snapshot building reads every registered shape through geometry_of.
Snapshot snapshot(const ImageCropperWindow& w)
{
    Snapshot s;
    for (const ShapeItem* shape : w.shape_manager->shapes) {
        const ShapeGeometry g = geometry_of(*shape);
        // Doubles are written with 17 significant digits, enough to round-trip, so any drift in
        // position or size shows.
        s.rows << QStringLiteral("%1 pos(%2,%3) rect(%4,%5 %6x%7) r%8 size %9x%10")
                      .arg(shape->shape_type)
                      .arg(g.pos.x(), 0, 'g', 17)
                      .arg(g.pos.y(), 0, 'g', 17)
                      .arg(g.rect.x(), 0, 'g', 17)
                      .arg(g.rect.y(), 0, 'g', 17)
                      .arg(g.rect.width(), 0, 'g', 17)
                      .arg(g.rect.height(), 0, 'g', 17)
                      .arg(g.corner_radius)
                      .arg(shape->width, 0, 'g', 17)
                      .arg(shape->height, 0, 'g', 17);
    }
    return s;
}

// The registered selections are exactly the non-preview ones on the scene.
QString registry_mismatch(const ImageCropperWindow& w)
{
    // Preview shapes are left out: they are on the scene but never registered.
    QSet<ShapeItem*> on_scene;
    for (ShapeItem* shape : shapes_on_scene(w.scene)) {
        if (!shape->is_preview)
            on_scene.insert(shape);
    }
    const QSet<ShapeItem*> registered(w.shape_manager->shapes.begin(), w.shape_manager->shapes.end());
    // A set collapses duplicates, so a set smaller than the list means some selection is listed
    // twice.
    if (registered.size() != w.shape_manager->shapes.size())
        return QStringLiteral("a selection is registered twice");
    // An empty string means the scene and the registry agree; otherwise the message gives both
    // counts.
    return on_scene == registered ? QString()
                                  : QStringLiteral("%1 on the scene, %2 registered").arg(on_scene.size()).arg(registered.size());
}

} // namespace

// init builds and shows a fresh window for each test and cleanup destroys it. The image file is
// written once, in initTestCase.
class TestWindowEdit : public QObject
{
    Q_OBJECT

    std::unique_ptr<ImageCropperWindow> window;
    QTemporaryDir dir;
    QString image_path;

    // Loads the 800×600 pattern image written in initTestCase.
    void load() { window->_load_image(image_path); }
    ShapeItem* drop(const QString& type, QPointF at)
    {
        window->_handle_shape_drop(type, at);
        // The tests take the newest registered shape to be the one just dropped.
        return window->shape_manager->shapes.last();
    }
    void select_only(const QList<ShapeItem*>& shapes)
    {
        // The selection is cleared first so only the given shapes end up selected.
        window->scene->clearSelection();
        for (ShapeItem* shape : shapes)
            shape->setSelected(true);
    }
    // The mapping follows the current zoom and scroll, so mouse tests hold at any zoom.
    QPoint on_view(const QPointF& scene_point) const { return window->view->mapFromScene(scene_point); }

private slots:
    void initTestCase()
    {
        // The exit hook is replaced with a lambda that does nothing, so any call to it during the
        // tests has no effect.
        ImageCropperWindow::exit_hook = [](int) {};
        image_path = dir.filePath(QStringLiteral("a.png"));
        QVERIFY(pattern_image(800, 600).save(image_path, "PNG"));
    }

    void init()
    {
        // Geometry undo is on for every test. moves_are_no_steps_by_default turns it off itself
        // before loading.
        test_preferences().set_undo_geometry(true);
        window = std::make_unique<ImageCropperWindow>(test_settings(), test_preferences());
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }

    void cleanup()
    {
        window.reset();
        // Turned back off so the shared preferences do not keep it.
        test_preferences().set_undo_geometry(false);
    }

    // A few hundred random edits: every undo goes back exactly one step, to
    // the state before that edit, and redo comes forward the same way.
    void random_edits_undo_and_redo_every_step()
    {
        load();
        // A fixed seed makes the sequence of edits the same on every run.
        std::mt19937 rng(20261215);
        auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
        // The range −50 to 850 reaches past both sides of the 800-wide image.
        auto coordinate = [&] { return std::uniform_real_distribution<double>(-50, 850)(rng); };
        // states holds one snapshot per history step, starting with the state before any edit.
        QVector<Snapshot> states{snapshot(*window)};
        for (int step = 0; step < 300; ++step) {
            ShapeManager& registry = *window->shape_manager;
            const int before = registry.operation_history.size();
            QList<ShapeItem*>& shapes = registry.shapes;
            // With no shapes only a drop is possible. Otherwise ops 0 and 1 both drop, so drops
            // are twice as likely as any other edit.
            const int op = shapes.isEmpty() ? 0 : pick(9);
            if (op <= 1) {
                drop(SHAPE_TYPES.at(pick(3)), QPointF(coordinate(), coordinate()));
            } else if (op == 2) { // a mouse drag of some selections, reported on release
                QList<ShapeItem*> moved;
                QVector<ShapeGeometry> start;
                for (ShapeItem* shape : shapes) {
                    // Each shape moves with probability one half, so the moved list may be empty.
                    if (pick(2)) {
                        start << geometry_of(*shape);
                        // Worked: coordinate()/7 spans about −7.1 to 121.4 and coordinate()/9
                        // about −5.6 to 94.4.
                        shape->moveBy(coordinate() / 7, coordinate() / 9);
                        moved << shape;
                    }
                }
                window->selections_moved(moved, start);
            } else if (op == 3) { // a resize from the left, as the mouse leaves it
                ShapeItem* shape = shapes.at(pick(shapes.size()));
                const ShapeGeometry start = geometry_of(*shape);
                ShapeGeometry resized = start;
                resized.rect.setLeft(resized.rect.left() - 13.25);
                // The geometry is changed directly, then reported with its start, as a mouse
                // release would report it.
                apply_geometry(*shape, resized);
                window->selection_resized(shape, start);
            } else if (op == 4) { // keys, often several in a row
                select_only({shapes.at(pick(shapes.size()))});
                // One to four nudges, each with dx and dy in −1..1. A run on one selection may
                // join the newest step, which the bookkeeping below allows.
                for (int k = pick(4) + 1; k > 0; --k)
                    window->edit_commands->nudge_selected(pick(3) - 1, pick(3) - 1);
            } else if (op == 5) { // one at a time: each removal is a step of its own
                select_only({shapes.at(pick(shapes.size()))});
                window->_clear_selected_shape();
            } else if (op == 6 && pick(4) == 0) {
                window->_clear_all_shapes();
            } else if (op == 7) {
                select_only({shapes.at(pick(shapes.size()))});
                window->_copy_selected_shape();
                window->_paste_copied_shape();
            } else if (op == 8 && pick(3) == 0 && registry.operation_history.size() > 0) {
                window->_undo_last_shape(); // undo in the middle: what follows drops the redo
                // The newest state is popped. Sorted rows are compared because undoing a removal
                // may change the order.
                states.removeLast();
                QCOMPARE(snapshot(*window).sorted(), states.last().sorted());
                // Bookkeeping is skipped: the history shrank and no state is pushed.
                continue;
            }
            const QString mismatch = registry_mismatch(*window);
            QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
            const int after = registry.operation_history.size();
            // No edit may add more than one history step.
            QVERIFY(after - before <= 1);
            if (after > before)
                states << snapshot(*window);
            else if (snapshot(*window).sorted() != states.last().sorted()) // joined into the newest step
                states.last() = snapshot(*window);
        }
        const Snapshot final_state = snapshot(*window);
        const int steps = window->shape_manager->operation_history.size();
        // There is one history entry per state after the first.
        QCOMPARE(steps, states.size() - 1);
        // undone records the exact rows after each undo, so redo can be checked against them,
        // order included.
        QVector<Snapshot> undone{final_state};
        for (int i = states.size() - 2; i >= 0; --i) {
            window->_undo_last_shape();
            QCOMPARE(snapshot(*window).sorted(), states.at(i).sorted());
            QVERIFY(registry_mismatch(*window).isEmpty());
            undone.prepend(snapshot(*window));
        }
        QCOMPARE(last_tip(*window).isEmpty(), false);
        // The history is empty now, so one more undo must change nothing and only show the
        // nothing-to-undo tip.
        window->_undo_last_shape();
        QCOMPARE(last_tip(*window), QStringLiteral("没有可撤销的操作"));
        // Redo undoes each undo exactly, the order of the list included.
        for (int i = 1; i < undone.size(); ++i) {
            window->edit_commands->redo_last_edit();
            // Unsorted rows: each redo must restore the list order that held before the matching
            // undo.
            QCOMPARE(snapshot(*window).rows, undone.at(i).rows);
            QVERIFY(registry_mismatch(*window).isEmpty());
        }
        QCOMPARE(snapshot(*window).rows, final_state.rows);
        // Past the newest step, redo has nothing left to do.
        window->edit_commands->redo_last_edit();
        QCOMPARE(last_tip(*window), QStringLiteral("没有可重做的操作"));
    }

    // A real drag, at two zoom levels: Ctrl+Z puts the selection back exactly
    // and Ctrl+Y moves it again.
    void mouse_drag_then_undo_data()
    {
        QTest::addColumn<int>("zoom_steps");
        // Rows give the number of zoom-in clicks: none, or three.
        QTest::newRow("100%") << 0;
        QTest::newRow("zoomed in") << 3;
    }

    void mouse_drag_then_undo()
    {
        QFETCH(int, zoom_steps);
        load();
        for (int i = 0; i < zoom_steps; ++i)
            window->zoom_in_btn->click();
        ShapeItem* shape = drop(SHAPE_RECT, {300.3, 200.7});
        const QPointF dropped = shape->pos();
        window->scene->clearSelection();
        QWidget* viewport = window->view->viewport();
        // The press lands on the shape's centre. With the selection cleared first, one press both
        // selects and drags.
        const QPoint from = on_view(shape->region().center());
        QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, from);
        // Six moves of 10 px right and 5 px down, ending at (60, 30) from the press, where the
        // release happens.
        for (int dx = 10; dx <= 60; dx += 10)
            send_mouse_move(viewport, from + QPoint(dx, dx / 2));
        QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, from + QPoint(60, 30));
        const QPointF moved = shape->pos();
        QVERIFY(moved != dropped);
        QStringList tags;
        for (const HistoryEntry& entry : window->shape_manager->operation_history)
            tags << entry.tag;
        // The drop and the drag are recorded once each: a drag is one step however many moves it
        // had.
        QCOMPARE(tags, (QStringList{UNDO_ADD, UNDO_MOVE}));

        window->view->setFocus();
        QTest::keyClick(window->view, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(shape->pos(), dropped);
        QCOMPARE(last_tip(*window), QStringLiteral("已撤销移动选区"));
        QTest::keyClick(window->view, Qt::Key_Y, Qt::ControlModifier);
        QCOMPARE(shape->pos(), moved);
        // Redoing the only undone step leaves nothing to redo.
        QVERIFY(!window->redo_action->isEnabled());
        // Ctrl+Shift+Z also redoes. With nothing to redo it only shows the tip and leaves the
        // shape where it is.
        QTest::keyClick(window->view, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(last_tip(*window), QStringLiteral("没有可重做的操作"));
        QCOMPARE(shape->pos(), moved);
    }

    void mouse_resize_is_one_step()
    {
        load();
        ShapeItem* shape = drop(SHAPE_RECT, {300, 200});
        const ShapeGeometry dropped = geometry_of(*shape);
        QWidget* viewport = window->view->viewport();
        // Selected already: a press on the right band starts a resize.
        const QPoint from = on_view(shape->mapToScene(QPointF(197, 50)));
        QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, from);
        QVERIFY(shape->resizing);
        for (int dx : {5, 20, 45})
            send_mouse_move(viewport, from + QPoint(dx, 0));
        QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, from + QPoint(45, 0));
        // Worked: 200 + 45 = 245 after dragging the right edge 45 view pixels at 100%.
        QCOMPARE(shape->rect().width(), 245.0);
        // Two steps: the drop, and one resize for the whole drag.
        QCOMPARE(window->shape_manager->operation_history.size(), 2);
        window->_undo_last_shape();
        QCOMPARE(geometry_of(*shape), dropped);
        QCOMPARE(shape->width, 200.0);
        QCOMPARE(last_tip(*window), QStringLiteral("已撤销调整大小"));
    }

    // Arrows move by 1 image pixel and Shift+arrows by 10 at any zoom; runs
    // of key moves of the same selections are one step.
    void arrow_keys_data()
    {
        QTest::addColumn<int>("zoom_steps");
        QTest::newRow("100%") << 0;
        // A negative count means that many zoom-out clicks.
        QTest::newRow("zoomed out") << -4;
    }

    void arrow_keys()
    {
        QFETCH(int, zoom_steps);
        load();
        for (int i = 0; i < std::abs(zoom_steps); ++i)
            (zoom_steps > 0 ? window->zoom_in_btn : window->zoom_out_btn)->click();
        ShapeItem* a = drop(SHAPE_SQUARE, {400, 300});
        ShapeItem* b = drop(SHAPE_CIRCLE, {100, 100});
        const QPointF a0 = a->pos();
        const QPointF b0 = b->pos();
        const int history = window->shape_manager->operation_history.size();
        window->view->setFocus();
        // The three keys move b, the shape just dropped, while a stays put: Right moves it 1,
        // Shift+Down 10, and W 5 up, for (1, 5) in all.
        QTest::keyClick(window->view, Qt::Key_Right);
        QTest::keyClick(window->view, Qt::Key_Down, Qt::ShiftModifier);
        QTest::keyClick(window->view, Qt::Key_W);
        QCOMPARE(b->pos(), b0 + QPointF(1, 10 - 5));
        QCOMPARE(a->pos(), a0);
        // Three key moves of the same selection join into one history step.
        QCOMPARE(window->shape_manager->operation_history.size(), history + 1);
        // Another selection: a step of its own.
        select_only({a});
        QTest::keyClick(window->view, Qt::Key_Left, Qt::ShiftModifier);
        QCOMPARE(a->pos(), a0 + QPointF(-10, 0));
        // Moving a different selection starts a step of its own.
        QCOMPARE(window->shape_manager->operation_history.size(), history + 2);
        window->_undo_last_shape();
        window->_undo_last_shape();
        // Two undos reverse both key steps.
        QCOMPARE(a->pos(), a0);
        QCOMPARE(b->pos(), b0);
    }

    void arrows_scroll_the_view_with_nothing_selected()
    {
        load();
        // Six zoom-ins make the image wider than the view, so the horizontal bar has a range.
        for (int i = 0; i < 6; ++i)
            window->zoom_in_btn->click();
        window->scene->clearSelection();
        QScrollBar* bar = window->view->horizontalScrollBar();
        bar->setValue(bar->minimum());
        window->view->setFocus();
        QVERIFY(bar->maximum() > bar->minimum());
        QTest::keyClick(window->view, Qt::Key_Right);
        // With nothing selected, an arrow key scrolls the view instead of nudging.
        QVERIFY(bar->value() > bar->minimum());
    }

    // Without the preference, moves are no undo steps: Ctrl+Z takes back the
    // newest addition, as it always has.
    void moves_are_no_steps_by_default()
    {
        // Set before loading, since init turned it on.
        test_preferences().set_undo_geometry(false);
        load();
        ShapeItem* a = drop(SHAPE_SQUARE, {400, 300});
        ShapeItem* b = drop(SHAPE_SQUARE, {100, 100});
        window->view->setFocus();
        // Neither the Right key nor the reported move of a adds a step: the history holds only the
        // two drops.
        QTest::keyClick(window->view, Qt::Key_Right);
        const ShapeGeometry start = geometry_of(*a);
        a->moveBy(30, 0);
        window->selections_moved({a}, {start});
        QCOMPARE(window->shape_manager->operation_history.size(), 2);
        // Undo takes back the newest addition, b, and leaves a's move in place.
        window->_undo_last_shape();
        QCOMPARE(window->shape_manager->shapes, QList<ShapeItem*>{a});
        QVERIFY(!b->scene());
        QCOMPARE(a->pos(), start.pos + QPointF(30, 0));
        // Redo of the addition does not need the preference.
        window->edit_commands->redo_last_edit();
        // Redo puts b back at the end of the list and on the scene.
        QCOMPARE(window->shape_manager->shapes, (QList<ShapeItem*>{a, b}));
        QCOMPARE(b->scene(), window->scene);
    }

    void select_all_takes_registered_selections_only()
    {
        load();
        ShapeItem* a = drop(SHAPE_SQUARE, {400, 300});
        ShapeItem* b = drop(SHAPE_RECT, {100, 100});
        // Checking the circle preview puts a preview shape on the scene, which select all must
        // skip.
        window->preview_checkboxes[SHAPE_CIRCLE]->setChecked(true);
        window->view->setFocus();
        QTest::keyClick(window->view, Qt::Key_A, Qt::ControlModifier);
        QVERIFY(a->isSelected() && b->isSelected());
        QVERIFY(!window->visible_preview(SHAPE_CIRCLE)->isSelected());
        // The status bar counts only the two registered selections.
        QCOMPARE(window->selection_status->text(), QStringLiteral("已选 2 个选区"));
        QCOMPARE(window->count_status->text(), QStringLiteral("选区数: 2"));
    }

    void properties_dialog_edits_in_one_step()
    {
        load();
        ShapeItem* shape = drop(SHAPE_RECT, {300, 200});
        // The radius is set before the snapshot, so undo must restore it too.
        shape->corner_radius = 4;
        const ShapeGeometry dropped = geometry_of(*shape);
        on_next_modal<SelectionPropertiesDialog>([](SelectionPropertiesDialog* dialog) {
            QCOMPARE(dialog->type_field->text(), SHAPE_RECT);
            // Worked: dropped at 300 with width 200, the left edge is 300 − 100 = 200.
            QCOMPARE(dialog->x_spin->value(), 200.0);
            dialog->x_spin->setValue(12.5);
            dialog->width_spin->setValue(99999); // held to the image width
            dialog->corner_spin->setValue(30);
            dialog->accept();
        });
        window->view->setFocus();
        QTest::keyClick(window->view, Qt::Key_Return);
        // x 12.5 as typed, width held at 800, and top 150 and height 100 unchanged.
        QCOMPARE(shape->region(), QRectF(12.5, 150, 800, 100));
        QCOMPARE(shape->corner_radius, 30);
        // Status values are shown with one decimal place.
        QCOMPARE(window->selection_status->text(), QStringLiteral("X: 12.5  Y: 150.0  宽: 800.0  高: 100.0"));
        window->_undo_last_shape();
        QCOMPARE(geometry_of(*shape), dropped);
        QCOMPARE(last_tip(*window), QStringLiteral("已撤销修改选区属性"));

        // Cancel, and OK without an edit, change nothing and record nothing.
        const int history = window->shape_manager->operation_history.size();
        // The first pass changes x and cancels. The second sets x to its current 200 and accepts.
        for (bool ok : {false, true}) {
            on_next_modal<SelectionPropertiesDialog>([ok](SelectionPropertiesDialog* dialog) {
                dialog->x_spin->setValue(ok ? 200.0 : 1.0);
                ok ? dialog->accept() : dialog->reject();
            });
            window->edit_commands->edit_selected_shape();
            QCOMPARE(geometry_of(*shape), dropped);
            // Neither pass changes the shape or adds a history step.
            QCOMPARE(window->shape_manager->operation_history.size(), history);
        }
    }

    void properties_need_exactly_one_selection()
    {
        load();
        drop(SHAPE_RECT, {300, 200});
        drop(SHAPE_RECT, {100, 100});
        // Two selections are selected, so the properties dialog refuses and shows a tip.
        window->edit_commands->select_all_shapes();
        window->edit_commands->edit_selected_shape();
        QCOMPARE(last_tip(*window), QStringLiteral("请先选中一个选区"));
    }

    void status_bar_shows_the_pointer_over_the_image()
    {
        load();
        QWidget* viewport = window->view->viewport();
        // Mapping to the view and back gives the scene point the pointer really sits on after
        // integer rounding. The status shows its floor.
        const QPoint over = on_view({120.6, 45.2});
        const QPointF scene_point = window->view->mapToScene(over);
        send_mouse_move(viewport, over, Qt::NoButton);
        QCOMPARE(window->pointer_status->text(), QStringLiteral("位置: %1, %2")
                                                     .arg(std::floor(scene_point.x()))
                                                     .arg(std::floor(scene_point.y())));
        // A point left of the image blanks the pointer status.
        send_mouse_move(viewport, on_view({-20, 45}), Qt::NoButton);
        QCOMPARE(window->pointer_status->text(), QString());
        // The window must still have its default size of 1200×800.
        QCOMPARE(window->size(), QSize(1200, 800));
    }
};

QTEST_MAIN(TestWindowEdit)
#include "tst_window_edit.moc"
