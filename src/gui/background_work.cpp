#include "background_work.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QProgressDialog>
#include <QPushButton>
#include <QThreadPool>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <utility>

namespace {

constexpr int REFRESH_INTERVAL_MS = 100;
// Every long command holds one thread while it runs; abandoned work holds
// its thread until it ends by itself. Idle threads go after the pool's
// expiry time, so the cap only matters should many abandoned runs hang.
constexpr int LONG_WORK_THREADS = 64;

// A progress dialog whose 取消, Esc and close all ask the work to stop while
// the dialog stays up: QProgressDialog would hide itself at once.
class WorkProgressDialog : public QProgressDialog
{
public:
    WorkProgressDialog(QWidget* parent, std::function<void()> stop)
        : QProgressDialog(parent)
        , stop_(std::move(stop))
    {
        // Qt connects canceled() to cancel(), which resets and hides the
        // dialog; the owner decides instead. Qt made that connection with
        // strings, and only the same form takes it away.
        disconnect(this, SIGNAL(canceled()), this, SLOT(cancel()));
    }

    void reject() override { stop_(); }

protected:
    void closeEvent(QCloseEvent* event) override
    {
        event->ignore();
        stop_();
    }

private:
    std::function<void()> stop_;
};

} // namespace

QThreadPool* long_work_pool()
{
    // Never destroyed: a pool's destructor waits for its threads, and an
    // abandoned one may never end.
    static QThreadPool* const pool = [] {
        auto* p = new QThreadPool;
        p->setMaxThreadCount(LONG_WORK_THREADS);
        return p;
    }();
    return pool;
}

BackgroundWork::BackgroundWork(QObject* parent)
    : QObject(parent)
{
    connect(&watcher_, &QFutureWatcher<void>::finished, this, &BackgroundWork::watcher_finished);
}

BackgroundWork::~BackgroundWork()
{
    delete dialog_.data();
    if (busy_cursor_)
        QApplication::restoreOverrideCursor();
    if (running()) {
        progress_->cancel.store(true);
        watcher_.waitForFinished();
    }
}

void BackgroundWork::show_progress(QWidget* parent, const QString& title, std::function<QString(int, int)> label,
                                   int delay_ms, CancelMode mode)
{
    dialog_parent_ = parent;
    title_ = title;
    label_ = std::move(label);
    delay_ms_ = std::max(0, delay_ms);
    mode_ = mode;
}

void BackgroundWork::start(Work work)
{
    started_ = true;
    if (delay_ms_ >= 0) {
        QApplication::setOverrideCursor(Qt::BusyCursor);
        busy_cursor_ = true;
        QTimer::singleShot(delay_ms_, this, [this] {
            if (running())
                open_dialog();
        });
    }
    watcher_.setFuture(QtConcurrent::run(long_work_pool(), [progress = progress_, outcome = outcome_,
                                                            work = std::move(work)] {
        try {
            work(*progress);
        } catch (...) {
            outcome->error = std::current_exception();
        }
    }));
}

void BackgroundWork::cancel()
{
    progress_->cancel.store(true);
}

void BackgroundWork::abandon()
{
    if (!running())
        return;
    progress_->cancel.store(true);
    abandoned_ = true;
    end();
}

void BackgroundWork::stop()
{
    if (mode_ == CancelMode::Abandon)
        abandon();
    else
        cancel();
}

void BackgroundWork::wait()
{
    if (running()) {
        QEventLoop loop;
        connect(this, &BackgroundWork::finished, &loop, &QEventLoop::quit);
        loop.exec();
    }
    if (!abandoned_ && outcome_->error)
        std::rethrow_exception(std::exchange(outcome_->error, nullptr));
}

void BackgroundWork::watcher_finished()
{
    if (!abandoned_)
        end();
}

void BackgroundWork::end()
{
    if (ended_)
        return;
    ended_ = true;
    if (dialog_) {
        // Later: this may run inside the dialog's own button click.
        dialog_->hide();
        dialog_->deleteLater();
        dialog_ = nullptr;
    }
    if (busy_cursor_) {
        QApplication::restoreOverrideCursor();
        busy_cursor_ = false;
    }
    emit finished();
}

void BackgroundWork::open_dialog()
{
    if (dialog_)
        return;
    auto* dialog = new WorkProgressDialog(dialog_parent_.data(), [this] {
        if (running() && !cancelled())
            cancel_pressed();
    });
    dialog_ = dialog;
    dialog->setWindowTitle(title_);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setWindowFlags(dialog->windowFlags() & ~Qt::WindowContextHelpButtonHint);
    cancel_button_ = new QPushButton(tr("取消"), dialog);
    dialog->setCancelButton(cancel_button_);
    connect(dialog, &QProgressDialog::canceled, this, &BackgroundWork::cancel_pressed);
    dialog->setAutoClose(false);
    dialog->setAutoReset(false);
    dialog->setMinimumDuration(0);
    refresh_timer_ = new QTimer(dialog);
    connect(refresh_timer_, &QTimer::timeout, this, &BackgroundWork::refresh_dialog);
    refresh_timer_->start(REFRESH_INTERVAL_MS);
    refresh_dialog();
    dialog->show();
}

void BackgroundWork::refresh_dialog()
{
    if (!dialog_)
        return;
    const int total = progress_->total.load();
    const int done = progress_->done.load();
    if (total < 0) {
        dialog_->setRange(0, 0);
    } else {
        dialog_->setMaximum(std::max(1, total));
        dialog_->setValue(std::min(done, std::max(1, total)));
    }
    dialog_->setLabelText(cancelled() ? tr("正在取消…") : label_ ? label_(done, total) : QString());
}

void BackgroundWork::cancel_pressed()
{
    if (!running())
        return;
    if (mode_ == CancelMode::Abandon || abandon_offered_) {
        abandon();
        return;
    }
    if (cancelled())
        return;
    cancel();
    refresh_dialog();
    if (cancel_button_)
        cancel_button_->setEnabled(false);
    QTimer::singleShot(stop_grace_ms, this, &BackgroundWork::offer_abandon);
}

// The work did not stop in its grace period (a file that never opens, a
// decoder in one long call): 立即停止 lets the user stop waiting. What is
// being written is still written whole or not at all.
void BackgroundWork::offer_abandon()
{
    if (!running() || !cancel_button_)
        return;
    abandon_offered_ = true;
    cancel_button_->setText(tr("立即停止"));
    cancel_button_->setEnabled(true);
}
