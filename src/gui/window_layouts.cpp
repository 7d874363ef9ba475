// Layouts and batches on the window: 保存选区布局…, 载入选区布局…, 批量导出…,
// 打开导出文件夹, and the manifest of a single export.
#include "main_window.h"

#include "batch_dialog.h"
#include "batch_progress_dialog.h"
#include "errors.h"
#include "image_processor.h"
#include "layout.h"
#include "logging.h"
#include "manifest.h"
#include "progress_run.h"
#include "shape_manager.h"
#include "file_paths.h"
#include "export.h"
#include "selection.h"

#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>

namespace {

// Shared by the save and load dialogs, so both offer the same *.json filter.
const QString LAYOUT_FILTER = QStringLiteral("选区布局 (*.json)");

// Converts each shape with selection_of in list order, so a saved or batch layout keeps the order
// of the shapes.
QList<Selection> selections_of(const QList<ShapeItem*>& shapes)
{
    QList<Selection> selections;
    for (const ShapeItem* shape : shapes)
        selections << selection_of(*shape);
    return selections;
}

// Forcing plain text shows error messages and file paths literally, without Qt guessing they are
// rich text.
void show_error_box(QWidget* parent, const QString& text)
{
    QMessageBox box(QMessageBox::Warning, QStringLiteral("错误"), text, QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

} // namespace

QString default_choose_layout_to_save(QWidget* parent)
{
    return QFileDialog::getSaveFileName(parent, QStringLiteral("保存选区布局"), QStringLiteral("选区布局.json"),
                                        LAYOUT_FILTER);
}

QString default_choose_layout_to_load(QWidget* parent)
{
    return QFileDialog::getOpenFileName(parent, QStringLiteral("载入选区布局"), QString(), LAYOUT_FILTER);
}

// Returns Place or Scale by which button was clicked. Any other outcome, including 取消, gives
// nullopt, which the caller treats as abandoning the load.
std::optional<SizePolicy> default_ask_size_policy(QWidget* parent, const QSize& layout_size, const QSize& image_size)
{
    QMessageBox box(QMessageBox::Question, QStringLiteral("图片尺寸不同"),
                    QStringLiteral("布局保存时的图片尺寸为 %1x%2，当前图片为 %3x%4。")
                        .arg(layout_size.width())
                        .arg(layout_size.height())
                        .arg(image_size.width())
                        .arg(image_size.height()),
                    QMessageBox::NoButton, parent);
    box.setTextFormat(Qt::PlainText);
    QPushButton* place = box.addButton(QStringLiteral("按原位置放置"), QMessageBox::AcceptRole);
    QPushButton* scale = box.addButton(QStringLiteral("按比例缩放"), QMessageBox::AcceptRole);
    box.addButton(QStringLiteral("取消"), QMessageBox::RejectRole);
    box.exec();
    if (box.clickedButton() == place)
        return SizePolicy::Place;
    if (box.clickedButton() == scale)
        return SizePolicy::Scale;
    return std::nullopt;
}

// Exits before any dialog opens when no image is loaded or there are no selections, so an empty
// layout is never written. An empty path from the file dialog means it was cancelled.
void ImageCropperWindow::save_layout()
{
    if (!image_processor->has_image()) {
        _show_error_tip(QStringLiteral("请先加载图片"));
        return;
    }
    if (shape_manager->shapes.isEmpty()) {
        _show_error_tip(QStringLiteral("没有可保存的选区"));
        return;
    }
    const QString path = choose_layout_to_save(this);
    if (path.isEmpty())
        return;
    guarded(
        "save_layout",
        [&] {
            // The image size stored with the selections is what load_layout later compares with
            // the current image to decide whether to ask how to fit them.
            const Layout layout = Layout{image_processor->image.size(), selections_of(shape_manager->shapes)};
            write_layout_file(path, layout);
            LOG_INFO(QStringLiteral("选区布局已保存: %1 (%2 个选区)").arg(path).arg(layout.selections.size()));
            _show_success_tip(QStringLiteral("选区布局已保存"));
        },
        [this](const QString& error, const QString& trace) {
            LOG_ERROR(QStringLiteral("选区布局保存失败: %1").arg(error) + trace);
            _show_error_tip(QStringLiteral("选区布局保存失败"));
        });
}

// A failed read leaves layout empty, so the early return below ends the load after the error box.
// Read errors go to a box that shows their text, not to a short tip.
void ImageCropperWindow::load_layout()
{
    if (!image_processor->has_image()) {
        _show_error_tip(QStringLiteral("请先加载图片"));
        return;
    }
    const QString path = choose_layout_to_load(this);
    if (path.isEmpty())
        return;
    std::optional<Layout> layout;
    guarded(
        "load_layout", [&] { layout = read_layout_file(path); },
        [this](const QString& error, const QString& trace) {
            LOG_ERROR(QStringLiteral("选区布局载入失败: %1").arg(error) + trace);
            show_error_box(this, QStringLiteral("选区布局载入失败: %1").arg(error));
        });
    if (!layout)
        return;
    const QSize image_size = image_processor->image.size();
    // Place is used without asking when the sizes match. For example, a layout saved on 800x600
    // opened on a 1600x1200 image prompts the question.
    SizePolicy policy = SizePolicy::Place;
    if (layout->image_size != image_size) {
        const std::optional<SizePolicy> chosen = ask_size_policy(this, layout->image_size, image_size);
        if (!chosen)
            return;
        policy = *chosen;
    }
    // The image may have gone while the question was open.
    if (!image_processor->has_image() || image_processor->image.size() != image_size)
        return;
    guarded(
        "load_layout",
        [&] {
            // If fit_layout gives no value, an empty list is placed and the tip reports 0
            // selections.
            const QList<Selection> placed = fit_layout(*layout, image_size, policy).value_or(QList<Selection>());
            place_selections(placed);
            LOG_INFO(QStringLiteral("选区布局已载入: %1 (%2 个选区)").arg(path).arg(placed.size()));
            _show_success_tip(QStringLiteral("已载入%1个选区").arg(placed.size()));
        },
        [this](const QString& error, const QString& trace) {
            LOG_ERROR(QStringLiteral("选区布局载入失败: %1").arg(error) + trace);
            show_error_box(this, QStringLiteral("选区布局载入失败: %1").arg(error));
        });
}

// long_work_running stops a second batch from starting while one is running.
void ImageCropperWindow::batch_export()
{
    if (long_work_running) {
        _show_error_tip(QStringLiteral("正在处理，请稍候"));
        return;
    }
    // Without a loaded image the dialog is told there are 0 current selections, even if shapes
    // remain.
    const int current = image_processor->has_image() ? shape_manager->shapes.size() : 0;
    BatchDialog dialog(config.save_path, current, this);
    // Everything that could stop the run is found while the dialog is open.
    std::optional<Layout> layout;
    // Runs when the dialog is accepted and returns the problem text, empty when the layout was
    // built and the output folder exists. A thrown error becomes the problem text itself.
    dialog.before_accept = [&](const BatchDialogValues& values) {
        QString problem;
        guarded(
            "batch_export",
            [&] {
                // The layout comes either from the on-screen selections with the current image
                // size or from the chosen layout file.
                layout = values.use_current_selections
                             ? Layout{image_processor->image.size(), selections_of(shape_manager->shapes)}
                             : read_layout_file(values.layout_file);
                const QString reason = make_folder(values.out_dir);
                if (!reason.isEmpty())
                    problem = QStringLiteral("输出文件夹创建失败: %1: %2").arg(values.out_dir, reason);
            },
            [&](const QString& error, const QString&) { problem = error; });
        return problem;
    };
    // Goes on only when the dialog was accepted and a layout was built in before_accept.
    if (dialog.exec() != QDialog::Accepted || !layout)
        return;
    guarded(
        "batch_export",
        [&] {
            const BatchJob job = make_batch_job(dialog.values(), *layout, config.file_prefix,
                                                QDateTime::currentDateTime());
            BatchSummary summary;
            {
                // The inner block limits busy to the run itself, so it ends before the result tip
                // is shown.
                const BusyFlag busy(long_work_running);
                summary = run_batch_with_progress(this, job);
            }
            // Any failure turns the summary into an error tip with both counts. For example, 10
            // written and 2 failed shows both numbers and points to the log.
            if (summary.failed > 0)
                _show_error_tip(QStringLiteral("批量导出完成：已写入 %1 个文件，%2 个失败（详见日志）")
                                    .arg(summary.written)
                                    .arg(summary.failed));
            else
                _show_success_tip(QStringLiteral("批量导出完成：已写入 %1 个文件").arg(summary.written));
        },
        [this](const QString& error, const QString& trace) {
            LOG_ERROR(QStringLiteral("批量导出失败: %1").arg(error) + trace);
            _show_error_tip(QStringLiteral("批量导出失败：%1").arg(error));
        });
}

void ImageCropperWindow::open_export_folder()
{
    const QString folder = config.save_path;
    // The saved path is checked as a directory through disk_path before the desktop is asked to
    // open it. A missing folder and a refused open get different tips.
    if (!QFileInfo(disk_path(folder)).isDir()) {
        _show_error_tip(QStringLiteral("保存路径不存在"));
        return;
    }
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(disk_path(folder)).absoluteFilePath())))
        _show_error_tip(QStringLiteral("无法打开文件夹"));
}

// Pairs each outcome with the cut at the same index, up to the shorter list. run_export trims
// outcomes to the reported ones on cancel, so 5 cuts cancelled after 3 give 3 records.
void ImageCropperWindow::write_export_manifest(const ExportReport& report, const QList<Selection>& cuts,
                                               const QString& folder)
{
    QList<CutRecord> records;
    for (int i = 0; i < report.outcomes.size() && i < cuts.size(); ++i) {
        const CutOutcome& outcome = report.outcomes.at(i);
        CutRecord record;
        record.source = image_source;
        record.source_size = image_processor->image.size();
        // Numbered from 1, like the i + 1 that run_export passes to export_file_name, so each
        // record's n matches its file's number.
        record.n = i + 1;
        record.region = cuts.at(i);
        record.output = outcome.path;
        record.status = outcome.written ? CutStatus::Written : CutStatus::Failed;
        record.reason = outcome.error;
        records << record;
    }
    // The manifest goes into the export folder under a name built from the current time.
    const QString path = QDir(disk_path(folder)).filePath(manifest_file_name(QDateTime::currentDateTime()));
    // A failed manifest write is logged with its trace and shown as a tip. The exported files stay
    // as written.
    guarded(
        "write_export_manifest",
        [&] {
            write_manifest(path, records);
            LOG_INFO(QStringLiteral("清单已写入: %1").arg(path));
        },
        [this](const QString& error, const QString& trace) {
            LOG_ERROR(QStringLiteral("清单写入失败: %1").arg(error) + trace);
            _show_error_tip(QStringLiteral("清单写入失败"));
        });
}
