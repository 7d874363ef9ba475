#pragma once

#include "selection.h"

#include <QImage>
#include <QList>
#include <QString>
#include <QVector>

#include <atomic>
#include <functional>

// Encodes image as an RGBA PNG (colour type 6) and writes it atomically: an
// earlier file of that name stays intact unless the whole new file was
// written. Throws AppError.
void write_png_file(const QString& path, const QImage& image);

// What became of one selection of an export.
struct CutOutcome
{
    QString path;
    bool finished = false;
    bool written = false;
    QString error; // the text and the trace of a failure
    QString trace;
};

struct ExportOptions
{
    // Workers that cut and encode at once (worker_count, the single
    // export's default); 1 keeps it all on the calling thread.
    int max_workers = 0;
    // Once set, no further selection starts; those under way are finished.
    const std::atomic<bool>* cancel = nullptr;
    // Called after each selection, in list order and one call at a time,
    // with how many are done and how many there are; from whichever worker
    // finished the selection that completed the list so far.
    std::function<void(int done, int total)> progress;
};

struct ExportReport
{
    QVector<CutOutcome> outcomes; // the selections that ran, in list order
    int written = 0;
    int failed = 0;
    bool cancelled = false;
};

// Cuts and writes every selection into save_dir, numbered by list position,
// logging each file and each failure in list order and going on after a
// failure; returns once every selection that started is done. This is the
// batch's engine (run_cuts) over one source already decoded: the same
// writer, the same rule for what is at an output name (a regular file is
// replaced, anything else refused). Selections are encoded in parallel, the
// calling thread being one of the workers.
ExportReport run_export(const QImage& raster, const QList<Selection>& selections, const QString& save_dir,
                        const QString& prefix, const QString& naming_mode, const ExportOptions& options = {});
// The same, returning how many files were written.
int export_cuts(const QImage& raster, const QList<Selection>& selections, const QString& save_dir,
                const QString& prefix, const QString& naming_mode, int max_workers = 0);
