#pragma once

#include "selection.h"

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSize>
#include <QString>
#include <QStringList>

#include <array>
#include <vector>

// A run's boxes as a data set, for the COCO and YOLO writers: each source
// with its size and the regions cut from it.
//
// A box is a selection's region as given (after the size policy, as the
// manifest records it), turned by its angle about the region's centre,
// positive clockwise on screen (y pointing down, as QTransform::rotate()
// turns). It is clipped to its source: the files hold only the part inside
// the image, and a box with nothing inside is left out (its cut is all
// padding). Circles are boxes too: the formats' boxes are rectangles.
//
// Categories are the selections' names, in the order they first appear
// (sources in order, then selections in order); selections without a name
// are the category UNNAMED_CATEGORY, one for the run, together with any
// selection named so.

struct DatasetImage
{
    QString path;                // the source
    QString stem;                // its output stem (output_stems()), the name of its YOLO label file
    QSize size;                  // in pixels
    QList<Selection> selections; // the regions cut from it, in selection order
};

struct DatasetRun
{
    QList<DatasetImage> images;
};

extern const QString UNNAMED_CATEGORY; // "unnamed"
QString category_of(const Selection& selection);
QStringList dataset_categories(const DatasetRun& run);

// Throws AppError when the run cannot be written as a data set: a source
// without a path or of no size, a region that is not finite or under a
// pixel, an angle outside -45..45, a name against the rules of
// selection_name.h, two sources with one stem (letter case ignored).
void check_dataset(const DatasetRun& run);

// A box on its source.
struct PlacedBox
{
    std::array<QPointF, 4> corners; // turned_corners() (turned_region.h), not clipped
    std::vector<QPointF>
        outline;         // the box clipped to the image, clockwise on screen; empty when nothing is inside
    QRectF bounds;       // the outline's axis-aligned bounds
    double area = 0;     // the outline's area
    bool turned = false; // angle != 0
};
// An upright box is clipped exactly (the intersection of two rectangles);
// a turned one as a polygon against the image's four edges.
PlacedBox place_box(const Selection& selection, const QSize& image_size);
