#pragma once

#include "png_writer.h"

#include <QColor>
#include <QSize>
#include <QString>
#include <QVector>

struct SourceInfo;

enum class OutputFormat { Png, Jpeg, Webp, Source }; // Source: JPEG for JPEG sources, PNG otherwise
enum class OutputDepth { Eight, Source };            // Source: 16-bit PNG sources give 16-bit PNG cuts

// "--scale": a factor (0.5, 2) or a longest side in pixels ("long=1024").
struct OutputScale
{
    enum class Kind { None, Factor, LongestSide };
    Kind kind = Kind::None;
    double factor = 1.0;
    int longest_side = 0;

    bool operator==(const OutputScale& o) const
    {
        return kind == o.kind && factor == o.factor && longest_side == o.longest_side;
    }
};

constexpr int DEFAULT_OUTPUT_QUALITY = 90;
// Beyond this factor even a 1 x 1 cut is over MAX_IMAGE_PIXELS (2^14 squared is 2^28).
constexpr double MAX_SCALE_FACTOR = 16384.0;

// The output options, as the command line, the batch dialog and 导出选项…
// set them. The defaults write exactly what the program always wrote: an
// 8-bit RGBA PNG at libdeflate level 6.
struct OutputOptions
{
    OutputFormat format = OutputFormat::Png;
    int quality = DEFAULT_OUTPUT_QUALITY; // JPEG, and WebP unless lossless: 1-100
    bool webp_lossless = false;
    QColor matte = QColor(255, 255, 255); // JPEG: what shows through alpha
    OutputDepth depth = OutputDepth::Eight;
    OutputScale scale;
    int png_level = DEFAULT_PNG_COMPRESSION_LEVEL; // 0-12
    bool orient = false; // 按拍摄方向: applied when decoding, before selections are placed

    bool operator==(const OutputOptions& o) const
    {
        return format == o.format && quality == o.quality && webp_lossless == o.webp_lossless
               && matte == o.matte && depth == o.depth && scale == o.scale && png_level == o.png_level
               && orient == o.orient;
    }
    bool operator!=(const OutputOptions& o) const { return !(*this == o); }
};

// The value parsers shared by the command line and the dialogs: each returns
// an empty text and sets *out when text is acceptable, else what is expected
// ("应为 1 到 100 的整数"), leaving *out alone.
QString parse_output_format(const QString& text, OutputFormat* out);
QString parse_quality(const QString& text, int* out);
QString parse_matte(const QString& text, QColor* out);
QString parse_depth(const QString& text, OutputDepth* out);
QString parse_scale(const QString& text, OutputScale* out);
QString parse_png_level(const QString& text, int* out);

// The command-line options of the output, for the help text and the parser:
// the name (without "--"), the value's name (empty for a switch) and the
// description.
struct OutputOptionHelp
{
    QString name;
    QString value_name;
    const char* description; // the command line translates it when shown
};
const QVector<OutputOptionHelp>& output_option_help();

// Applies one command-line option (name without "--"; value empty for the
// switches "lossless" and "orient") to options. Returns an empty text when
// accepted, else the one line to print before exiting with status 2, such
// as `--quality 的值无效: "0" (应为 1 到 100 的整数)`; options is then unchanged.
QString apply_output_option(OutputOptions& options, const QString& name, const QString& value);

// The texts the command line takes back: "png", "jpeg", "webp", "source";
// "8", "source"; "0.5", "long=1024" (empty for no scale).
QString output_format_text(OutputFormat format);
QString depth_text(OutputDepth depth);
QString scale_text(const OutputScale& scale);

// The format a cut of this source is written in, and its file extension
// ("png", "jpg", "webp").
OutputFormat resolved_format(const OutputOptions& options, const SourceInfo& source);
QString output_extension(const OutputOptions& options, const SourceInfo& source);

// The size of a cut of the given size after the scale: a factor rounds each
// side to the nearest pixel, a longest side sets the longer side and scales
// the other in proportion; no side below 1. Throws AppError when the result
// is over MAX_IMAGE_PIXELS.
QSize scaled_size(const QSize& size, const OutputScale& scale);
