#pragma once

#include "output_options.h"

#include "layout.h"

#include <QCoreApplication>
#include <QSize>
#include <QString>

#include <functional>
#include <optional>

class CommandHost;
class Config;
class EditCommands;
class ImageProcessor;
class QWidget;
class ShapeManager;

// The system dialogs and the question of the layout commands.
QString default_choose_layout_to_save(QWidget* parent);
QString default_choose_layout_to_load(QWidget* parent);
std::optional<SizePolicy> default_ask_size_policy(QWidget* parent, const QSize& layout_size, const QSize& image_size);

// Layouts and batches: 保存选区布局…, 载入选区布局…, 批量导出… and
// 打开导出文件夹. Handed the registry, the loaded image and the settings; the
// window wires it.
class LayoutCommands
{
    Q_DECLARE_TR_FUNCTIONS(LayoutCommands)

public:
    // long_work_running: the window's flag that one long command runs at a time.
    LayoutCommands(ShapeManager& registry, const ImageProcessor& image, Config& config, EditCommands& edits,
                   CommandHost& host, bool& long_work_running);

    void save_layout();
    void load_layout();
    // Places the layout of a file without asking for one (最近的选区布局).
    void load_layout_file(const QString& path);
    void batch_export();
    void open_export_folder();

    // The dialogs of the layout commands, replaceable in tests.
    std::function<QString(QWidget* parent)> choose_layout_to_save = default_choose_layout_to_save;
    std::function<QString(QWidget* parent)> choose_layout_to_load = default_choose_layout_to_load;
    // Asked when a layout was saved on an image of another size: place,
    // scale, or nothing (cancel).
    std::function<std::optional<SizePolicy>(QWidget* parent, const QSize& layout_size, const QSize& image_size)>
        ask_size_policy = default_ask_size_policy;
    // The output options the batch dialog starts with (导出选项…).
    std::function<OutputOptions()> output_options = [] { return OutputOptions(); };

    // Told of every layout file saved (true), read (true) or refused (false).
    std::function<void(const QString& path, bool read)> layout_file_used;

private:
    ShapeManager& registry_;
    const ImageProcessor& image_;
    Config& config_;
    EditCommands& edits_;
    CommandHost& host_;
    bool& long_work_running_;
};
