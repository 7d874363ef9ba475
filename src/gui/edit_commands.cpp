/*
 * Carries out the editing commands on the registered selections: the ShapeManager registry changes
 * its list and history, the code keeps the QGraphicsScene in step by adding or removing the items
 * involved, and the CommandHost gets tips and change notices. Undo and redo take a HistoryEntry
 * from the registry, and its tag decides whether the entry's items go onto or off the scene; a
 * table keyed by tag gives the log and tip texts. Moves, nudges, resizes and property edits enter
 * the history only while Preferences::undo_geometry() is on, though a rename is always recorded.
 * Which shapes are selected is read from the scene, topmost first.
 */
#include "edit_commands.h"

#include "command_host.h"
#include "logging.h"
#include "preferences.h"
#include "properties_dialog.h"
#include "shape_manager.h"
#include "shapes.h"

#include <QGraphicsScene>

#include <algorithm>

namespace {

// What undoing or redoing an entry tells the user: the log line and the tip,
// with %1 the number of registered selections afterwards and %2 the number
// of selections the entry names.
struct HistoryTexts
{
    // Matched against HistoryEntry::tag by history_texts.
    QString tag;
    QString undo_log;
    // Source texts marked with QT_TRANSLATE_NOOP for extraction; they are passed through tr() only
    // where they are shown.
    const char* undo_tip = "";
    QString redo_log;
    const char* redo_tip = "";
};

// Linear search of a table built once, on the first call.
const HistoryTexts& history_texts(const QString& tag)
{
    static const QVector<HistoryTexts> table = {
        {UNDO_ADD, QStringLiteral("已撤销添加形状，当前剩余形状数: %1"), QT_TRANSLATE_NOOP("EditCommands", "已撤销添加选区"),
         QStringLiteral("已重做添加形状，当前形状数: %1"), QT_TRANSLATE_NOOP("EditCommands", "已重做添加选区")},
        {UNDO_DELETE, QStringLiteral("已撤销删除形状，当前剩余形状数: %1"), QT_TRANSLATE_NOOP("EditCommands", "已恢复删除的选区"),
         QStringLiteral("已重做删除形状，当前剩余形状数: %1"), QT_TRANSLATE_NOOP("EditCommands", "已重做删除选区")},
        {UNDO_CLEAR_ALL, QStringLiteral("已撤销清除所有，恢复%2个形状"), QT_TRANSLATE_NOOP("EditCommands", "已恢复%2个选区"),
         QStringLiteral("已重做清除所有，清除%2个形状"), QT_TRANSLATE_NOOP("EditCommands", "已重做清除所有选区")},
        {UNDO_PLACE, QStringLiteral("已撤销放置%2个形状，当前剩余形状数: %1"), QT_TRANSLATE_NOOP("EditCommands", "已撤销放置%2个选区"),
         QStringLiteral("已重做放置%2个形状，当前形状数: %1"), QT_TRANSLATE_NOOP("EditCommands", "已重做放置%2个选区")},
        {UNDO_MOVE, QStringLiteral("已撤销移动%2个形状"), QT_TRANSLATE_NOOP("EditCommands", "已撤销移动选区"),
         QStringLiteral("已重做移动%2个形状"), QT_TRANSLATE_NOOP("EditCommands", "已重做移动选区")},
        {UNDO_RESIZE, QStringLiteral("已撤销调整大小"), QT_TRANSLATE_NOOP("EditCommands", "已撤销调整大小"),
         QStringLiteral("已重做调整大小"), QT_TRANSLATE_NOOP("EditCommands", "已重做调整大小")},
        {UNDO_EDIT, QStringLiteral("已撤销修改选区属性"), QT_TRANSLATE_NOOP("EditCommands", "已撤销修改选区属性"),
         QStringLiteral("已重做修改选区属性"), QT_TRANSLATE_NOOP("EditCommands", "已重做修改选区属性")},
    };
    static const HistoryTexts none;
    for (const HistoryTexts& texts : table) {
        if (texts.tag == tag)
            return texts;
    }
    // A tag missing from the table gets this default entry, whose log texts and tips are all
    // empty.
    return none;
}

// Plain replace() instead of arg(), so a text may use %2 without %1. For example,
// "已撤销放置%2个形状，当前剩余形状数: %1" with count 5 and named 3 gives "已撤销放置3个形状，当前剩余形状数: 5".
QString filled(const QString& text, int count, int named)
{
    QString out = text;
    return out.replace(QStringLiteral("%1"), QString::number(count)).replace(QStringLiteral("%2"), QString::number(named));
}

// Entries that take their selections away when undone, and bring them back when redone.
bool adds_selections(const QString& tag)
{
    // Move, resize and edit entries are in neither group, so undoing or redoing them changes no
    // scene membership.
    return tag == UNDO_ADD || tag == UNDO_PLACE;
}

bool removes_selections(const QString& tag)
{
    return tag == UNDO_DELETE || tag == UNDO_CLEAR_ALL;
}

} // namespace

EditCommands::EditCommands(ShapeManager& registry, QGraphicsScene* scene, Preferences& preferences,
                           CommandHost& host)
    : registry_(registry)
    , scene_(scene)
    , preferences_(preferences)
    , host_(host)
{
}

// ---------------------------------------------------------------- undo and redo

void EditCommands::put_on_scene(const QList<ShapeItem*>& shapes)
{
    // Items already on scene_ are skipped; QGraphicsScene::addItem takes an item out of any other
    // scene before adding it.
    for (ShapeItem* shape : shapes) {
        if (shape->scene() != scene_)
            scene_->addItem(shape);
    }
}

void EditCommands::take_off_scene(const QList<ShapeItem*>& shapes)
{
    for (ShapeItem* shape : shapes) {
        if (shape->scene())
            shape->scene()->removeItem(shape);
    }
}

void EditCommands::undo_last_shape()
{
    const HistoryEntry entry = registry_.undo();
    // The registry hands back an entry with an empty tag when its history has nothing to undo.
    if (entry.tag.isEmpty()) {
        LOG_WARNING(QStringLiteral("没有可撤销的操作"));
        host_.show_error_tip(tr("没有可撤销的操作"));
        return;
    }
    // An undone addition stays off the scene, kept for redo.
    if (adds_selections(entry.tag))
        take_off_scene(entry.items);
    else if (removes_selections(entry.tag))
        put_on_scene(entry.items);
    const HistoryTexts& texts = history_texts(entry.tag);
    // Counted after the registry's undo, so the texts give the number of registered selections
    // left.
    const int count = registry_.shapes.size();
    LOG_INFO(filled(texts.undo_log, count, entry.items.size()));
    host_.show_success_tip(filled(tr(texts.undo_tip), count, entry.items.size()));
    host_.selections_changed();
}

void EditCommands::redo_last_edit()
{
    const HistoryEntry entry = registry_.redo();
    if (entry.tag.isEmpty()) {
        LOG_WARNING(QStringLiteral("没有可重做的操作"));
        host_.show_error_tip(tr("没有可重做的操作"));
        return;
    }
    if (adds_selections(entry.tag))
        put_on_scene(entry.items);
    else if (removes_selections(entry.tag))
        take_off_scene(entry.items);
    const HistoryTexts& texts = history_texts(entry.tag);
    const int count = registry_.shapes.size();
    LOG_INFO(filled(texts.redo_log, count, entry.items.size()));
    host_.show_success_tip(filled(tr(texts.redo_tip), count, entry.items.size()));
    host_.selections_changed();
}

// Moves, resizes and property edits are undo steps only while the user has
// asked for it: by default undo takes back additions and removals alone.
void EditCommands::record_moves(const QList<ShapeItem*>& items, const QVector<ShapeGeometry>& before)
{
    // The host is told of the change whether or not the move entered the history.
    if (preferences_.undo_geometry())
        registry_.record_geometry(UNDO_MOVE, items, before);
    host_.selections_changed();
}

void EditCommands::record_resize(ShapeItem* item, const ShapeGeometry& before)
{
    if (preferences_.undo_geometry())
        registry_.record_geometry(UNDO_RESIZE, {item}, {before});
    host_.selections_changed();
}

// ---------------------------------------------------------------- registry commands

void EditCommands::clear_all_shapes()
{
    if (registry_.shapes.isEmpty()) {
        host_.show_error_tip(tr("没有可清除的选区"));
        return;
    }
    // A copy taken before clear_shapes(), so the cleared items can still be taken off the scene
    // afterwards.
    const QList<ShapeItem*> cleared = registry_.shapes;
    registry_.clear_shapes();
    // Registered selections are exactly the non-preview ones on the scene;
    // the history now owns them.
    for (ShapeItem* shape : cleared) {
        if (shape->scene())
            shape->scene()->removeItem(shape);
    }
    host_.show_success_tip(tr("已清除所有选区"));
}

QList<ShapeItem*> EditCommands::selected_shapes() const
{
    QList<ShapeItem*> selected;
    // DescendingOrder puts the topmost items first; as_shape drops scene items that are not
    // shapes.
    for (QGraphicsItem* item : scene_->items(Qt::DescendingOrder)) {
        ShapeItem* shape = as_shape(item);
        if (shape && shape->isSelected())
            selected << shape;
    }
    return selected;
}

void EditCommands::clear_selected_shape()
{
    QList<ShapeItem*> doomed;
    for (ShapeItem* shape : selected_shapes()) {
        // Preview shapes are never cleared by this command.
        if (!shape->is_preview)
            doomed << shape;
    }
    if (doomed.isEmpty()) {
        host_.show_error_tip(tr("请先选中要清除的选区"));
        return;
    }
    // Later registrations first, so that undoing them all restores the
    // list's old relative order.
    const QList<ShapeItem*>& shapes = registry_.shapes;
    // For example, with shapes [A, B, C] and A and C selected, C is removed before A; undo then
    // brings back A and then C, which gives [A, C] again. An unregistered shape has index -1 and
    // sorts last.
    std::stable_sort(doomed.begin(), doomed.end(),
                     [&shapes](ShapeItem* a, ShapeItem* b) { return shapes.indexOf(a) > shapes.indexOf(b); });
    for (ShapeItem* shape : doomed) {
        // Taken off the scene before the registry lets go of it, so the scene never holds a
        // deleted item.
        scene_->removeItem(shape);
        if (!registry_.remove_shape(shape))
            delete_selection(shape); // not registered, so nothing keeps it
    }
    host_.show_success_tip(tr("已清除%1个选区").arg(doomed.size()));
}


QList<ShapeItem*> EditCommands::selected_registered_shapes() const
{
    QList<ShapeItem*> selected;
    for (ShapeItem* shape : selected_shapes()) {
        if (registry_.shapes.contains(shape))
            selected << shape;
    }
    return selected;
}

void EditCommands::select_all_shapes()
{
    // Clearing first drops any previews or other items from the selection, leaving only the
    // registered shapes selected.
    scene_->clearSelection();
    for (ShapeItem* shape : registry_.shapes)
        shape->setSelected(true);
}

// ---------------------------------------------------------------- moving by keys

void EditCommands::nudge_selected(qreal dx, qreal dy)
{
    const QList<ShapeItem*> selected = selected_shapes();
    QVector<ShapeGeometry> before;
    for (ShapeItem* shape : selected) {
        // Each shape's geometry is taken just before its own move, so before lines up index for
        // index with selected.
        before << geometry_of(*shape);
        shape->moveBy(dx, dy);
    }
    if (preferences_.undo_geometry())
        registry_.record_key_move(selected, before);
    host_.selections_changed();
}

// ---------------------------------------------------------------- properties

void EditCommands::edit_selected_shape()
{
    const QList<ShapeItem*> selected = selected_registered_shapes();
    // Exactly one registered selection is required; previews and several selected shapes both get
    // the tip.
    if (selected.size() != 1) {
        host_.show_error_tip(tr("请先选中一个选区"));
        return;
    }
    ShapeItem* shape = selected.first();
    const QRectF region = shape->region();
    SelectionProperties current{region.x(), region.y(), region.width(), region.height(), shape->corner_radius};
    current.name = shape->name();
    current.angle = shape->angle();
    // image_size may be left unset; the dialog then gets an invalid QSize().
    SelectionPropertiesDialog dialog(shape->shape_type, current, image_size ? image_size() : QSize(),
                                     host_.dialog_parent());
    if (dialog.exec() != QDialog::Accepted)
        return;
    // The dialog is modal, but a test or a timer may have changed the
    // canvas meanwhile: the selection must still be registered.
    if (!registry_.shapes.contains(shape))
        return;
    const SelectionProperties values = dialog.values();
    const ShapeGeometry before = geometry_of(*shape);
    ShapeGeometry after = before;
    // Region kept as typed: the rectangle keeps its offset from the position.
    after.rect = QRectF(before.rect.topLeft(), QSizeF(values.width, values.height));
    after.pos = QPointF(values.x, values.y) - before.rect.topLeft();
    after.corner_radius = values.corner_radius;
    after.name = values.name;
    after.angle = values.angle;
    // Unchanged values leave no history entry, tip or change notice.
    if (after == before)
        return;
    apply_geometry(*shape, after);
    // A new name can always be undone, whatever the preference says of geometry.
    if (preferences_.undo_geometry() || after.name != before.name)
        registry_.record_geometry(UNDO_EDIT, {shape}, {before});
    LOG_INFO(QStringLiteral("选区属性已修改: (%1, %2) %3x%4")
                 .arg(values.x)
                 .arg(values.y)
                 .arg(values.width)
                 .arg(values.height));
    host_.show_success_tip(tr("选区属性已修改"));
    host_.selections_changed();
}

// ---------------------------------------------------------------- placing

void EditCommands::place_new_selection(ShapeItem* shape)
{
    // Added to the scene before it is registered, so the registry's entry names an item that is
    // already shown.
    scene_->addItem(shape);
    registry_.add_shape(shape);
    scene_->clearSelection();
    shape->setSelected(true);
    host_.selections_placed();
}

QList<ShapeItem*> EditCommands::place_selections(const QList<Selection>& placed)
{
    QList<ShapeItem*> added;
    for (const Selection& p : placed) {
        auto* shape = new ShapeItem(p.shape_type, p.width, p.height);
        shape->setPos(p.x, p.y);
        // Only shape types that can have corners take the radius; the others keep the radius
        // ShapeItem starts with.
        if (is_corner_capable(p.shape_type))
            shape->corner_radius = p.corner_radius;
        shape->set_name(p.name);
        shape->set_angle(p.angle);
        scene_->addItem(shape);
        added << shape;
    }
    // Registered in one call after the loop, which is what makes the whole batch a single undo
    // step.
    registry_.add_shapes(added);
    scene_->clearSelection();
    for (ShapeItem* shape : added)
        shape->setSelected(true);
    LOG_INFO(QStringLiteral("已放置 %1 个选区，当前总形状数: %2").arg(added.size()).arg(registry_.shapes.size()));
    host_.selections_changed();
    host_.selections_placed();
    return added;
}
