// Long work as the window runs it: on a worker thread, its end back as a
// signal, a progress dialog after a delay whose 取消 stops the work or, for
// work that cannot stop, abandons it; a stop that takes longer than its
// grace period can be abandoned with 立即停止.
#include "background_work.h"
#include "errors.h"

#include <QApplication>
#include <QMainWindow>
#include <QProgressDialog>
#include <QPushButton>
#include <QSignalSpy>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <memory>

namespace {

// A gate the work waits at until the test opens it.
struct Gate
{
    std::atomic<bool> open{false};
    void wait_open(const WorkProgress* progress = nullptr) const
    {
        while (!open.load() && !(progress && progress->cancel.load()))
            QThread::msleep(2);
    }
};

QProgressDialog* shown_progress_dialog()
{
    return qobject_cast<QProgressDialog*>(QApplication::activeModalWidget());
}

} // namespace

class TestBackgroundWork : public QObject
{
    Q_OBJECT

private slots:
    void wait_returns_once_the_work_is_done()
    {
        BackgroundWork work;
        QSignalSpy finished(&work, &BackgroundWork::finished);
        auto thread_of_work = std::make_shared<QThread*>(nullptr);
        auto steps = std::make_shared<int>(0);
        work.start([thread_of_work, steps](WorkProgress& progress) {
            *thread_of_work = QThread::currentThread();
            for (int i = 0; i < 5; ++i) {
                ++*steps;
                progress.done = i + 1;
            }
        });
        work.wait();
        QCOMPARE(*steps, 5);
        QCOMPARE(finished.count(), 1);
        QVERIFY(*thread_of_work != QThread::currentThread());
        QVERIFY(!work.running());
        QVERIFY(!work.abandoned());
    }

    void an_exception_comes_back_out_of_wait()
    {
        BackgroundWork work;
        work.start([](WorkProgress&) { throw AppError(QStringLiteral("磁盘已满")); });
        QString text;
        guarded("test", [&] { work.wait(); }, [&](const QString& error, const QString&) { text = error; });
        QCOMPARE(text, QStringLiteral("磁盘已满"));
    }

    // The window keeps running its events while a command waits.
    void the_event_loop_runs_while_waiting()
    {
        auto gate = std::make_shared<Gate>();
        BackgroundWork work;
        work.start([gate](WorkProgress&) { gate->wait_open(); });
        bool timer_ran = false;
        QTimer::singleShot(20, this, [&] {
            timer_ran = true;
            gate->open = true;
        });
        work.wait();
        QVERIFY(timer_ran);
    }

    void quick_work_shows_no_dialog()
    {
        QMainWindow window;
        window.show();
        BackgroundWork work;
        work.show_progress(&window, QStringLiteral("全部导出"), {}, 10000, BackgroundWork::CancelMode::Stop);
        bool dialog_seen = false;
        QTimer::singleShot(0, this, [&] { dialog_seen = shown_progress_dialog() != nullptr; });
        work.start([](WorkProgress&) {});
        work.wait();
        QVERIFY(!dialog_seen);
    }

    // 取消 asks the work to stop and the dialog stays, saying so; Esc does
    // no more than that. After the grace period 立即停止 stops waiting: the
    // command returns while the work still runs, and the work ends later.
    void cancel_then_stop_now()
    {
        QMainWindow window;
        window.show();
        auto gate = std::make_shared<Gate>();
        auto saw_cancel = std::make_shared<std::atomic<bool>>(false);
        BackgroundWork work;
        work.stop_grace_ms = 50;
        work.show_progress(
            &window, QStringLiteral("全部导出"), [](int done, int total) { return QStringLiteral("%1/%2").arg(done).arg(total); },
            0, BackgroundWork::CancelMode::Stop);
        work.start([gate, saw_cancel](WorkProgress& progress) {
            progress.total = 4;
            progress.done = 1;
            while (!progress.cancel.load())
                QThread::msleep(2);
            *saw_cancel = true;
            // Stuck, as in a read that never returns.
            gate->wait_open();
        });
        QString label_before;
        QString label_cancelling;
        bool stayed_after_escape = false;
        bool disabled_while_cancelling = false;
        QString offered;
        QTimer driver;
        int stage = 0;
        connect(&driver, &QTimer::timeout, this, [&] {
            QProgressDialog* dialog = shown_progress_dialog();
            if (!dialog)
                return;
            auto* button = dialog->findChild<QPushButton*>();
            if (stage == 0 && dialog->labelText() == QStringLiteral("1/4")) {
                label_before = dialog->labelText();
                QCOMPARE(button->text(), QStringLiteral("取消"));
                button->click();
                label_cancelling = dialog->labelText();
                disabled_while_cancelling = !button->isEnabled() && dialog->isVisible();
                QTest::keyClick(dialog, Qt::Key_Escape);
                stayed_after_escape = dialog->isVisible();
                stage = 1;
            } else if (stage == 1 && button->isEnabled()) {
                offered = button->text();
                button->click();
                stage = 2;
            }
        });
        driver.start(10);
        work.wait();
        driver.stop();
        QCOMPARE(label_before, QStringLiteral("1/4"));
        QCOMPARE(label_cancelling, QStringLiteral("正在取消…"));
        QVERIFY(disabled_while_cancelling);
        QVERIFY(stayed_after_escape);
        QCOMPARE(offered, QStringLiteral("立即停止"));
        QVERIFY(work.abandoned());
        QVERIFY(work.cancelled());
        QVERIFY(saw_cancel->load());
        QFuture<void> future = work.future();
        QVERIFY(future.isRunning());
        gate->open = true;
        QTRY_VERIFY(!future.isRunning());
    }

    // For work that cannot stop halfway (a decoder), 取消 abandons at once.
    void abandon_at_the_first_cancel()
    {
        QMainWindow window;
        window.show();
        auto gate = std::make_shared<Gate>();
        BackgroundWork work;
        work.show_progress(&window, QStringLiteral("加载图片"), {}, 0, BackgroundWork::CancelMode::Abandon);
        work.start([gate](WorkProgress&) { gate->wait_open(); });
        QTimer closer;
        connect(&closer, &QTimer::timeout, this, [] {
            if (QProgressDialog* dialog = shown_progress_dialog())
                dialog->reject();
        });
        closer.start(10);
        work.wait();
        closer.stop();
        QVERIFY(work.abandoned());
        QVERIFY(work.future().isRunning());
        gate->open = true;
        QTRY_VERIFY(!work.future().isRunning());
    }

    // Its owner going away stops the work and waits for it: no thread of
    // work that was not abandoned outlives it.
    void the_owner_waits_for_its_work()
    {
        auto stopped = std::make_shared<std::atomic<bool>>(false);
        QFuture<void> future;
        {
            BackgroundWork work;
            work.start([stopped](WorkProgress& progress) {
                while (!progress.cancel.load())
                    QThread::msleep(1);
                *stopped = true;
            });
            future = work.future();
        }
        QVERIFY(stopped->load());
        QVERIFY(!future.isRunning());
    }
};

QTEST_MAIN(TestBackgroundWork)
#include "tst_background_work.moc"
