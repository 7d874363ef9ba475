/*
 * Runs work through a BackgroundTask with a busy cursor. The progress dialog is created lazily
 * inside task.wait's callback, and only once delay_ms has passed with the work still running. The
 * same callback then refreshes the bar and the label from counts each time it runs.
 */
#include "progress_run.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProgressDialog>

#include <memory>

bool run_with_progress(QWidget* parent, const QString& title, const std::function<QString(int, int)>& label,
                       ProgressCounts& counts, BackgroundTask::Work work, int delay_ms, bool abandon_on_cancel)
{
    BackgroundTask task(std::move(work));
    std::unique_ptr<QProgressDialog> dialog;
    QElapsedTimer elapsed;
    elapsed.start();
    QApplication::setOverrideCursor(Qt::BusyCursor);
    struct RestoreCursor
    {
        ~RestoreCursor() { QApplication::restoreOverrideCursor(); }
    } restore;
    task.wait([&] {
        // With delay_ms 500, work that finishes in 300 ms never creates a dialog.
        if (!dialog && !task.finished() && elapsed.elapsed() >= delay_ms) {
            dialog = std::make_unique<QProgressDialog>(parent);
            dialog->setWindowTitle(title);
            dialog->setWindowModality(Qt::WindowModal);
            dialog->setWindowFlags(dialog->windowFlags() & ~Qt::WindowContextHelpButtonHint);
            dialog->setCancelButtonText(QStringLiteral("取消"));
            // With no auto close or reset, the dialog stays until this function returns and
            // destroys it.
            dialog->setAutoClose(false);
            dialog->setAutoReset(false);
            dialog->setMinimumDuration(0);
            // The button and Esc cancel; so does closing the dialog.
            const auto stop = [&task, abandon_on_cancel] { abandon_on_cancel ? task.abandon() : task.cancel(); };
            QObject::connect(dialog.get(), &QProgressDialog::canceled, stop);
            QObject::connect(dialog.get(), &QDialog::rejected, stop);
            dialog->show();
        }
        // After abandon, the work may still write counts, but the dialog is no longer updated.
        if (dialog && !task.abandoned()) {
            const int total = counts.total.load();
            const int done = counts.done.load();
            if (total < 0) {
                dialog->setRange(0, 0);
            } else {
                // A total of 0 becomes a maximum of 1, so the range is never empty, and done is
                // capped to it. For example, total 0 and done 0 give maximum 1 and value 0.
                dialog->setMaximum(std::max(1, total));
                dialog->setValue(std::min(done, std::max(1, total)));
            }
            dialog->setLabelText(task.cancelled() ? QStringLiteral("正在取消…") : label(done, total));
        }
    });
    return task.cancelled();
}
