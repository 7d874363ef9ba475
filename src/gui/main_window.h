#pragma once

#include "config.h"
#include "layout.h"
#include "preferences.h"
#include "progress_run.h"
#include "selection.h"
#include "shape_item.h"

#include <QList>
#include <QMainWindow>
#include <QMap>
#include <QPoint>
#include <QPointF>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class CustomGraphicsView;
class ImageProcessor;
struct ExportReport;
class ProposalItem;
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

// The system dialogs and the question of the layout commands.
QString default_choose_layout_to_save(QWidget* parent);
QString default_choose_layout_to_load(QWidget* parent);
std::optional<SizePolicy> default_ask_size_policy(QWidget* parent, const QSize& layout_size, const QSize& image_size);

class ImageCropperWindow : public QMainWindow, public ShapeHost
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
    QLabel* pointer_status = nullptr;
    QLabel* selection_status = nullptr;
    QLabel* count_status = nullptr;
    // A generator's proposals while its dialog is open; off the scene otherwise.
    std::unique_ptr<ProposalItem> proposal_item;

    // Commands.
    void _open_image();
    void _paste_image();
    void _load_image(const QString& file_path);
    void _set_image_to_scene(const QPixmap& pixmap);
    void _clear_image();
    void _export_all();
    void _undo_last_shape();
    void _clear_all_shapes();
    void _clear_selected_shape();
    void _show_settings_dialog();
    void _show_help_dialog();
    void redo_last_edit();
    void select_all_shapes();
    // The properties dialog of the one selected selection.
    void edit_selected_shape();
    void nudge_selected(qreal dx, qreal dy);
    void save_layout();
    void load_layout();
    void batch_export();
    void open_export_folder();
    void show_grid_dialog();
    void show_detect_dialog();
    // New registered selections, selected, as one undo step.
    QList<ShapeItem*> place_selections(const QList<Selection>& placed);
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
    // Scales the view so that the whole image fits the canvas (适应窗口),
    // as if the zoom slider had been moved to the fitting percentage.
    // Nothing without an image.
    void fit_to_window();

    // Where the loaded image came from (its path, or 剪贴板), for manifests.
    QString image_source;
    // The dialogs of the layout commands, replaceable in tests.
    std::function<QString(QWidget* parent)> choose_layout_to_save;
    std::function<QString(QWidget* parent)> choose_layout_to_load;
    // Asked when a layout was saved on an image of another size: place,
    // scale, or nothing (cancel).
    std::function<std::optional<SizePolicy>(QWidget* parent, const QSize& layout_size, const QSize& image_size)>
        ask_size_policy;

    // How long an export or a load runs before its progress dialog shows.
    int progress_delay_ms = PROGRESS_DELAY_MS;
    // Export, load or batch under way: another one waits its turn.
    bool long_work_running = false;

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

protected:
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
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
    void build_status_bar();
    void show_export_result(const ExportReport& report, const QString& folder);
    void write_export_manifest(const ExportReport& report, const QList<Selection>& cuts, const QString& folder);
    void show_proposals(const QVector<QRectF>& rects, const QString& shape_type, int corner_radius);
    void hide_proposals();
    void refresh_status();
    void refresh_history_actions();
    void show_pointer_position(const QPointF& scene_pos);
    void put_on_scene(const QList<ShapeItem*>& shapes);
    void take_off_scene(const QList<ShapeItem*>& shapes);
    void _show_tooltip(const QString& message, const QString& bg_color);
    void hide_tooltip(QLabel* tip);
    void animation_finished(QLabel* tip);
    void set_controls_enabled(bool enabled);
    void discard_canvas_state();
    void refresh_title();
    void refresh_tile(const QString& shape_type);
    QList<ShapeItem*> selected_shapes() const;
    QList<ShapeItem*> selected_registered_shapes() const;
    void place_new_selection(ShapeItem* shape);
    int raster_width() const;
    int raster_height() const;
};
