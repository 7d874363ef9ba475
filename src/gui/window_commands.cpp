#include "main_window.h"

#include "config.h"
#include "custom_view.h"
#include "errors.h"
#include "image_processor.h"
#include "logging.h"
#include "progress_run.h"

#include <memory>
#include "shape_manager.h"
#include "shapes.h"
#include "file_paths.h"
#include "decode.h"
#include "export.h"
#include "selection.h"

#include <QApplication>
#include <QCursor>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QGraphicsScene>
#include <QLabel>
#include <QMessageBox>
#include <QMimeData>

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

} // namespace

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
            if (long_work_running) {
                _show_error_tip(QStringLiteral("正在处理，请稍候"));
                return;
            }
            std::optional<DecodedImage> decoded;
            {
                const BusyFlag busy(long_work_running);
                // Decoded on a thread of its own: a large or damaged file
                // never freezes the window. A cancelled load is abandoned
                // (a decoder cannot be stopped halfway) and changes nothing.
                auto result = std::make_shared<std::optional<DecodedImage>>();
                ProgressCounts counts;
                const bool cancelled = run_with_progress(
                    this, QStringLiteral("加载图片"), [](int, int) { return QStringLiteral("正在加载图片…"); }, counts,
                    [result, file_path](const std::atomic<bool>&) { *result = decode_for_display(file_path); },
                    progress_delay_ms, true);
                if (cancelled) {
                    LOG_INFO(QStringLiteral("图片加载已取消: %1").arg(file_path));
                    return;
                }
                decoded = std::move(*result);
            }
            const QPixmap pixmap = image_processor->adopt(std::move(*decoded));
            _set_image_to_scene(pixmap);
            image_source = file_path;
        },
        [this](const QString& error, const QString& trace) {
            LOG_ERROR(QStringLiteral("图片加载失败: %1").arg(error) + trace);
            QMessageBox box(QMessageBox::Warning, QStringLiteral("错误"), QStringLiteral("图片加载失败: %1").arg(error),
                            QMessageBox::Ok, this);
            box.setTextFormat(Qt::PlainText);
            box.exec();
        });
}

void ImageCropperWindow::_paste_image()
{
    guarded(
        "_paste_image",
        [this] {
            const std::optional<QPixmap> pixmap = image_processor->load_from_clipboard();
            if (pixmap) {
                _set_image_to_scene(*pixmap);
                image_source = QStringLiteral("剪贴板");
                LOG_INFO(QStringLiteral("剪贴板图片粘贴成功"));
                _show_success_tip(QStringLiteral("图片粘贴成功"));
            } else {
                LOG_WARNING(QStringLiteral("剪贴板中无图片"));
                _show_error_tip(QStringLiteral("剪贴板中无图片"));
            }
        },
        [this](const QString& error, const QString& trace) {
            LOG_ERROR(QStringLiteral("粘贴图片失败: %1").arg(error) + trace);
            _show_error_tip(QStringLiteral("粘贴失败"));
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
    hide_proposals();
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
        hide_proposals();
        take_off_scene(kept);
        shape_manager->reset_history();
        preview_shapes.clear();
    }
    scene->clear();
    scene->addPixmap(pixmap)->setPos(0, 0);
    if (kept.isEmpty())
        shape_manager->clear_shapes();
    put_on_scene(kept);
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
                _show_error_tip(QStringLiteral("导出失败：无图片或选区"));
                return;
            }
            const QString folder = config.save_path;
            if (!QFileInfo::exists(disk_path(folder))) {
                LOG_WARNING(QStringLiteral("保存路径不存在: %1").arg(folder));
                _show_error_tip(QStringLiteral("导出失败：保存路径不存在"));
                return;
            }
            if (long_work_running) {
                _show_error_tip(QStringLiteral("正在处理，请稍候"));
                return;
            }
            const BusyFlag busy(long_work_running);
            // The cuts and the raster are values: the window may change while
            // the workers write.
            QList<Selection> cuts;
            for (const ShapeItem* shape : shape_manager->shapes)
                cuts << selection_of(*shape);
            const QImage raster = image_processor->image;
            // A folder such as ":out" would otherwise name a Qt resource.
            const QString target = disk_path(folder);
            const QString prefix = config.file_prefix;
            const QString naming_mode = config.naming_mode;
            ExportReport report;
            ProgressCounts counts;
            counts.total = cuts.size();
            run_with_progress(
                this, QStringLiteral("全部导出"),
                [](int done, int total) { return QStringLiteral("正在导出第 %1/%2 张图片…").arg(done).arg(total); },
                counts, [&](const std::atomic<bool>& cancel) {
                    ExportOptions options;
                    options.cancel = &cancel;
                    options.progress = [&counts](int done, int) { counts.done.store(done); };
                    report = run_export(raster, cuts, target, prefix, naming_mode, options);
                },
                progress_delay_ms);
            if (preferences.write_manifest())
                write_export_manifest(report, cuts, folder);
            show_export_result(report, folder);
        },
        [this](const QString& error, const QString& trace) {
            LOG_ERROR(QStringLiteral("导出过程出错: %1").arg(error) + trace);
            _show_error_tip(QStringLiteral("导出失败：%1").arg(error));
        });
}

void ImageCropperWindow::show_export_result(const ExportReport& report, const QString& folder)
{
    if (report.cancelled)
        _show_success_tip(QStringLiteral("导出已取消：已导出 %1 张图片").arg(report.written));
    else if (report.written == 0)
        _show_error_tip(QStringLiteral("导出失败：未能导出任何图片"));
    else
        _show_success_tip(export_done_text(report.written, report.failed, folder));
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
                _show_error_tip(QStringLiteral("请先加载图片"));
                return;
            }
            ShapeItem* shape = shape_manager->create_shape(shape_type);
            const QRectF rect = shape->rect();
            shape->setPos(pos.x() - rect.width() / 2, pos.y() - rect.height() / 2);
            place_new_selection(shape);
            LOG_INFO(QStringLiteral("形状添加成功，当前总形状数: %1").arg(shape_manager->shapes.size()));
        },
        [](const QString& error, const QString& trace) {
            LOG_ERROR(QStringLiteral("处理拖放失败: %1").arg(error) + trace);
        });
}

void ImageCropperWindow::place_new_selection(ShapeItem* shape)
{
    scene->addItem(shape);
    shape_manager->add_shape(shape);
    scene->clearSelection();
    shape->setSelected(true);
}

// ---------------------------------------------------------------- nudge, copy, paste

void ImageCropperWindow::_copy_selected_shape()
{
    const QList<ShapeItem*> selected = selected_shapes();
    if (selected.isEmpty()) {
        _show_error_tip(QStringLiteral("请先选中要复制的选区"));
        return;
    }
    // The topmost one, so that the choice does not depend on hash order.
    const ShapeItem* source = selected.first();
    copied_shape_data = make_selection(source->shape_type, 0, 0, source->width, source->height, source->corner_radius);
    _show_success_tip(QStringLiteral("选区已复制"));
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
        tip = QStringLiteral("预览形状已粘贴为选区");
    } else if (copied_shape_data) {
        shape = new ShapeItem(copied_shape_data->shape_type, copied_shape_data->width, copied_shape_data->height);
        shape->corner_radius = copied_shape_data->corner_radius;
        tip = QStringLiteral("选区已粘贴");
    } else {
        _show_error_tip(QStringLiteral("没有可粘贴的选区或预览形状"));
        return;
    }
    const QPoint in_viewport = view->viewport()->mapFromGlobal(QCursor::pos());
    shape->setPos(view->mapToScene(in_viewport));
    place_new_selection(shape);
    _show_success_tip(tip);
}

