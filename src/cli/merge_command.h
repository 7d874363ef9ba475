#pragma once

#include <QString>
#include <QStringList>

// quillane --merge-manifests OUT.csv M1.csv M2.csv ...
//
// Writes one manifest of the whole run from the manifests of its shards and
// retries (see combine_manifests), with its own run file, and prints the
// totals: one JSON line on standard output and one line on standard error.
// Returns the exit status: 0 every source of the run has rows and none
// failed; 1 some row failed or some source has none (a shard missing or
// stopped), or OUT could not be written; 2 refused (a manifest unreadable,
// not ours, of another run; OUT one of the inputs), nothing written.
int run_merge_manifests(const QString& out_path, const QStringList& manifests);

// The input manifest that writing the manifest out (and its run file) would
// overwrite, itself or its run file; empty when none.
QString clashing_input(const QString& out, const QStringList& manifests);
