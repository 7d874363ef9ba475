#pragma once

#include <QImage>
#include <QRect>
#include <QRgb>
#include <QString>
#include <QVector>

#include "turned_region.h"

#include <atomic>

// Automatic detection of the regions that stand out from the background.
//
// Background, decided per pixel of an RGBA8888 raster (straight alpha):
// - a pixel whose alpha is at or below alpha_threshold is background in
//   every mode;
// - Transparent: nothing else is;
// - Border: so is every pixel within tolerance of the background colour. The
//   distance is the largest of the four channel differences |dR|, |dG|,
//   |dB|, |dA|. Where neighbouring pixels along the image's edge are mostly
//   equal (a digital picture), the background colour is the border colour:
//   the most frequent exact RGBA value among the outermost pixels (ties go
//   to the lowest 0xRRGGBBAA value). Where they mostly differ (a scan: paper
//   texture, noise, JPEG), the colour is estimated per block and blended per
//   pixel, following a soft shadow and ignoring dust (background_estimate.h);
// - Auto: Transparent when at least half of the outermost pixels are at or
//   below alpha_threshold, otherwise Border.
//
// Regions: foreground pixels joined 8-connected. A region whose pixel count
// (not its box) is below the minimum area is dropped. min_area -1 (auto)
// means 16 pixels on a transparent background, and on an opaque one
// 0.02 % of the image's pixels or 1 % of the largest region's, whichever is
// less, but at least 16: dust and text drop out, photos and sprites stay.
//
// Joining: two boxes with at most merge_distance background columns between
// them horizontally and at most merge_distance rows between them vertically
// are joined into their common box, repeatedly until no two boxes are that
// close; overlapping boxes are always joined. When regions may turn (rotate
// On, or Auto on an estimated background: a scan), a region that is a
// turned rectangle (region_shapes.h) counts as its convex hull instead of
// its box, so tilted photos whose boxes overlap stay apart; the join of such
// shapes is the hull of both.
//
// Regions proposed: a straight region is its box grown by margin on every
// side and clipped to the image. A turned one is the smallest rectangle
// around its hull at its angle rounded to 0.1 degree, grown by margin on
// every side in its own frame, with whole-pixel sides and corner (not
// clipped; a cut beyond the image is transparent there). On an estimated
// (scanned) background, each side of a region then moves out over a band
// lighter than the background (a photo's white print border) before the
// margin is added.
//
// Reading order: by the regions' boxes, sorted by top, then left; a row
// starts at the topmost box not yet placed and takes every box whose top is
// at most row_tolerance below that box's top; within a row, left to right.
// row_tolerance -1 means half the median box height. (The joining and the
// ordering are region_boxes.h's.)
enum class DetectBackground { Auto, Transparent, Border };
// Auto: turned rectangles where the background was estimated (a scan, whose
// photos lie as they fell), straight boxes on a flat colour or transparency
// (sprite sheets and digital pages, where a diamond is meant as a diamond);
// On: turned rectangles on any background; Off: straight boxes always.
enum class DetectRotate { Auto, On, Off };

// The minimum area that min_area -1 (auto) stands for.
constexpr int AUTO_MIN_AREA = -1;
constexpr int AUTO_MIN_AREA_FLOOR = 16;
constexpr double AUTO_MIN_AREA_OF_IMAGE = 0.0002;
constexpr double AUTO_MIN_AREA_OF_LARGEST = 0.01;

struct DetectSettings
{
    DetectBackground background = DetectBackground::Auto;
    int alpha_threshold = 0;
    int tolerance = 24;
    int min_area = AUTO_MIN_AREA;
    int merge_distance = 4;
    int margin = 2;
    int row_tolerance = -1;
    DetectRotate rotate = DetectRotate::Auto;

    bool operator==(const DetectSettings& other) const;
    bool operator!=(const DetectSettings& other) const { return !(*this == other); }
};

// The most regions one detection proposes, the most selections a layout holds.
constexpr int MAX_DETECT_REGIONS = 10000;
// While merging, more separate boxes than this at once stop the detection: the
// settings are far off (noise taken for regions), and the work stays bounded.
constexpr int MAX_DETECT_CANDIDATES = 100000;
// The largest threshold and tolerance (255 would make every pixel background).
constexpr int MAX_DETECT_LEVEL = 254;
// The largest minimum area, merge distance, margin and row tolerance.
constexpr int MAX_DETECT_AREA = 100000000;
constexpr int MAX_DETECT_LENGTH = 100000;

// Why the settings cannot be used (a value out of its range); empty when sound.
QString detect_settings_problem(const DetectSettings& settings);

// What the border of an RGBA8888 raster says about its background.
struct BorderSample
{
    qint64 pixels = 0;      // outermost pixels, each counted once
    qint64 transparent = 0; // of them, at or below the alpha threshold
    quint32 colour = 0;     // most frequent value as 0xRRGGBBAA
};
BorderSample sample_border(const QImage& rgba, int alpha_threshold);

struct DetectResult
{
    QVector<QRect> boxes;        // reading order, in image pixels: each region's bounds, clipped to the image
    QVector<TurnedRect> regions; // the same order: the region each selection takes; angle 0: rect == box
    QString reason;              // why there are none; empty when there are boxes
    bool cancelled = false;
    DetectBackground background = DetectBackground::Transparent; // Auto resolved
    quint32 border_colour = 0; // 0xRRGGBBAA; meaningful for Border (the estimate's median when textured)
    bool textured = false;     // Border: the background was estimated per block (a scan)
    int min_area = 0;          // the minimum area used, in pixels
};

// Detects the regions of image (RGBA8888; another format is converted first).
// Reads *cancel between rows and gives up, with cancelled set, once it is
// true. Memory beyond the image is proportional to its width and to the
// number of regions kept (at most MAX_DETECT_CANDIDATES), both bounded.
DetectResult detect_regions(const QImage& image, const DetectSettings& settings,
                            const std::atomic<bool>* cancel = nullptr);

// The option text of --detect (and of the remembered dialog settings); every
// key is optional and defaults as DetectSettings, and an empty text means all
// defaults:
//   background=auto|transparent|border, threshold=N (0-254), tolerance=N
//   (0-254), min-area=auto|N, merge=N, margin=N, row-tolerance=auto|N,
//   rotate=auto|on|off
// e.g. "background=border,tolerance=24,min-area=16,merge=4,margin=2".
struct DetectOption
{
    DetectSettings settings;
    QString error; // empty when the text was understood
};
DetectOption parse_detect_option(const QString& text);
// The text that parse_detect_option reads back as settings (every key written).
QString format_detect_option(const DetectSettings& settings);
