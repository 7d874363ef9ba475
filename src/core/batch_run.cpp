#include "batch_run.h"

#include "batch_sources.h"
#include "cut.h"
#include "decode.h"
#include "errors.h"
#include "export.h"
#include "file_paths.h"
#include "regular_file.h"
#include "selection.h"
#include "worker_pool.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImageReader>
#include <QThread>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace {

const QString EXISTS_REASON = QStringLiteral("文件已存在");

QString size_text(const QSize& size)
{
    return QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
}

QString size_mismatch_reason(const QSize& source, const QSize& layout)
{
    return QStringLiteral("图片尺寸 %1 与布局的 %2 不同").arg(size_text(source), size_text(layout));
}

// The size from the file's header, without decoding; invalid when the header
// does not tell.
QSize header_size(const QString& path)
{
    QFile file;
    if (!open_regular_file(file, disk_path(path)).isEmpty())
        return {};
    QImageReader reader(&file);
    reader.setDecideFormatFromContent(true);
    reader.setAutoTransform(false);
    return reader.size();
}

struct SourceWork
{
    PlannedSource planned;
    QStringList outputs;
    QSize size;                     // from the header or the decoder; invalid while unknown
    QList<Selection> regions; // as the size policy places them
    QImage raster;                  // held only while its cuts are being written
    int pending = 0;                // cuts queued or being written
    int recorded = 0;
    int expected = 0; // records that make the source done
};

struct CutTask
{
    int source;
    int n; // from 1
};

struct OrderedRecord
{
    int position;
    CutRecord record;
};

// The scheduler of one run. Workers take the cuts of sources already decoded
// before they open another source, so at most `workers` sources are held
// at once and the sources finish roughly in order.
class BatchRunner
{
public:
    BatchRunner(const BatchJob& job, const BatchCallbacks& callbacks, const std::atomic<bool>* cancel,
                const QList<PlannedSource>& planned)
        : job_(job)
        , callbacks_(callbacks)
        , cancel_(cancel)
        , workers_(batch_worker_count(job.jobs, planned.size()))
    {
        sources_.resize(std::size_t(planned.size()));
        for (int s = 0; s < planned.size(); ++s)
            sources_[std::size_t(s)].planned = planned.at(s);
        progress_.sources_total = planned.size();
    }

    void run()
    {
        std::vector<std::thread> helpers;
        for (int k = 1; k < workers_; ++k) {
            try {
                helpers.emplace_back([this] { work(); });
            } catch (const std::system_error&) {
                break; // fewer workers, same files
            }
        }
        work();
        for (std::thread& helper : helpers)
            helper.join();
    }

    BatchSummary summary()
    {
        BatchSummary summary;
        summary.sources_total = progress_.sources_total;
        summary.sources_done = progress_.sources_done;
        summary.sources_failed = sources_failed_;
        summary.written = progress_.written;
        summary.skipped = progress_.skipped;
        summary.failed = progress_.failed;
        summary.cancelled = cancel_ && cancel_->load() && progress_.sources_done < progress_.sources_total;
        summary.stopped = existing_stop_.load();
        std::stable_sort(
            records_.begin(), records_.end(), [](const OrderedRecord& a, const OrderedRecord& b) {
                return a.position != b.position ? a.position < b.position : a.record.n < b.record.n;
            });
        summary.records.reserve(int(records_.size()));
        for (const OrderedRecord& r : records_)
            summary.records.append(r.record);
        return summary;
    }

private:
    bool stopping() const { return (cancel_ && cancel_->load()) || existing_stop_.load(); }

    void work()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            if (stopping())
                drop_queued_cuts();
            if (!tasks_.empty()) {
                const CutTask task = tasks_.front();
                tasks_.pop_front();
                lock.unlock();
                write_cut(task);
                lock.lock();
                if (--source(task.source).pending == 0)
                    close_source(task.source, lock);
                wake_.notify_all();
                continue;
            }
            if (!stopping() && next_ < int(sources_.size()) && open_ < workers_) {
                const int s = next_++;
                ++open_;
                lock.unlock();
                const QList<int> to_cut = open_source(s);
                lock.lock();
                for (int n : to_cut)
                    tasks_.push_back(CutTask{s, n});
                source(s).pending = to_cut.size();
                if (to_cut.isEmpty())
                    close_source(s, lock);
                wake_.notify_all();
                continue;
            }
            if (open_ == 0 && (stopping() || next_ >= int(sources_.size()))) {
                wake_.notify_all();
                return;
            }
            wake_.wait(lock);
        }
    }

    SourceWork& source(int s) { return sources_[std::size_t(s)]; }

    // With the lock held: cuts not yet started are never started.
    void drop_queued_cuts()
    {
        while (!tasks_.empty()) {
            const int s = tasks_.front().source;
            tasks_.pop_front();
            if (--source(s).pending == 0)
                release_source(s);
        }
    }

    void release_source(int s)
    {
        source(s).raster = QImage();
        --open_;
    }

    // With the lock held; reports the source done when every selection has
    // its record. The report is made without the lock.
    void close_source(int s, std::unique_lock<std::mutex>& lock)
    {
        release_source(s);
        lock.unlock();
        report_source_done(s);
        lock.lock();
    }

    // Decides every selection of a source that needs no cut (skipped, or
    // failed because the source cannot be read), decodes it when some file
    // is to be written, and returns the numbers of the selections to cut.
    QList<int> open_source(int s)
    {
        if (job_.generate)
            return open_generated_source(s);
        SourceWork& w = source(s);
        const Layout& layout = job_.layout;
        const int count = layout.selections.size();
        const QDir out(job_.out_dir);
        w.expected = count;
        for (int n = 1; n <= count; ++n)
            w.outputs << QDir::toNativeSeparators(
                QDir::cleanPath(out.absoluteFilePath(output_file_name(job_.prefix, w.planned.stem, n))));
        w.regions = layout.selections;
        w.size = header_size(w.planned.path);
        if (w.size.isValid()) {
            const auto fitted = fit_layout(layout, w.size, job_.size_policy);
            if (!fitted) {
                for (int n = 1; n <= count; ++n)
                    report(s, n, CutStatus::Skipped, size_mismatch_reason(w.size, layout.image_size));
                return {};
            }
            w.regions = *fitted;
        }

        QList<int> to_cut;
        for (int n = 1; n <= count; ++n) {
            if (job_.on_existing == ExistingPolicy::Overwrite
                || !QFileInfo::exists(disk_path(w.outputs.at(n - 1)))) {
                to_cut << n;
            } else if (job_.on_existing == ExistingPolicy::Fail) {
                existing_stop_.store(true);
                report(s, n, CutStatus::Failed, EXISTS_REASON);
                return {};
            }
        }
        for (int n = 1; n <= count; ++n) {
            if (!to_cut.contains(n))
                report(s, n, CutStatus::Skipped, EXISTS_REASON);
        }
        if (to_cut.isEmpty() || stopping())
            return {};

        const QString error = error_of([&] { w.raster = decode_image_file(w.planned.path); });
        if (!error.isEmpty()) {
            w.raster = QImage();
            w.size = QSize();
            {
                const std::lock_guard<std::mutex> lock(report_mutex_);
                ++sources_failed_;
                source_errors_[s] = error;
            }
            for (int n : to_cut)
                report(s, n, CutStatus::Failed, error);
            return {};
        }
        // The header may have told nothing, or something else than the pixels.
        if (w.raster.size() != w.size) {
            w.size = w.raster.size();
            const auto fitted = fit_layout(layout, w.size, job_.size_policy);
            if (!fitted) {
                w.raster = QImage();
                for (int n : to_cut)
                    report(s, n, CutStatus::Skipped, size_mismatch_reason(w.size, layout.image_size));
                return {};
            }
            w.regions = *fitted;
        }
        return to_cut;
    }

    // A generated layout needs the pixels first: every source is decoded,
    // also on a rerun whose files all exist. A source that cannot be read or
    // yields no selection gets one failed record, numbered 0.
    QList<int> open_generated_source(int s)
    {
        SourceWork& w = source(s);
        const QString error = error_of([&] {
            w.raster = decode_image_file(w.planned.path);
            w.size = w.raster.size();
            const BatchJob::Generated generated = job_.generate(w.raster);
            w.regions = generated.selections;
            if (w.regions.isEmpty())
                throw AppError(generated.reason.isEmpty() ? QStringLiteral("没有选区") : generated.reason);
        });
        if (!error.isEmpty()) {
            w.raster = QImage();
            w.regions.clear();
            w.expected = 1;
            {
                const std::lock_guard<std::mutex> lock(report_mutex_);
                ++sources_failed_;
                source_errors_[s] = error;
            }
            report(s, 0, CutStatus::Failed, error);
            return {};
        }
        const int count = w.regions.size();
        w.expected = count;
        const QDir out(job_.out_dir);
        for (int n = 1; n <= count; ++n)
            w.outputs << QDir::toNativeSeparators(
                QDir::cleanPath(out.absoluteFilePath(output_file_name(job_.prefix, w.planned.stem, n))));
        QList<int> to_cut;
        for (int n = 1; n <= count; ++n) {
            if (job_.on_existing == ExistingPolicy::Overwrite || !QFileInfo::exists(disk_path(w.outputs.at(n - 1)))) {
                to_cut << n;
            } else if (job_.on_existing == ExistingPolicy::Fail) {
                existing_stop_.store(true);
                report(s, n, CutStatus::Failed, EXISTS_REASON);
                w.raster = QImage();
                return {};
            } else {
                report(s, n, CutStatus::Skipped, EXISTS_REASON);
            }
        }
        if (to_cut.isEmpty() || stopping())
            w.raster = QImage();
        return stopping() ? QList<int>() : to_cut;
    }

    void write_cut(const CutTask& task)
    {
        const SourceWork& w = source(task.source);
        const QString error = error_of([&] {
            write_png_file(w.outputs.at(task.n - 1), cut_selection(w.raster, w.regions.at(task.n - 1)));
        });
        report(task.source, task.n, error.isEmpty() ? CutStatus::Written : CutStatus::Failed, error);
    }

    void report(int s, int n, CutStatus status, const QString& reason)
    {
        const SourceWork& w = source(s);
        // n = 0: the source itself, before it had selections.
        CutRecord record{w.planned.path,
                         w.size,
                         n,
                         n > 0 ? w.regions.at(n - 1) : Selection(),
                         n > 0 ? w.outputs.at(n - 1) : QString(),
                         status,
                         reason};
        const std::lock_guard<std::mutex> lock(report_mutex_);
        switch (status) {
        case CutStatus::Written:
            ++progress_.written;
            break;
        case CutStatus::Skipped:
            ++progress_.skipped;
            break;
        case CutStatus::Failed:
            ++progress_.failed;
            break;
        }
        ++source(s).recorded;
        if (callbacks_.on_record)
            callbacks_.on_record(record);
        if (job_.keep_records || !job_.manifest_path.isEmpty())
            records_.push_back(OrderedRecord{w.planned.position, std::move(record)});
    }

    void report_source_done(int s)
    {
        const std::lock_guard<std::mutex> lock(report_mutex_);
        const SourceWork& w = source(s);
        if (w.recorded != w.expected)
            return; // stopped before all its files were decided
        ++progress_.sources_done;
        if (callbacks_.on_source_done)
            callbacks_.on_source_done(w.planned.path, source_errors_.value(s), progress_);
    }

    const BatchJob& job_;
    const BatchCallbacks& callbacks_;
    const std::atomic<bool>* cancel_;
    const int workers_;
    std::atomic<bool> existing_stop_{false};

    // The scheduler's state, under mutex_. A SourceWork is filled by the
    // worker that opens it and read by its cuts; only pending changes under
    // the lock.
    std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<SourceWork> sources_;
    std::deque<CutTask> tasks_;
    int next_ = 0;
    int open_ = 0;

    // What has been reported, under report_mutex_.
    std::mutex report_mutex_;
    BatchProgress progress_;
    int sources_failed_ = 0;
    QHash<int, QString> source_errors_;
    std::vector<OrderedRecord> records_;
};

} // namespace

int batch_worker_count(int jobs, int source_count)
{
    // Unlike a single export's pool, a batch takes every core by default.
    return worker_count(jobs > 0 ? jobs : QThread::idealThreadCount(), source_count);
}

BatchSummary run_batch(const BatchJob& job, const BatchCallbacks& callbacks, const std::atomic<bool>* cancel)
{
    if (!QFileInfo(disk_path(job.out_dir)).isDir())
        throw AppError(QStringLiteral("输出文件夹不存在: %1").arg(job.out_dir));
    const QList<PlannedSource> planned =
        job.planned.isEmpty() ? plan_sources(sorted_sources(job.sources), job.shard) : job.planned;
    BatchRunner runner(job, callbacks, cancel, planned);
    runner.run();
    BatchSummary summary = runner.summary();
    if (!job.manifest_path.isEmpty()) {
        try {
            write_manifest(job.manifest_path, summary.records);
        } catch (const AppError& e) {
            summary.manifest_error = e.text();
        }
    }
    return summary;
}
