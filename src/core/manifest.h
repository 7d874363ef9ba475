#pragma once

#include "layout.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QSize>
#include <QString>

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

// The header row's column names, in order.
const QStringList& manifest_columns();

// One field as RFC 4180 writes it: in double quotes, with inner quotes
// doubled, when it holds a comma, a quote, CR or LF; otherwise as it is.
QString csv_field(const QString& text);

// The shortest decimal that reads back as exactly v ("10.5", "0.1", "1e-07").
QString shortest_decimal(double v);

// UTF-8 without a byte-order mark, lines ending in CRLF, the header first;
// bytes of a name that are not UTF-8 as "\xE9" (printable_name).
QByteArray serialize_manifest(const QList<CutRecord>& records);

// "manifest-YYYYMMDDHHMMSS.csv" for the local time of the run.
QString manifest_file_name(const QDateTime& time);

// Writes atomically. Throws AppError "无法写入清单 {path}: {reason}".
void write_manifest(const QString& path, const QList<CutRecord>& records);
