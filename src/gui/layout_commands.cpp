/*
 * Carries out the layout commands: saving the current selections with the image size to a file,
 * reading one back and placing its selections, running a batch export, and opening the export
 * folder. Every file and size dialog is reached through a std::function member that starts as one
 * of the default_* functions below, so tests can replace it. Failures go through guarded, whose
 * second lambda receives the error text and a trace and turns them into a log line plus a tip or a
 * box. The batch reads and checks everything inside the dialog's before_accept, then runs with the
 * shared long-work flag held.
 */
#include "layout_commands.h"

#include "output_options_form.h"

#include "background_work.h"
#include "batch_dialog.h"
#include "batch_progress_dialog.h"
#include "command_host.h"
#include "config.h"
#include "edit_commands.h"
#include "errors.h"
#include "file_paths.h"
#include "image_processor.h"
#include "layout.h"
#include "logging.h"
#include "reason_text.h"
#include "selection.h"
#include "shape_manager.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>

namespace {

// QT_TRANSLATE_NOOP only marks the text for extraction; each use translates it again under the
// same "LayoutCommands" context.
const char* const LAYOUT_FILTER = QT_TRANSLATE_NOOP("LayoutCommands", "选区布局 (*.json)");

// Keeps the registry's order, so a saved layout lists its selections in the same order as the
// shapes; an empty list gives an empty list.
QList<Selection> selections_of(const QList<ShapeItem*>& shapes)
{
    QList<Selection> selections;
    for (const ShapeItem* shape : shapes)
        selections << selection_of(*shape);
    return selections;
}

// Plain text, because the message carries file names and error reasons that must not be read as
// rich text; the box is modal and returns once Ok is pressed.
void show_error_box(QWidget* parent, const QString& text)
{
    QMessageBox box(QMessageBox::Warning, QCoreApplication::translate("LayoutCommands", "错误"), text, QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

} // namespace

// The suggested name is only a starting point; an empty result means the dialog was cancelled, and
// callers then do nothing.
QString default_choose_layout_to_save(QWidget* parent)
{
    return QFileDialog::getSaveFileName(parent, QCoreApplication::translate("LayoutCommands", "保存选区布局"),
                                        QStringLiteral("选区布局.json"),
                                        QCoreApplication::translate("LayoutCommands", LAYOUT_FILTER));
}

QString default_choose_layout_to_load(QWidget* parent)
{
    return QFileDialog::getOpenFileName(parent, QCoreApplication::translate("LayoutCommands", "载入选区布局"), QString(),
                                        QCoreApplication::translate("LayoutCommands", LAYOUT_FILTER));
}

// Both answer buttons have AcceptRole, so the answer is found by comparing the clicked button's
// pointer, not exec's result; Cancel or closing the box matches neither and gives nullopt.
// Example: a layout saved on 1920x1080 and opened on 1280x720 shows those four numbers in that
// order.
std::optional<SizePolicy> default_ask_size_policy(QWidget* parent, const QSize& layout_size, const QSize& image_size)
{
    QMessageBox box(QMessageBox::Question, QCoreApplication::translate("LayoutCommands", "图片尺寸不同"),
                    QCoreApplication::translate("LayoutCommands", "布局保存时的图片尺寸为 %1x%2，当前图片为 %3x%4。")
                        .arg(layout_size.width())
                        .arg(layout_size.height())
                        .arg(image_size.width())
                        .arg(image_size.height()),
                    QMessageBox::NoButton, parent);
    box.setTextFormat(Qt::PlainText);
    QPushButton* place = box.addButton(QCoreApplication::translate("LayoutCommands", "按原位置放置"), QMessageBox::AcceptRole);
    QPushButton* scale = box.addButton(QCoreApplication::translate("LayoutCommands", "按比例缩放"), QMessageBox::AcceptRole);
    box.addButton(QCoreApplication::translate("LayoutCommands", "取消"), QMessageBox::RejectRole);
    box.exec();
    if (box.clickedButton() == place)
        return SizePolicy::Place;
    if (box.clickedButton() == scale)
        return SizePolicy::Scale;
    return std::nullopt;
}

LayoutCommands::LayoutCommands(ShapeManager& registry, const ImageProcessor& image, Config& config,
                               EditCommands& edits, CommandHost& host, bool& long_work_running)
    : registry_(registry)
    , image_(image)
    , config_(config)
    , edits_(edits)
    , host_(host)
    , long_work_running_(long_work_running)
{
}

void LayoutCommands::save_layout()
{
    // Both checks run before the file dialog, so no dialog opens for a layout that would hold no
    // image size or no selections.
    if (!image_.has_image()) {
        host_.show_error_tip(tr("请先加载图片"));
        return;
    }
    if (registry_.shapes.isEmpty()) {
        host_.show_error_tip(tr("没有可保存的选区"));
        return;
    }
    const QString path = choose_layout_to_save(host_.dialog_parent());
    if (path.isEmpty())
        return;
    guarded(
        "save_layout",
        [&] {
            // The image size is stored with the selections so that a later load can tell whether
            // the target image differs.
            const Layout layout = Layout{image_.image.size(), selections_of(registry_.shapes)};
            write_layout_file(path, layout);
            LOG_INFO(QStringLiteral("选区布局已保存: %1 (%2 个选区)").arg(path).arg(layout.selections.size()));
            host_.show_success_tip(tr("选区布局已保存"));
            // Reached only after write_layout_file has returned, so the callback is told of a file
            // that was actually written.
            if (layout_file_used)
                layout_file_used(path, true);
        },
        [this](const QString& error, const QString& trace) {
            LOG_ERROR(QStringLiteral("选区布局保存失败: %1").arg(error) + trace);
            host_.show_error_tip(tr("选区布局保存失败"));
        });
}

void LayoutCommands::load_layout()
{
    if (!image_.has_image()) {
        host_.show_error_tip(tr("请先加载图片"));
        return;
    }
    const QString path = choose_layout_to_load(host_.dialog_parent());
    if (path.isEmpty())
        return;
    load_layout_file(path);
}

void LayoutCommands::load_layout_file(const QString& path)
{
    // Checked again here because this method is also called directly for a recent layout, without
    // going through load_layout.
    if (!image_.has_image()) {
        host_.show_error_tip(tr("请先加载图片"));
        return;
    }
    // Stays empty when the read fails; the callback then gets false and the method stops after the
    // error box has been shown.
    std::optional<Layout> layout;
    guarded(
        "load_layout", [&] { layout = read_layout_file(path); },
        [this](const QString& error, const QString& trace) {
            LOG_ERROR(QStringLiteral("选区布局载入失败: %1").arg(error) + trace);
            show_error_box(host_.dialog_parent(), tr("选区布局载入失败: %1").arg(translated_reason(error)));
        });
    // Called for both outcomes, so a file that could not be read is reported as refused as well as
    // a good one as read.
    if (layout_file_used)
        layout_file_used(path, layout.has_value());
    if (!layout)
        return;
    const QSize image_size = image_.image.size();
    // Place is kept without asking when the sizes match, e.g. a layout of 800x600 on an 800x600
    // image.
    SizePolicy policy = SizePolicy::Place;
    if (layout->image_size != image_size) {
        const std::optional<SizePolicy> chosen = ask_size_policy(host_.dialog_parent(), layout->image_size, image_size);
        if (!chosen)
            return;
        policy = *chosen;
    }
    // The image may have gone while the question was open.
    if (!image_.has_image() || image_.image.size() != image_size)
        return;
    guarded(
        "load_layout",
        [&] {
            // An empty result from fit_layout becomes an empty list, so place_selections receives
            // no selections and the tip reports 0.
            const QList<Selection> placed = fit_layout(*layout, image_size, policy).value_or(QList<Selection>());
            edits_.place_selections(placed);
            LOG_INFO(QStringLiteral("选区布局已载入: %1 (%2 个选区)").arg(path).arg(placed.size()));
            host_.show_success_tip(tr("已载入%1个选区").arg(placed.size()));
        },
        [this](const QString& error, const QString& trace) {
            LOG_ERROR(QStringLiteral("选区布局载入失败: %1").arg(error) + trace);
            show_error_box(host_.dialog_parent(), tr("选区布局载入失败: %1").arg(translated_reason(error)));
        });
}

void LayoutCommands::batch_export()
{
    // Only one long command runs at a time; the flag is shared with the window and set below for
    // the duration of the run.
    if (long_work_running_) {
        host_.show_error_tip(tr("正在处理，请稍候"));
        return;
    }
    // Without an image the count is 0 even if shapes are still registered, and then no example
    // selection is offered either.
    const int current = image_.has_image() ? registry_.shapes.size() : 0;
    BatchDialog dialog(config_.save_path, current, host_.dialog_parent());
    dialog.set_example(current > 0 ? std::optional<Selection>(selection_of(*registry_.shapes.first())) : std::nullopt,
                       config_.file_prefix);
    dialog.output_form->set_options(output_options());
    // Everything that could stop the run is found while the dialog is open.
    std::optional<Layout> layout;
    // Fills the captured layout each time the dialog tries to accept; a non-empty returned text
    // refuses the values, and an empty one lets the dialog close.
    dialog.before_accept = [&](const BatchDialogValues& values) {
        QString problem;
        guarded(
            "batch_export",
            [&] {
                // With current selections the snapshot is taken at accept time, with the image's
                // size; otherwise the file is read and may fail, which ends in the error lambda
                // below.
                layout = values.use_current_selections
                             ? Layout{image_.image.size(), selections_of(registry_.shapes)}
                             : read_layout_file(values.layout_file);
                // A refused name keeps the dialog open, before the folder is made.
                check_batch_names(make_batch_job(values, *layout, config_.file_prefix, QDateTime::currentDateTime()));
                const QString reason = make_folder(values.out_dir);
                if (!reason.isEmpty())
                    problem = tr("输出文件夹创建失败: %1: %2").arg(values.out_dir, translated_reason(reason));
            },
            [&](const QString& error, const QString&) { problem = translated_reason(error); });
        return problem;
    };
    // Cancelling leaves the method, as does an accept for which no layout was produced.
    if (dialog.exec() != QDialog::Accepted || !layout)
        return;
    guarded(
        "batch_export",
        [&] {
            // Rebuilt from the dialog's final values with a fresh timestamp; the job made in
            // before_accept was used only for checking names.
            const BatchJob job = make_batch_job(dialog.values(), *layout, config_.file_prefix,
                                                QDateTime::currentDateTime());
            BatchSummary summary;
            {
                // The inner block ends busy's lifetime right after the run, before the results are
                // logged and reported.
                const BusyFlag busy(long_work_running_);
                summary = run_batch_with_progress(host_.dialog_parent(), job);
            }
            for (const QString& note : summary.notes)
                LOG_WARNING(note);
            // Reports in order of weight: a write error for the selection boxes first, then failed
            // files, and otherwise success with each note on a line of its own.
            if (!summary.dataset_error.isEmpty()) {
                LOG_ERROR(QStringLiteral("选区框写入失败: %1").arg(summary.dataset_error));
                host_.show_error_tip(tr("选区框写入失败：%1").arg(summary.dataset_error));
            } else if (summary.failed > 0)
                host_.show_error_tip(tr("批量导出完成：已写入 %1 个文件，%2 个失败（详见日志）")
                                    .arg(summary.written)
                                    .arg(summary.failed));
            else
                host_.show_success_tip(tr("批量导出完成：已写入 %1 个文件").arg(summary.written)
                                       + (summary.notes.isEmpty() ? QString()
                                                                  : QLatin1Char('\n') + summary.notes.join(QLatin1Char('\n'))));
        },
        [this](const QString& error, const QString& trace) {
            LOG_ERROR(QStringLiteral("批量导出失败: %1").arg(error) + trace);
            host_.show_error_tip(tr("批量导出失败：%1").arg(translated_reason(error)));
        });
}

void LayoutCommands::open_export_folder()
{
    const QString folder = config_.save_path;
    // The folder is checked on disk first, so a path that does not exist gives its own tip instead
    // of a failed open.
    if (!QFileInfo(disk_path(folder)).isDir()) {
        host_.show_error_tip(tr("保存路径不存在"));
        return;
    }
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(disk_path(folder)).absoluteFilePath())))
        host_.show_error_tip(tr("无法打开文件夹"));
}

