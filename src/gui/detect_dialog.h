#pragma once

#include "region_detect.h"

#include <QDialog>
#include <QImage>
#include <QRectF>
#include <QTimer>
#include <QVector>

#include <functional>
#include <memory>
#include <optional>

class BackgroundWork;

class QDialogButtonBox;
class QLabel;
class QRadioButton;
class QSpinBox;

// What the detection dialog hands back on OK.
struct DetectChoice
{
    DetectSettings settings;
    QVector<QRectF> boxes; // reading order, image pixels
};

// 自动识别选区: collects a DetectSettings for the loaded raster and shows what it
// finds ("找到 N 个区域"). It only collects; the window draws the preview and
// places the selections.
//
// Detection runs on a worker thread (see BackgroundWork), one run at a time, DEBOUNCE_MS after the
// last change (at once when the dialog opens); a change during a run cancels
// it and the latest settings run next, so typing never waits for a large
// image. preview is called on the GUI thread with the boxes of each finished
// run that matches the settings shown, with an empty list while there are
// none, and with an empty list when the dialog closes.
class DetectDialog : public QDialog
{
    Q_OBJECT

public:
    using Preview = std::function<void(const QVector<QRectF>&)>;
    static constexpr int DEBOUNCE_MS = 150;

    DetectDialog(const QImage& raster, const DetectSettings& initial, Preview preview, QWidget* parent = nullptr);
    ~DetectDialog() override;

    DetectSettings settings() const;
    // The result for the settings shown, once their run has finished.
    const std::optional<DetectResult>& detection() const { return result_; }
    // Set by an accepted dialog; empty after Cancel.
    const std::optional<DetectChoice>& choice() const { return choice_; }

    // OK waits for the settings shown (detecting them here if their run has
    // not finished) and accepts only when there are regions.
    void accept() override;
    void done(int result) override;

    QRadioButton* auto_radio = nullptr;
    QRadioButton* transparent_radio = nullptr;
    QRadioButton* border_radio = nullptr;
    QSpinBox* threshold_spin = nullptr;
    QSpinBox* tolerance_spin = nullptr;
    QSpinBox* min_area_spin = nullptr;
    QSpinBox* merge_spin = nullptr;
    QSpinBox* margin_spin = nullptr;
    QSpinBox* row_tolerance_spin = nullptr;
    QLabel* status_label = nullptr;
    QLabel* background_label = nullptr;
    QDialogButtonBox* button_box = nullptr;

signals:
    // After each finished run that matches the settings shown.
    void detected(int count);

private:
    QWidget* build_background_box(const DetectSettings& initial);
    QWidget* build_region_box(const DetectSettings& initial);
    void settings_changed();
    void start_run();
    void run_finished();
    void show_result(const DetectResult& result);
    void stop_worker();

    QImage raster_;
    Preview preview_;
    DetectRotate rotate_; // kept as given: the dialog has no control for it yet
    QTimer debounce_;
    // The run under way, or the last one, and its result.
    std::unique_ptr<BackgroundWork> run_;
    // The run before, kept a while: its finished() may be under way.
    std::unique_ptr<BackgroundWork> previous_run_;
    std::shared_ptr<DetectResult> run_result_;
    DetectSettings running_settings_;
    bool stale_ = true;    // the settings shown have no finished run
    bool closing_ = false; // done() or the destructor ran: start nothing more
    bool waiting_ = false; // OK waits for the run of the settings shown
    std::optional<DetectResult> result_;
    QVector<QRectF> previewed_;
    std::optional<DetectChoice> choice_;
};
