#pragma once

#include "batch_plan.h"
#include "layout.h"
#include "manifest.h"

#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>

// The batch export: one layout cut out of many sources. No widgets; the
// window's dialog and the command line both drive it.

// What to do when an output file exists already.
enum class ExistingPolicy {
    Skip,      // leave it; the record says skipped (a rerun resumes)
    Overwrite, // replace it
    Fail,      // record that file as failed and stop the run
};

struct BatchJob
{
    QStringList sources; // files, in any order; the run sorts them (sorted_sources)
    Layout layout;
    QString out_dir; // must exist
    QString prefix;  // empty: "{stem}_{n}.png"
    SizePolicy size_policy = SizePolicy::Place;
    ExistingPolicy on_existing = ExistingPolicy::Skip;
    int jobs = 0; // sources decoded at once and worker threads; 0: the machine's threads
    Shard shard;
    // The sources with their output stems, taken as they are instead of
    // planning `sources` with `shard`: a retry keeps the names its first run
    // gave. Empty: plan `sources`.
    QList<PlannedSource> planned;
    QString manifest_path; // written at the end of the run, also a stopped one; empty: none
    // Whether the summary keeps every record (always, when a manifest is
    // asked for). A run over millions of sources without a manifest need not
    // hold a record per file.
    bool keep_records = true;
    // Selections made for each source from its pixels (a grid, detected
    // regions) instead of the layout, which is then not used. selections is
    // empty and reason says why when there are none.
    struct Generated
    {
        QList<Selection> selections;
        QString reason;
    };
    std::function<Generated(const QImage& raster)> generate;
};

struct BatchProgress
{
    int sources_total = 0;
    int sources_done = 0;
    int written = 0;
    int skipped = 0;
    int failed = 0;
};

// Called from the worker threads, one call at a time, in no fixed order
// across sources.
struct BatchCallbacks
{
    // Each (source, selection) once its status is final.
    std::function<void(const CutRecord& record)> on_record;
    // Once every selection of a source has its record. error is why the
    // source could not be read, empty when it could.
    std::function<void(const QString& source, const QString& error, const BatchProgress& progress)>
        on_source_done;
};

struct BatchSummary
{
    int sources_total = 0;  // in this run (this shard)
    int sources_done = 0;   // every selection has its record
    int sources_failed = 0; // could not be read
    int written = 0;
    int skipped = 0;
    int failed = 0;
    bool cancelled = false; // stopped by the cancel flag
    bool stopped = false;   // stopped by an existing file under ExistingPolicy::Fail
    // Sorted by source, then selection. A stopped run has records only for
    // the files it started or decided on. Empty unless the job keeps records.
    QList<CutRecord> records;
    QString manifest_error; // empty when the manifest was written or not asked for

    bool all_done() const { return !cancelled && !stopped && sources_done == sources_total; }
};

// How many workers a run uses: jobs when above 0, else the machine's threads;
// never more than there are sources, at least 1.
int batch_worker_count(int jobs, int source_count);

// Runs the job. Each source is decoded once and only when some file of it is
// to be written; at most batch_worker_count() sources are decoded or being
// cut at a time. Every cut is written as write_png_file(cut_selection(...))
// writes it, so the files equal those of a single export byte for byte. A
// source that cannot be read gets failed records with the reason and the run
// goes on. Once *cancel turns true no new file is started: the files in
// progress are finished, and no partial file is left. Throws AppError before
// anything is done when out_dir is not a folder.
BatchSummary run_batch(const BatchJob& job, const BatchCallbacks& callbacks = {},
                       const std::atomic<bool>* cancel = nullptr);
