/*
 * Keeps the export list of selections, the default size of each shape type and an undo history.
 * Each add, remove or non-empty clear appends one tagged entry, and undo_last() pops the newest
 * entry and reverses it on shapes. The registry never touches the scene; discard_history() and the
 * destructor delete only the selections that are named here but off the scene.
 */
#include "shape_manager.h"

#include "config.h"
#include "errors.h"
#include "shape_item.h"

#include <QSet>

const QString UNDO_ADD = QStringLiteral("add");
const QString UNDO_DELETE = QStringLiteral("delete");
const QString UNDO_CLEAR_ALL = QStringLiteral("clear_all");

ShapeManager::ShapeManager()
{
    shape_configs.insert(SHAPE_SQUARE, {DEFAULT_SHAPE_WIDTH, DEFAULT_SHAPE_WIDTH, 0});
    shape_configs.insert(SHAPE_RECT, {DEFAULT_SHAPE_WIDTH, 100, 0});
    shape_configs.insert(SHAPE_CIRCLE, {DEFAULT_SHAPE_WIDTH, DEFAULT_SHAPE_WIDTH, 0});
}

ShapeManager::~ShapeManager()
{
    delete_off_scene_selections();
}

ShapeItem* ShapeManager::create_shape(const QString& shape_type)
{
    // contains() first: QMap::value() would quietly give a 0 x 0 selection.
    if (!shape_configs.contains(shape_type))
        throw AppError(QStringLiteral("未知的形状类型: \"%1\"").arg(shape_type));
    const ShapeConfig config = shape_configs.value(shape_type);
    auto* shape = new ShapeItem(shape_type, config.width, config.height);
    // Only corner-capable types take the configured radius; other types are left as constructed.
    if (is_corner_capable(shape_type))
        shape->corner_radius = config.corner_radius;
    return shape;
}

void ShapeManager::add_shape(ShapeItem* shape)
{
    shapes.append(shape);
    operation_history.append({UNDO_ADD, {shape}});
}

bool ShapeManager::remove_shape(ShapeItem* shape)
{
    // A pointer that is not in shapes records nothing, so a failed removal leaves no undo entry.
    if (!shapes.removeOne(shape))
        return false;
    operation_history.append({UNDO_DELETE, {shape}});
    return true;
}

void ShapeManager::clear_shapes()
{
    // An empty clear records no entry, so undo never pops a clear_all that restores nothing.
    if (shapes.isEmpty())
        return;
    operation_history.append({UNDO_CLEAR_ALL, shapes});
    shapes.clear();
}

HistoryEntry ShapeManager::undo_last()
{
    if (operation_history.isEmpty())
        return {};
    HistoryEntry entry = operation_history.takeLast();
    if (entry.tag == UNDO_ADD)
        shapes.removeOne(entry.items.value(0));
    else
        shapes.append(entry.items);
    return entry;
}

void ShapeManager::discard_history()
{
    delete_off_scene_selections();
    operation_history.clear();
    shapes.clear();
}

// Every pointer named here is alive: off-scene selections are deleted only
// by this registry, and on-scene ones only by the scene clear that follows
// discard_history().
void ShapeManager::delete_off_scene_selections()
{
    // The set merges every pointer named in shapes and the history, so a selection named in
    // several entries is deleted once.
    QSet<ShapeItem*> named(shapes.begin(), shapes.end());
    for (const HistoryEntry& entry : qAsConst(operation_history))
        named.unite(QSet<ShapeItem*>(entry.items.begin(), entry.items.end()));
    for (ShapeItem* shape : qAsConst(named)) {
        if (shape && !shape->scene())
            delete_selection(shape);
    }
}
