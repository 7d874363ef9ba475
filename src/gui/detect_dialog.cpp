/*
 * A settings dialog for automatic region detection that previews its result while the user edits.
 * Each change of a control cancels the run under way and restarts a single-shot debounce timer;
 * when the timer fires, a BackgroundWork runs detect_regions on a copy of the raster, writing into
 * a result object of its own. When a run ends, its result is shown only if the run was not
 * cancelled and the settings still match the controls; otherwise another run follows. Results go
 * out through region_preview_ when it is set, else through preview_. OK waits for a result that
 * matches the shown settings, and done clears the preview.
 */
#include "detect_dialog.h"

#include "reason_text.h"
#include "background_work.h"
#include "errors.h"
#include "generator_form.h"
#include "logging.h"
#include "name_pattern_field.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

QVector<QRectF> as_rects(const QVector<QRect>& boxes)
{
    QVector<QRectF> rects;
    rects.reserve(boxes.size());
    for (const QRect& box : boxes)
        rects.append(QRectF(box));
    return rects;
}

// Writes the packed colour as hex, with red in the top byte: 0x112233FF gives "#112233", and
// 0x11223380 gives "#11223380", because the alpha byte is appended only when the colour is not
// fully opaque.
QString colour_text(quint32 rgba)
{
    const QString rgb = QStringLiteral("#%1").arg(rgba >> 8, 6, 16, QLatin1Char('0'));
    return (rgba & 0xFF) == 0xFF ? rgb : rgb + QStringLiteral("%1").arg(rgba & 0xFF, 2, 16, QLatin1Char('0'));
}

// The checkerboard of the canvas, in squares of this many pixels.
constexpr int SWATCH_CHECKER = 4;

// Serves as the failure handler given to guarded: it logs the message and appends the trace.
void log_failure(const QString& text, const QString& trace)
{
    LOG_ERROR(QStringLiteral("自动识别预览失败: %1").arg(text) + trace);
}

} // namespace

// The swatch is allocated in device pixels but painted in logical ones. The left half shows the
// colour opaque. The right half shows it with its alpha over a checkerboard, so that a translucent
// border colour can be seen as such.
QPixmap colour_swatch(quint32 rgba, const QSize& size, qreal device_pixel_ratio)
{
    QPixmap swatch(size * device_pixel_ratio);
    swatch.setDevicePixelRatio(device_pixel_ratio);
    swatch.fill(Qt::white);
    QPainter painter(&swatch);
    // The bytes are taken from the top down as red, green, blue and alpha, matching colour_text.
    const QColor colour(int(rgba >> 24), int(rgba >> 16 & 0xFF), int(rgba >> 8 & 0xFF), int(rgba & 0xFF));
    const int half = size.width() / 2;
    for (int y = 0; y < size.height(); y += SWATCH_CHECKER) {
        for (int x = half; x < size.width(); x += SWATCH_CHECKER) {
            // The parity uses absolute coordinates, so the squares line up with the swatch's
            // origin. Only the dark squares are painted over the white fill.
            if ((x / SWATCH_CHECKER + y / SWATCH_CHECKER) % 2)
                painter.fillRect(x, y, SWATCH_CHECKER, SWATCH_CHECKER, QColor(0xe4, 0xe7, 0xed));
        }
    }
    painter.fillRect(0, 0, half, size.height(), QColor(colour.red(), colour.green(), colour.blue()));
    painter.fillRect(half, 0, size.width() - half, size.height(), colour);
    painter.setPen(QColor(0xc0, 0xc4, 0xcc));
    painter.setBrush(Qt::NoBrush);
    // The outline is offset by half a pixel so that a one-pixel pen falls inside the swatch.
    painter.drawRect(QRectF(0.5, 0.5, size.width() - 1, size.height() - 1));
    return swatch;
}

// The raster is converted to RGBA8888 once, here, unless it is already in that format or is null,
// so that no run has to convert it.
DetectDialog::DetectDialog(const QImage& raster, const DetectSettings& initial, Preview preview, QWidget* parent)
    : QDialog(parent)
    , raster_(raster.format() == QImage::Format_RGBA8888 || raster.isNull()
                  ? raster
                  : raster.convertToFormat(QImage::Format_RGBA8888))
    , preview_(std::move(preview))
{
    style_generator_dialog(this, tr("自动识别选区"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(15, 10, 15, 10);
    layout->setSpacing(10);
    layout->addWidget(build_background_box(initial));
    layout->addWidget(build_region_box(initial));
    auto* names = new QFormLayout;
    name_pattern_field = new NamePatternField(NamePatternKind::Regions, this);
    names->addRow(tr("名称模式:"), name_pattern_field);
    layout->addLayout(names);
    status_label = make_status_label(this);
    layout->addWidget(status_label);
    background_label = make_status_label(this);
    background_swatch = new QLabel(this);
    background_swatch->hide();
    auto* background_row = new QHBoxLayout;
    background_row->addWidget(background_label);
    background_row->addWidget(background_swatch);
    background_row->addStretch(1);
    layout->addLayout(background_row);
    button_box = make_ok_cancel(this);
    layout->addWidget(button_box);

    const auto changed = QOverload<int>::of(&QSpinBox::valueChanged);
    for (QSpinBox* spin :
         {threshold_spin, tolerance_spin, min_area_spin, merge_spin, margin_spin, row_tolerance_spin})
        connect(spin, changed, this, &DetectDialog::settings_changed);
    connect(rotate_combo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &DetectDialog::settings_changed);
    // Only the radio that turns on reports a change. Switching the background toggles two radios,
    // and this way the switch counts as one change.
    for (QRadioButton* radio : {auto_radio, transparent_radio, border_radio}) {
        connect(radio, &QRadioButton::toggled, this, [this](bool on) {
            if (on)
                settings_changed();
        });
    }
    debounce_.setSingleShot(true);
    debounce_.setInterval(DEBOUNCE_MS);
    connect(&debounce_, &QTimer::timeout, this, &DetectDialog::start_run);
    tolerance_spin->setEnabled(!transparent_radio->isChecked());
    // The first run starts at once rather than after the debounce delay.
    start_run();
}

DetectDialog::~DetectDialog()
{
    // Setting closing_ first makes start_run and run_finished ignore whatever the worker's end
    // still delivers.
    closing_ = true;
    stop_worker();
}

QWidget* DetectDialog::build_background_box(const DetectSettings& initial)
{
    auto* box = new QGroupBox(tr("背景"), this);
    auto* form = new QFormLayout(box);
    form->setSpacing(8);
    form->setContentsMargins(15, 15, 15, 15);
    auto_radio = new QRadioButton(tr("自动判断"), box);
    transparent_radio = new QRadioButton(tr("透明像素"), box);
    border_radio = new QRadioButton(tr("边框颜色（边缘最常见的颜色）"), box);
    // Any background other than Transparent or Border selects 自动判断.
    QRadioButton* checked = initial.background == DetectBackground::Transparent ? transparent_radio
                            : initial.background == DetectBackground::Border    ? border_radio
                                                                                : auto_radio;
    checked->setChecked(true);
    form->addRow(auto_radio);
    form->addRow(transparent_radio);
    form->addRow(border_radio);
    threshold_spin = add_spin_row(form, tr("透明阈值:"), 0, MAX_DETECT_LEVEL,
                                  initial.alpha_threshold, QString());
    tolerance_spin =
        add_spin_row(form, tr("颜色容差:"), 0, MAX_DETECT_LEVEL, initial.tolerance, QString());
    return box;
}

QWidget* DetectDialog::build_region_box(const DetectSettings& initial)
{
    auto* box = new QGroupBox(tr("区域"), this);
    auto* form = new QFormLayout(box);
    form->setSpacing(8);
    form->setContentsMargins(15, 15, 15, 15);
    // Its lowest value, 0, stands for the automatic minimum area.
    min_area_spin = add_spin_row(form, tr("最小面积:"), 0, MAX_DETECT_AREA,
                                 initial.min_area == AUTO_MIN_AREA ? 0 : initial.min_area, tr(" 像素"));
    min_area_spin->setSpecialValueText(tr("自动"));
    merge_spin =
        add_spin_row(form, tr("合并距离:"), 0, MAX_DETECT_LENGTH, initial.merge_distance);
    margin_spin = add_spin_row(form, tr("边距:"), 0, MAX_DETECT_LENGTH, initial.margin);
    row_tolerance_spin =
        add_spin_row(form, tr("行分组容差:"), -1, MAX_DETECT_LENGTH, initial.row_tolerance);
    // Its lowest value, -1, stands for the automatic tolerance.
    row_tolerance_spin->setSpecialValueText(tr("自动"));
    rotate_combo = new QComboBox(box);
    rotate_combo->addItem(tr("自动（扫描件转正）"));
    rotate_combo->addItem(tr("总是转正"));
    rotate_combo->addItem(tr("不转正"));
    // The combo's indices are 0 for Auto, 1 for On and 2 for Off, and settings() maps them back
    // the same way.
    rotate_combo->setCurrentIndex(initial.rotate == DetectRotate::On ? 1 : initial.rotate == DetectRotate::Off ? 2 : 0);
    form->addRow(tr("倾斜区域:"), rotate_combo);
    return box;
}

DetectSettings DetectDialog::settings() const
{
    DetectSettings settings;
    settings.background = transparent_radio->isChecked() ? DetectBackground::Transparent
                      : border_radio->isChecked()    ? DetectBackground::Border
                                                     : DetectBackground::Auto;
    settings.alpha_threshold = threshold_spin->value();
    settings.tolerance = tolerance_spin->value();
    // A spin value of 0 maps back to AUTO_MIN_AREA, the inverse of the constructor's mapping.
    // row_tolerance passes -1 through unchanged.
    settings.min_area = min_area_spin->value() == 0 ? AUTO_MIN_AREA : min_area_spin->value();
    settings.merge_distance = merge_spin->value();
    settings.margin = margin_spin->value();
    settings.row_tolerance = row_tolerance_spin->value();
    settings.rotate = rotate_combo->currentIndex() == 1   ? DetectRotate::On
                      : rotate_combo->currentIndex() == 2 ? DetectRotate::Off
                                                          : DetectRotate::Auto;
    return settings;
}

void DetectDialog::settings_changed()
{
    // Colour tolerance has no effect when the background is transparent pixels, so it is disabled
    // then.
    tolerance_spin->setEnabled(!transparent_radio->isChecked());
    stale_ = true;
    show_status(status_label, tr("正在识别…"), false);
    // The run under way is for older settings.
    if (run_)
        run_->cancel();
    // Restarting the timer means a burst of edits yields a single run, DEBOUNCE_MS after the last
    // one.
    debounce_.start();
}

void DetectDialog::start_run()
{
    // One run at a time: the one under way was cancelled, and its end starts
    // the next.
    if (closing_ || (run_ && run_->running()))
        return;
    running_settings_ = settings();
    show_status(status_label, tr("正在识别…"), false);
    // Each run gets a fresh shared result, so a cancelled run that is still finishing writes only
    // into its own result and never into the next run's.
    run_result_ = std::make_shared<DetectResult>();
    // The old BackgroundWork is kept alive until the next start. start_run is reached from
    // run_finished, which runs inside that object's finished signal.
    previous_run_ = std::move(run_);
    run_ = std::make_unique<BackgroundWork>();
    connect(run_.get(), &BackgroundWork::finished, this, &DetectDialog::run_finished);
    // The lambda captures copies of the image and the settings, together with the shared result.
    // The worker's cancel flag is what run_->cancel() sets.
    run_->start([image = raster_, settings = running_settings_, result = run_result_](WorkProgress& progress) {
        *result = detect_regions(image, settings, &progress.cancel);
    });
}

void DetectDialog::run_finished()
{
    // Closed, or settled already by OK detecting here.
    if (closing_ || !stale_)
        return;
    const DetectResult result = *run_result_;
    // A cancelled run, or a run whose settings no longer match the controls, is dropped. For
    // example, if the threshold is edited mid-run, the run ends cancelled while the debounce timer
    // is active, so nothing starts here; the timer starts the next run instead.
    if (!result.cancelled && running_settings_ == settings()) {
        stale_ = false;
        show_result(result);
        return;
    }
    // No run starts while the debounce timer is pending, because the timer will start it. No run
    // starts while OK is waiting either, because accept starts its own.
    if (!debounce_.isActive() && !waiting_)
        start_run();
}

void DetectDialog::show_result(const DetectResult& result)
{
    guarded(
        "DetectDialog::show_result",
        [this, &result] {
            result_ = result;
            const bool none = result.boxes.isEmpty();
            show_status(status_label,
                        none ? translated_reason(result.reason) : tr("找到 %1 个区域").arg(result.boxes.size()),
                        none);
            const bool border = result.background == DetectBackground::Border;
            show_status(background_label,
                        border ? tr("背景：边框颜色 %1").arg(colour_text(result.border_colour))
                               : tr("背景：透明像素"),
                        false);
            if (border) {
                // The swatch is two text lines wide and one line high, sized from the label's
                // font.
                const int side = background_label->fontMetrics().height();
                background_swatch->setPixmap(
                    colour_swatch(result.border_colour, QSize(2 * side, side), devicePixelRatioF()));
            }
            background_swatch->setVisible(border);
            // OK is enabled only when at least one region was found.
            button_box->button(QDialogButtonBox::Ok)->setEnabled(!none);
            publish(as_rects(result.boxes), result.regions);
            emit detected(result.boxes.size());
        },
        log_failure);
}

void DetectDialog::publish(const QVector<QRectF>& boxes, const QVector<TurnedRect>& regions)
{
    if (region_preview_) {
        // A callback fires only when its regions differ from the last ones published, so an
        // identical result does not redraw the canvas. region_preview_ takes precedence over
        // preview_.
        if (regions != previewed_regions_) {
            previewed_regions_ = regions;
            region_preview_(previewed_regions_);
        }
    } else if (preview_ && boxes != previewed_) {
        previewed_ = boxes;
        preview_(previewed_);
    }
}

void DetectDialog::stop_worker()
{
    // OK is waiting for this run: it must not go while its loop runs.
    if (waiting_) {
        // In this case accept's local loop is blocked inside run_->wait(), so the run is only
        // asked to cancel.
        run_->cancel();
        return;
    }
    // Its destructor asks the run to stop and waits for it.
    run_.reset();
}

void DetectDialog::accept()
{
    // OK does nothing while it is already waiting, or while the name pattern reports a problem.
    if (waiting_ || !name_pattern_field->problem().isEmpty())
        return;
    if (stale_ || !result_) {
        // OK waits for the settings shown, in a local event loop, so the
        // window keeps painting; the settings cannot change meanwhile.
        debounce_.stop();
        // The worker is stopped first so that start_run is not turned away by a run that is still
        // running.
        stop_worker();
        waiting_ = true;
        // Disabling the dialog freezes the settings, so the result that arrives matches what
        // settings() will read afterwards.
        setEnabled(false);
        start_run();
        guarded(
            "DetectDialog::accept", [this] { run_->wait(); }, log_failure);
        setEnabled(true);
        waiting_ = false;
        // The dialog may have been closed during the wait; done has then already torn the state
        // down.
        if (closing_)
            return;
    }
    // With no regions found, the dialog stays open.
    if (!result_ || result_->boxes.isEmpty())
        return;
    choice_ = DetectChoice{settings(), as_rects(result_->boxes), name_pattern_field->edit->text(), result_->regions};
    QDialog::accept();
}

void DetectDialog::done(int result)
{
    // closing_ stops any further runs from starting. A non-accepted close also drops the choice.
    closing_ = true;
    debounce_.stop();
    stop_worker();
    if (result != QDialog::Accepted)
        choice_.reset();
    // Publishing empty vectors clears the canvas preview, and this happens only if something was
    // shown.
    if (!previewed_.isEmpty() || !previewed_regions_.isEmpty()) {
        guarded(
            "DetectDialog::done", [this] { publish({}, {}); }, log_failure);
    }
    QDialog::done(result);
}
