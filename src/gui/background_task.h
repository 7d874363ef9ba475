#pragma once

#include <QString>

#include <atomic>
#include <exception>
#include <functional>
#include <memory>

// Work that runs on a thread of its own while the GUI thread waits for it in
// a local event loop, so that the window repaints and takes input meanwhile,
// and the caller still gets control back only once the work is done.
//
// The work receives a cancel flag to look at between its steps; what it
// reports on the way (counts, texts) it keeps in atomics or under its own
// lock. An exception it throws comes back out of wait() or join().
class BackgroundTask
{
public:
    using Work = std::function<void(const std::atomic<bool>& cancel)>;

    // Starts the work at once.
    explicit BackgroundTask(Work work);
    // Asks the work to stop and waits for it: no thread outlives the task,
    // unless it was abandoned.
    ~BackgroundTask();
    BackgroundTask(const BackgroundTask&) = delete;
    BackgroundTask& operator=(const BackgroundTask&) = delete;

    // Runs a local event loop until the work is done (or abandoned),
    // calling tick about every tick_ms on the way (for progress). Rethrows
    // what the work threw.
    void wait(const std::function<void()>& tick = {}, int tick_ms = 50);
    // Waits for the thread without an event loop (at once when finished())
    // and rethrows what the work threw; for callers that poll finished()
    // from an event loop of their own.
    void join();
    void cancel();
    bool cancelled() const;
    bool finished() const;
    // Stops waiting for work that cannot stop by itself (a decoder in one
    // long call): wait() returns at once and the thread finishes on its own,
    // its result dropped. Only for work whose captures it owns (values,
    // shared pointers), never references to the caller's stack.
    void abandon();
    bool abandoned() const { return abandoned_; }

private:
    struct State;
    std::shared_ptr<State> state_;
    bool abandoned_ = false;
};
