/*
 * Runs an export of selections cut from one decoded image through the batch cut engine and reports
 * on it in list order. write_png_file encodes with a CutWriter and writes the bytes under the
 * path. run_export builds a CutRun around the single in-memory source, stores each record that
 * run_cuts hands back in a slot indexed by its number, and drains the slots from the front.
 * Logging, counting and progress therefore follow the list even when workers finish out of order.
 * export_cuts is the same run with only a worker count, returning the number written.
 */
#include "export.h"

#include "batch_run.h"
#include "cut_writer.h"
#include "logging.h"
#include "output_naming.h"
#include "selection.h"
#include "worker_pool.h"

#include <QDateTime>

#include <optional>
#include <vector>

void write_png_file(const QString& path, const QImage& image)
{
    CutWriter writer;
    CutWriter::write(path, writer.encode(image));
}

ExportReport run_export(const QImage& raster, const QList<Selection>& cuts, const QString& save_dir,
                        const QString& prefix, const QString& naming_mode, const ExportOptions& options)
{
    LOG_INFO(QStringLiteral("开始导出 %1 个选区到: %2").arg(QString::number(cuts.size()), save_dir));
    // The batch engine over one source already decoded: the selections cut
    // as they are, every file of the run named with one timestamp, existing
    // files replaced.
    CutRun run;
    // The one source of the run holds the raster itself; no file is named for it.
    run.sources = {RunSource{QString(), QString(), 0, raster}};
    run.layout.image_size = raster.size();
    run.layout.selections = cuts;
    run.size_policy = SizePolicy::Place;
    run.out_dir = save_dir;
    // The timestamp is taken once here, so every file of this run carries the same one.
    run.naming = OutputNaming::numbered(prefix, naming_mode, QDateTime::currentDateTime());
    run.on_existing = ExistingPolicy::Overwrite;
    run.workers = worker_count(options.max_workers, cuts.size(), WorkerDefault::SingleExport);
    run.keep_records = false;

    ExportReport report;
    // The workers finish in any order; the log and the progress follow the
    // list: each outcome waits here until those before it are told.
    std::vector<std::optional<CutOutcome>> finished(std::size_t(cuts.size()));
    // How many outcomes have been told, which is also the index of the next slot the drain waits
    // for.
    int reported = 0;
    const auto tell = [&](const CutOutcome& outcome) {
        ++reported;
        if (outcome.written) {
            LOG_DEBUG(QStringLiteral("导出成功: %1").arg(outcome.path));
            ++report.written;
        } else {
            // reported was just incremented, so it is this failure's 1-based position in the list.
            LOG_ERROR(QStringLiteral("导出第%1个选区失败: %2").arg(QString::number(reported), outcome.error)
                      + outcome.trace);
            ++report.failed;
        }
        report.outcomes.append(outcome);
        if (options.progress)
            options.progress(reported, cuts.size());
    };
    CutCallbacks callbacks;
    callbacks.on_record = [&](const CutRecord& record, const QString& trace) {
        CutOutcome outcome;
        outcome.path = record.output;
        outcome.finished = true;
        outcome.written = record.status == CutStatus::Written;
        outcome.error = record.reason;
        outcome.trace = trace;
        // record.n is 1-based, so slot n - 1. For example, if record 2 arrives first, slot 1 is
        // filled but the loop stops at the empty slot 0; when record 1 arrives, the loop tells 1
        // and then 2.
        finished[std::size_t(record.n - 1)] = std::move(outcome);
        while (reported < cuts.size() && finished[std::size_t(reported)])
            tell(*finished[std::size_t(reported)]);
    };
    run_cuts(run, callbacks, options.cancel);

    // A selection that never produced a record leaves its slot empty and halts the drain, so later
    // selections are not told and reported stays below the total.
    report.cancelled = reported < cuts.size();
    if (report.cancelled)
        LOG_INFO(QStringLiteral("导出已取消，已导出 %1 张").arg(report.written));
    else
        LOG_INFO(QStringLiteral("导出完成，成功导出 %1 张").arg(report.written));
    return report;
}

int export_cuts(const QImage& raster, const QList<Selection>& cuts, const QString& save_dir,
                const QString& prefix, const QString& naming_mode, int max_workers)
{
    ExportOptions options;
    options.max_workers = max_workers;
    return run_export(raster, cuts, save_dir, prefix, naming_mode, options).written;
}
