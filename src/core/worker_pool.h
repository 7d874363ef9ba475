#pragma once

#include <atomic>
#include <functional>

// How many workers to use: requested when above 0, else min(2, the machine's
// threads); never more than there are jobs, and at least 1.
int worker_count(int requested, int job_count);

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
