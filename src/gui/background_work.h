#pragma once

#include <QFuture>
#include <QFutureWatcher>
#include <QObject>
#include <QPointer>
#include <QString>

#include <atomic>
#include <exception>
#include <functional>
#include <memory>

class QProgressDialog;
class QPushButton;
class QThreadPool;
class QTimer;
class QWidget;

// How long work runs before its progress dialog shows: shorter work never
// flashes a dialog.
constexpr int PROGRESS_DELAY_MS = 500;
// How long a stop that was asked for may take before 取消 is offered again,
// as 立即停止, to stop waiting for the work.
constexpr int STOP_GRACE_MS = 3000;

// Sets a flag for as long as it lives.
class BusyFlag
{
public:
    explicit BusyFlag(bool& flag)
        : flag_(flag)
    {
        flag_ = true;
    }
    ~BusyFlag() { flag_ = false; }
    BusyFlag(const BusyFlag&) = delete;
    BusyFlag& operator=(const BusyFlag&) = delete;

private:
    bool& flag_;
};

// What the work and the window share: the stop request, read by the work
// between its steps, and how far it has come, written by the work. A total
// below 0 means the work cannot tell: the bar then runs without an end.
struct WorkProgress
{
    std::atomic<bool> cancel{false};
    std::atomic<int> done{0};
    std::atomic<int> total{0};
};

// The threads long work runs on. Not the global pool: work that was
// abandoned (a decoder in one long call, a read that blocks) keeps its
// thread, and must never keep other work from starting.
QThreadPool* long_work_pool();

// The one way the window runs long work: the work runs on a worker thread
// (QtConcurrent::run on long_work_pool()) and its end comes back on the GUI
// thread as the finished() signal of a QFutureWatcher. While it runs, the
// optional progress dialog shows after a delay with 取消.
//
// Work may be abandoned: the window stops waiting and the thread finishes on
// its own, its result dropped. Work must therefore own everything it
// captures (values, shared pointers), never the caller's stack or widgets.
class BackgroundWork : public QObject
{
    Q_OBJECT

public:
    using Work = std::function<void(WorkProgress& progress)>;

    // What 取消 in the progress dialog does.
    enum class CancelMode {
        // Asks the work to stop after the step under way (files in progress
        // are finished); once STOP_GRACE_MS have passed, 立即停止 abandons it.
        Stop,
        // Abandons the work at once: for work that cannot stop halfway.
        Abandon,
    };

    explicit BackgroundWork(QObject* parent = nullptr);
    // Asks running work to stop and waits for it, unless it was abandoned:
    // no thread of work that was not abandoned outlives its owner.
    ~BackgroundWork() override;

    // A window-modal progress dialog over parent, titled title, that shows
    // label(done, total) once the work has run for delay_ms. Before start().
    void show_progress(QWidget* parent, const QString& title, std::function<QString(int done, int total)> label,
                       int delay_ms, CancelMode mode);
    // Starts the work at once, on a thread of long_work_pool().
    void start(Work work);

    void cancel();
    void abandon();
    // Stops the work the way its 取消 does; the close path uses it.
    void stop();

    // Started and neither finished nor abandoned.
    bool running() const { return started_ && !ended_; }
    bool cancelled() const { return progress_->cancel.load(); }
    bool abandoned() const { return abandoned_; }
    // The work's own future, which goes on running after abandon().
    QFuture<void> future() const { return watcher_.future(); }
    // How long after the first 取消 the dialog offers 立即停止.
    int stop_grace_ms = STOP_GRACE_MS;

    // Returns once the work has finished or was abandoned, and rethrows what
    // the work threw. For commands whose callers rely on the work being done
    // when they return: they wait in a local event loop that quits on
    // finished(), so the window repaints, takes input and shows progress
    // meanwhile.
    void wait();

signals:
    // On the GUI thread, once the work has finished or was abandoned.
    void finished();

private:
    void watcher_finished();
    void end();
    void open_dialog();
    void refresh_dialog();
    void cancel_pressed();
    void offer_abandon();

    // Shared with the thread, so that abandoned work still has it.
    struct Outcome
    {
        std::exception_ptr error;
    };
    std::shared_ptr<WorkProgress> progress_ = std::make_shared<WorkProgress>();
    std::shared_ptr<Outcome> outcome_ = std::make_shared<Outcome>();
    QFutureWatcher<void> watcher_;
    bool started_ = false;
    bool ended_ = false;
    bool abandoned_ = false;
    bool abandon_offered_ = false;

    QPointer<QWidget> dialog_parent_;
    QString title_;
    std::function<QString(int, int)> label_;
    int delay_ms_ = -1; // below 0: no dialog
    CancelMode mode_ = CancelMode::Stop;
    QPointer<QProgressDialog> dialog_;
    QPointer<QPushButton> cancel_button_;
    QTimer* refresh_timer_ = nullptr;
    bool busy_cursor_ = false;
};
