#pragma once

#include "manifest.h"

#include <QByteArray>
#include <QList>

// Reading a manifest back: the exact form serialize_manifest writes, and
// nothing else. Every row is checked, and the records must serialize to the
// very bytes read, so that a merged or retried manifest repeats its rows
// unchanged.

// The largest manifest read (a few hundred bytes per file cut).
constexpr qint64 MAX_MANIFEST_BYTES = qint64(1) << 30;

// Throws AppError naming the problem and its line, e.g.
// "第 3 行: status 必须是 written、skipped 或 failed". Line numbers count
// the lines of the file, so a quoted reason over two lines counts two.
// settings are those of the run (its run file): the manifest must have
// exactly their option columns (manifest_option_columns), with their
// values on every row.
QList<CutRecord> parse_manifest(const QByteArray& bytes, const OutputSettings& settings = {});
