#pragma once

#include <QString>
#include <QStringList>

#include <memory>

class QSettings;
class QVariant;

// The preferences that config.json does not hold, kept with QSettings in the
// user's configuration folder (an INI file), so that config.json keeps its
// keys and bytes. Every switch is off until the user turns it on; a value
// that is missing or not a clear true/false reads as off.
class Preferences
{
public:
    // The user's preferences: $XDG_CONFIG_HOME/quillane/preferences.ini.
    static Preferences& user();
    // Preferences kept in the INI file at path, for tests and tools.
    explicit Preferences(const QString& path);
    ~Preferences();
    Preferences(const Preferences&) = delete;
    Preferences& operator=(const Preferences&) = delete;

    // 换图时保留选区: a new image keeps the registered selections.
    bool keep_selections() const;
    void set_keep_selections(bool on);
    // 导出时写清单: a single export writes a manifest beside its files.
    bool write_manifest() const;
    void set_write_manifest(bool on);
    // 撤销移动与调整大小: moves, resizes and property edits are undo steps.
    bool undo_geometry() const;
    void set_undo_geometry(bool on);
    // 打开图片时适应窗口: every load fits the image to the canvas.
    bool fit_on_open() const;
    void set_fit_on_open(bool on);
    // 显示导出序号: each registered selection shows its export number.
    bool show_export_numbers() const;
    void set_show_export_numbers(bool on);

    // The last settings of 网格选区 and 自动识别选区, as their option texts
    // (empty when none was kept; the reader checks them).
    QString grid_options() const;
    void set_grid_options(const QString& text);
    QString detect_options() const;
    void set_detect_options(const QString& text);

    // 文件命名: the naming template of 全部导出 (name_template.h); empty:
    // the names of config.json's prefix and naming mode. Read as it was
    // written; the export checks it.
    QString export_name_template() const;
    void set_export_name_template(const QString& text);
    // 导出选项…: the output options of the window's exports and the batch
    // dialog, as output_options_text writes them (empty: the defaults; the
    // reader checks them).
    QString output_options() const;
    void set_output_options(const QString& text);
    // 视图 ▸ 语言: "zh", "en", or empty when never chosen (Chinese).
    QString language() const;
    void set_language(const QString& code);

    // 最近打开 and 最近的选区布局: absolute paths, the latest first, checked
    // on read (see recent_files.h); a damaged value reads as an empty list.
    QStringList recent_images() const;
    void set_recent_images(const QStringList& paths);
    QStringList recent_layouts() const;
    void set_recent_layouts(const QStringList& paths);

    // Where the settings live, for messages.
    QString file_name() const;

private:
    bool flag(const char* key) const;
    void set_flag(const char* key, bool on);
    QString text(const char* key) const;
    QStringList path_list(const char* key) const;
    void set_value(const char* key, const QVariant& value);

    QString path_;
    std::unique_ptr<QSettings> settings_; // null when the file is unusable
};
