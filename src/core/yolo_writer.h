#pragma once

#include "coco_writer.h"
#include "dataset_boxes.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

// YOLO labels for a run, in one folder: a text file per source named after
// its output stem, "{stem}.txt", and "classes.txt" with the categories, one
// per line in dataset_categories() order, the class number being the line
// number from 0. UTF-8, lines ending in LF, numbers as the shortest decimals
// that read back as the same double, never with an exponent.
//
// A run whose boxes are all upright writes the detection form, one line per
// box: "class cx cy w h", the centre and size of the box's part inside the
// image divided by the image's width and height.
// A run with any turned box writes every line in the oriented form
// (Ultralytics YOLO OBB): "class x1 y1 x2 y2 x3 y3 x4 y4", the corners of
// the turned rectangle clockwise on screen from the top-left corner of the
// unturned one, divided by the image's width and height; a corner past the
// image's edge is moved onto it (for an upright box that is its clipped
// rectangle). One form for the whole run, since a model trains on one.
//
// Boxes with nothing inside their image are left out; a source without
// boxes gets an empty file (an image of background). A source whose stem
// is "classes" (letter case ignored) gets "classes~2.txt" (the number raised
// while that name is another source's), so that classes.txt is never a
// label file. Files of an earlier run that this run does not write are left
// alone.

bool yolo_oriented(const DatasetRun& run);
// The label file name of each source, in run order.
QStringList yolo_label_names(const DatasetRun& run);
// One source's label file; left_out, when given, counts the boxes left out.
QByteArray serialize_yolo_labels(const DatasetImage& image, const QStringList& classes, bool oriented,
                                 int* left_out = nullptr);
QByteArray serialize_yolo_classes(const QStringList& classes);

// Creates dir when missing and writes every label file, then classes.txt,
// each atomically: a run that stops half way has no classes.txt of its
// own. Throws AppError "无法写入 YOLO 标注 {path}: {reason}".
DatasetCounts write_yolo_folder(const QString& dir, const DatasetRun& run);
