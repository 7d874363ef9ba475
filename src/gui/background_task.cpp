/*
 * Runs one piece of work on a std::thread of its own and lets the GUI thread wait for it in a
 * local event loop that a timer polls. The thread and the task share a State that holds the cancel
 * flag, the finished flag and any exception the work threw. wait() polls finished() until it is
 * true, then join() joins the thread and rethrows the error. After abandon() the thread is
 * detached, and wait() and join() return without touching it.
 */
#include "background_task.h"

#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <mutex>
#include <thread>
#include <utility>

// Shared with the thread, so that an abandoned thread still has it.
struct BackgroundTask::State
{
    std::thread thread;
    std::atomic<bool> cancel{false};
    std::mutex mutex;
    bool finished = false;
    std::exception_ptr error;
};

BackgroundTask::BackgroundTask(Work work)
    : state_(std::make_shared<State>())
{
    // The lambda holds its own copy of the shared pointer, so State lives on after a detached
    // thread's task has been destroyed.
    state_->thread = std::thread([state = state_, work = std::move(work)] {
        std::exception_ptr error;
        try {
            work(state->cancel);
        } catch (...) {
            error = std::current_exception();
        }
        // The error and the finished flag are set under one lock, so a caller that sees finished()
        // true also sees the error.
        const std::lock_guard<std::mutex> lock(state->mutex);
        state->error = error;
        state->finished = true;
    });
}

BackgroundTask::~BackgroundTask()
{
    state_->cancel.store(true);
    if (state_->thread.joinable())
        state_->thread.join();
}

void BackgroundTask::cancel()
{
    state_->cancel.store(true);
}

bool BackgroundTask::cancelled() const
{
    return state_->cancel.load();
}

bool BackgroundTask::finished() const
{
    const std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->finished;
}

void BackgroundTask::abandon()
{
    state_->cancel.store(true);
    if (state_->thread.joinable())
        state_->thread.detach();
    abandoned_ = true;
}

void BackgroundTask::wait(const std::function<void()>& tick, int tick_ms)
{
    if (!finished()) {
        // A timer polls rather than the thread posting to the loop: the loop
        // may belong to a nested dialog by the time the work ends.
        QEventLoop loop;
        QTimer poll;
        poll.setInterval(std::max(1, tick_ms));
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (tick)
                tick();
            if (abandoned_ || finished())
                loop.quit();
        });
        poll.start();
        loop.exec(QEventLoop::AllEvents);
    }
    if (abandoned_)
        return;
    // This join comes after the loop has seen finished(), so it does not block.
    join();
    if (tick)
        tick();
}

void BackgroundTask::join()
{
    if (abandoned_)
        return;
    if (state_->thread.joinable())
        state_->thread.join();
    if (state_->error)
        std::rethrow_exception(std::exchange(state_->error, nullptr));
}
