#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QVector>

class ShapeItem;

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

// One undo entry: "add" and "delete" name one selection, "clear_all" the list
// as it was before the clear. An empty tag means nothing to undo.
struct HistoryEntry
{
    QString tag;
    QList<ShapeItem*> items;
};

// The selections to export, in export order, the per-type sizes, and the undo
// history. It never touches the scene; the history owns the selections that
// are off the scene.
//
// Ownership, as the callers must keep it:
// - undo_last() of an "add" hands the selection back to the caller, which
//   takes it off the scene and deletes it: no entry names it any longer.
// - "delete" and "clear_all" hand selections back that the caller puts on
//   the scene again; the scene owns them from then on.
// - Before every scene->clear(), call discard_history(): afterwards neither
//   shapes nor the history names a selection the clear destroys.
// - Destroy the registry before the scene: its destructor asks each
//   selection it still names whether it is on a scene.
class ShapeManager
{
public:
    ShapeManager();
    ~ShapeManager();
    ShapeManager(const ShapeManager&) = delete;
    ShapeManager& operator=(const ShapeManager&) = delete;

    QList<ShapeItem*> shapes;
    QVector<HistoryEntry> operation_history;
    QMap<QString, ShapeConfig> shape_configs;

    // A new selection of the type's configured size; throws AppError for an
    // unknown type.
    ShapeItem* create_shape(const QString& shape_type);
    void add_shape(ShapeItem* shape);
    bool remove_shape(ShapeItem* shape);
    void clear_shapes();
    HistoryEntry undo_last();

    // Empties the history before the scene is cleared, deleting the
    // selections it kept off the scene. The ones on the scene are left to it.
    // shapes is emptied as well, since its selections die with the scene.
    void discard_history();

private:
    void delete_off_scene_selections();
};
