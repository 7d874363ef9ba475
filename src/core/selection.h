#pragma once

#include <QPointF>
#include <QRectF>
#include <QString>

// One selection as a value: what the cut, layouts, copy and paste, the
// generators and the manifest need of it. The region is in image pixels, as
// the export cuts it (an item's position plus its rectangle), kept as the
// doubles the item holds.
struct Selection
{
    QString shape_type; // SHAPE_SQUARE, SHAPE_RECT or SHAPE_CIRCLE
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    int corner_radius = 0;
    // What the selection is, as the user named it; empty when it has none
    // (the rules: selection_name.h).
    QString name;
    // Degrees turned about the region's centre, positive clockwise on screen
    // as QTransform::rotate() turns, in -45..45; 0 for an upright selection.
    double angle = 0;

    QRectF region() const { return QRectF(x, y, width, height); }

    bool operator==(const Selection& other) const;
    bool operator!=(const Selection& other) const { return !(*this == other); }
};

Selection make_selection(const QString& shape_type, double x, double y, double width, double height,
                         int corner_radius = 0);
Selection make_selection(const QString& shape_type, const QRectF& region, int corner_radius = 0);

// The selection of an item at pos whose rectangle is rect: the region is
// pos + rect, so it cuts exactly what the item shows, also after a resize
// from the left or top has moved the rectangle off (0, 0).
Selection selection_at(const QPointF& pos, const QRectF& rect, const QString& shape_type, int corner_radius = 0);
