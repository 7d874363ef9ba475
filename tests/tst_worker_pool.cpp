/*
 * Tests worker sizing and run_in_order's scheduling with Qt Test data-driven cases: each *_data
 * slot declares columns and rows, and the slot of the same name fetches one row per run.
 * worker_count is checked under both default rules, WorkerThreads for stopping and joining its
 * threads while the stack unwinds, and run_in_order for reporting jobs in index order on the
 * calling thread, for cancelling before and during a run, and for jobs that throw. Worker bodies
 * write only to atomics or to the slot of their own index, while the done callbacks fill plain
 * containers because they run on the caller.
 */
#include "worker_pool.h"

#include <QThread>
#include <QtTest>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

class TestWorkerPool : public QObject
{
    Q_OBJECT

private slots:
    void worker_count_data()
    {
        QTest::addColumn<int>("requested");
        QTest::addColumn<int>("jobs");
        QTest::addColumn<int>("workers");

        // Expected default for the interactive rule: at most two workers, and std::max keeps the
        // expectation at one or more whatever idealThreadCount reports.
        const int pool = std::min(2, QThread::idealThreadCount());
        QTest::newRow("default pool") << 0 << 200 << std::max(1, pool);
        QTest::newRow("one worker forced") << 1 << 200 << 1;
        QTest::newRow("three asked") << 3 << 200 << 3;
        // A request above the job count is cut down to it: 4 asked for 2 jobs gives 2.
        QTest::newRow("never more than the jobs") << 4 << 2 << 2;
        // Zero jobs still expects one worker, not zero.
        QTest::newRow("no jobs") << 0 << 0 << 1;
    }

    void worker_count()
    {
        QFETCH(int, requested);
        QFETCH(int, jobs);
        QFETCH(int, workers);
        QCOMPARE(::worker_count(requested, jobs), workers);
    }

    // The rule's other default: a batch takes every thread of the machine.
    void batch_worker_count_data()
    {
        QTest::addColumn<int>("requested");
        QTest::addColumn<int>("jobs");
        QTest::addColumn<int>("workers");
        // The batch default expects every thread the machine reports, and never fewer than one.
        const int threads = std::max(1, QThread::idealThreadCount());
        QTest::newRow("default: every thread") << 0 << 100000 << threads;
        QTest::newRow("asked") << 3 << 200 << 3;
        // The batch default is capped by the job count too: one job gives one worker.
        QTest::newRow("never more than the jobs") << 0 << 1 << 1;
    }

    void batch_worker_count()
    {
        QFETCH(int, requested);
        QFETCH(int, jobs);
        QFETCH(int, workers);
        QCOMPARE(::worker_count(requested, jobs, WorkerDefault::Batch), workers);
    }

    // An owner that leaves by an exception still stops and joins every
    // thread (a joinable std::thread destroyed would end the process).
    void threads_are_joined_when_the_owner_throws()
    {
        std::atomic<bool> stop{false};
        std::atomic<int> running{0};
        std::atomic<int> ended{0};
        try {
            // ended can reach 3 after the unwinding only if destruction calls the third callable
            // before joining; otherwise each body would keep looping.
            WorkerThreads threads(
                3,
                [&](int) {
                    ++running;
                    while (!stop.load())
                        std::this_thread::sleep_for(std::chrono::milliseconds(1));
                    ++ended;
                },
                [&] { stop.store(true); });
            QCOMPARE(threads.started(), 3);
            // Waiting until all three bodies are inside their loop makes the throw hit running
            // threads rather than ones not yet started.
            while (running.load() < 3)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            throw std::runtime_error("owner failed");
        } catch (const std::runtime_error&) {
        }
        // Checked after the catch, once the destructor has finished, so every body has returned.
        QCOMPARE(ended.load(), 3);
    }

    // Jobs of uneven length finish out of order; done() still sees them in
    // order, on the calling thread, each once, and only after the job ran.
    void reports_in_order_data()
    {
        QTest::addColumn<int>("workers");
        QTest::newRow("one") << 1;
        QTest::newRow("two") << 2;
        QTest::newRow("four") << 4;
    }

    void reports_in_order()
    {
        QFETCH(int, workers);
        const int count = 40;
        // Atomic because workers bump these counters; a value of exactly 1 in done() proves the
        // job ran once and before its report.
        std::vector<std::atomic<int>> ran(count);
        std::vector<int> worker_of(count, -1);
        QList<int> reported;
        const auto caller = std::this_thread::get_id();
        bool done_elsewhere = false;
        run_in_order(
            count, workers,
            [&](int i, int worker) {
                // Early jobs take longest, so later ones overtake them.
                std::this_thread::sleep_for(std::chrono::microseconds((count - i) * 150));
                worker_of[std::size_t(i)] = worker;
                ran[std::size_t(i)].fetch_add(1);
            },
            [&](int i) {
                // Collected and checked after the run instead of failing inside the callback,
                // where a failed check would only return from the lambda.
                done_elsewhere |= std::this_thread::get_id() != caller;
                QCOMPARE(ran[std::size_t(i)].load(), 1);
                reported << i;
            });
        QVERIFY(!done_elsewhere);
        QCOMPARE(reported.size(), count);
        for (int i = 0; i < count; ++i) {
            QCOMPARE(reported.at(i), i);
            // Worker indices handed to jobs run from 0 to workers - 1.
            QVERIFY(worker_of[std::size_t(i)] >= 0 && worker_of[std::size_t(i)] < workers);
        }
    }

    // After a cancel the jobs that ran are a prefix, every one of them is
    // reported, and none starts later.
    void cancel_leaves_a_reported_prefix()
    {
        const int count = 200;
        std::atomic<bool> cancel{false};
        std::atomic<int> started{0};
        QList<int> reported;
        run_in_order(
            count, 3,
            [&](int, int) {
                // fetch_add returns the count before the increment, so the eleventh job to start
                // raises cancel; jobs the three workers already took may still finish.
                if (started.fetch_add(1) == 10)
                    cancel.store(true);
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            },
            [&](int i) { reported << i; }, &cancel);
        QVERIFY(reported.size() < count);
        // Equal counts mean every job that started was reported, and nothing that did not start.
        QCOMPARE(reported.size(), started.load());
        for (int i = 0; i < reported.size(); ++i)
            QCOMPARE(reported.at(i), i);
    }

    void cancelled_before_the_start_runs_nothing()
    {
        // Cancel is set before the call, so no job may start and done() must never be called.
        std::atomic<bool> cancel{true};
        int ran = 0;
        int reported = 0;
        run_in_order(
            5, 2, [&](int, int) { ++ran; }, [&](int) { ++reported; }, &cancel);
        QCOMPARE(ran, 0);
        QCOMPARE(reported, 0);
    }

    void a_throwing_job_still_counts_as_finished()
    {
        QList<int> reported;
        run_in_order(
            6, 2,
            [](int i, int) {
                // Odd indices throw; the expected list shows they are still reported in order and
                // the exception does not leave run_in_order.
                if (i % 2)
                    throw std::runtime_error("odd");
            },
            [&](int i) { reported << i; });
        QCOMPARE(reported, (QList<int>{0, 1, 2, 3, 4, 5}));
    }
};

// The GUI-less main runs these tests under a QCoreApplication.
QTEST_GUILESS_MAIN(TestWorkerPool)
#include "tst_worker_pool.moc"
