#include "export.h"

#include "atomic_file.h"
#include "cut.h"
#include "decode.h"
#include "errors.h"
#include "file_names.h"
#include "logging.h"
#include "png_writer.h"
#include "selection.h"
#include "worker_pool.h"

#include <QDateTime>
#include <QDir>

#include <memory>
#include <vector>

namespace {

void write_or_throw(const QString& path, const QByteArray& bytes)
{
    if (const auto error = write_file_atomically(path, bytes))
        throw AppError(describe_write_error(path, *error));
}

// Cut, encode and write one selection; the failure, if any, as text and trace.
CutOutcome export_selection(const QImage& raster, const Selection& selection, const QString& path, PngEncoder& encoder)
{
    CutOutcome outcome;
    outcome.path = path;
    guarded(
        "export_cuts",
        [&] {
            QByteArray png;
            {
                const QImage piece = cut_selection(raster, selection);
                png = encoder.encode(piece);
            }
            write_or_throw(path, png);
            outcome.written = true;
        },
        [&outcome](const QString& error, const QString& trace) {
            outcome.error = error;
            outcome.trace = trace;
        });
    return outcome;
}

} // namespace

void write_png_file(const QString& path, const QImage& image)
{
    QImage rgba = image;
    convert_to_rgba(rgba);
    PngEncoder encoder;
    write_or_throw(path, encoder.encode(rgba));
}

ExportReport run_export(const QImage& raster, const QList<Selection>& cuts, const QString& save_dir,
                        const QString& prefix, const QString& naming_mode, const ExportOptions& options)
{
    LOG_INFO(QStringLiteral("开始导出 %1 个选区到: %2").arg(QString::number(cuts.size()), save_dir));
    const QString timestamp = export_timestamp(QDateTime::currentDateTime());
    ExportReport report;
    report.outcomes.resize(cuts.size());
    for (int i = 0; i < cuts.size(); ++i)
        report.outcomes[i].path =
            save_dir + QDir::separator() + export_file_name(prefix, timestamp, i + 1, naming_mode);

    const int workers = worker_count(options.max_workers, cuts.size());
    std::vector<std::unique_ptr<PngEncoder>> encoders(static_cast<std::size_t>(workers));
    const auto job = [&](int i, int worker) {
        auto& encoder = encoders[std::size_t(worker)];
        if (!encoder)
            encoder = std::make_unique<PngEncoder>();
        report.outcomes[i] = export_selection(raster, cuts.at(i), report.outcomes[i].path, *encoder);
        report.outcomes[i].finished = true;
    };
    // Reported in list order on this thread, whichever worker finished first.
    int reported = 0;
    const auto log_outcome = [&](int i) {
        const CutOutcome& outcome = report.outcomes[i];
        reported = i + 1;
        if (outcome.written) {
            LOG_DEBUG(QStringLiteral("导出成功: %1").arg(outcome.path));
            ++report.written;
        } else {
            // A job that could not even record its failure ran out of memory.
            const QString error = outcome.error.isEmpty() ? QStringLiteral("内存不足") : outcome.error;
            LOG_ERROR(QStringLiteral("导出第%1个选区失败: %2").arg(QString::number(i + 1), error) + outcome.trace);
            ++report.failed;
        }
        if (options.progress)
            options.progress(reported, cuts.size());
    };
    run_in_order(cuts.size(), workers, job, log_outcome, options.cancel);
    report.outcomes.resize(reported);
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

