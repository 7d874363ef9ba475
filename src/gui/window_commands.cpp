// The window's commands on the image and its selections: intake, export,
// drop placement, copy and paste, and the editing commands it hands on.
#include "main_window.h"

#include "config.h"
#include "custom_view.h"
#include "decode.h"
#include "edit_commands.h"
#include "errors.h"
#include "export.h"
#include "export_options_dialog.h"
#include "orientation.h"
#include "source_decode.h"
#include "file_paths.h"
#include "generator_commands.h"
#include "image_formats.h"
#include "image_processor.h"
#include "logging.h"
#include "manifest.h"
#include "naming_commands.h"
#include "reason_text.h"
#include "selection.h"
#include "shape_manager.h"
#include "shapes.h"

#include <QApplication>
#include <QCursor>
#include <QDateTime>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QGraphicsScene>
#include <QLabel>
#include <QMessageBox>
#include <QMimeData>
#include <QTimer>

#include <memory>

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {


// C's "%.1f": rounds the exact binary value and keeps the sign of -0.0.
QString one_decimal(double value)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.1f", value);
    return QString::fromLatin1(buffer);
}

// An export as the worker runs it: everything it reads is a value taken when
// the command starts, so that the window may change (or the command stop
// waiting) while the files are written.
struct ExportRun
{
    QImage raster;
    QList<Selection> cuts;
    QString target;
    QString prefix;
    QString naming_mode;
    QString name_template; // empty: the names of prefix and naming_mode
    QString stem;
    OutputOptions output;
    SourceInfo info;
    QString file; // the loaded file, for a 16-bit raster; empty for a pasted image
    bool upright = false;
    // For the manifest: where the image came from when the export started.
    QString source;
    QSize source_size;
    ExportReport report;
};

void write_export_manifest(const ExportRun& run, const QString& folder, const std::function<void()>& failed)
{
    QList<CutRecord> records;
    for (int i = 0; i < run.report.outcomes.size() && i < run.cuts.size(); ++i) {
        const CutOutcome& outcome = run.report.outcomes.at(i);
        CutRecord record;
        record.source = run.source;
        record.source_size = run.source_size;
        record.n = i + 1;
        record.region = run.cuts.at(i);
        record.output = outcome.path;
        record.status = outcome.written ? CutStatus::Written : CutStatus::Failed;
        record.reason = outcome.error;
        records << record;
    }
    const QString path = QDir(disk_path(folder)).filePath(manifest_file_name(QDateTime::currentDateTime()));
    guarded(
        "write_export_manifest",
        [&] {
            // The same option columns as a batch's manifest.
            OutputSettings settings;
            settings.output = run.output;
            settings.name_template = run.name_template;
            write_manifest(path, records, settings);
            LOG_INFO(QStringLiteral("清单已写入: %1").arg(path));
        },
        [&failed](const QString& error, const QString& trace) {
            LOG_ERROR(QStringLiteral("清单写入失败: %1").arg(error) + trace);
            failed();
        });
}

} // namespace

QString open_image_filter()
{
    QStringList patterns;
    for (const QString& extension : opened_formats())
        patterns << QStringLiteral("*.") + extension;
    return QStringList{
        QStringLiteral("图片文件 (*.png *.jpg *.jpeg *.bmp)"),
        QCoreApplication::translate("ImageCropperWindow", "所有支持的图片 (%1)").arg(patterns.join(QLatin1Char(' '))),
        QCoreApplication::translate("ImageCropperWindow", "所有文件 (*)"),
    }.join(QStringLiteral(";;"));
}

// ---------------------------------------------------------------- long work

void ImageCropperWindow::run_long_work(BackgroundWork& work)
{
    running_work_ = &work;
    struct Forget
    {
        BackgroundWork*& running;
        ~Forget() { running = nullptr; }
    } forget{running_work_};
    work.wait();
}

void ImageCropperWindow::close_if_asked()
{
    // A command refused while other work runs leaves the close to that work.
    if (!close_asked_ || running_work_)
        return;
    close_asked_ = false;
    // After the command's own tip and log lines; the close path logs last.
    close();
}

bool ImageCropperWindow::cancelled_load_running() const
{
    return cancelled_load_.isRunning();
}

// ---------------------------------------------------------------- image intake

void ImageCropperWindow::_open_image()
{
    const QString path = choose_image_file(this);
    if (!path.isEmpty())
        _load_image(path);
}

void ImageCropperWindow::_load_image(const QString& file_path)
{
    guarded(
        "_load_image",
        [&] {
            // A cancelled load's decoder is still running: one at a time, so
            // that cancelling and retrying never piles up full decodes.
            if (long_work_running || cancelled_load_running()) {
                _show_error_tip(tr("正在处理，请稍候"));
                return;
            }
            std::optional<DecodedImage> decoded;
            auto info = std::make_shared<SourceInfo>();
            auto upright = std::make_shared<bool>(false);
            const bool orient = stored_output_options(preferences).orient;
            {
                const BusyFlag busy(long_work_running);
                // Decoded on a worker thread: a large or damaged file never
                // freezes the window. A decoder cannot be stopped halfway, so
                // 取消 abandons it and changes nothing.
                auto result = std::make_shared<std::optional<DecodedImage>>();
                BackgroundWork work;
                work.show_progress(
                    this, tr("加载图片"), [](int, int) { return tr("正在加载图片…"); },
                    progress_delay_ms, BackgroundWork::CancelMode::Abandon);
                work.start([result, info, upright, orient, file_path](WorkProgress& progress) {
                    progress.total = -1; // a decoder tells nothing of its progress
                    DecodedImage image = decode_for_display(file_path);
                    *info = read_source_info_file(file_path);
                    for (const QString& warning : info->warnings)
                        LOG_WARNING(QStringLiteral("%1: %2").arg(file_path, warning));
                    if (orient) {
                        // 按拍摄方向: the selections are placed on the upright image.
                        const auto transformation = read_transformation(file_path);
                        image.raster = upright_image(image.raster, transformation);
                        image.display = upright_image(image.display, transformation);
                        *upright = true;
                    }
                    *result = std::move(image);
                });
                run_long_work(work);
                if (work.abandoned()) {
                    cancelled_load_ = work.future();
                    LOG_INFO(QStringLiteral("图片加载已取消: %1").arg(file_path));
                    return;
                }
                decoded = std::move(*result);
            }
            const QPixmap pixmap = image_processor->adopt(std::move(*decoded));
            image_processor->source_info = *info;
            image_processor->upright = *upright;
            _set_image_to_scene(pixmap);
            image_source = file_path;
            remember_recent_image(file_path, true);
        },
        [this, file_path](const QString& error, const QString& trace) {
            LOG_ERROR(QStringLiteral("图片加载失败: %1").arg(error) + trace);
            QMessageBox box(QMessageBox::Warning, tr("错误"), tr("图片加载失败: %1").arg(translated_reason(error)),
                            QMessageBox::Ok, this);
            box.setTextFormat(Qt::PlainText);
            box.exec();
            remember_recent_image(file_path, false);
        });
    close_if_asked();
}

void ImageCropperWindow::_paste_image()
{
    guarded(
        "_paste_image",
        [this] {
            // The image an export or a load is working from stays until it ends.
            if (long_work_running) {
                _show_error_tip(tr("正在处理，请稍候"));
                return;
            }
            const std::optional<QPixmap> pixmap = image_processor->load_from_clipboard();
            if (pixmap) {
                _set_image_to_scene(*pixmap);
                image_source = QStringLiteral("剪贴板");
                LOG_INFO(QStringLiteral("剪贴板图片粘贴成功"));
                _show_success_tip(tr("图片粘贴成功"));
            } else {
                LOG_WARNING(QStringLiteral("剪贴板中无图片"));
                _show_error_tip(tr("剪贴板中无图片"));
            }
        },
        [this](const QString& error, const QString& trace) {
            LOG_ERROR(QStringLiteral("粘贴图片失败: %1").arg(error) + trace);
            _show_error_tip(tr("粘贴失败"));
        });
}

void ImageCropperWindow::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData() && event->mimeData()->hasUrls())
        event->acceptProposedAction();
    else
        event->ignore();
}

void ImageCropperWindow::dropEvent(QDropEvent* event)
{
    const QMimeData* mime = event->mimeData();
    if (!mime || !mime->hasUrls() || mime->urls().isEmpty())
        return;
    // A URL that names no local file gives an empty path, which fails to load
    // with the usual message.
    _load_image(mime->urls().first().toLocalFile());
}

// Forgets everything that names a selection before the scene destroys them:
// the registry's list and history (which frees the selections it kept off
// the scene) and the preview map.
void ImageCropperWindow::discard_canvas_state()
{
    generator_commands->hide_proposals();
    shape_manager->clear_shapes();
    shape_manager->discard_history();
    preview_shapes.clear();
}

void ImageCropperWindow::_set_image_to_scene(const QPixmap& pixmap)
{
    // 换图时保留选区: the registered selections leave the scene before it is
    // cleared and come back on the new image with their geometry; only the
    // history goes, as with every new image.
    const QList<ShapeItem*> kept = preferences.keep_selections() ? shape_manager->shapes : QList<ShapeItem*>();
    if (kept.isEmpty()) {
        discard_canvas_state();
    } else {
        generator_commands->hide_proposals();
        edit_commands->take_off_scene(kept);
        shape_manager->reset_history();
        preview_shapes.clear();
    }
    scene->clear();
    scene->addPixmap(pixmap)->setPos(0, 0);
    if (kept.isEmpty())
        shape_manager->clear_shapes();
    edit_commands->put_on_scene(kept);
    view->setSceneRect(0, 0, pixmap.width(), pixmap.height());
    view->set_checkerboard_rect(QRectF(0, 0, pixmap.width(), pixmap.height()));
    reset_zoom();
    zoom_label->setText(QStringLiteral("100%"));
    if (preferences.fit_on_open())
        fit_to_window();
    set_controls_enabled(true);
    view->setFocus();
}

void ImageCropperWindow::_clear_image()
{
    if (long_work_running) {
        _show_error_tip(tr("正在处理，请稍候"));
        return;
    }
    discard_canvas_state();
    scene->clear();
    image_processor->clear();
    shape_manager->clear_shapes();
    copied_shape_data.reset();
    image_source.clear();
    LOG_INFO(QStringLiteral("已清除当前图片和所有形状"));
    view->set_checkerboard_rect(QRectF());
    reset_zoom();
    zoom_label->setText(QStringLiteral("100%"));
    set_controls_enabled(false);
    preview_shapes.clear();
}


// ---------------------------------------------------------------- export

void ImageCropperWindow::_export_all()
{
    guarded(
        "_export_all",
        [this] {
            if (!image_processor->has_image() || shape_manager->shapes.isEmpty()) {
                LOG_WARNING(QStringLiteral("导出失败: 无图片或选区"));
                _show_error_tip(tr("导出失败：无图片或选区"));
                return;
            }
            const QString folder = config.save_path;
            if (!QFileInfo::exists(disk_path(folder))) {
                LOG_WARNING(QStringLiteral("保存路径不存在: %1").arg(folder));
                _show_error_tip(tr("导出失败：保存路径不存在"));
                return;
            }
            if (long_work_running) {
                _show_error_tip(tr("正在处理，请稍候"));
                return;
            }
            const BusyFlag busy(long_work_running);
            auto run = std::make_shared<ExportRun>();
            for (const ShapeItem* shape : shape_manager->shapes)
                run->cuts << selection_of(*shape);
            run->raster = image_processor->image;
            // A folder such as ":out" would otherwise name a Qt resource.
            run->target = disk_path(folder);
            run->prefix = config.file_prefix;
            run->naming_mode = config.naming_mode;
            run->name_template = preferences.export_name_template();
            run->stem = window_stem(image_source);
            // A refused name stops the export here, before any file is written.
            check_window_names(run->name_template, run->cuts, run->target, run->prefix, run->stem);
            run->output = stored_output_options(preferences);
            run->info = image_processor->source_info;
            run->file = image_processor->source_info.format.isEmpty() ? QString() : image_source;
            run->upright = image_processor->upright;
            run->source = image_source;
            run->source_size = image_processor->image.size();
            BackgroundWork work;
            work.show_progress(
                this, tr("全部导出"),
                [](int done, int total) { return tr("正在导出第 %1/%2 张图片…").arg(done).arg(total); },
                progress_delay_ms, BackgroundWork::CancelMode::Stop);
            work.start([run](WorkProgress& progress) {
                progress.total = run->cuts.size();
                ExportOptions options;
                options.cancel = &progress.cancel;
                options.progress = [&progress](int done, int) { progress.done.store(done); };
                options.name_template = run->name_template;
                options.stem = run->stem;
                options.output = run->output;
                options.source = run->info;
                // 位深 与源图相同: the 16 bits of the file, as the batch reads them.
                OutputOptions as_loaded = run->output;
                as_loaded.orient = run->upright;
                const QImage deep = deep_raster_for(run->file, run->info, as_loaded, run->raster.size());
                if (!deep.isNull())
                    run->raster = deep;
                run->report = run_export(run->raster, run->cuts, run->target, run->prefix, run->naming_mode, options);
            });
            run_long_work(work);
            if (work.abandoned()) {
                // The files being written when 立即停止 was pressed are still
                // finished whole (or not at all) in the background.
                LOG_WARNING(QStringLiteral("导出已立即停止: 未完成的选区不再导出"));
                _show_error_tip(tr("导出已停止：未完成的图片不再导出"));
                return;
            }
            if (preferences.write_manifest())
                write_export_manifest(*run, folder, [this] { _show_error_tip(tr("清单写入失败")); });
            show_export_result(run->report, folder);
        },
        [this](const QString& error, const QString& trace) {
            LOG_ERROR(QStringLiteral("导出过程出错: %1").arg(error) + trace);
            _show_error_tip(tr("导出失败：%1").arg(translated_reason(error)));
        });
    close_if_asked();
}

void ImageCropperWindow::_edit_export_naming()
{
    QList<Selection> cuts;
    for (const ShapeItem* shape : shape_manager->shapes)
        cuts << selection_of(*shape);
    if (edit_export_naming(this, preferences, cuts, config.file_prefix, config.naming_mode, window_stem(image_source)))
        LOG_INFO(QStringLiteral("文件命名已设置: %1").arg(preferences.export_name_template()));
}

void ImageCropperWindow::show_export_result(const ExportReport& report, const QString& folder)
{
    const QString notes =
        report.notes.isEmpty() ? QString() : QLatin1Char('\n') + report.notes.join(QLatin1Char('\n'));
    if (report.cancelled)
        _show_success_tip(tr("导出已取消：已导出 %1 张图片").arg(report.written) + notes);
    else if (report.written == 0)
        _show_error_tip(tr("导出失败：未能导出任何图片"));
    else
        _show_success_tip(export_done_text(report.written, report.failed, folder) + notes);
}

// ---------------------------------------------------------------- drop placement

void ImageCropperWindow::_handle_shape_drop(const QString& shape_type, const QPointF& pos)
{
    guarded(
        "_handle_shape_drop",
        [&] {
            LOG_INFO(QStringLiteral("拖放形状: %1, 位置: (%2, %3)")
                         .arg(shape_type, one_decimal(pos.x()), one_decimal(pos.y())));
            if (image_processor->pixmap.isNull()) {
                LOG_WARNING(QStringLiteral("拖放失败: 未加载图片"));
                _show_error_tip(tr("请先加载图片"));
                return;
            }
            ShapeItem* shape = shape_manager->create_shape(shape_type);
            const QRectF rect = shape->rect();
            shape->setPos(pos.x() - rect.width() / 2, pos.y() - rect.height() / 2);
            edit_commands->place_new_selection(shape);
            // The pointer rests on the drop point; no mouse move tells the
            // status bar until it moves again.
            show_pointer_position(pos);
            LOG_INFO(QStringLiteral("形状添加成功，当前总形状数: %1").arg(shape_manager->shapes.size()));
        },
        [](const QString& error, const QString& trace) {
            LOG_ERROR(QStringLiteral("处理拖放失败: %1").arg(error) + trace);
        });
}

// ---------------------------------------------------------------- nudge, copy, paste

void ImageCropperWindow::_copy_selected_shape()
{
    const QList<ShapeItem*> selected = edit_commands->selected_shapes();
    if (selected.isEmpty()) {
        _show_error_tip(tr("请先选中要复制的选区"));
        return;
    }
    // The topmost one, so that the choice does not depend on hash order.
    const ShapeItem* source = selected.first();
    copied_shape_data = make_selection(source->shape_type, 0, 0, source->width, source->height, source->corner_radius);
    copied_shape_data->name = source->name();
    copied_shape_data->angle = source->angle();
    _show_success_tip(tr("选区已复制"));
}

void ImageCropperWindow::_paste_copied_shape()
{
    ShapeItem* shape = nullptr;
    QString tip;
    ShapeItem* preview = nullptr;
    for (const QString& shape_type : SHAPE_TYPES) {
        if ((preview = visible_preview(shape_type)))
            break;
    }
    if (preview) {
        shape = new ShapeItem(preview->shape_type, preview->width, preview->height);
        shape->corner_radius = preview->corner_radius;
        tip = tr("预览形状已粘贴为选区");
    } else if (copied_shape_data) {
        shape = new ShapeItem(copied_shape_data->shape_type, copied_shape_data->width, copied_shape_data->height);
        shape->corner_radius = copied_shape_data->corner_radius;
        shape->set_name(copied_shape_data->name);
        shape->set_angle(copied_shape_data->angle);
        tip = tr("选区已粘贴");
    } else {
        _show_error_tip(tr("没有可粘贴的选区或预览形状"));
        return;
    }
    const QPoint in_viewport = view->viewport()->mapFromGlobal(QCursor::pos());
    shape->setPos(view->mapToScene(in_viewport));
    edit_commands->place_new_selection(shape);
    if (view->viewport()->rect().contains(in_viewport))
        show_pointer_position(view->mapToScene(in_viewport));
    _show_success_tip(tip);
}


// ---------------------------------------------------------------- editing

void ImageCropperWindow::_undo_last_shape()
{
    edit_commands->undo_last_shape();
}

void ImageCropperWindow::_clear_all_shapes()
{
    edit_commands->clear_all_shapes();
}

void ImageCropperWindow::_clear_selected_shape()
{
    edit_commands->clear_selected_shape();
}

void ImageCropperWindow::_move_selected_shape(qreal dx, qreal dy)
{
    edit_commands->nudge_selected(dx, dy);
}

void ImageCropperWindow::selections_moved(const QList<ShapeItem*>& items, const QVector<ShapeGeometry>& before)
{
    edit_commands->record_moves(items, before);
}

void ImageCropperWindow::selection_resized(ShapeItem* item, const ShapeGeometry& before)
{
    edit_commands->record_resize(item, before);
}

void ImageCropperWindow::selection_double_clicked(ShapeItem*)
{
    // After the click has been handled: a modal dialog opened inside the
    // scene's mouse handling would leave it holding the mouse.
    QTimer::singleShot(0, this, [this] { edit_commands->edit_selected_shape(); });
}
