#include "worker_pool.h"

#include <QThread>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace {

// The jobs of one run: handed out one at a time in index order to whichever
// worker asks next; what has finished waits here to be reported in order.
class JobQueue
{
public:
    JobQueue(int count, const std::function<void(int, int)>& job, const std::atomic<bool>* cancel)
        : count_(count)
        , job_(job)
        , cancel_(cancel)
        , finished_(std::size_t(count), false)
    {
    }

    // Runs the next job nobody has taken; false when none is left to start.
    bool run_next(int worker)
    {
        const int index = take();
        if (index < 0)
            return false;
        try {
            job_(index, worker);
        } catch (...) {
            // Counted as finished all the same, or the reporting thread would wait forever.
        }
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            finished_[std::size_t(index)] = true;
        }
        changed_.notify_all();
        return true;
    }

    // Once this is called, started() no longer changes.
    void stop()
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        stopped_ = true;
    }

    int started()
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        return next_;
    }

    bool is_finished(int index)
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        return finished_[std::size_t(index)];
    }

    void wait_for(int index)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return bool(finished_[std::size_t(index)]); });
    }

private:
    // Under the lock, so that no job starts after stop() returned.
    int take()
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (stopped_ || next_ >= count_ || (cancel_ && cancel_->load()))
            return -1;
        return next_++;
    }

    const int count_;
    const std::function<void(int, int)>& job_;
    const std::atomic<bool>* cancel_;
    std::mutex mutex_;
    std::condition_variable changed_;
    int next_ = 0;
    bool stopped_ = false;
    std::vector<bool> finished_;
};

} // namespace

int worker_count(int requested, int job_count, WorkerDefault fallback)
{
    const int threads = std::max(1, QThread::idealThreadCount());
    const int by_default = fallback == WorkerDefault::SingleExport ? std::min(2, threads) : threads;
    const int pool = requested > 0 ? requested : by_default;
    return std::max(1, std::min(pool, job_count));
}

WorkerThreads::WorkerThreads(int count, const std::function<void(int)>& body, std::function<void()> stop)
    : stop_(std::move(stop))
{
    threads_.reserve(std::size_t(std::max(0, count)));
    for (int k = 1; k <= count; ++k) {
        try {
            threads_.emplace_back(body, k);
        } catch (const std::system_error&) {
            break;
        }
    }
}

WorkerThreads::~WorkerThreads()
{
    join();
}

void WorkerThreads::join()
{
    if (stop_) {
        stop_();
        stop_ = nullptr;
    }
    for (std::thread& thread : threads_) {
        if (thread.joinable())
            thread.join();
    }
}

void run_in_order(int count, int workers, const std::function<void(int, int)>& job,
                  const std::function<void(int)>& done, const std::atomic<bool>* cancel)
{
    if (count <= 0)
        return;
    JobQueue queue(count, job, cancel);
    int reported = 0;
    WorkerThreads helpers(
        std::max(1, workers) - 1,
        [&queue](int worker) {
            while (queue.run_next(worker)) {
            }
        },
        [&queue] { queue.stop(); });
    // Between its own jobs this thread reports, in order, whatever the others
    // have finished.
    while (queue.run_next(0)) {
        while (reported < queue.started() && queue.is_finished(reported))
            done(reported++);
    }
    // Nothing starts any more: report the rest as it finishes.
    queue.stop();
    const int started = queue.started();
    while (reported < started) {
        queue.wait_for(reported);
        done(reported++);
    }
}
