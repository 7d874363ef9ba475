#pragma once

#include "layout.h"
#include "output_options.h"
#include "trim_pad.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QSize>
#include <QString>

#include <optional>

// The record of a run's cuts: one CSV row per (source, selection), from
// which every output file can be traced back to its region.

enum class CutStatus {
    Written,
    Skipped,
    Failed,
};

// "written", "skipped", "failed".
QString cut_status_name(CutStatus status);

struct CutRecord
{
    QString source;         // the source image's path
    QSize source_size;      // invalid when the source could not be read
    int n = 0;              // the selection's number in the layout, from 1
    Selection region; // the region cut (or that would have been cut)
    QString output;         // the output file's path
    CutStatus status = CutStatus::Failed;
    QString reason; // why it failed or was skipped; empty when written
};

// The header row's column names, in order: those every manifest has.
const QStringList& manifest_columns();

// What of a run, besides its selections, changes the files it writes: the
// output options, the trim and the naming template. The defaults write the
// files and names the program always wrote.
struct OutputSettings
{
    OutputOptions output;
    std::optional<TrimSettings> trim; // none: not trimmed
    QString name_template;            // empty: the default names

    bool is_default() const { return output == OutputOptions() && !trim && name_template.isEmpty(); }
    bool operator==(const OutputSettings& o) const
    {
        return output == o.output && trim == o.trim && name_template == o.name_template;
    }
    bool operator!=(const OutputSettings& o) const { return !(*this == o); }
};

// One column after the common ones and its value, the same on every row.
struct ManifestColumn
{
    QString name;
    QString value;
};

// A column for each setting that differs from its default, in this order:
// format, quality, lossless, matte, depth, scale, png_level, orient (the
// output options, valued as the command line takes them; "on" for the
// switches), trim (the --trim text, every key written), name_template.
// None for the defaults, so their manifests keep the common columns only.
QList<ManifestColumn> manifest_option_columns(const OutputSettings& settings);

// One field as RFC 4180 writes it: in double quotes, with inner quotes
// doubled, when it holds a comma, a quote, CR or LF; otherwise as it is.
QString csv_field(const QString& text);

// The shortest decimal that reads back as exactly v ("10.5", "0.1", "1e-07").
QString shortest_decimal(double v);

// UTF-8 without a byte-order mark, lines ending in CRLF, the header first;
// bytes of a name that are not UTF-8 as "\xE9" (printable_name).
// The option columns of settings follow the common ones.
QByteArray serialize_manifest(const QList<CutRecord>& records, const OutputSettings& settings = {});

// "manifest-YYYYMMDDHHMMSS.csv" for the local time of the run.
QString manifest_file_name(const QDateTime& time);

// Writes atomically. Throws AppError "无法写入清单 {path}: {reason}".
void write_manifest(const QString& path, const QList<CutRecord>& records, const OutputSettings& settings = {});
