#pragma once

#include "dataset_boxes.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

// One COCO object-detection file for a run (the "instances" files of
// cocodataset.org/#format-data): UTF-8 JSON, one image, category or
// annotation per line.
//
//   info        {"description": "Quillane", "year": Y, "date_created": "YYYY-MM-DDTHH:MM:SS"}
//   licenses    []
//   images      {"id", "file_name", "width", "height"}; ids 1, 2, ... in run order
//   categories  {"id", "name", "supercategory": ""}; ids 1, 2, ... in dataset_categories() order
//   annotations {"id", "image_id", "category_id", "bbox": [x, y, width, height],
//                "area", "iscrowd": 0, "segmentation"}; ids 1, 2, ... in run order
//
// bbox is the axis-aligned box of the region's part inside the image, in
// pixels from the image's top-left corner; area is that part's area. An
// upright box has "segmentation": [] (no outline beyond its box); a turned
// box has the polygon of its turned rectangle clipped to the image,
// [[x1, y1, x2, y2, ...]] clockwise on screen from the top-left corner of
// the unturned rectangle, with bbox and area of that polygon, so that
// detection tools read its enclosing box and segmentation tools its exact
// outline. file_name is the source's absolute path, or its path relative to
// image_root when one is given (the folder that tools join file names to).

struct CocoOptions
{
    QString image_root;
    QDateTime created; // the run's start; the current time when not valid
};

struct DatasetCounts
{
    int images = 0;
    int annotations = 0;
    int left_out = 0; // boxes with nothing inside their image
};

// Throws AppError (check_dataset()).
QByteArray serialize_coco(const DatasetRun& run, const CocoOptions& options = {},
                          DatasetCounts* counts = nullptr);

// Writes atomically. Throws AppError "无法写入 COCO 文件 {path}: {reason}".
DatasetCounts write_coco_file(const QString& path, const DatasetRun& run, const CocoOptions& options = {});
