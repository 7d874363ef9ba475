/*
 * Runs a batch export job on a background worker and shows its progress, then its summary, in a
 * window-modal dialog. The worker's callbacks update counters in a shared RunState, and a 100 ms
 * timer copies them into the labels and the bar. run() starts the work and blocks in exec(); the
 * work's finished signal leads to work_finished() and finish(), which swap the live progress for
 * the final summary and a 关闭 button. The first press of 取消 asks the work to cancel. After
 * stop_grace_ms the same button offers 立即停止, which abandons the work and reports only the counts
 * seen so far.
 */
#include "batch_progress_dialog.h"

#include "failed_sources_view.h"

#include "batch_sources.h"
#include "dialog_style.h"
#include "errors.h"
#include "logging.h"
#include "reason_text.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The labels are refreshed by polling the shared counters at this rate, not on each record the
// worker reports.
constexpr int REFRESH_INTERVAL_MS = 100;

} // namespace

// Negative input counts as zero and milliseconds are truncated to whole seconds. For example,
// 3,725,000 ms is 3725 s, giving "1:02:05", while 65,000 ms gives "01:05". The hours field is not
// padded.
QString duration_text(qint64 ms)
{
    const qint64 seconds = std::max<qint64>(0, ms) / 1000;
    const qint64 h = seconds / 3600;
    const qint64 m = seconds / 60 % 60;
    const qint64 s = seconds % 60;
    const auto two = [](qint64 v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
    if (h > 0)
        return QStringLiteral("%1:%2:%3").arg(h).arg(two(m), two(s));
    return QStringLiteral("%1:%2").arg(two(m), two(s));
}

// Linear extrapolation from the average time per finished source: 30,000 ms with 3 of 10 done
// gives 30000 * 7 / 3 = 70,000 ms. It returns -1 when nothing is done yet or the counts are
// inconsistent, and refresh() shows that as 计算中….
qint64 remaining_ms(qint64 elapsed_ms, int done, int total)
{
    if (done <= 0 || total < done)
        return -1;
    return elapsed_ms * (total - done) / done;
}

// The cancelled and stopped lines come before the counts. A manifest error replaces the manifest
// line, and an empty manifest_path leaves that line out.
QString batch_summary_text(const BatchSummary& summary, const QString& manifest_path)
{
    QStringList lines;
    if (summary.cancelled)
        lines << QCoreApplication::translate("BatchProgressDialog", "已取消，正在处理的文件已完成。");
    if (summary.stopped)
        lines << QCoreApplication::translate("BatchProgressDialog", "已停止：输出文件已存在。");
    lines << QCoreApplication::translate("BatchProgressDialog", "源图片: 完成 %1 / %2 个 (无法读取 %3 个)")
                 .arg(summary.sources_done)
                 .arg(summary.sources_total)
                 .arg(summary.sources_failed)
          << QCoreApplication::translate("BatchProgressDialog", "写入: %1 个文件").arg(summary.written)
          << QCoreApplication::translate("BatchProgressDialog", "跳过: %1 个").arg(summary.skipped)
          << QCoreApplication::translate("BatchProgressDialog", "失败: %1 个").arg(summary.failed);
    if (!summary.manifest_error.isEmpty())
        lines << translated_reason(summary.manifest_error);
    else if (!manifest_path.isEmpty())
        lines << QCoreApplication::translate("BatchProgressDialog", "清单: %1").arg(manifest_path);
    return lines.join(QLatin1Char('\n'));
}

// open_url defaults to the desktop service and can be replaced. All widgets are built here; the
// summary, 打开输出文件夹 and 关闭 stay hidden until finish().
BatchProgressDialog::BatchProgressDialog(const BatchJob& job, QWidget* parent)
    : QDialog(parent)
    , open_url([](const QUrl& url) { return QDesktopServices::openUrl(url); })
    , job_(job)
{
    setWindowTitle(tr("批量导出"));
    setWindowModality(Qt::WindowModal);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    setStyleSheet(DIALOG_STYLE + PROGRESS_BAR_STYLE + DISABLED_BUTTON_STYLE
                  + QStringLiteral("QPushButton { min-width: 80px; }"));
    setMinimumWidth(460);

    auto column = new QVBoxLayout(this);
    column->setContentsMargins(20, 15, 20, 15);
    column->setSpacing(10);
    sources_label = new QLabel(this);
    progress_bar = new QProgressBar(this);
    files_label = new QLabel(this);
    time_label = new QLabel(this);
    summary_label = new QLabel(this);
    // Plain text: paths and reasons must not render as markup.
    for (QLabel* label : {sources_label, files_label, time_label, summary_label})
        label->setTextFormat(Qt::PlainText);
    summary_label->setWordWrap(true);
    summary_label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    summary_label->hide();
    column->addWidget(sources_label);
    column->addWidget(progress_bar);
    column->addWidget(files_label);
    column->addWidget(time_label);
    column->addWidget(summary_label);
    failed_sources = new FailedSourcesView(this);
    column->addWidget(failed_sources);

    auto buttons = new QHBoxLayout();
    open_folder_button = new QPushButton(tr("打开输出文件夹"), this);
    cancel_button = new QPushButton(tr("取消"), this);
    close_button = new QPushButton(tr("关闭"), this);
    open_folder_button->hide();
    close_button->hide();
    // One button serves both steps: it cancels until the grace period has passed, then it stops
    // waiting.
    connect(cancel_button, &QPushButton::clicked, this, [this] { stop_now_offered_ ? stop_now() : cancel(); });
    connect(close_button, &QPushButton::clicked, this, [this] { QDialog::accept(); });
    connect(open_folder_button, &QPushButton::clicked, this, [this] {
        guarded(
            "BatchProgressDialog::open_folder",
            [this] {
                // A false return from open_url becomes an AppError, which the second handler logs
                // and shows as plain text. With no open_url set, nothing happens.
                if (open_url && !open_url(QUrl::fromLocalFile(job_.out_dir)))
                    throw AppError(QStringLiteral("无法打开输出文件夹 %1").arg(job_.out_dir));
            },
            [this](const QString& text, const QString& trace) {
                LOG_ERROR(text + trace);
                QMessageBox box(QMessageBox::Warning, tr("错误"), translated_reason(text), QMessageBox::Ok, this);
                box.setTextFormat(Qt::PlainText);
                box.exec();
            });
    });
    buttons->addWidget(open_folder_button);
    buttons->addStretch(1);
    buttons->addWidget(cancel_button);
    buttons->addWidget(close_button);
    column->addLayout(buttons);

    // Created here but started only in run(), once the work exists, because refresh() reads
    // state_.
    refresh_timer_ = new QTimer(this);
    refresh_timer_->setInterval(REFRESH_INTERVAL_MS);
    connect(refresh_timer_, &QTimer::timeout, this, [this] { refresh(); });
}

BatchProgressDialog::~BatchProgressDialog() = default;

void BatchProgressDialog::work_finished()
{
    // The timer is stopped first so that a late tick cannot overwrite the final display.
    refresh_timer_->stop();
    // Abandoned work is neither waited for nor read: finish() builds the summary from the live
    // counters instead. An error thrown by the run is kept in error_, and finish() reports it.
    if (!work_->abandoned()) {
        guarded(
            "BatchProgressDialog::work_finished", [this] { work_->wait(); },
            [this](const QString& error, const QString&) { error_ = error; });
        summary_ = state_->summary;
    }
    finish();
}

BatchSummary BatchProgressDialog::run()
{
    // The total used by the bar and by the remaining-time estimate: the job's sources, sorted, as
    // planned for its shard.
    sources_total_ = plan_sources(sorted_sources(job_.sources), job_.shard).size();
    LOG_INFO(
        QStringLiteral("开始批量导出 %1 个源图片到: %2").arg(QString::number(sources_total_), job_.out_dir));
    running_ = true;
    elapsed_.start();
    refresh();
    show();

    BatchCallbacks callbacks;
    // The callbacks and the work capture the shared state, not this, so the counters they update
    // stay alive even if the worker outlives the dialog after 立即停止.
    const std::shared_ptr<RunState> state = state_;
    callbacks.on_record = [state](const CutRecord& record) {
        switch (record.status) {
        case CutStatus::Written:
            ++state->written;
            break;
        case CutStatus::Skipped:
            ++state->skipped;
            break;
        case CutStatus::Failed:
            ++state->failed;
            break;
        }
    };
    callbacks.on_source_done = [state](const QString& source, const QString& error, const BatchProgress& progress) {
        // Each source that failed as a whole, once: the summary's "详见日志" points here.
        if (!error.isEmpty())
            LOG_ERROR(QStringLiteral("批量导出: 源图片失败 %1: %2").arg(source, error));
        // Stored from the run's own progress count, not incremented, so it always matches what the
        // run reports.
        state->sources_done.store(progress.sources_done);
    };
    // The window's one way of running long work: the run goes on a worker
    // thread and its end comes back as a signal, which finishes the dialog
    // in whatever event loop is running then. The work owns what it uses.
    work_ = std::make_unique<BackgroundWork>();
    connect(work_.get(), &BackgroundWork::finished, this, &BatchProgressDialog::work_finished);
    // The job is copied into the work. The summary it writes is read by work_finished() only after
    // wait().
    work_->start([job = job_, callbacks, state](WorkProgress& progress) {
        state->summary = run_batch(job, callbacks, &progress.cancel);
    });
    refresh_timer_->start();
    // Blocks in the dialog's own event loop until 关闭 accepts it; the work handle is dropped only
    // afterwards.
    exec();
    work_.reset();
    return summary_;
}

void BatchProgressDialog::cancel()
{
    // Repeated presses and a close during the grace period do nothing.
    if (!running_ || cancelling_)
        return;
    cancelling_ = true;
    work_->cancel();
    cancel_button->setEnabled(false);
    cancel_button->setText(tr("正在取消…"));
    // With this as the context object, the timer cannot fire after the dialog is destroyed.
    QTimer::singleShot(stop_grace_ms, this, &BatchProgressDialog::offer_stop_now);
}

// The run did not stop in its grace period (a source that never opens, a
// file system that hangs): the user may stop waiting for it.
void BatchProgressDialog::offer_stop_now()
{
    // The run may have ended during the grace period; the finished layout must then stay as it is.
    if (!running_)
        return;
    stop_now_offered_ = true;
    cancel_button->setText(tr("立即停止"));
    cancel_button->setEnabled(true);
}

void BatchProgressDialog::stop_now()
{
    if (!running_ || !stop_now_offered_)
        return;
    // finish() uses this flag to report the live counters instead of the abandoned run's summary.
    stopped_waiting_ = true;
    work_->abandon();
}

void BatchProgressDialog::reject()
{
    // Closing while files are being written means: stop after them.
    if (running_) {
        // Esc or the window's close button during a run only cancels; the dialog closes through 关闭
        // later.
        cancel();
        return;
    }
    QDialog::reject();
}

void BatchProgressDialog::refresh()
{
    const int done = state_->sources_done.load();
    sources_label->setText(tr("源图片: %1 / %2").arg(done).arg(sources_total_));
    // A range of at least 1 keeps an empty job from showing a busy indicator, and the value is
    // capped at the total.
    progress_bar->setRange(0, std::max(1, sources_total_));
    progress_bar->setValue(std::min(done, sources_total_));
    files_label->setText(tr("已写入 %1 个文件，跳过 %2 个，失败 %3 个")
                             .arg(state_->written.load())
                             .arg(state_->skipped.load())
                             .arg(state_->failed.load()));
    const qint64 elapsed = elapsed_.elapsed();
    const qint64 remaining = remaining_ms(elapsed, done, sources_total_);
    time_label->setText(
        tr("已用时间 %1，剩余时间 %2")
            .arg(duration_text(elapsed), remaining < 0 ? tr("计算中…")
                                                       : tr("约 ") + duration_text(remaining)));
}

void BatchProgressDialog::finish()
{
    running_ = false;
    // When the dialog stopped waiting, the summary is built from the counters. On a normal end,
    // the counters are set from the summary so that refresh() shows the final numbers. On an
    // error, they keep what was last seen.
    if (stopped_waiting_) {
        // What the run had finished when the dialog stopped waiting.
        summary_.sources_total = sources_total_;
        summary_.sources_done = state_->sources_done.load();
        summary_.written = state_->written.load();
        summary_.skipped = state_->skipped.load();
        summary_.failed = state_->failed.load();
    } else if (error_.isEmpty()) {
        state_->sources_done.store(summary_.sources_done);
        state_->written.store(summary_.written);
        state_->skipped.store(summary_.skipped);
        state_->failed.store(summary_.failed);
    }
    refresh();
    time_label->setText(tr("用时 %1").arg(duration_text(elapsed_.elapsed())));

    QString text;
    if (stopped_waiting_) {
        // The summary text is built before cancelled is set, so the 已取消 line appears only if the
        // run itself cancelled. No manifest is listed.
        text = tr("已立即停止：其余文件不再写入，正在写入的文件不会残缺。") + QLatin1Char('\n')
               + batch_summary_text(summary_, QString());
        summary_.cancelled = true;
        setWindowTitle(tr("批量导出已立即停止"));
        LOG_WARNING(QStringLiteral("批量导出已立即停止: 源图片 %1/%2，写入 %3，跳过 %4，失败 %5")
                        .arg(summary_.sources_done)
                        .arg(summary_.sources_total)
                        .arg(summary_.written)
                        .arg(summary_.skipped)
                        .arg(summary_.failed));
    } else if (!error_.isEmpty()) {
        text = tr("批量导出失败：%1").arg(translated_reason(error_));
        setWindowTitle(tr("批量导出失败"));
        LOG_ERROR(QStringLiteral("批量导出失败: %1").arg(error_));
    } else {
        text = batch_summary_text(summary_, job_.manifest_path);
        setWindowTitle(summary_.cancelled ? tr("批量导出已取消")
                       : summary_.stopped ? tr("批量导出已停止")
                                          : tr("批量导出完成"));
        LOG_INFO(QStringLiteral("批量导出结束: 源图片 %1/%2，写入 %3，跳过 %4，失败 %5")
                     .arg(summary_.sources_done)
                     .arg(summary_.sources_total)
                     .arg(summary_.written)
                     .arg(summary_.skipped)
                     .arg(summary_.failed));
    }
    show_final_progress();
    summary_label->setText(text);
    summary_label->show();
    failed_sources->set_failures(summary_.failed_sources);
    // The summary repeats these counts, final.
    sources_label->hide();
    files_label->hide();
    cancel_button->hide();
    // The folder button appears only when the output folder exists as a directory.
    open_folder_button->setVisible(QFileInfo(job_.out_dir).isDir());
    close_button->show();
    close_button->setDefault(true);
    close_button->setFocus();
    adjustSize();
}

// The bar says how the run ended rather than standing at a share of the
// work as if it were still going.
void BatchProgressDialog::show_final_progress()
{
    // After an error the bar is hidden, because no count describes that end.
    if (!error_.isEmpty()) {
        progress_bar->hide();
        return;
    }
    const int total = std::max(1, summary_.sources_total);
    progress_bar->setRange(0, total);
    progress_bar->setValue(std::min(summary_.sources_done, total));
    const QString counts = QStringLiteral("%1 / %2").arg(summary_.sources_done).arg(summary_.sources_total);
    if (stopped_waiting_)
        progress_bar->setFormat(tr("已立即停止：完成 %1").arg(counts));
    else if (summary_.cancelled)
        progress_bar->setFormat(tr("已取消：完成 %1").arg(counts));
    else if (summary_.stopped)
        progress_bar->setFormat(tr("已停止：完成 %1").arg(counts));
    else
        progress_bar->setFormat(tr("已完成 %1").arg(counts));
}

// Blocks until the user closes the dialog and returns its summary, including when the dialog
// stopped waiting or the run failed.
BatchSummary run_batch_with_progress(QWidget* parent, const BatchJob& job)
{
    BatchProgressDialog dialog(job, parent);
    return dialog.run();
}
