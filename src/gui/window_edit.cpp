#include "main_window.h"

#include "custom_view.h"
#include "image_processor.h"
#include "logging.h"
#include "properties_dialog.h"
#include "shape_manager.h"

#include <QGraphicsScene>
#include <QTimer>

#include <algorithm>

namespace {

// What undoing or redoing an entry tells the user: the log line and the tip,
// with %1 the number of registered selections afterwards and %2 the number
// of selections the entry names.
struct HistoryTexts
{
    QString tag;
    QString undo_log;
    QString undo_tip;
    QString redo_log;
    QString redo_tip;
};

const HistoryTexts& history_texts(const QString& tag)
{
    static const QVector<HistoryTexts> table = {
        {UNDO_ADD, QStringLiteral("已撤销添加形状，当前剩余形状数: %1"), QStringLiteral("已撤销添加选区"),
         QStringLiteral("已重做添加形状，当前形状数: %1"), QStringLiteral("已重做添加选区")},
        {UNDO_DELETE, QStringLiteral("已撤销删除形状，当前剩余形状数: %1"), QStringLiteral("已恢复删除的选区"),
         QStringLiteral("已重做删除形状，当前剩余形状数: %1"), QStringLiteral("已重做删除选区")},
        {UNDO_CLEAR_ALL, QStringLiteral("已撤销清除所有，恢复%2个形状"), QStringLiteral("已恢复%2个选区"),
         QStringLiteral("已重做清除所有，清除%2个形状"), QStringLiteral("已重做清除所有选区")},
        {UNDO_PLACE, QStringLiteral("已撤销放置%2个形状，当前剩余形状数: %1"), QStringLiteral("已撤销放置%2个选区"),
         QStringLiteral("已重做放置%2个形状，当前形状数: %1"), QStringLiteral("已重做放置%2个选区")},
        {UNDO_MOVE, QStringLiteral("已撤销移动%2个形状"), QStringLiteral("已撤销移动选区"),
         QStringLiteral("已重做移动%2个形状"), QStringLiteral("已重做移动选区")},
        {UNDO_RESIZE, QStringLiteral("已撤销调整大小"), QStringLiteral("已撤销调整大小"),
         QStringLiteral("已重做调整大小"), QStringLiteral("已重做调整大小")},
        {UNDO_EDIT, QStringLiteral("已撤销修改选区属性"), QStringLiteral("已撤销修改选区属性"),
         QStringLiteral("已重做修改选区属性"), QStringLiteral("已重做修改选区属性")},
    };
    static const HistoryTexts none;
    for (const HistoryTexts& texts : table) {
        if (texts.tag == tag)
            return texts;
    }
    return none;
}

QString filled(const QString& text, int count, int named)
{
    QString out = text;
    return out.replace(QStringLiteral("%1"), QString::number(count)).replace(QStringLiteral("%2"), QString::number(named));
}

// Entries that take their selections away when undone, and bring them back when redone.
bool adds_selections(const QString& tag)
{
    return tag == UNDO_ADD || tag == UNDO_PLACE;
}

bool removes_selections(const QString& tag)
{
    return tag == UNDO_DELETE || tag == UNDO_CLEAR_ALL;
}

} // namespace

// ---------------------------------------------------------------- undo and redo

void ImageCropperWindow::put_on_scene(const QList<ShapeItem*>& shapes)
{
    for (ShapeItem* shape : shapes) {
        if (shape->scene() != scene)
            scene->addItem(shape);
    }
}

void ImageCropperWindow::take_off_scene(const QList<ShapeItem*>& shapes)
{
    for (ShapeItem* shape : shapes) {
        if (shape->scene())
            shape->scene()->removeItem(shape);
    }
}

void ImageCropperWindow::_undo_last_shape()
{
    const HistoryEntry entry = shape_manager->undo();
    if (entry.tag.isEmpty()) {
        LOG_WARNING(QStringLiteral("没有可撤销的操作"));
        _show_error_tip(QStringLiteral("没有可撤销的操作"));
        return;
    }
    // An undone addition stays off the scene, kept for redo.
    if (adds_selections(entry.tag))
        take_off_scene(entry.items);
    else if (removes_selections(entry.tag))
        put_on_scene(entry.items);
    const HistoryTexts& texts = history_texts(entry.tag);
    const int count = shape_manager->shapes.size();
    LOG_INFO(filled(texts.undo_log, count, entry.items.size()));
    _show_success_tip(filled(texts.undo_tip, count, entry.items.size()));
    refresh_status();
}

void ImageCropperWindow::redo_last_edit()
{
    const HistoryEntry entry = shape_manager->redo();
    if (entry.tag.isEmpty()) {
        LOG_WARNING(QStringLiteral("没有可重做的操作"));
        _show_error_tip(QStringLiteral("没有可重做的操作"));
        return;
    }
    if (adds_selections(entry.tag))
        put_on_scene(entry.items);
    else if (removes_selections(entry.tag))
        take_off_scene(entry.items);
    const HistoryTexts& texts = history_texts(entry.tag);
    const int count = shape_manager->shapes.size();
    LOG_INFO(filled(texts.redo_log, count, entry.items.size()));
    _show_success_tip(filled(texts.redo_tip, count, entry.items.size()));
    refresh_status();
}

// Moves, resizes and property edits are undo steps only while the user has
// asked for it: by default undo takes back additions and removals alone.
void ImageCropperWindow::selections_moved(const QList<ShapeItem*>& items, const QVector<ShapeGeometry>& before)
{
    if (preferences.undo_geometry())
        shape_manager->record_geometry(UNDO_MOVE, items, before);
    refresh_status();
}

void ImageCropperWindow::selection_resized(ShapeItem* item, const ShapeGeometry& before)
{
    if (preferences.undo_geometry())
        shape_manager->record_geometry(UNDO_RESIZE, {item}, {before});
    refresh_status();
}

// ---------------------------------------------------------------- registry commands

void ImageCropperWindow::_clear_all_shapes()
{
    if (shape_manager->shapes.isEmpty()) {
        _show_error_tip(QStringLiteral("没有可清除的选区"));
        return;
    }
    const QList<ShapeItem*> cleared = shape_manager->shapes;
    shape_manager->clear_shapes();
    // Registered selections are exactly the non-preview ones on the scene;
    // the history now owns them.
    for (ShapeItem* shape : cleared) {
        if (shape->scene())
            shape->scene()->removeItem(shape);
    }
    _show_success_tip(QStringLiteral("已清除所有选区"));
}

QList<ShapeItem*> ImageCropperWindow::selected_shapes() const
{
    QList<ShapeItem*> selected;
    for (QGraphicsItem* item : scene->items(Qt::DescendingOrder)) {
        ShapeItem* shape = as_shape(item);
        if (shape && shape->isSelected())
            selected << shape;
    }
    return selected;
}

void ImageCropperWindow::_clear_selected_shape()
{
    QList<ShapeItem*> doomed;
    for (ShapeItem* shape : selected_shapes()) {
        if (!shape->is_preview)
            doomed << shape;
    }
    if (doomed.isEmpty()) {
        _show_error_tip(QStringLiteral("请先选中要清除的选区"));
        return;
    }
    // Later registrations first, so that undoing them all restores the
    // list's old relative order.
    const QList<ShapeItem*>& shapes = shape_manager->shapes;
    std::stable_sort(doomed.begin(), doomed.end(),
                     [&shapes](ShapeItem* a, ShapeItem* b) { return shapes.indexOf(a) > shapes.indexOf(b); });
    for (ShapeItem* shape : doomed) {
        scene->removeItem(shape);
        if (!shape_manager->remove_shape(shape))
            delete_selection(shape); // not registered, so nothing keeps it
    }
    _show_success_tip(QStringLiteral("已清除%1个选区").arg(doomed.size()));
}


QList<ShapeItem*> ImageCropperWindow::selected_registered_shapes() const
{
    QList<ShapeItem*> selected;
    for (ShapeItem* shape : selected_shapes()) {
        if (shape_manager->shapes.contains(shape))
            selected << shape;
    }
    return selected;
}

void ImageCropperWindow::select_all_shapes()
{
    scene->clearSelection();
    for (ShapeItem* shape : shape_manager->shapes)
        shape->setSelected(true);
}

// ---------------------------------------------------------------- moving by keys

void ImageCropperWindow::_move_selected_shape(qreal dx, qreal dy)
{
    nudge_selected(dx, dy);
}

void ImageCropperWindow::nudge_selected(qreal dx, qreal dy)
{
    const QList<ShapeItem*> selected = selected_shapes();
    QVector<ShapeGeometry> before;
    for (ShapeItem* shape : selected) {
        before << geometry_of(*shape);
        shape->moveBy(dx, dy);
    }
    if (preferences.undo_geometry())
        shape_manager->record_key_move(selected, before);
    refresh_status();
}

// ---------------------------------------------------------------- properties

void ImageCropperWindow::selection_double_clicked(ShapeItem*)
{
    // After the click has been handled: a modal dialog opened inside the
    // scene's mouse handling would leave it holding the mouse.
    QTimer::singleShot(0, this, [this] { edit_selected_shape(); });
}

void ImageCropperWindow::edit_selected_shape()
{
    const QList<ShapeItem*> selected = selected_registered_shapes();
    if (selected.size() != 1) {
        _show_error_tip(QStringLiteral("请先选中一个选区"));
        return;
    }
    ShapeItem* shape = selected.first();
    const QRectF region = shape->region();
    const SelectionProperties current{region.x(), region.y(), region.width(), region.height(), shape->corner_radius};
    SelectionPropertiesDialog dialog(shape->shape_type, current, image_processor->image.size(), this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // The dialog is modal, but a test or a timer may have changed the
    // canvas meanwhile: the selection must still be registered.
    if (!shape_manager->shapes.contains(shape))
        return;
    const SelectionProperties values = dialog.values();
    const ShapeGeometry before = geometry_of(*shape);
    ShapeGeometry after = before;
    // Region kept as typed: the rectangle keeps its offset from the position.
    after.rect = QRectF(before.rect.topLeft(), QSizeF(values.width, values.height));
    after.pos = QPointF(values.x, values.y) - before.rect.topLeft();
    after.corner_radius = values.corner_radius;
    if (after == before)
        return;
    apply_geometry(*shape, after);
    if (preferences.undo_geometry())
        shape_manager->record_geometry(UNDO_EDIT, {shape}, {before});
    LOG_INFO(QStringLiteral("选区属性已修改: (%1, %2) %3x%4")
                 .arg(values.x)
                 .arg(values.y)
                 .arg(values.width)
                 .arg(values.height));
    _show_success_tip(QStringLiteral("选区属性已修改"));
    refresh_status();
}
