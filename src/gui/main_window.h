#pragma once

#include "background_work.h"
#include "command_host.h"
#include "config.h"
#include "preferences.h"
#include "selection.h"
#include "shape_item.h"

#include <QList>
#include <QMainWindow>
#include <QMap>
#include <QPoint>
#include <QPointF>
#include <QString>
#include <QTransform>

#include <functional>
#include <memory>
#include <optional>

class CustomGraphicsView;
class EditCommands;
struct ExportReport;
class GeneratorCommands;
class ImageProcessor;
class LayoutCommands;
class QCheckBox;
class QGraphicsScene;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QSlider;
class QSpinBox;
class QToolBar;
class QVBoxLayout;
class QWidget;
class ShapeManager;
class ShapePreview;

// Where a new tip stands in the viewport: centred horizontally (rounded toward
// minus infinity), below the tips still shown.
QPoint tip_position(int viewport_width, int label_width, const QList<int>& heights_above, int spacing);

// The status bar's text for the selected selections: the region of one
// ("X: 10.0  Y: 20.0  宽: 200.0  高: 100.0"), or how many.
QString selection_summary(const QList<ShapeItem*>& selected);

// The green tip of a finished export: "导出完成：已成功导出 3 张图片到 F",
// with "，1 张失败（详见日志）" after it when some files failed.
QString export_done_text(int written, int failed, const QString& folder);

// The open dialog's filters: 图片文件 with its four patterns first, then
// every format the program opens, then 所有文件.
QString open_image_filter();

class ImageCropperWindow : public QMainWindow, public ShapeHost, private CommandHost
{
    Q_OBJECT
public:
    // The window works on config and preferences, the process's and the
    // user's unless given.
    explicit ImageCropperWindow(Config& config = Config::instance(),
                                Preferences& preferences = Preferences::user());
    ~ImageCropperWindow() override;

    // How the close path ends the process; tests replace it.
    static std::function<void(int)> exit_hook;
    // The file dialogs, replaceable in tests.
    std::function<QString(QWidget* parent)> choose_image_file;

    Config& config;
    Preferences& preferences;
    QLabel* zoom_label = nullptr;
    std::function<void()> reset_zoom;
    int help_click_count = 0;
    std::unique_ptr<ShapeManager> shape_manager;
    std::unique_ptr<ImageProcessor> image_processor;
    QGraphicsScene* scene = nullptr;
    QMap<QString, ShapePreview*> shape_previews;
    // The copied selection: its type, size and radius (its place is not used).
    std::optional<Selection> copied_shape_data;
    QList<QLabel*> active_tooltips;
    int tooltip_spacing = 15;

    // Side panel.
    QWidget* shape_list = nullptr;
    QLineEdit* prefix_input = nullptr;
    QMap<QString, QSpinBox*> shape_size_spins;
    QMap<QString, QSpinBox*> shape_width_spins;
    QMap<QString, QSpinBox*> shape_height_spins;
    QMap<QString, QSpinBox*> shape_corner_spins;
    QMap<QString, QCheckBox*> preview_checkboxes;
    QMap<QString, ShapeItem*> preview_shapes;

    // Canvas column.
    CustomGraphicsView* view = nullptr;
    QSlider* zoom_slider = nullptr;
    QPushButton* zoom_in_btn = nullptr;
    QPushButton* zoom_out_btn = nullptr;
    QPushButton* reset_btn = nullptr;
    QPushButton* fit_btn = nullptr;
    QLabel* shortcut_hint = nullptr;
    QToolBar* tool_bar = nullptr;

    // Menu bar and status bar.
    QAction* undo_menu_action = nullptr;
    QAction* redo_action = nullptr;
    QAction* undo_geometry_action = nullptr;
    QAction* fit_action = nullptr;
    QAction* fit_on_open_action = nullptr;
    QAction* export_numbers_action = nullptr;
    QMenu* recent_images_menu = nullptr;
    QMenu* recent_layouts_menu = nullptr;
    QMenu* language_menu = nullptr;
    QLabel* pointer_status = nullptr;
    QLabel* selection_status = nullptr;
    QLabel* count_status = nullptr;

    // The commands beside the window: editing and its history, layouts and
    // batches, the selection generators.
    std::unique_ptr<EditCommands> edit_commands;
    std::unique_ptr<LayoutCommands> layout_commands;
    std::unique_ptr<GeneratorCommands> generator_commands;

    // Commands.
    void _open_image();
    void _paste_image();
    void _load_image(const QString& file_path);
    void _set_image_to_scene(const QPixmap& pixmap);
    void _clear_image();
    void _export_all();
    void _edit_export_naming();
    void _undo_last_shape();
    void _clear_all_shapes();
    void _clear_selected_shape();
    void _show_settings_dialog();
    void _show_help_dialog();
    void _handle_shape_drop(const QString& shape_type, const QPointF& pos);
    void _move_selected_shape(qreal dx, qreal dy);
    void _copy_selected_shape();
    void _paste_copied_shape();
    void _toggle_shape_preview(const QString& shape_type, int state);
    void _on_shape_size_changed(const QString& shape_type, int width, int height);
    void _on_shape_width_changed(const QString& shape_type, int width);
    void _on_shape_height_changed(const QString& shape_type, int height);
    void _on_shape_corner_changed(const QString& shape_type, int radius);
    void update_prefix(const QString& text);
    void update_zoom_label(qreal scale);
    void handle_slider_change(int value);
    // 选区 ▸ 添加正方形 / 添加矩形 / 添加圆形 and Space on a palette tile: a
    // selection of the side panel's size for shape_type, placed through the
    // drop path (its log lines and undo entry) at the pointer when it is over
    // the canvas, otherwise at the centre of the image's visible part; the
    // canvas then has the keyboard focus, for the arrow keys.
    void add_shape_from_keyboard(const QString& shape_type);
    // 文件 ▸ 最近打开 and 最近的选区布局: opens an entry; an entry that no longer
    // opens gets the usual refusal and leaves its list, with a tip.
    void open_recent_image(const QString& path);
    void open_recent_layout(const QString& path);
    // Scales the view so that the whole image fits the canvas (适应窗口),
    // as if the zoom slider had been moved to the fitting percentage.
    // Nothing without an image.
    void fit_to_window();
    // 显示导出序号: draws each registered selection's export number on the
    // canvas, or stops drawing them.
    void show_export_numbers(bool on);

    // Whether an image that loads joins 最近打开. Not the image named on the
    // command line: a desktop's "open with" keeps its own list, and a
    // portable program leaves the user's folders alone.
    bool remember_opened_images = true;

    // Where the loaded image came from (its path, or 剪贴板), for manifests.
    QString image_source;

    // How long an export or a load runs before its progress dialog shows.
    int progress_delay_ms = PROGRESS_DELAY_MS;
    // Export, load or batch under way: another one waits its turn.
    bool long_work_running = false;
    // A load that was cancelled, whose decoder (which cannot stop halfway)
    // still runs: no new load starts until it has ended.
    bool cancelled_load_running() const;

    void _show_error_tip(const QString& message);
    void _show_success_tip(const QString& message);

    // The visible preview of a type, or null.
    ShapeItem* visible_preview(const QString& shape_type) const;

    // ShapeHost
    void preview_resized(ShapeItem* item) override;
    int configured_corner_radius(const QString& shape_type) const override;
    void selections_moved(const QList<ShapeItem*>& items, const QVector<ShapeGeometry>& before) override;
    void selection_resized(ShapeItem* item, const ShapeGeometry& before) override;
    void selection_double_clicked(ShapeItem* item) override;
    void tile_activated(const QString& shape_type) override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // CommandHost
    QWidget* dialog_parent() override { return this; }
    void show_error_tip(const QString& message) override { _show_error_tip(message); }
    void show_success_tip(const QString& message) override { _show_success_tip(message); }
    void selections_changed() override { refresh_status(); }
    void selections_placed() override;
    void preview_dialog_opening(QDialog* dialog) override;
    void preview_dialog_closed(bool accepted) override;

    void _default_reset_zoom() {}
    void real_reset_zoom();
    void bind_shortcuts();
    void _build_ui();
    QWidget* build_side_panel();
    QWidget* scrollable_side_panel(QWidget* panel);
    QWidget* build_shape_box(const QString& shape_type);
    void add_shape_controls(const QString& shape_type, QVBoxLayout* box);
    QSpinBox* add_spin_row(QVBoxLayout* box, const QString& label, int minimum, int maximum, int value);
    QWidget* build_canvas_column();
    void _build_tool_bar();
    void build_menu_bar();
    QMenu* build_edit_menu();
    QMenu* build_file_menu();
    QMenu* build_view_menu();
    QMenu* build_selection_menu();
    QMenu* build_recent_menu(const QString& title, bool images);
    QMenu* build_language_menu();
    void add_keyboard_shape_actions(QMenu* menu);
    // The recent lists follow every image and layout that opened or failed.
    void remember_recent_image(const QString& path, bool opened);
    void remember_recent_layout(const QString& path, bool opened);
    void name_controls();
    void build_status_bar();
    void build_commands();
    void show_export_result(const ExportReport& report, const QString& folder);
    // Runs work in the background with the progress dialog and waits for it;
    // a close asked for meanwhile stops the work and waits too.
    void run_long_work(BackgroundWork& work);
    // Ends the program if a close was asked for while work ran.
    void close_if_asked();
    void refresh_status();
    void refresh_history_actions();
    void show_pointer_position(const QPointF& scene_pos);
    void _show_tooltip(const QString& message, const QString& bg_color);
    void hide_tooltip(QLabel* tip);
    void animation_finished(QLabel* tip);
    void set_controls_enabled(bool enabled);
    void discard_canvas_state();
    void refresh_title();
    void refresh_tile(const QString& shape_type);
    int raster_width() const;
    int raster_height() const;

    // The canvas as it was before a generator's dialog fitted the image.
    struct SavedView
    {
        QTransform transform;
        int slider = 100;
        QString read_out;
        QPoint scroll;
    };
    std::optional<SavedView> view_before_preview_;

    // The long work under way (a load or an export), which a close stops.
    BackgroundWork* running_work_ = nullptr;
    bool close_asked_ = false;
    QFuture<void> cancelled_load_;
};
