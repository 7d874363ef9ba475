#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QVector>

#include "shape_item.h"

struct ShapeConfig
{
    int width = 0;
    int height = 0;
    int corner_radius = 0;
};

// Undo tags.
extern const QString UNDO_ADD;       // "add"
extern const QString UNDO_DELETE;    // "delete"
extern const QString UNDO_CLEAR_ALL; // "clear_all"
extern const QString UNDO_PLACE;     // "place": several selections added in one step
extern const QString UNDO_MOVE;      // "move"
extern const QString UNDO_RESIZE;    // "resize"
extern const QString UNDO_EDIT;      // "edit": values typed into the properties dialog


// One history entry. "add" and "delete" name one selection, "clear_all" the
// list as it was before the clear, "place" the selections added together;
// "move", "resize" and "edit" name the selections they changed, with their
// geometry before and after (same order). An empty tag means nothing.
struct HistoryEntry
{
    QString tag;
    QList<ShapeItem*> items;
    QVector<ShapeGeometry> before;
    QVector<ShapeGeometry> after;
    // A move by keys that the next key move of the same selections joins.
    bool key_move = false;
    // For an undone "add" or "place": where its selections stood in the
    // list, so that redo puts them back there and undo then redo of any
    // number of steps leaves the list exactly as it was.
    QVector<int> places;
};

// The selections to export, in export order, the per-type sizes, and the
// history of edits to undo and redo. It never puts selections on the scene
// or takes them off; it changes only its lists and, when undoing or redoing
// a change of geometry, the selections' geometry.
//
// Ownership, stated once: a selection on the scene belongs to the scene. A
// selection off the scene that an entry of either history names belongs to
// the registry, which deletes it when the last entry naming it goes (a new
// edit empties the redo history; the oldest entries go past MAX_HISTORY).
// Callers keep this by:
// - taking selections off the scene only right before recording their
//   removal (remove_shape, clear_shapes) or as undo()/redo() ask;
// - calling discard_history() (or reset_history()) before every
//   scene->clear(), so that nothing named afterwards dies with the scene;
// - destroying the registry before the scene.
class ShapeManager
{
public:
    static constexpr int MAX_HISTORY = 1000;

    ShapeManager();
    ~ShapeManager();
    ShapeManager(const ShapeManager&) = delete;
    ShapeManager& operator=(const ShapeManager&) = delete;

    QList<ShapeItem*> shapes;
    QVector<HistoryEntry> operation_history; // to undo, newest last
    QVector<HistoryEntry> redo_history;      // to redo, newest last
    QMap<QString, ShapeConfig> shape_configs;

    // A new selection of the type's configured size; throws AppError for an
    // unknown type.
    ShapeItem* create_shape(const QString& shape_type);
    void add_shape(ShapeItem* shape);
    bool remove_shape(ShapeItem* shape);
    void clear_shapes();
    // Registers several new selections, in order, as one step.
    void add_shapes(const QList<ShapeItem*>& added);
    // Records a change of geometry (tag "move", "resize" or "edit") that the
    // caller already made; selections whose geometry did not change, and
    // unregistered ones, are left out, and nothing is recorded when none is left.
    void record_geometry(const QString& tag, const QList<ShapeItem*>& items, const QVector<ShapeGeometry>& before);
    // Records a move by keys the caller already made: joined with the newest
    // entry when that is a key move of the same selections, nothing having
    // been undone since.
    void record_key_move(const QList<ShapeItem*>& items, const QVector<ShapeGeometry>& before);

    // Undoes the newest entry and keeps it for redo. The caller takes an
    // undone addition ("add", "place") off the scene and puts what "delete"
    // and "clear_all" bring back on it; geometry is restored here.
    HistoryEntry undo();
    // Does the newest undone entry again: "add" and "place" bring their
    // selections back where they stood (the caller puts them on the scene),
    // "delete" and "clear_all" take them away (the caller takes them off).
    HistoryEntry redo();
    // Undo with nothing kept for redo: an undone addition comes back to the
    // caller, which takes it off the scene and deletes it.
    HistoryEntry undo_last();

    // Empties both histories before the scene is cleared, deleting the
    // selections they kept off the scene. The ones on the scene are left to it.
    // shapes is emptied as well, since its selections die with the scene.
    void discard_history();
    // The same, but shapes keeps its selections: the caller takes them off
    // the scene before it is cleared and puts them on again.
    void reset_history();

private:
    void push(HistoryEntry entry);
    void release_unnamed(const QVector<HistoryEntry>& dropped);
    void delete_off_scene_selections();
};
