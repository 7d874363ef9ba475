#pragma once

#include "background_work.h"
#include "batch_run.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QString>
#include <QUrl>

#include <atomic>
#include <functional>
#include <memory>

class FailedSourcesView;
class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

// "00:42", "12:05", "1:02:03" for a duration in milliseconds (whole seconds,
// rounded down).
QString duration_text(qint64 ms);

// The time the rest will take at the pace so far: elapsed * (total - done) /
// done; -1 while nothing is done yet.
qint64 remaining_ms(qint64 elapsed_ms, int done, int total);

// The summary's lines: sources, files written, skipped, failed, the manifest.
QString batch_summary_text(const BatchSummary& summary, const QString& manifest_path);

// Runs a batch job on a worker thread (see BackgroundWork) while the window
// stays responsive: a window-modal dialog shows sources done / total, files
// written, elapsed and remaining time and 取消; at the end it shows the
// summary with 打开输出文件夹 and 关闭. A run that does not stop within the
// grace period after 取消 offers 立即停止, which stops waiting for it.
class BatchProgressDialog : public QDialog
{
    Q_OBJECT

public:
    BatchProgressDialog(const BatchJob& job, QWidget* parent);
    ~BatchProgressDialog() override;

    // Starts the job, shows the dialog until the user closes the summary, and
    // returns the summary. A job that could not start at all (no output
    // folder) comes back with error set and nothing done.
    BatchSummary run();
    // The text of a run that could not start; empty otherwise.
    const QString& error() const { return error_; }

    // Asks the run to stop after the files in progress.
    void cancel();
    // Stops waiting for a run that was asked to stop: what it is writing is
    // still finished whole or not at all, in the background; the rest is
    // given up.
    void stop_now();
    bool is_running() const { return running_; }
    // How long after 取消 the dialog offers 立即停止.
    int stop_grace_ms = STOP_GRACE_MS;

    // How 打开输出文件夹 opens the folder; QDesktopServices::openUrl unless replaced.
    std::function<bool(const QUrl& url)> open_url;

    QLabel* sources_label = nullptr;
    QProgressBar* progress_bar = nullptr;
    QLabel* files_label = nullptr;
    QLabel* time_label = nullptr;
    QLabel* summary_label = nullptr;
    FailedSourcesView* failed_sources = nullptr;
    QPushButton* cancel_button = nullptr;
    QPushButton* open_folder_button = nullptr;
    QPushButton* close_button = nullptr;

public slots:
    void reject() override;

private:
    // Written by the worker, read by the dialog; shared, so that a run the
    // dialog stopped waiting for still has it.
    struct RunState
    {
        std::atomic<int> sources_done{0};
        std::atomic<int> written{0};
        std::atomic<int> skipped{0};
        std::atomic<int> failed{0};
        BatchSummary summary;
    };

    void refresh();
    void work_finished();
    void offer_stop_now();
    void finish();
    void show_final_progress();

    const BatchJob job_;
    std::shared_ptr<RunState> state_ = std::make_shared<RunState>();
    bool running_ = false;
    bool cancelling_ = false;
    bool stop_now_offered_ = false;
    bool stopped_waiting_ = false;
    int sources_total_ = 0;
    BatchSummary summary_;
    QString error_;
    QElapsedTimer elapsed_;
    QTimer* refresh_timer_ = nullptr;
    std::unique_ptr<BackgroundWork> work_;
};

// Runs job under a BatchProgressDialog over parent and returns its summary.
BatchSummary run_batch_with_progress(QWidget* parent, const BatchJob& job);
