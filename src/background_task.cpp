/*
 * Runs a work function on a std::thread and passes it the cancel flag. The thread records that it
 * finished, and any exception, in a State shared through shared_ptr and guarded by its mutex.
 * wait() runs a local event loop that polls finished(); join() then rethrows the work's exception
 * on the calling thread. The destructor sets cancel_ and joins.
 */
#include "background_task.h"

#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <mutex>
#include <utility>
#include <thread>

struct BackgroundTask::State
{
    std::thread thread;
    std::mutex mutex;
    bool finished = false;
    std::exception_ptr error;
};

BackgroundTask::BackgroundTask(Work work)
    : state_(std::make_shared<State>())
{
    // The exception is caught and stored, because one that escapes a std::thread calls
    // std::terminate.
    state_->thread = std::thread([state = state_, work = std::move(work), this] {
        std::exception_ptr error;
        try {
            work(cancel_);
        } catch (...) {
            error = std::current_exception();
        }
        const std::lock_guard<std::mutex> lock(state->mutex);
        state->error = error;
        state->finished = true;
    });
}

BackgroundTask::~BackgroundTask()
{
    // The flag is set before joining, so work that checks it can return early. Otherwise the
    // destructor blocks until the work ends.
    cancel_.store(true);
    if (state_->thread.joinable())
        state_->thread.join();
}

bool BackgroundTask::finished() const
{
    const std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->finished;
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
            if (finished())
                loop.quit();
        });
        poll.start();
        loop.exec(QEventLoop::AllEvents);
    }
    // join rethrows the stored exception once; std::exchange clears it. After that, tick runs a
    // last time.
    join();
    if (tick)
        tick();
}

void BackgroundTask::join()
{
    if (state_->thread.joinable())
        state_->thread.join();
    if (state_->error)
        std::rethrow_exception(std::exchange(state_->error, nullptr));
}
