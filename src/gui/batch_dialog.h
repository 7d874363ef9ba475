#pragma once

#include "batch_run.h"
#include "layout.h"
#include "output_options.h"
#include "background_work.h"

#include <QDateTime>
#include <QDialog>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class NameTemplateField;
class QCheckBox;
class QComboBox;
class QDialogButtonBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class OutputOptionsForm;
class QPushButton;
class QRadioButton;

// What the batch export dialog collects.
struct BatchDialogValues
{
    QStringList sources; // files, sorted, each once
    bool use_current_selections = true;
    QString layout_file; // when !use_current_selections
    QString out_dir;
    SizePolicy size_policy = SizePolicy::Place;
    ExistingPolicy on_existing = ExistingPolicy::Skip;
    QString name_template; // empty: the default names
    bool write_coco = false;
    bool write_yolo = false;
    // The --trim text each cut is trimmed and padded with; empty: none.
    QString trim_text;
    OutputOptions output; // valid whenever the dialog accepts
};

// The first thing that keeps the values from making a run ("请添加源图片",
// "请选择布局文件", "请选择输出文件夹", a refused naming template, a trim
// text that cannot be read), or an empty string.
QString batch_values_problem(const BatchDialogValues& values);

// The job for the values: the layout (the window's selections or the file's),
// the file-name prefix, and the manifest "manifest-{start}.csv" in the
// output folder; as many workers as the machine has threads. The data sets,
// when asked for, go beside the manifest: "coco-{start}.json" and the
// folder "yolo-{start}".
BatchJob make_batch_job(const BatchDialogValues& values, const Layout& layout, const QString& prefix,
                        const QDateTime& start);

// The 批量导出 dialog: the sources (files, folders with or without their
// subfolders, files dropped onto the list), the layout (the current
// selections or a layout file), the output folder and the two policies. It
// only collects values; the window reads the layout and runs the job.
class BatchDialog : public QDialog
{
    Q_OBJECT

public:
    // save_path: the output folder it starts with. selection_count: the
    // window's registered selections; with none, only a layout file can be chosen.
    BatchDialog(const QString& save_path, int selection_count, QWidget* parent);

    // Runs when 开始导出 is pressed and the values are complete. An empty
    // result accepts the dialog; any other text is shown over the dialog,
    // which stays open with the user's choices.
    std::function<QString(const BatchDialogValues&)> before_accept;
    // The system dialogs, replaceable in tests; a cancelled choice returns
    // an empty result.
    std::function<QStringList(QWidget* parent, const QString& filter)> choose_files;
    std::function<QString(QWidget* parent, const QString& title, const QString& start)> choose_folder;
    std::function<QString(QWidget* parent)> choose_layout_file;
    // How long a folder scan runs before its progress dialog shows.
    int scan_progress_delay_ms = PROGRESS_DELAY_MS;

    BatchDialogValues values() const;
    // What the naming example names first: the window's first selection
    // (none: a made-up one) and the file-name prefix.
    void set_example(const std::optional<Selection>& selection, const QString& prefix);

    // Files are added as they are; folders are scanned for images, with
    // their subfolders while 包含子文件夹 is checked (in the folder chooser of
    // 添加文件夹…; dropped folders follow the last choice made there).
    // Returns the folders that could not be read, which are also shown.
    QStringList add_sources(const QStringList& paths);
    void add_files();
    void add_folder();
    void remove_selected_sources();
    void select_layout_file();
    void select_output_folder();
    void accept() override;

    QListWidget* source_list = nullptr;
    QLabel* source_count_label = nullptr;
    QPushButton* add_files_button = nullptr;
    QPushButton* add_folder_button = nullptr;
    QPushButton* remove_button = nullptr;
    QCheckBox* subfolders_check = nullptr;
    QRadioButton* current_layout_radio = nullptr;
    QRadioButton* file_layout_radio = nullptr;
    QLineEdit* layout_input = nullptr;
    QPushButton* layout_browse_button = nullptr;
    QLineEdit* out_input = nullptr;
    QPushButton* out_browse_button = nullptr;
    QComboBox* size_policy_combo = nullptr;
    QComboBox* existing_policy_combo = nullptr;
    NameTemplateField* name_field = nullptr;
    QCheckBox* coco_check = nullptr;
    QCheckBox* yolo_check = nullptr;
    QLineEdit* trim_input = nullptr;
    // The output options, as in 导出选项… (the window sets its values).
    OutputOptionsForm* output_form = nullptr;
    QDialogButtonBox* button_box = nullptr;

protected:
    // Files and folders dropped onto the source list.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QGroupBox* build_source_box();
    QGroupBox* build_layout_box(int selection_count);
    QGroupBox* build_output_box(const QString& save_path);
    QGroupBox* build_output_options_box();
    QDialogButtonBox* build_button_box();
    void set_sources(const QStringList& files);
    void set_scanning(bool on);
    void show_error(const QString& text);

    void refresh_name_example();

    QStringList sources_;
    std::optional<Selection> example_selection_;
    QString example_prefix_;
    // choose_folder is asked for a folder of sources: the default chooser
    // then shows 包含子文件夹.
    bool choosing_source_folder_ = false;
    // A folder scan is running: other additions and 开始导出 wait for it.
    bool scanning_ = false;
};
