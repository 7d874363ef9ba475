#include "batch_run.h"

#include "atomic_file.h"
#include "batch_sources.h"
#include "coco_writer.h"
#include "cut.h"
#include "cut_writer.h"
#include "decode.h"
#include "errors.h"
#include "file_paths.h"
#include "image_size.h"
#include "logging.h"
#include "source_decode.h"
#include "selection.h"
#include "worker_pool.h"
#include "yolo_writer.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <vector>

namespace {

const QString EXISTS_REASON = QStringLiteral("文件已存在");
// Where a cut's failure was caught, as its trace names it.
const char* const CUT_WHERE = "export_cuts";

QString size_mismatch_reason(const QSize& source, const QSize& layout)
{
    return QStringLiteral("图片尺寸 %1 与布局的 %2 不同")
        .arg(size_text(source.width(), source.height()), size_text(layout.width(), layout.height()));
}

// The size from the file's header (upright under 按拍摄方向), without
// decoding; invalid when the header does not tell or is refused (the
// decoding then says why).
QSize header_size(const QString& path, bool orient)
{
    QSize size;
    failure_of(CUT_WHERE, [&] { size = read_placed_size(path, orient); });
    return size;
}

// The pixels of a selection's file, after the output's scale; 0 for one
// that cannot be cut (its cut fails with the reason).
qint64 output_pixels(const Selection& selection, const OutputScale& scale)
{
    qint64 pixels = 0;
    const auto failure = failure_of(CUT_WHERE, [&] {
        const QRect box = crop_box(QPointF(selection.x, selection.y), QRectF(0, 0, selection.width, selection.height));
        const QSize size = scale.kind == OutputScale::Kind::None ? box.size() : scaled_size(box.size(), scale);
        pixels = qint64(size.width()) * size.height();
    });
    // A scale past the pixel limit: the cut fails with the reason.
    if (failure && scale.kind != OutputScale::Kind::None)
        return 0;
    return pixels;
}

// What the existing-file rule makes of one output name.
enum class ExistingDecision { Cut, Skip, Stop };

// Only a regular file counts as existing: a folder, a link or any other kind
// of file at the name is cut all the same, and the writer refuses it with
// the reason, never writing through it.
ExistingDecision existing_decision(ExistingPolicy policy, const QString& output)
{
    if (policy == ExistingPolicy::Overwrite || occupant_of(output) != Occupant::RegularFile)
        return ExistingDecision::Cut;
    return policy == ExistingPolicy::Skip ? ExistingDecision::Skip : ExistingDecision::Stop;
}

struct SourceWork
{
    RunSource source;
    QStringList outputs;
    QHash<int, QString> name_errors; // by n: why a templated name cannot be given
    QSize size;               // from the header or the pixels; invalid while unknown
    QList<Selection> regions; // as the size policy places them
    QImage raster;            // held only while its cuts are being written
    SourceInfo info;          // read with the raster (or before, to name a source-format file)
    bool info_read = false;
    int pending = 0;          // cuts queued or being written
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

// The scheduler of one run. Workers take the cuts of sources already opened
// before they open another source, so at most `workers` sources are held at
// once and the sources finish roughly in order.
class CutEngine
{
public:
    CutEngine(const CutRun& run, const CutCallbacks& callbacks, const std::atomic<bool>* cancel)
        : run_(run)
        , callbacks_(callbacks)
        , cancel_(cancel)
        , workers_(std::max(1, run.workers))
    {
        sources_.resize(std::size_t(run.sources.size()));
        for (int s = 0; s < run.sources.size(); ++s)
            sources_[std::size_t(s)].source = run.sources.at(s);
        progress_.sources_total = run.sources.size();
        if (run.naming.is_templated())
            names_.emplace(run.naming.name_template());
    }

    // Throws what a worker let out (a callback's exception, memory), once
    // every worker has stopped.
    void run()
    {
        {
            WorkerThreads helpers(
                workers_ - 1, [this](int worker) { work_or_abort(worker); }, [this] { abort(); });
            work_or_abort(0);
        }
        if (thrown_)
            std::rethrow_exception(thrown_);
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
        std::stable_sort(records_.begin(), records_.end(), [](const OrderedRecord& a, const OrderedRecord& b) {
            return a.position != b.position ? a.position < b.position : a.record.n < b.record.n;
        });
        summary.records.reserve(int(records_.size()));
        for (const OrderedRecord& r : records_)
            summary.records.append(r.record);
        std::sort(failed_sources_.begin(), failed_sources_.end(),
                  [](const auto& a, const auto& b) { return a.first < b.first; });
        for (const auto& failure : failed_sources_)
            summary.failed_sources.append(failure.second);
        summary.notes = notes_;
        return summary;
    }

private:
    bool stopping() const { return (cancel_ && cancel_->load()) || existing_stop_.load() || aborted_; }

    // A worker's loop with nothing let out: the first exception is kept for
    // run() and stops every worker.
    void work_or_abort(int worker)
    {
        try {
            work(worker);
        } catch (...) {
            {
                const std::lock_guard<std::mutex> lock(mutex_);
                if (!thrown_)
                    thrown_ = std::current_exception();
            }
            abort();
        }
    }

    void abort()
    {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            aborted_ = true;
        }
        wake_.notify_all();
    }

    void work(int)
    {
        CutWriter writer(run_.output);
        writer.set_trim(run_.trim);
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            if (aborted_)
                return;
            if (stopping())
                drop_queued_cuts();
            if (!tasks_.empty()) {
                const CutTask task = tasks_.front();
                tasks_.pop_front();
                lock.unlock();
                write_cut(task, writer);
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
    // failed because the source cannot be read or is refused), reads the
    // source when some file is to be written, and returns the numbers of
    // the selections to cut.
    QList<int> open_source(int s)
    {
        SourceWork& w = source(s);
        if (w.source.raster) {
            w.raster = *w.source.raster;
            w.info = w.source.info;
            w.info_read = true;
        }
        const bool held = bool(w.source.raster);

        if (run_.generate) {
            // A generated layout needs the pixels first: every source is
            // decoded, also on a rerun whose files all exist. A source that
            // cannot be read or yields no selection gets one failed record,
            // numbered 0.
            const auto failure = failure_of(CUT_WHERE, [&] {
                if (!held)
                    decode(w);
                w.size = w.raster.size();
                const BatchJob::Generated generated = run_.generate(w.raster);
                w.regions = generated.selections;
                if (w.regions.isEmpty())
                    throw AppError(generated.reason.isEmpty() ? QStringLiteral("没有选区") : generated.reason);
            });
            if (failure) {
                w.raster = QImage();
                w.regions.clear();
                w.expected = 1;
                fail_source(s, failure->text, true);
                report(s, 0, CutStatus::Failed, failure->text);
                return {};
            }
        } else {
            w.regions = run_.layout.selections;
            w.size = held ? w.raster.size() : header_size(w.source.path, run_.output.orient);
            if (w.size.isValid() && !fit_regions(w)) {
                w.expected = w.regions.size();
                name_outputs(w, false);
                for (int n = 1; n <= w.expected; ++n)
                    report(s, n, CutStatus::Skipped, size_mismatch_reason(w.size, run_.layout.image_size));
                return {};
            }
        }
        w.expected = w.regions.size();
        name_outputs(w, true);
        QList<int> all;
        for (int n = 1; n <= w.expected; ++n)
            all << n;
        if (refuse_over_bound(s, all))
            return {};

        QList<int> to_cut;
        QList<int> to_skip;
        for (int n = 1; n <= w.expected; ++n) {
            if (w.name_errors.contains(n)) {
                report(s, n, CutStatus::Failed, w.name_errors.value(n));
                continue;
            }
            switch (existing_decision(run_.on_existing, w.outputs.at(n - 1))) {
            case ExistingDecision::Cut:
                to_cut << n;
                break;
            case ExistingDecision::Skip:
                to_skip << n;
                break;
            case ExistingDecision::Stop:
                existing_stop_.store(true);
                w.raster = QImage();
                report(s, n, CutStatus::Failed, EXISTS_REASON);
                return {};
            }
        }
        for (int n : to_skip)
            report(s, n, CutStatus::Skipped, EXISTS_REASON);
        if (to_cut.isEmpty() || stopping()) {
            w.raster = QImage();
            return {};
        }
        if (held || run_.generate)
            return to_cut;

        const auto failure = failure_of(CUT_WHERE, [&] { decode(w); });
        if (failure) {
            w.raster = QImage();
            w.size = QSize();
            fail_source(s, failure->text, true);
            for (int n : to_cut)
                report(s, n, CutStatus::Failed, failure->text);
            return {};
        }
        // The header may have told nothing, or something else than the pixels.
        if (w.raster.size() != w.size) {
            w.size = w.raster.size();
            w.regions = run_.layout.selections;
            if (!fit_regions(w)) {
                w.raster = QImage();
                for (int n : to_cut)
                    report(s, n, CutStatus::Skipped, size_mismatch_reason(w.size, run_.layout.image_size));
                return {};
            }
            if (refuse_over_bound(s, to_cut))
                return {};
        }
        return to_cut;
    }

    // The layout's selections placed on a source of w.size; false when the
    // size policy skips such a source.
    bool fit_regions(SourceWork& w) const
    {
        const auto fitted = fit_layout(run_.layout, w.size, run_.size_policy);
        if (!fitted)
            return false;
        w.regions = *fitted;
        return true;
    }

    // The raster and metadata of a source file, as the output options ask;
    // what its metadata could not carry is logged once.
    void decode(SourceWork& w) const
    {
        DecodedSource decoded = decode_source(w.source.path, run_.output, w.info_read ? &w.info : nullptr);
        w.raster = std::move(decoded.raster);
        w.info = std::move(decoded.info);
        w.info_read = true;
        for (const QString& warning : w.info.warnings)
            LOG_WARNING(QStringLiteral("%1: %2").arg(w.source.path, warning));
    }

    // The one place where output names are made. The extension follows the
    // format; under OutputFormat::Source it depends on the source's format,
    // read from its first bytes without decoding. A templated name that
    // cannot be given fails its cut; claim: the names are the run's, and
    // one another source of the run holds already fails too.
    void name_outputs(SourceWork& w, bool claim)
    {
        if (run_.output.format == OutputFormat::Source && !w.info_read) {
            w.info = read_source_info_file(w.source.path);
            w.info_read = true;
        }
        const QString extension = output_extension(run_.output, w.info);
        w.outputs.clear();
        w.name_errors.clear();
        for (int n = 1; n <= w.regions.size(); ++n) {
            QString output;
            const auto failure = failure_of(CUT_WHERE, [&] {
                output = run_.naming.path(run_.out_dir, w.source.stem, n, w.regions.at(n - 1), w.source.path,
                                          extension);
                if (claim && names_) {
                    const std::lock_guard<std::mutex> lock(names_mutex_);
                    names_->add(output, run_.naming.values(w.source.stem, n, w.regions.at(n - 1), w.source.path));
                }
            });
            if (failure)
                w.name_errors.insert(n, failure->text);
            w.outputs << output;
        }
    }

    // Fails the selections numbers of a source whose cuts together would
    // pass the run's bound; false when they do not.
    bool refuse_over_bound(int s, const QList<int>& numbers)
    {
        SourceWork& w = source(s);
        if (!run_.max_output_pixels || !w.size.isValid())
            return false;
        qint64 total = 0;
        for (const Selection& region : w.regions)
            total += output_pixels(region, run_.output.scale);
        const qint64 bound = run_.max_output_pixels(w.size);
        if (total <= bound)
            return false;
        const QString reason =
            QStringLiteral("选区共 %1 像素，超过每个源图片的上限 %2 像素 (源图片像素数的 %3 倍，至少 %4)")
                .arg(total)
                .arg(bound)
                .arg(OUTPUT_PIXELS_PER_SOURCE_PIXEL)
                .arg(MIN_OUTPUT_PIXEL_BOUND);
        w.raster = QImage();
        fail_source(s, reason, false);
        for (int n : numbers)
            report(s, n, CutStatus::Failed, reason);
        return true;
    }

    void write_cut(const CutTask& task, CutWriter& writer)
    {
        const SourceWork& w = source(task.source);
        QString note;
        const auto failure = failure_of(CUT_WHERE, [&] {
            if (run_.naming.is_templated())
                make_output_subfolders(run_.out_dir, w.outputs.at(task.n - 1));
            writer.write_cut(w.raster, w.info, w.regions.at(task.n - 1), w.outputs.at(task.n - 1), &note);
        });
        if (!note.isEmpty())
            add_notes(note);
        if (failure)
            report(task.source, task.n, CutStatus::Failed, failure->text, failure->trace);
        else
            report(task.source, task.n, CutStatus::Written, QString());
    }

    // Each note once per run, for the summary (the caller logs or prints it).
    void add_notes(const QString& joined)
    {
        const std::lock_guard<std::mutex> lock(report_mutex_);
        for (const QString& note : joined.split(QStringLiteral("；"), Qt::SkipEmptyParts)) {
            if (notes_.contains(note))
                continue;
            notes_ << note;
        }
    }

    void fail_source(int s, const QString& reason, bool unreadable)
    {
        const std::lock_guard<std::mutex> lock(report_mutex_);
        if (unreadable)
            ++sources_failed_;
        source_errors_[s] = reason;
        failed_sources_.push_back({source(s).source.position, SourceFailure{source(s).source.path, reason}});
    }

    void report(int s, int n, CutStatus status, const QString& reason, const QString& trace = QString())
    {
        const SourceWork& w = source(s);
        // n = 0: the source itself, before it had selections.
        CutRecord record{w.source.path,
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
            callbacks_.on_record(record, trace);
        if (run_.keep_records)
            records_.push_back(OrderedRecord{w.source.position, std::move(record)});
    }

    void report_source_done(int s)
    {
        const std::lock_guard<std::mutex> lock(report_mutex_);
        const SourceWork& w = source(s);
        if (w.recorded != w.expected)
            return; // stopped before all its files were decided
        ++progress_.sources_done;
        if (callbacks_.on_source_done)
            callbacks_.on_source_done(w.source.path, source_errors_.value(s), progress_);
    }

    const CutRun& run_;
    const CutCallbacks& callbacks_;
    const std::atomic<bool>* cancel_;
    const int workers_;
    std::atomic<bool> existing_stop_{false};
    // The names a templated run has given, so that no two cuts get one.
    std::optional<RunNames> names_;
    std::mutex names_mutex_;

    // The scheduler's state, under mutex_. A SourceWork is filled by the
    // worker that opens it and read by its cuts; only pending changes under
    // the lock.
    std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<SourceWork> sources_;
    std::deque<CutTask> tasks_;
    int next_ = 0;
    int open_ = 0;
    bool aborted_ = false;
    std::exception_ptr thrown_;

    // What has been reported, under report_mutex_.
    std::mutex report_mutex_;
    BatchProgress progress_;
    int sources_failed_ = 0;
    QHash<int, QString> source_errors_;
    std::vector<OrderedRecord> records_;
    std::vector<std::pair<int, SourceFailure>> failed_sources_;
    QStringList notes_;
};

// The folder the batch's names are joined to: absolute and clean, so that
// the records name every file by one path.
QString batch_output_folder(const QString& out_dir)
{
    QString folder = QDir::toNativeSeparators(QDir::cleanPath(QDir(disk_path(out_dir)).absolutePath()));
    if (folder.endsWith(QDir::separator()))
        folder.chop(1); // the root: joined, "/" and the name
    return folder;
}

// The boxes of a run's files as a data set: each source that could be read,
// with the cuts whose files it has now (written, or kept because they
// existed), in source order.
DatasetRun dataset_of(const QList<PlannedSource>& planned, const QList<CutRecord>& records)
{
    QHash<QString, int> at;
    DatasetRun run;
    for (const PlannedSource& source : planned) {
        at.insert(source.path, run.images.size());
        run.images.append(DatasetImage{source.path, source.stem, QSize(), {}});
    }
    for (const CutRecord& record : records) {
        const auto found = at.constFind(record.source);
        if (found == at.constEnd() || !record.source_size.isValid() || record.n < 1)
            continue;
        DatasetImage& image = run.images[*found];
        image.size = record.source_size;
        if (record.status == CutStatus::Written
            || (record.status == CutStatus::Skipped && record.reason == EXISTS_REASON))
            image.selections.append(record.region);
    }
    run.images.erase(std::remove_if(run.images.begin(), run.images.end(),
                                    [](const DatasetImage& image) { return !image.size.isValid(); }),
                     run.images.end());
    return run;
}

// A generated layout's names are known per source only: those are checked
// as each source is named, and fail its cuts.
void check_planned_names(const OutputNaming& naming, const QString& out_dir, const QList<PlannedSource>& planned,
                         const BatchJob& job)
{
    if (job.generate)
        return;
    QList<NamedSource> named;
    for (const PlannedSource& source : planned)
        named.append(NamedSource{source.stem, source.path});
    check_run_names(naming, out_dir, named, job.layout.selections);
}

} // namespace

void check_batch_names(const BatchJob& job)
{
    if (job.name_template.isEmpty())
        return;
    const OutputNaming naming =
        OutputNaming::templated(NameTemplate::parse(job.name_template), job.prefix, QDateTime::currentDateTime());
    const QList<PlannedSource> planned =
        job.planned.isEmpty() ? plan_sources(sorted_sources(job.sources), job.shard) : job.planned;
    check_planned_names(naming, batch_output_folder(job.out_dir), planned, job);
}

OutputSettings output_settings_of(const BatchJob& job)
{
    OutputSettings settings;
    settings.output = job.output;
    settings.trim = job.trim;
    settings.name_template = job.name_template;
    return settings;
}

int batch_worker_count(int jobs, int source_count)
{
    return worker_count(jobs, source_count, WorkerDefault::Batch);
}

qint64 output_pixel_bound(const QSize& source_size)
{
    const qint64 pixels = qint64(std::max(0, source_size.width())) * std::max(0, source_size.height());
    return std::max(MIN_OUTPUT_PIXEL_BOUND, OUTPUT_PIXELS_PER_SOURCE_PIXEL * pixels);
}

BatchSummary run_cuts(const CutRun& run, const CutCallbacks& callbacks, const std::atomic<bool>* cancel)
{
    CutEngine engine(run, callbacks, cancel);
    engine.run();
    return engine.summary();
}

BatchSummary run_batch(const BatchJob& job, const BatchCallbacks& callbacks, const std::atomic<bool>* cancel)
{
    if (!QFileInfo(disk_path(job.out_dir)).isDir())
        throw AppError(QStringLiteral("输出文件夹不存在: %1").arg(job.out_dir));
    const QList<PlannedSource> planned =
        job.planned.isEmpty() ? plan_sources(sorted_sources(job.sources), job.shard) : job.planned;

    CutRun run;
    for (const PlannedSource& source : planned)
        run.sources.append(RunSource{source.path, source.stem, source.position, std::nullopt});
    run.layout = job.layout;
    run.size_policy = job.size_policy;
    run.generate = job.generate;
    run.trim = job.trim;
    run.out_dir = batch_output_folder(job.out_dir);
    const QDateTime start = QDateTime::currentDateTime();
    if (job.name_template.isEmpty()) {
        run.naming = OutputNaming::by_source(job.prefix);
    } else {
        run.naming = OutputNaming::templated(NameTemplate::parse(job.name_template), job.prefix, start);
        check_planned_names(run.naming, run.out_dir, planned, job);
    }
    run.on_existing = job.on_existing;
    run.output = job.output;
    run.workers = batch_worker_count(job.jobs, planned.size());
    run.max_output_pixels = output_pixel_bound;
    run.keep_records = job.keep_records || !job.manifest_path.isEmpty() || !job.coco_path.isEmpty()
                       || !job.yolo_dir.isEmpty();

    CutCallbacks engine_callbacks;
    if (callbacks.on_record)
        engine_callbacks.on_record = [&callbacks](const CutRecord& record, const QString&) {
            callbacks.on_record(record);
        };
    engine_callbacks.on_source_done = callbacks.on_source_done;

    BatchSummary summary = run_cuts(run, engine_callbacks, cancel);
    if (!job.manifest_path.isEmpty()) {
        try {
            write_manifest(job.manifest_path, summary.records, output_settings_of(job));
        } catch (const AppError& e) {
            summary.manifest_error = e.text();
        }
    }
    if (!job.coco_path.isEmpty() || !job.yolo_dir.isEmpty()) {
        QStringList errors;
        const DatasetRun dataset = dataset_of(planned, summary.records);
        if (!job.coco_path.isEmpty()) {
            try {
                CocoOptions options;
                options.created = start;
                write_coco_file(job.coco_path, dataset, options);
            } catch (const AppError& e) {
                errors << e.text();
            }
        }
        if (!job.yolo_dir.isEmpty()) {
            try {
                write_yolo_folder(job.yolo_dir, dataset);
            } catch (const AppError& e) {
                errors << e.text();
            }
        }
        summary.dataset_error = errors.join(QLatin1Char('\n'));
    }
    return summary;
}
