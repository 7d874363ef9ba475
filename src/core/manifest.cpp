/*
 * Builds the CSV manifest of a run and saves it. serialize_manifest joins the fixed
 * manifest_columns with one extra column for each non-default setting from
 * manifest_option_columns. It then writes one row per CutRecord, passing names through
 * printable_name and csv_field and coordinates through shortest_decimal. write_manifest saves the
 * bytes atomically and puts the path in front of any error.
 */
#include "manifest.h"

#include "errors.h"
#include "atomic_file.h"
#include "file_names.h"
#include "native_names.h"
#include "output_options_text.h"
#include "shapes.h"

#include <charconv>

QString cut_status_name(CutStatus status)
{
    switch (status) {
    case CutStatus::Written:
        return QStringLiteral("written");
    case CutStatus::Skipped:
        return QStringLiteral("skipped");
    case CutStatus::Failed:
        return QStringLiteral("failed");
    }
    // Reached only for a value outside the enum, which is then reported as failed.
    return QStringLiteral("failed");
}

const QStringList& manifest_columns()
{
    // Built once on first use; this order is the column order of every row that serialize_manifest
    // writes.
    static const QStringList columns = {
        QStringLiteral("source"),
        QStringLiteral("source_width"),
        QStringLiteral("source_height"),
        QStringLiteral("n"),
        QStringLiteral("type"),
        QStringLiteral("x"),
        QStringLiteral("y"),
        QStringLiteral("width"),
        QStringLiteral("height"),
        QStringLiteral("corner_radius"),
        QStringLiteral("output"),
        QStringLiteral("status"),
        QStringLiteral("reason"),
    };
    return columns;
}

QList<ManifestColumn> manifest_option_columns(const OutputSettings& settings)
{
    QList<ManifestColumn> columns;
    for (const OutputOptionItem& item : output_option_items(settings.output)) {
        // Header words are snake_case: png-level is png_level.
        QString name = item.name;
        name.replace(QLatin1Char('-'), QLatin1Char('_'));
        // An option item with no value is a switch and is written as "on".
        columns << ManifestColumn{name, item.value.isEmpty() ? QStringLiteral("on") : item.value};
    }
    if (settings.trim)
        columns << ManifestColumn{QStringLiteral("trim"), format_trim_option(*settings.trim)};
    if (!settings.name_template.isEmpty())
        columns << ManifestColumn{QStringLiteral("name_template"), settings.name_template};
    return columns;
}

QString csv_field(const QString& text)
{
    // For a"b,c the quote is doubled and the whole field quoted, giving "a""b,c".
    const bool needs_quotes = text.contains(QLatin1Char(',')) || text.contains(QLatin1Char('"'))
                              || text.contains(QLatin1Char('\r')) || text.contains(QLatin1Char('\n'));
    if (!needs_quotes)
        return text;
    QString quoted = text;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QString shortest_decimal(double v)
{
    char buffer[64];
    // With no format argument, std::to_chars gives the shortest form that reads back exactly, and
    // it ignores the locale, so 0.1 is always "0.1" with a dot; 64 bytes hold any double.
    const std::to_chars_result result = std::to_chars(buffer, buffer + sizeof buffer, v);
    return QString::fromLatin1(buffer, int(result.ptr - buffer));
}

QByteArray serialize_manifest(const QList<CutRecord>& records, const OutputSettings& settings)
{
    const QString line_end = QStringLiteral("\r\n");
    const QList<ManifestColumn> options = manifest_option_columns(settings);
    QStringList header = manifest_columns();
    QString option_fields;
    for (const ManifestColumn& column : options) {
        header << column.name;
        // Option values are the same on every row, so their field text is built once and appended
        // to each line.
        option_fields += QLatin1Char(',') + csv_field(printable_name(column.value));
    }
    QString text = header.join(QLatin1Char(',')) + line_end;
    for (const CutRecord& record : records) {
        // A source that could not be read has an invalid size, so its width and height fields are
        // left empty rather than showing -1.
        const bool sized = record.source_size.isValid();
        // Numbers and the status word need no quoting; only the source, output and reason fields
        // go through csv_field.
        const QStringList fields = {
            csv_field(printable_name(record.source)),
            sized ? QString::number(record.source_size.width()) : QString(),
            sized ? QString::number(record.source_size.height()) : QString(),
            QString::number(record.n),
            shape_name(record.region.shape_type),
            shortest_decimal(record.region.x),
            shortest_decimal(record.region.y),
            shortest_decimal(record.region.width),
            shortest_decimal(record.region.height),
            QString::number(record.region.corner_radius),
            csv_field(printable_name(record.output)),
            cut_status_name(record.status),
            csv_field(printable_name(record.reason)),
        };
        text += fields.join(QLatin1Char(',')) + option_fields + line_end;
    }
    return text.toUtf8();
}

QString manifest_file_name(const QDateTime& time)
{
    return QStringLiteral("manifest-%1.csv").arg(export_timestamp(time));
}

void write_manifest(const QString& path, const QList<CutRecord>& records, const OutputSettings& settings)
{
    try {
        // A failed save keeps its own reason, now after the manifest's path.
        save_file_atomically(path, serialize_manifest(records, settings));
    } catch (const AppError& e) {
        throw AppError(QStringLiteral("无法写入清单 %1: %2").arg(path, e.text()));
    }
}
