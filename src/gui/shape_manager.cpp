/*
 * Keeps the list of registered selections, the size configured for each shape type, and the undo
 * and redo histories. Each editing method changes the list (or reads geometry the caller already
 * changed) and pushes one entry; push empties the redo history, trims the oldest entries past
 * MAX_HISTORY and deletes off-scene selections that no kept entry names any more. undo and redo
 * reverse an entry by its tag: list changes for additions and removals, stored geometry for moves,
 * resizes and edits. take_out records where undone additions stood so that put_back can return
 * them to the same places.
 */
#include "shape_manager.h"

#include "config.h"
#include "errors.h"
#include "shape_item.h"
#include "shapes.h"

#include <QPair>
#include <QSet>

#include <algorithm>
#include <climits>
#include <functional>

// undo and redo compare these texts by value to decide how an entry is reversed, so each tag must
// stay distinct.
const QString UNDO_ADD = QStringLiteral("add");
const QString UNDO_DELETE = QStringLiteral("delete");
const QString UNDO_CLEAR_ALL = QStringLiteral("clear_all");
const QString UNDO_PLACE = QStringLiteral("place");
const QString UNDO_MOVE = QStringLiteral("move");
const QString UNDO_RESIZE = QStringLiteral("resize");
const QString UNDO_EDIT = QStringLiteral("edit");

namespace {

// Only these entries carry before and after geometry; the others change only the list.
bool changes_geometry(const HistoryEntry& entry)
{
    return entry.tag == UNDO_MOVE || entry.tag == UNDO_RESIZE || entry.tag == UNDO_EDIT;
}

// Bounded by both sizes, so vectors shorter than items restore only the aligned prefix.
void restore(const HistoryEntry& entry, const QVector<ShapeGeometry>& geometry)
{
    for (int i = 0; i < entry.items.size() && i < geometry.size(); ++i)
        apply_geometry(*entry.items.at(i), geometry.at(i));
}

void remove_all(QList<ShapeItem*>& list, const QList<ShapeItem*>& items)
{
    for (ShapeItem* item : items)
        list.removeOne(item);
}

// Takes items out of list; says where each stood (aligned with items).
QVector<int> take_out(QList<ShapeItem*>& list, const QList<ShapeItem*>& items)
{
    // indexOf gives -1 for an item not in the list; that -1 is kept in places and nothing is
    // removed for it.
    QVector<int> places;
    for (ShapeItem* item : items)
        places << list.indexOf(item);
    QVector<int> descending = places;
    // Removing from the highest index down keeps the lower indices valid: with places {1, 3},
    // removing 1 first would shift the item at 3 to 2.
    std::sort(descending.begin(), descending.end(), std::greater<int>());
    for (int place : descending) {
        if (place >= 0)
            list.removeAt(place);
    }
    return places;
}

// Puts items back where take_out found them: inserted from the lowest place
// up, each lands exactly there.
void put_back(QList<ShapeItem*>& list, const QList<ShapeItem*>& items, const QVector<int>& places)
{
    // Without one place per item (places empty, say), the items are appended instead.
    if (places.size() != items.size()) {
        list.append(items);
        return;
    }
    QVector<QPair<int, ShapeItem*>> by_place;
    for (int i = 0; i < items.size(); ++i)
        by_place.append({places.at(i) < 0 ? INT_MAX : places.at(i), items.at(i)});
    std::stable_sort(by_place.begin(), by_place.end(),
                     [](const QPair<int, ShapeItem*>& a, const QPair<int, ShapeItem*>& b) { return a.first < b.first; });
    // Worked case: [A,B,C,D] with B and D taken out leaves [A,C]; inserting B at 1 gives [A,B,C],
    // then D at 3 gives [A,B,C,D].
    for (const auto& [place, item] : by_place)
        list.insert(std::min(place, int(list.size())), item);
}

void add_named(QSet<ShapeItem*>& named, const QVector<HistoryEntry>& entries)
{
    for (const HistoryEntry& entry : entries)
        named.unite(QSet<ShapeItem*>(entry.items.begin(), entry.items.end()));
}

} // namespace

ShapeManager::ShapeManager()
{
    // Defaults: square and circle are DEFAULT_SHAPE_WIDTH on each side, the rectangle
    // DEFAULT_SHAPE_WIDTH by 100, all with radius 0.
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
    // Only types that is_corner_capable accepts take the configured radius; the rest keep the
    // item's own.
    if (is_corner_capable(shape_type))
        shape->corner_radius = config.corner_radius;
    return shape;
}

void ShapeManager::add_shape(ShapeItem* shape)
{
    shapes.append(shape);
    push({UNDO_ADD, {shape}, {}, {}, false, {}});
}

bool ShapeManager::remove_shape(ShapeItem* shape)
{
    // A selection not in the list records nothing and reports false.
    if (!shapes.removeOne(shape))
        return false;
    push({UNDO_DELETE, {shape}, {}, {}, false, {}});
    return true;
}

void ShapeManager::clear_shapes()
{
    if (shapes.isEmpty())
        return;
    // A copy is taken before the clear, so the entry keeps the old order.
    const QList<ShapeItem*> cleared = shapes;
    shapes.clear();
    push({UNDO_CLEAR_ALL, cleared, {}, {}, false, {}});
}

void ShapeManager::add_shapes(const QList<ShapeItem*>& added)
{
    if (added.isEmpty())
        return;
    shapes.append(added);
    push({UNDO_PLACE, added, {}, {}, false, {}});
}

void ShapeManager::record_geometry(const QString& tag, const QList<ShapeItem*>& items,
                                   const QVector<ShapeGeometry>& before)
{
    HistoryEntry entry{tag, {}, {}, {}, false, {}};
    // Items and before are paired by index; the excess of the longer list is ignored.
    for (int i = 0; i < items.size() && i < before.size(); ++i) {
        ShapeItem* item = items.at(i);
        const ShapeGeometry now = geometry_of(*item);
        // Unchanged or unregistered selections are skipped, so a click without a drag records
        // nothing.
        if (!shapes.contains(item) || now == before.at(i))
            continue;
        entry.items << item;
        entry.before << before.at(i);
        entry.after << now;
    }
    if (!entry.items.isEmpty())
        push(entry);
}

void ShapeManager::record_key_move(const QList<ShapeItem*>& items, const QVector<ShapeGeometry>& before)
{
    QList<ShapeItem*> moved;
    QVector<ShapeGeometry> start;
    for (int i = 0; i < items.size() && i < before.size(); ++i) {
        if (shapes.contains(items.at(i))) {
            moved << items.at(i);
            start << before.at(i);
        }
    }
    if (moved.isEmpty())
        return;
    // Joining keeps the first press's before and only refreshes after. Three arrow presses on one
    // selection therefore become one entry, undone in one step. The selections are compared as
    // sets, so their order does not matter.
    if (redo_history.isEmpty() && !operation_history.isEmpty()) {
        HistoryEntry& last = operation_history.last();
        if (last.key_move && QSet<ShapeItem*>(last.items.begin(), last.items.end())
                                 == QSet<ShapeItem*>(moved.begin(), moved.end())) {
            QVector<ShapeGeometry> now;
            for (ShapeItem* item : qAsConst(last.items))
                now << geometry_of(*item);
            last.after = now;
            return;
        }
    }
    // key_move set here is what lets the next key move join this entry.
    HistoryEntry entry{UNDO_MOVE, moved, start, {}, true, {}};
    for (ShapeItem* item : moved)
        entry.after << geometry_of(*item);
    push(entry);
}

HistoryEntry ShapeManager::undo()
{
    if (operation_history.isEmpty())
        return {};
    HistoryEntry entry = operation_history.takeLast();
    // The removed selections' places are stored in the entry for redo's put_back.
    if (entry.tag == UNDO_ADD || entry.tag == UNDO_PLACE)
        entry.places = take_out(shapes, entry.items);
    else if (entry.tag == UNDO_DELETE || entry.tag == UNDO_CLEAR_ALL)
        shapes.append(entry.items);
    else if (changes_geometry(entry))
        restore(entry, entry.before);
    redo_history.append(entry);
    return entry;
}

HistoryEntry ShapeManager::redo()
{
    if (redo_history.isEmpty())
        return {};
    HistoryEntry entry = redo_history.takeLast();
    if (entry.tag == UNDO_ADD || entry.tag == UNDO_PLACE)
        put_back(shapes, entry.items, entry.places);
    else if (entry.tag == UNDO_DELETE || entry.tag == UNDO_CLEAR_ALL)
        remove_all(shapes, entry.items);
    else if (changes_geometry(entry))
        restore(entry, entry.after);
    // A redone key move starts a step of its own for the next key move.
    entry.key_move = false;
    // Appended directly rather than pushed, so the remaining redo entries survive.
    operation_history.append(entry);
    return entry;
}

HistoryEntry ShapeManager::undo_last()
{
    // The dropped entry skips release_unnamed, so nothing it names is deleted here.
    const HistoryEntry entry = undo();
    // Nothing is kept for redo, and the caller discards an undone addition,
    // so the entry just kept goes without releasing anything.
    if (!entry.tag.isEmpty())
        redo_history.removeLast();
    return entry;
}

void ShapeManager::discard_history()
{
    // Deletion first: it finds the selections through the lists that are cleared next.
    delete_off_scene_selections();
    operation_history.clear();
    redo_history.clear();
    shapes.clear();
}

void ShapeManager::reset_history()
{
    // Both histories are gathered before clearing, so every named selection is checked; those
    // still in shapes stay named and are kept.
    QVector<HistoryEntry> dropped = operation_history;
    dropped += redo_history;
    operation_history.clear();
    redo_history.clear();
    release_unnamed(dropped);
}

// Every new edit: the redo history goes, and the oldest entries beyond the limit.
void ShapeManager::push(HistoryEntry entry)
{
    operation_history.append(std::move(entry));
    QVector<HistoryEntry> dropped;
    dropped.swap(redo_history);
    // With MAX_HISTORY at 1000, the 1001st entry pushes out the oldest.
    while (operation_history.size() > MAX_HISTORY)
        dropped.append(operation_history.takeFirst());
    // Runs after the history is updated, so the new entry and the kept ones count as names.
    release_unnamed(dropped);
}

// Deletes the selections of the dropped entries that are off the scene and
// that nothing kept names any more.
void ShapeManager::release_unnamed(const QVector<HistoryEntry>& dropped)
{
    if (dropped.isEmpty())
        return;
    // Anything still registered or named by a kept entry of either history survives.
    QSet<ShapeItem*> named(shapes.begin(), shapes.end());
    add_named(named, operation_history);
    add_named(named, redo_history);
    QSet<ShapeItem*> released;
    for (const HistoryEntry& entry : dropped) {
        for (ShapeItem* shape : entry.items) {
            // released first: a selection named twice is gone after its first time.
            if (shape && !released.contains(shape) && !named.contains(shape) && !shape->scene()) {
                released.insert(shape);
                delete_selection(shape);
            }
        }
    }
}

// Every pointer named here is alive: off-scene selections are deleted only
// by this registry, and on-scene ones only by the scene clear that follows
// discard_history().
void ShapeManager::delete_off_scene_selections()
{
    QSet<ShapeItem*> named(shapes.begin(), shapes.end());
    add_named(named, operation_history);
    add_named(named, redo_history);
    // Collecting into a set deletes a selection named by several entries only once.
    for (ShapeItem* shape : qAsConst(named)) {
        if (shape && !shape->scene())
            delete_selection(shape);
    }
}
