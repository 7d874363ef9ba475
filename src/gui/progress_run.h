#pragma once

#include "background_task.h"

#include <QString>

#include <atomic>
#include <functional>

class QWidget;

// Sets a flag for as long as it lives.
class BusyFlag
{
public:
    explicit BusyFlag(bool& flag)
        : flag_(flag)
    {
        flag_ = true;
    }
    ~BusyFlag() { flag_ = false; }
    BusyFlag(const BusyFlag&) = delete;
    BusyFlag& operator=(const BusyFlag&) = delete;

private:
    bool& flag_;
};

// How far some work has come, written by the work, read by the dialog. A
// total below 0 means the work cannot tell: the bar then runs without an end.
struct ProgressCounts
{
    std::atomic<int> done{0};
    std::atomic<int> total{0};
};

// How long work runs before its progress dialog shows: shorter work never
// flashes a dialog.
constexpr int PROGRESS_DELAY_MS = 500;

// Runs work in the background (see BackgroundTask) and returns once it is
// done. When it takes longer than delay_ms, a window-modal progress dialog
// over parent, titled title, shows label(done, total) and 取消, which sets
// the work's cancel flag. Returns whether cancelling was asked for. Rethrows
// what the work threw. With abandon_on_cancel, 取消 returns at once and the
// work finishes on its own (see BackgroundTask::abandon: work must then own
// everything it captures).
bool run_with_progress(QWidget* parent, const QString& title, const std::function<QString(int, int)>& label,
                       ProgressCounts& counts, BackgroundTask::Work work, int delay_ms = PROGRESS_DELAY_MS,
                       bool abandon_on_cancel = false);
