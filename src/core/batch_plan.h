#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// Which file each source's cuts go to, and which sources a shard takes.
// Everything here is computed over the whole sorted source list, so every
// shard of a run and every rerun agree on the names.

// Shard I of N takes the sources at positions I, I + N, I + 2N, ... of the
// sorted list; the N shards are disjoint and together take every source.
struct Shard
{
    int index = 0;
    int count = 1;
};

// "I/N" with whole numbers 0 <= I < N. Throws AppError.
Shard parse_shard(const QString& text);
bool in_shard(int position, const Shard& shard);

// The part of each output name that stands for its source: the file name
// without its last extension. Names that are the same apart from letter case
// are one name (so that the files can live on any file system): the first
// source of such a group in sorted order keeps it, the k-th gets "~k"
// appended (k = 2, 3, ...), the number being raised further while that name
// is some other source's or already given.
QStringList output_stems(const QStringList& sorted_sources);

// "{prefix}_{stem}_{n}.png", or "{stem}_{n}.png" for an empty prefix.
QString output_file_name(const QString& prefix, const QString& stem, int n);

struct PlannedSource
{
    QString path;
    QString stem;
    int position = 0; // in the full sorted list
};

// The sources of one shard, in sorted order, with their stems.
QList<PlannedSource> plan_sources(const QStringList& sorted_sources, const Shard& shard);
