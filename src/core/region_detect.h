#pragma once

#include <QImage>
#include <QRect>
#include <QRgb>
#include <QString>
#include <QVector>

#include <atomic>

// Automatic detection of the regions that stand out from the background.
//
// Background, decided per pixel of an RGBA8888 raster (straight alpha):
// - a pixel whose alpha is at or below alpha_threshold is background in
//   every mode;
// - Transparent: nothing else is;
// - Border: so is every pixel within tolerance of the border colour, the
//   most frequent exact RGBA value among the image's outermost pixels (ties
//   go to the lowest 0xRRGGBBAA value). The distance is the largest of the
//   four channel differences |ΔR|, |ΔG|, |ΔB|, |ΔA|;
// - Auto: Transparent when at least half of the outermost pixels are at or
//   below alpha_threshold, otherwise Border.
//
// Regions: foreground pixels joined 8-connected. A region whose pixel count
// (not its box) is below min_area is dropped. Two boxes with at most
// merge_distance background columns between them horizontally and at most
// merge_distance rows between them vertically are joined into their common
// box, repeatedly until no two boxes are that close; overlapping boxes are
// always joined. Each box is then grown by margin on every side and clipped
// to the image.
//
// Reading order: boxes sorted by top, then left; a row starts at the topmost
// box not yet placed and takes every box whose top is at most row_tolerance
// below that box's top; within a row, left to right. row_tolerance -1 means
// half the median box height. (The joining and the ordering are
// region_boxes.h's.)
enum class DetectBackground { Auto, Transparent, Border };

struct DetectSettings
{
    DetectBackground background = DetectBackground::Auto;
    int alpha_threshold = 0;
    int tolerance = 24;
    int min_area = 16;
    int merge_distance = 4;
    int margin = 2;
    int row_tolerance = -1;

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
    QVector<QRect> boxes; // reading order, in image pixels
    QString reason;       // why there are none; empty when there are boxes
    bool cancelled = false;
    DetectBackground background = DetectBackground::Transparent; // Auto resolved
    quint32 border_colour = 0;                                   // 0xRRGGBBAA; meaningful for Border
};

// Detects the regions of image (RGBA8888; another format is converted first).
// Reads *cancel between rows and gives up, with cancelled set, once it is
// true. Memory beyond the image is proportional to its width and to the
// number of boxes, both bounded.
DetectResult detect_regions(const QImage& image, const DetectSettings& settings,
                            const std::atomic<bool>* cancel = nullptr);

// The option text of --detect (and of the remembered dialog settings); every
// key is optional and defaults as DetectSettings, and an empty text means all
// defaults:
//   background=auto|transparent|border, threshold=N (0-254), tolerance=N
//   (0-254), min-area=N, merge=N, margin=N, row-tolerance=auto|N
// e.g. "background=border,tolerance=24,min-area=16,merge=4,margin=2".
struct DetectOption
{
    DetectSettings settings;
    QString error; // empty when the text was understood
};
DetectOption parse_detect_option(const QString& text);
// The text that parse_detect_option reads back as settings (every key written).
QString format_detect_option(const DetectSettings& settings);
