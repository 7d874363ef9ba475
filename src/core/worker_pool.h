#pragma once

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

// The two defaults of the program's one worker-count rule, for when the user
// asked for no number: the window's single export takes two threads at most
// (it shares the machine with the window), a batch takes all of them.
enum class WorkerDefault {
    SingleExport, // min(2, the machine's threads)
    Batch,        // the machine's threads
};

// How many workers to use: requested when above 0, else the default; never
// more than there are jobs, and at least 1.
int worker_count(int requested, int job_count, WorkerDefault fallback = WorkerDefault::SingleExport);

// Threads that are always joined, however their owner is left: when this
// goes, stop() is called (it must make every body return soon) and then
// every thread is joined, so that an exception on the owner's thread never
// meets a joinable std::thread (which would end the process) and no thread
// outlives its run (tests fork after runs). Threads that cannot be made are
// left out: fewer workers, the same work.
class WorkerThreads
{
public:
    // Starts count threads running body(1), body(2), ... body(count); body
    // must not throw.
    WorkerThreads(int count, const std::function<void(int worker)>& body, std::function<void()> stop);
    ~WorkerThreads();
    WorkerThreads(const WorkerThreads&) = delete;
    WorkerThreads& operator=(const WorkerThreads&) = delete;

    int started() const { return int(threads_.size()); }

    // Calls stop() and joins every thread; later calls do nothing.
    void join();

private:
    std::function<void()> stop_;
    std::vector<std::thread> threads_;
};

// Runs job(index, worker) for index 0, 1, ... count - 1 on `workers` threads,
// the calling thread being worker 0 and the others numbered 1 .. workers - 1,
// so a job can keep per-worker state in a slot of its own. Jobs are handed
// out in index order; done(index) runs on the calling thread for every job
// that ran, in index order, as soon as it and all before it have finished.
// Once *cancel is set no further job starts; the jobs under way finish and
// are reported, so the jobs that ran are always indexes 0 .. k - 1. Returns
// when every started job is reported.
//
// job runs concurrently with other jobs and must not throw; an exception it
// lets out is swallowed and the job counts as finished. done runs on the
// calling thread only.
void run_in_order(int count, int workers, const std::function<void(int index, int worker)>& job,
                  const std::function<void(int index)>& done, const std::atomic<bool>* cancel = nullptr);
