#pragma once

#include "batch_plan.h"
#include "layout.h"
#include "manifest.h"
#include "output_naming.h"
#include "trim_pad.h"
#include "output_options.h"
#include "source_info.h"

#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <optional>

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
    // A naming template (name_template.h); empty: the names above. Checked
    // with the layout's selections before anything is written.
    QString name_template;
    SizePolicy size_policy = SizePolicy::Place;
    ExistingPolicy on_existing = ExistingPolicy::Skip;
    int jobs = 0; // sources decoded at once and worker threads; 0: the machine's threads
    Shard shard;
    // The sources with their output stems, taken as they are instead of
    // planning `sources` with `shard`: a retry keeps the names its first run
    // gave. Empty: plan `sources`.
    QList<PlannedSource> planned;
    // The format, depth, scale, orientation... of the files; the defaults
    // write what the program always wrote.
    OutputOptions output;
    QString manifest_path; // written at the end of the run, also a stopped one; empty: none
    // The boxes of the cuts written (or kept as they were) as a data set,
    // written at the end of the run like the manifest; empty: none.
    QString coco_path; // one COCO file (coco_writer.h)
    QString yolo_dir;  // a folder of YOLO labels (yolo_writer.h)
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
    // Each cut trimmed and padded after its mask (trim_pad.h); none when empty.
    std::optional<TrimSettings> trim;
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
    // source failed as a whole (BatchSummary::failed_sources), empty when
    // it did not; the text of a failure is never empty.
    std::function<void(const QString& source, const QString& error, const BatchProgress& progress)>
        on_source_done;
};

// A source that failed as a whole, and why: it could not be read, no
// selection could be made on it, or its cuts would be too large
// (output_pixel_bound).
struct SourceFailure
{
    QString source;
    QString reason;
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
    // Each source that failed as a whole, once, in source order; kept
    // whether or not the job keeps records.
    QList<SourceFailure> failed_sources;
    QString manifest_error; // empty when the manifest was written or not asked for
    QString dataset_error;  // the same for the COCO file and the YOLO folder
    // What the user is to be told once about the run's files (alpha composed
    // over the matte, 16 bits reduced, a profile not carried), each once, in
    // the order first met; the caller tells each once (log or standard error).
    QStringList notes;

    bool all_done() const { return !cancelled && !stopped && sources_done == sources_total; }
};

// The job's output options, trim and naming template: what its manifest's
// option columns and its run file say.
OutputSettings output_settings_of(const BatchJob& job);

// How many workers a run uses: jobs when above 0, else the machine's threads;
// never more than there are sources, at least 1 (worker_count's batch
// default).
int batch_worker_count(int jobs, int source_count);

// The most pixels the cuts of one source may have together in a batch: 16
// times the source's pixels, and at least 2^26. A layout of a few hundred
// bytes may ask for 10,000 cuts of 16384 x 16384 out of a 4 x 3 image, each
// of them a gigabyte to fill and encode; a source whose cuts would pass the
// bound is refused whole, before anything of it is cut.
constexpr qint64 MIN_OUTPUT_PIXEL_BOUND = qint64(1) << 26;
constexpr qint64 OUTPUT_PIXELS_PER_SOURCE_PIXEL = 16;
qint64 output_pixel_bound(const QSize& source_size);

// Runs the job. Each source is decoded once and only when some file of it is
// to be written; at most batch_worker_count() sources are decoded or being
// cut at a time. Every cut is written by the engine of the single export
// (run_cuts), so the files equal those of a single export byte for byte. A
// source that cannot be read gets failed records with the reason and the run
// goes on. Once *cancel turns true no new file is started: the files in
// progress are finished, and no partial file is left. Only a regular file at
// an output name counts as existing; anything else there (a folder, a
// symbolic link, dangling or not) is never written through and makes that
// file fail with the reason. Throws AppError before anything is done when
// out_dir is not a folder; an exception from a callback ends the run (every
// worker stopped and joined) and is thrown on.
BatchSummary run_batch(const BatchJob& job, const BatchCallbacks& callbacks = {},
                       const std::atomic<bool>* cancel = nullptr);

// What run_batch checks of a job's naming template before anything is
// written: the template, and every name it gives the layout's selections on
// each source (a generated layout's names are checked per source during the
// run). Nothing for a job without a template. Throws AppError naming the
// selection or the token.
void check_batch_names(const BatchJob& job);

// ---- The cutting engine, under the batch and the window's single export

// One source of a run: a file read when some cut of it is to be written, or
// a raster already decoded (nothing is read; a null raster fails each cut).
struct RunSource
{
    QString path;
    QString stem;     // what names its files
    int position = 0; // orders the records and the failed sources
    std::optional<QImage> raster;
    SourceInfo info; // with a raster: what its file told (source_decode.h)
};

struct CutRun
{
    QList<RunSource> sources;
    // The selections of each source: the layout fitted to its size, or,
    // when generate is set, made from its pixels (see BatchJob).
    Layout layout;
    SizePolicy size_policy = SizePolicy::Place;
    std::function<BatchJob::Generated(const QImage& raster)> generate;
    std::optional<TrimSettings> trim; // as BatchJob's
    QString out_dir; // joined to each name as it is
    OutputNaming naming;
    ExistingPolicy on_existing = ExistingPolicy::Skip;
    OutputOptions output;
    int workers = 1; // threads, the calling one included; also the sources held at once
    // The most output pixels a source may have (output_pixel_bound); empty: no bound.
    std::function<qint64(const QSize& source_size)> max_output_pixels;
    bool keep_records = true;
};

struct CutCallbacks
{
    // As BatchCallbacks::on_record, with the trace of a failure (see
    // error_trace; empty otherwise) for a log.
    std::function<void(const CutRecord& record, const QString& trace)> on_record;
    std::function<void(const QString& source, const QString& error, const BatchProgress& progress)>
        on_source_done;
};

// The engine itself: the scheduling, the size rule, the output names, the
// existing-file rule, the bound and the writing of run_batch, over the
// sources as given (no sorting, no shards, no manifest, no check of the
// folder). The cuts of a source are started in selection order and a
// cancel drops those not yet started, so the files written of a source
// cancelled midway are always its first ones.
BatchSummary run_cuts(const CutRun& run, const CutCallbacks& callbacks = {},
                      const std::atomic<bool>* cancel = nullptr);
