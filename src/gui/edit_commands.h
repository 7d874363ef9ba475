#pragma once

#include "selection.h"
#include "shape_item.h"

#include <QCoreApplication>
#include <QList>
#include <QSize>
#include <QVector>

#include <functional>

class CommandHost;
class Preferences;
class QGraphicsScene;
class ShapeManager;

// Editing the registered selections: undo and redo, clearing, selecting,
// moving by keys, the properties dialog, and placing new selections as one
// step. Handed the registry and the scene it works on; the window wires it.
class EditCommands
{
    Q_DECLARE_TR_FUNCTIONS(EditCommands)

public:
    EditCommands(ShapeManager& registry, QGraphicsScene* scene, Preferences& preferences, CommandHost& host);

    // The size of the loaded image, which bounds the properties dialog.
    std::function<QSize()> image_size;

    void undo_last_shape();
    void redo_last_edit();
    void clear_all_shapes();
    void clear_selected_shape();
    void select_all_shapes();
    void nudge_selected(qreal dx, qreal dy);
    // The properties dialog of the one selected selection.
    void edit_selected_shape();
    // New registered selections, selected, as one undo step.
    QList<ShapeItem*> place_selections(const QList<Selection>& placed);
    // One new selection: on the scene, registered (one undo step) and the
    // only one selected.
    void place_new_selection(ShapeItem* shape);

    // Moves, resizes and property edits are undo steps only while the user
    // has asked for it.
    void record_moves(const QList<ShapeItem*>& items, const QVector<ShapeGeometry>& before);
    void record_resize(ShapeItem* item, const ShapeGeometry& before);

    // The selected selections, topmost first; and those of them registered.
    QList<ShapeItem*> selected_shapes() const;
    QList<ShapeItem*> selected_registered_shapes() const;
    void put_on_scene(const QList<ShapeItem*>& shapes);
    void take_off_scene(const QList<ShapeItem*>& shapes);

private:
    ShapeManager& registry_;
    QGraphicsScene* scene_;
    Preferences& preferences_;
    CommandHost& host_;
};
