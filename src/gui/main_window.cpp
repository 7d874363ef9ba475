/*
 * Builds the cropper's main window: tool bar, menus, a side panel and a canvas column with zoom
 * controls, a status bar, and the floating tips. The edit, layout and generator command objects
 * share the window's registry, image holder and scene and use the window as their CommandHost;
 * they are created before any widget because menu and shortcut lambdas capture their pointers. The
 * zoom is kept in step between the view, the slider and the percentage label, and scene signals
 * drive the status texts and the undo and redo entries. Closing is put off while background work
 * runs, and the process then ends through exit_hook.
 */
#include "main_window.h"

#include "config.h"
#include "custom_view.h"
#include "dialog_style.h"
#include "edit_commands.h"
#include "elided_label.h"
#include "file_paths.h"
#include "generator_commands.h"
#include "help_dialog.h"
#include "image_processor.h"
#include "export_options_dialog.h"
#include "layout_commands.h"
#include "logging.h"
#include "reason_text.h"
#include "scroll_area_accessible.h"
#include "settings_dialog.h"
#include "shape_manager.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGraphicsOpacityEffect>
#include <QGraphicsScene>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QShortcut>
#include <QSlider>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

// Applied in _build_tool_bar; the QToolBar QToolButton selector styles every action button the
// tool bar creates.
const char* const TOOL_BAR_STYLE = R"(
QToolBar {
    background-color: #f5f7fa;
    border-bottom: 1px solid #e4e7ed;
    spacing: 8px;
    padding: 6px 12px;
}
QToolBar QToolButton {
    background-color: white;
    border: 1px solid #dcdfe6;
    border-radius: 6px;
    padding: 6px 8px;
    font-size: 13px;
    color: #000000;
}
QToolBar QToolButton:hover {
    border-color: #c0c4cc;
    background-color: white;
}
QToolBar QToolButton:pressed {
    background-color: #f5f7fa;
    border-color: #dcdfe6;
}
)";

const char* const ZOOM_BUTTON_STYLE = R"(
QPushButton {
    background-color: white;
    border: 1px solid #dcdfe6;
    border-radius: 4px;
    font-weight: bold;
}
QPushButton:hover {
    border-color: #c0c4cc;
    background-color: #f5f7fa;
}
QPushButton:pressed {
    background-color: #e4e7ed;
}
)";

const char* const RESET_BUTTON_STYLE = R"(
QPushButton {
    background-color: white;
    border: 1px solid #dcdfe6;
    border-radius: 4px;
}
QPushButton:hover {
    border-color: #c0c4cc;
    background-color: #f5f7fa;
}
QPushButton:pressed {
    background-color: #e4e7ed;
}
)";

const char* const SLIDER_STYLE = R"(
QSlider {
    height: 22px;
}
QSlider::groove:horizontal {
    border: 1px solid #dcdfe6;
    height: 4px;
    border-radius: 2px;
    background: #f0f2f5;
}
QSlider::handle:horizontal {
    background: #409eff;
    border: 1px solid #409eff;
    width: 14px;
    height: 14px;
    border-radius: 7px;
    margin: -5px 0;
}
)";

const char* const ZOOM_LABEL_STYLE = R"(
QLabel {
    background-color: #f5f7fa;
    border: 1px solid #e4e7ed;
    border-radius: 4px;
    padding: 4px 6px;
}
)";

const char* const HINT_STYLE = R"(
QLabel {
    padding: 4px 6px;
    margin-top: 5px;
}
)";

// Inserted as the background of a tip's style sheet by _show_tooltip; both are white text on a
// translucent color.
const QString ERROR_TIP_COLOR = QStringLiteral("rgba(255, 0, 0, 0.8)");
const QString SUCCESS_TIP_COLOR = QStringLiteral("rgba(0, 128, 0, 0.8)");
// Translated at its use with tr(), under the "ImageCropperWindow" context given here.
const char* const SHORTCUT_HINT_TEXT = QT_TRANSLATE_NOOP(
    "ImageCropperWindow",
    "快捷键: Ctrl+滚轮(缩放), Ctrl+0(重置), Ctrl+S(导出), Ctrl+Q(清图), Ctrl+Z(撤销), Ctrl+C/V(复制/粘贴), "
    "Delete(删除), W/A/S/D(微调)");
// The distance each W/A/S/D press hands to _move_selected_shape along one axis.
constexpr int NUDGE_STEP = 5;

// The fit button takes the larger of this width and its text's size hint, so a longer translation
// is not cut off.
constexpr int FIT_BUTTON_MIN_WIDTH = 70;

// A picture of the resource folder with its double-size version (name@2x.png)
// for screens of two device pixels per pixel. A missing file gives an icon
// without pictures, as QIcon(path) does: its action shows only its text
// (on a 2x screen QIcon still takes a name@2x.png that is there).
QIcon resource_icon(const QString& name)
{
    const QString path = resource_file(name);
    QIcon icon(path);
    const QFileInfo info(path);
    const QString double_size =
        info.dir().filePath(info.completeBaseName() + QStringLiteral("@2x.") + info.suffix());
    // QIcon finds it by itself only when a 2x screen is there at start.
    if (info.exists() && QFileInfo::exists(double_size))
        icon.addFile(double_size);
    return icon;
}

const char* const MENU_BAR_STYLE = R"(
QMenuBar {
    background-color: #f5f7fa;
}
QMenuBar::item:selected {
    background-color: #e4e7ed;
}
)";

const char* const STATUS_BAR_STYLE = R"(
QStatusBar {
    background-color: #f5f7fa;
    border-top: 1px solid #e4e7ed;
}
QStatusBar QLabel {
    color: #000000;
    font-size: 12px;
    padding: 0 8px;
}
)";

// A checkable menu command that shows and stores one preference.
QAction* add_preference_switch(QMenu* menu, const QString& text, Preferences& preferences,
                               bool (Preferences::*get)() const, void (Preferences::*set)(bool))
{
    // The toggled handler writes straight into the preferences, which are held by reference and
    // must outlive the menu; the menu is the connection's context, so the connection ends with it.
    QAction* action = menu->addAction(text);
    action->setCheckable(true);
    action->setChecked((preferences.*get)());
    QObject::connect(action, &QAction::toggled, menu, [&preferences, set](bool on) { (preferences.*set)(on); });
    return action;
}

} // namespace

// Empty for no selection, a count for several, and for one its region with one decimal, e.g. "X:
// 10.0  Y: 20.5  宽: 100.0  高: 50.0".
QString selection_summary(const QList<ShapeItem*>& selected)
{
    if (selected.isEmpty())
        return QString();
    if (selected.size() > 1)
        return QCoreApplication::translate("ImageCropperWindow", "已选 %1 个选区").arg(selected.size());
    const QRectF r = selected.first()->region();
    return QCoreApplication::translate("ImageCropperWindow", "X: %1  Y: %2  宽: %3  高: %4")
        .arg(r.x(), 0, 'f', 1)
        .arg(r.y(), 0, 'f', 1)
        .arg(r.width(), 0, 'f', 1)
        .arg(r.height(), 0, 'f', 1);
}

// The failure part is appended only when at least one image failed.
QString export_done_text(int written, int failed, const QString& folder)
{
    QString text = QCoreApplication::translate("ImageCropperWindow", "导出完成：已成功导出 %1 张图片到 %2").arg(written).arg(folder);
    if (failed > 0)
        text += QCoreApplication::translate("ImageCropperWindow", "，%1 张失败（详见日志）").arg(failed);
    return text;
}

// Centers the tip and stacks it under those already shown. Example: viewport 800 and label 201
// give x = floor(599 / 2.0) = 299; two tips of height 36 with spacing 15 give y = 20 + 51 + 51 =
// 122.
QPoint tip_position(int viewport_width, int label_width, const QList<int>& heights_above, int spacing)
{
    const int x = static_cast<int>(std::floor((viewport_width - label_width) / 2.0));
    int y = 20;
    for (int height : heights_above)
        y += height + spacing;
    return {x, y};
}

// By default the process ends at once with std::_Exit, with no static destructors or atexit
// handlers; the hook can be replaced, e.g. by a test that must not end.
std::function<void(int)> ImageCropperWindow::exit_hook = [](int status) { std::_Exit(status); };

ImageCropperWindow::ImageCropperWindow(Config& settings, Preferences& user_preferences)
    : QMainWindow()
    , config(settings)
    , preferences(user_preferences)
{
    // Before the first scroll area: a screen reader's stale child index must
    // not crash the program (see scroll_area_accessible.h).
    install_scroll_area_accessibility();
    // Null until the canvas column is built; update_zoom_label dereferences it, and zoomChanged is
    // connected only after the label exists.
    zoom_label = nullptr;
    // The Ctrl+0 shortcut bound next calls reset_zoom through this member, so the replacement by
    // real_reset_zoom in build_canvas_column takes effect for it too.
    reset_zoom = [this] { _default_reset_zoom(); };
    bind_shortcuts();
    refresh_title();
    QApplication::setQuitOnLastWindowClosed(true);
    // Icons and style sheet pictures then come in their double-size files on
    // 2x screens instead of being enlarged.
    QApplication::setAttribute(Qt::AA_UseHighDpiPixmaps);
    use_dialog_buttons_without_icons();
    help_click_count = 0;
    // The window icon is set only when the file exists; otherwise the platform's default stays.
    if (QFileInfo::exists(resource_file(QStringLiteral("ico.png")))) {
        const QIcon icon = resource_icon(QStringLiteral("ico.png"));
        setWindowIcon(icon);
        QApplication::setWindowIcon(icon);
    }
    resize(1200, 800);
    LOG_INFO(QStringLiteral("窗口大小设置完成"));

    // Registry, image holder and scene come before build_commands, which hands references to all
    // three to the command objects.
    shape_manager = std::make_unique<ShapeManager>();
    image_processor = std::make_unique<ImageProcessor>();
    scene = new QGraphicsScene(this);
    shape_previews.clear();
    copied_shape_data.reset();
    active_tooltips.clear();
    tooltip_spacing = 15;
    // Replaceable like the layout dialogs; an empty return means the user cancelled.
    choose_image_file = [](QWidget* parent) {
        return QFileDialog::getOpenFileName(parent, tr("选择图片"), QString(), open_image_filter());
    };
    build_commands();

    setAcceptDrops(true);
    _build_ui();
    _build_tool_bar();
    build_menu_bar();
    build_status_bar();
    name_controls();
    // Deferred so that the canvas, not the first text field, ends up focused
    // once the window is shown.
    QTimer::singleShot(0, view, [this] { view->setFocus(); });
    LOG_INFO(QStringLiteral("主窗口初始化完成"));
}

ImageCropperWindow::~ImageCropperWindow()
{
    // The scene outlives the members below; its last signals must not reach them.
    scene->disconnect(this);
    generator_commands->hide_proposals();
    // The registry releases the selections its history keeps off the scene
    // while the scene, which deletes the rest with itself, still exists.
    preview_shapes.clear();
    shape_manager->discard_history();
}

// ---------------------------------------------------------------- shell

void ImageCropperWindow::build_commands()
{
    // The same window serves all three command objects as their host for tips and dialog parents.
    CommandHost& host = *this;
    edit_commands = std::make_unique<EditCommands>(*shape_manager, scene, preferences, host);
    // Evaluated on each call, so it always reports the image loaded at that moment, or an empty
    // size without one.
    edit_commands->image_size = [this] { return image_processor->image.size(); };
    layout_commands = std::make_unique<LayoutCommands>(*shape_manager, *image_processor, config, *edit_commands,
                                                       host, long_work_running);
    // Read from the preferences each time the batch dialog opens, so changes made under 导出选项… show
    // up there.
    layout_commands->output_options = [this] { return stored_output_options(preferences); };
    generator_commands =
        std::make_unique<GeneratorCommands>(scene, *image_processor, *edit_commands, preferences, host);
    layout_commands->layout_file_used = [this](const QString& path, bool read) {
        remember_recent_layout(path, read);
    };
}

void ImageCropperWindow::bind_shortcuts()
{
    // Window-wide shortcuts; W/A/S/D are plain letters, and Ctrl+S is a different key sequence
    // from S alone, so export and nudging down do not clash.
    const struct
    {
        QKeySequence keys;
        std::function<void()> command;
    } bindings[] = {
        {QKeySequence(Qt::Key_Escape), [this] { close(); }},
        {QKeySequence(Qt::CTRL + Qt::Key_Q), [this] { _clear_image(); }},
        {QKeySequence(Qt::CTRL + Qt::Key_S), [this] { _export_all(); }},
        {QKeySequence(Qt::Key_W), [this] { _move_selected_shape(0, -NUDGE_STEP); }},
        {QKeySequence(Qt::Key_S), [this] { _move_selected_shape(0, NUDGE_STEP); }},
        {QKeySequence(Qt::Key_A), [this] { _move_selected_shape(-NUDGE_STEP, 0); }},
        {QKeySequence(Qt::Key_D), [this] { _move_selected_shape(NUDGE_STEP, 0); }},
        {QKeySequence(Qt::CTRL + Qt::Key_0), [this] { reset_zoom(); }},
    };
    for (const auto& binding : bindings) {
        // Each shortcut is a child of the window and lives as long as it does.
        auto* shortcut = new QShortcut(binding.keys, this);
        connect(shortcut, &QShortcut::activated, this, binding.command);
    }
}

void ImageCropperWindow::refresh_title()
{
    setWindowTitle(window_title(config.show_custom_text));
}

void ImageCropperWindow::closeEvent(QCloseEvent* event)
{
    // While a load or an export runs, the close stops it (files in progress
    // are finished) and the command that waits for it closes the window
    // once it has reported, so that its log lines and manifest are written.
    if (running_work_) {
        // close_asked_ makes the log line appear once however often the user closes again while
        // the work winds down.
        if (!close_asked_)
            LOG_INFO(QStringLiteral("正在结束后台任务，结束后退出"));
        close_asked_ = true;
        running_work_->stop();
        event->ignore();
        return;
    }
    LOG_INFO(QStringLiteral("程序退出"));
    event->accept();
    // After the event is accepted the loop is told to quit, every C stream is flushed, and
    // exit_hook ends the process before control returns to the event loop.
    QApplication::quit();
    std::fflush(nullptr);
    exit_hook(0);
}

void ImageCropperWindow::_build_tool_bar()
{
    tool_bar = addToolBar(tr("功能工具栏"));
    tool_bar->setMovable(false);
    tool_bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    tool_bar->setIconSize(QSize(16, 16));
    tool_bar->setStyleSheet(QString::fromUtf8(TOOL_BAR_STYLE));

    const struct
    {
        // Null marks a separator; such an entry has no text, keys or command.
        const char* icon; // null for a separator
        QString text;
        QKeySequence keys;
        std::function<void()> command;
    } actions[] = {
        {"folder.png", tr("打开图片"), {}, [this] { _open_image(); }},
        {"clipboard.png", tr("粘贴图片"), {}, [this] { _paste_image(); }},
        {"save.png", tr("全部导出"), {}, [this] { _export_all(); }},
        {nullptr, {}, {}, {}},
        {"undo.png", tr("撤销"), QKeySequence(Qt::CTRL + Qt::Key_Z), [this] { _undo_last_shape(); }},
        {"trash.png", tr("清除所有选区"), {}, [this] { _clear_all_shapes(); }},
        {"x.png", tr("清除选中选区"), QKeySequence(Qt::Key_Delete), [this] { _clear_selected_shape(); }},
        {"trash.png", tr("清除图片"), {}, [this] { _clear_image(); }},
        {"setting.png", tr("设置"), {}, [this] { _show_settings_dialog(); }},
        {"faq.png", tr("帮助"), {}, [this] { _show_help_dialog(); }},
        {nullptr, {}, {}, {}},
        {"exit.png", tr("退出"), {}, [this] { close(); }},
    };
    for (const auto& entry : actions) {
        if (!entry.icon) {
            tool_bar->addSeparator();
            continue;
        }
        QAction* action = tool_bar->addAction(resource_icon(QString::fromLatin1(entry.icon)), entry.text);
        connect(action, &QAction::triggered, this, entry.command);
        // Only 撤销 and 清除选中选区 carry keys; an empty sequence leaves an action without a shortcut.
        if (!entry.keys.isEmpty())
            action->setShortcut(entry.keys);
    }
}

void ImageCropperWindow::build_menu_bar()
{
    menuBar()->setStyleSheet(QString::fromUtf8(MENU_BAR_STYLE));
    menuBar()->addMenu(build_file_menu());
    menuBar()->addMenu(build_edit_menu());
    menuBar()->addMenu(build_view_menu());
    menuBar()->addMenu(build_selection_menu());
}

QMenu* ImageCropperWindow::build_file_menu()
{
    auto* menu = new QMenu(tr("文件(&F)"), this);
    // Raw pointers are captured by the menu lambdas; they stay valid because the window owns the
    // command objects for its lifetime.
    LayoutCommands* layouts = layout_commands.get();
    menu->addAction(tr("打开图片…"), this, [this] { _open_image(); });
    recent_images_menu = build_recent_menu(tr("最近打开"), true);
    menu->addMenu(recent_images_menu);
    menu->addSeparator();
    menu->addAction(tr("保存选区布局…"), this, [layouts] { layouts->save_layout(); },
                    QKeySequence(Qt::CTRL + Qt::SHIFT + Qt::Key_S));
    menu->addAction(tr("载入选区布局…"), this, [layouts] { layouts->load_layout(); },
                    QKeySequence(Qt::CTRL + Qt::SHIFT + Qt::Key_O));
    recent_layouts_menu = build_recent_menu(tr("最近的选区布局"), false);
    menu->addMenu(recent_layouts_menu);
    menu->addSeparator();
    menu->addAction(tr("批量导出…"), this, [layouts] { layouts->batch_export(); },
                    QKeySequence(Qt::CTRL + Qt::Key_B));
    menu->addAction(tr("打开导出文件夹"), this, [layouts] { layouts->open_export_folder(); });
    menu->addAction(tr("文件命名…"), this, [this] { _edit_export_naming(); });
    menu->addAction(tr("导出选项…"), this, [this] { edit_export_options(this, preferences); });
    menu->addSeparator();
    add_preference_switch(menu, tr("导出时写清单"), preferences, &Preferences::write_manifest,
                          &Preferences::set_write_manifest);
    return menu;
}

QMenu* ImageCropperWindow::build_selection_menu()
{
    auto* menu = new QMenu(tr("选区(&S)"), this);
    GeneratorCommands* generators = generator_commands.get();
    add_keyboard_shape_actions(menu);
    menu->addSeparator();
    menu->addAction(tr("网格选区…"), this, [generators] { generators->show_grid_dialog(); });
    menu->addAction(tr("自动识别选区…"), this, [generators] { generators->show_detect_dialog(); });
    menu->addSeparator();
    add_preference_switch(menu, tr("换图时保留选区"), preferences, &Preferences::keep_selections,
                          &Preferences::set_keep_selections);
    return menu;
}

QMenu* ImageCropperWindow::build_edit_menu()
{
    auto* menu = new QMenu(tr("编辑(&E)"), this);
    // The tool bar's 撤销 owns Ctrl+Z (it goes off with the tool bar), and
    // the redo keys are window shortcuts that answer even with nothing to
    // redo; these entries only show the keys and follow the histories.
    undo_menu_action = menu->addAction(tr("撤销\tCtrl+Z"), this, [this] { _undo_last_shape(); });
    EditCommands* edits = edit_commands.get();
    redo_action = menu->addAction(tr("重做\tCtrl+Y"), this, [edits] { edits->redo_last_edit(); });
    // Ctrl+Y and Ctrl+Shift+Z both redo through window shortcuts, independent of whether the menu
    // entry is enabled.
    for (const QKeySequence& keys : {QKeySequence(Qt::CTRL + Qt::Key_Y), QKeySequence(Qt::CTRL + Qt::SHIFT + Qt::Key_Z)}) {
        auto* redo = new QShortcut(keys, this);
        connect(redo, &QShortcut::activated, this, [edits] { edits->redo_last_edit(); });
    }
    menu->addSeparator();
    QAction* select_all = menu->addAction(tr("全选选区"), this, [edits] { edits->select_all_shapes(); });
    select_all->setShortcut(QKeySequence(Qt::CTRL + Qt::Key_A));
    menu->addAction(tr("选区属性…\tEnter"), this, [edits] { edits->edit_selected_shape(); });
    menu->addSeparator();
    // Kept so the entry can be reached later; its checked state mirrors the undo_geometry
    // preference.
    undo_geometry_action = add_preference_switch(menu, tr("撤销移动与调整大小"), preferences,
                                                 &Preferences::undo_geometry, &Preferences::set_undo_geometry);
    // Sets the enabled states as soon as both entries exist, before the first scene change would.
    refresh_history_actions();
    return menu;
}

QMenu* ImageCropperWindow::build_view_menu()
{
    auto* menu = new QMenu(tr("视图(&V)"), this);
    fit_action = menu->addAction(tr("适应窗口"), this, [this] { fit_to_window(); });
    fit_action->setShortcut(QKeySequence(Qt::CTRL + Qt::Key_9));
    menu->addSeparator();
    fit_on_open_action = add_preference_switch(menu, tr("打开图片时适应窗口"), preferences,
                                               &Preferences::fit_on_open, &Preferences::set_fit_on_open);
    export_numbers_action = add_preference_switch(menu, tr("显示导出序号"), preferences,
                                                  &Preferences::show_export_numbers,
                                                  &Preferences::set_show_export_numbers);
    // toggled is not emitted for the initial state, so that state is applied once by hand after
    // the connection below.
    connect(export_numbers_action, &QAction::toggled, this, &ImageCropperWindow::show_export_numbers);
    // Every change of the registry changes the scene; a number may change
    // on a selection far from it.
    connect(scene, &QGraphicsScene::changed, view->viewport(), [this] {
        if (view->export_regions)
            view->viewport()->update();
    });
    show_export_numbers(export_numbers_action->isChecked());
    menu->addSeparator();
    language_menu = build_language_menu();
    menu->addMenu(language_menu);
    return menu;
}

void ImageCropperWindow::build_status_bar()
{
    pointer_status = new QLabel;
    selection_status = new QLabel;
    count_status = new QLabel;
    // Plain text, because the summaries are built from numbers and translated texts only.
    for (QLabel* label : {pointer_status, selection_status, count_status})
        label->setTextFormat(Qt::PlainText);
    pointer_status->setMinimumWidth(140);
    // Under the canvas it describes, so that the side panel keeps the
    // window's whole height.
    auto* bar = new QStatusBar;
    bar->setSizeGripEnabled(false);
    bar->setStyleSheet(QString::fromUtf8(STATUS_BAR_STYLE));
    bar->addWidget(pointer_status);
    bar->addWidget(selection_status, 1);
    bar->addPermanentWidget(count_status);
    // Needs the view already placed in its column, which _build_ui does before this method runs in
    // the constructor; the bar ends up under the canvas instead of across the window.
    view->parentWidget()->layout()->addWidget(bar);
    connect(scene, &QGraphicsScene::selectionChanged, this, &ImageCropperWindow::refresh_status);
    // Moves, resizes and every item added or taken away repaint the scene.
    connect(scene, &QGraphicsScene::changed, this, &ImageCropperWindow::refresh_status);
    // Fills the three labels once, before any scene signal arrives.
    refresh_status();
}

void ImageCropperWindow::show_pointer_position(const QPointF& scene_pos)
{
    const QImage& raster = image_processor->image;
    // Only points inside the image's rectangle are shown; floor turns 12.7 into 12, so a pixel's
    // whole area reports that pixel.
    if (raster.isNull() || !QRectF(raster.rect()).contains(scene_pos)) {
        pointer_status->clear();
        return;
    }
    pointer_status->setText(tr("位置: %1, %2")
                                .arg(static_cast<int>(std::floor(scene_pos.x())))
                                .arg(static_cast<int>(std::floor(scene_pos.y()))));
}

void ImageCropperWindow::refresh_status()
{
    // Lets the method be called safely before the status bar's labels exist.
    if (!count_status)
        return;
    count_status->setText(tr("选区数: %1").arg(shape_manager->shapes.size()));
    selection_status->setText(selection_summary(edit_commands->selected_shapes()));
    refresh_history_actions();
}

void ImageCropperWindow::refresh_history_actions()
{
    // Each action is checked for null because this runs from refresh_status as well as from
    // build_edit_menu, either of which may come first.
    if (undo_menu_action)
        undo_menu_action->setEnabled(!shape_manager->operation_history.isEmpty());
    if (redo_action)
        redo_action->setEnabled(!shape_manager->redo_history.isEmpty());
}

// ---------------------------------------------------------------- central area

void ImageCropperWindow::_build_ui()
{
    auto* central = new QWidget(this);
    auto* row = new QHBoxLayout(central);
    setCentralWidget(central);
    row->addWidget(build_side_panel());
    row->addWidget(build_canvas_column());
}


QWidget* ImageCropperWindow::build_canvas_column()
{
    auto* right_panel = new QWidget;
    auto* column = new QVBoxLayout(right_panel);

    auto* zoom_control_layout = new QHBoxLayout;
    zoom_control_layout->setContentsMargins(0, 0, 0, 10);
    zoom_control_layout->setSpacing(6);
    zoom_control_layout->setAlignment(Qt::AlignLeft);

    zoom_out_btn = new QPushButton(QStringLiteral("-"));
    zoom_out_btn->setFixedSize(22, 22);
    zoom_out_btn->setStyleSheet(QString::fromUtf8(ZOOM_BUTTON_STYLE));
    zoom_slider = new QSlider(Qt::Horizontal);
    zoom_slider->setRange(10, 1000);
    zoom_slider->setValue(100);
    zoom_slider->setFixedWidth(200);
    zoom_slider->setFixedHeight(22);
    zoom_slider->setStyleSheet(QString::fromUtf8(SLIDER_STYLE));
    zoom_in_btn = new QPushButton(QStringLiteral("+"));
    zoom_in_btn->setFixedSize(22, 22);
    zoom_in_btn->setStyleSheet(QString::fromUtf8(ZOOM_BUTTON_STYLE));
    zoom_label = new QLabel(QStringLiteral("100%"));
    zoom_label->setAlignment(Qt::AlignCenter);
    zoom_label->setFixedWidth(50);
    zoom_label->setStyleSheet(QString::fromUtf8(ZOOM_LABEL_STYLE));
    reset_btn = new QPushButton(tr("重置"));
    reset_btn->setFixedSize(45, 22);
    reset_btn->setStyleSheet(QString::fromUtf8(RESET_BUTTON_STYLE));
    fit_btn = new QPushButton(tr("适应窗口"));
    // Also the fit button's minimum width rule from FIT_BUTTON_MIN_WIDTH: 70 pixels or the text's
    // hint, whichever is larger.
    fit_btn->setFixedSize(std::max(FIT_BUTTON_MIN_WIDTH, fit_btn->sizeHint().width()), 22);
    fit_btn->setStyleSheet(QString::fromUtf8(RESET_BUTTON_STYLE));
    // From here on Ctrl+0 and the reset button call real_reset_zoom, which needs the slider and
    // label created above.
    reset_zoom = [this] { real_reset_zoom(); };
    for (QWidget* widget : {static_cast<QWidget*>(zoom_out_btn), static_cast<QWidget*>(zoom_slider),
                            static_cast<QWidget*>(zoom_in_btn), static_cast<QWidget*>(zoom_label),
                            static_cast<QWidget*>(reset_btn), static_cast<QWidget*>(fit_btn)})
        zoom_control_layout->addWidget(widget);

    // Elided: with some fonts its whole text is wider than the window.
    shortcut_hint = new ElidedLabel(tr(SHORTCUT_HINT_TEXT));
    shortcut_hint->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    shortcut_hint->setStyleSheet(QString::fromUtf8(HINT_STYLE));

    view = new CustomGraphicsView(scene);
    view->setDragMode(QGraphicsView::ScrollHandDrag);
    view->setAcceptDrops(true);
    view->setBackgroundBrush(QColor(245, 245, 245));
    view->setRenderHint(QPainter::Antialiasing);
    connect(view, &CustomGraphicsView::dropReceived, this, &ImageCropperWindow::_handle_shape_drop);

    auto* copy = new QShortcut(QKeySequence(Qt::CTRL + Qt::Key_C), view);
    connect(copy, &QShortcut::activated, this, &ImageCropperWindow::_copy_selected_shape);
    auto* paste = new QShortcut(QKeySequence(Qt::CTRL + Qt::Key_V), view);
    connect(paste, &QShortcut::activated, this, &ImageCropperWindow::_paste_copied_shape);
    // Enter opens the properties only while the canvas has the focus: in a
    // number field it confirms the number.
    for (const QKeySequence& keys : {QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)}) {
        // WidgetShortcut limits Enter to the view having focus, as the comment above explains.
        auto* edit = new QShortcut(keys, view, nullptr, nullptr, Qt::WidgetShortcut);
        connect(edit, &QShortcut::activated, this, [this] { edit_commands->edit_selected_shape(); });
    }
    // Returns false when nothing is selected, telling the view the key was not used for nudging.
    view->nudge = [this](const QPointF& step) {
        if (edit_commands->selected_shapes().isEmpty())
            return false;
        edit_commands->nudge_selected(step.x(), step.y());
        return true;
    };
    connect(view, &CustomGraphicsView::pointerMoved, this, &ImageCropperWindow::show_pointer_position);
    connect(view, &CustomGraphicsView::pointerLeft, this, [this] { pointer_status->clear(); });

    set_controls_enabled(false);

    connect(zoom_out_btn, &QPushButton::clicked, view, &CustomGraphicsView::zoom_out);
    connect(zoom_in_btn, &QPushButton::clicked, view, &CustomGraphicsView::zoom_in);
    connect(view, &CustomGraphicsView::zoomChanged, this, &ImageCropperWindow::update_zoom_label);
    connect(zoom_slider, &QSlider::valueChanged, this, &ImageCropperWindow::handle_slider_change);
    connect(reset_btn, &QPushButton::clicked, this, [this] { reset_zoom(); });
    connect(fit_btn, &QPushButton::clicked, this, &ImageCropperWindow::fit_to_window);

    column->addLayout(zoom_control_layout);
    column->addWidget(shortcut_hint);
    column->addWidget(view);
    return right_panel;
}

// ---------------------------------------------------------------- zoom

void ImageCropperWindow::update_zoom_label(qreal scale)
{
    // setValue emits valueChanged, so handle_slider_change runs next; when the percentage equals
    // the view's zoom it scales nothing.
    const int percentage = zoom_percentage(scale);
    zoom_label->setText(QString::number(percentage) + QLatin1Char('%'));
    zoom_slider->setValue(percentage);
}

void ImageCropperWindow::handle_slider_change(int value)
{
    // Scales by the ratio of target to current zoom. Example: zoom 1.5 and slider 200 give a
    // factor of 2 / 1.5 ≈ 1.333; equal values leave view and label untouched.
    const qreal current = view->zoom();
    const qreal target = value / 100.0;
    if (target != current) {
        const qreal factor = target / current;
        view->scale(factor, factor);
        zoom_label->setText(QString::number(value) + QLatin1Char('%'));
    }
}

void ImageCropperWindow::real_reset_zoom()
{
    const qreal current = view->zoom();
    // An exact 1.0 means nothing to undo; otherwise, e.g. a zoom of 2.5 is undone by scaling by
    // 0.4.
    if (current == 1.0)
        return;
    view->scale(1.0 / current, 1.0 / current);
    zoom_label->setText(QStringLiteral("100%"));
    // The slider's own change handler then finds the zoom already at 1.0 and does nothing more.
    zoom_slider->setValue(100);
}

void ImageCropperWindow::fit_to_window()
{
    const std::optional<int> percentage = fit_percentage(
        image_processor->image.size(), view->maximumViewportSize(), view->min_scale, view->max_scale);
    // No value leaves the zoom, slider and label as they were.
    if (!percentage)
        return;
    // The slider may already stand there while the zoom does not (after the
    // step below 10 %), so the zoom and the read-out are set first, as the
    // slider would set them.
    handle_slider_change(*percentage);
    zoom_label->setText(QString::number(*percentage) + QLatin1Char('%'));
    zoom_slider->setValue(*percentage);
}

// ---------------------------------------------------------------- tips

void ImageCropperWindow::_show_error_tip(const QString& message)
{
    _show_tooltip(message, ERROR_TIP_COLOR);
}

void ImageCropperWindow::_show_success_tip(const QString& message)
{
    _show_tooltip(message, SUCCESS_TIP_COLOR);
}

void ImageCropperWindow::_show_tooltip(const QString& message, const QString& bg_color)
{
    QWidget* viewport = view->viewport();
    // A child of the viewport, so the tip floats over the canvas and is deleted with it if never
    // hidden.
    auto* tip = new QLabel(viewport);
    // Messages carry file names and error texts: never interpret them as HTML.
    tip->setTextFormat(Qt::PlainText);
    tip->setText(message);
    tip->setStyleSheet(QStringLiteral("background-color: %1; color: white; padding: 8px 16px; "
                                      "border-radius: 4px; font-size: 14px;")
                           .arg(bg_color));
    tip->ensurePolished();
    tip->adjustSize();
    QList<int> heights;
    for (QLabel* shown : active_tooltips)
        heights << shown->height();
    tip->move(tip_position(viewport->width(), tip->width(), heights, tooltip_spacing));
    tip->show();
    active_tooltips.append(tip);
    // The tip is the timer's context, so the fade never starts for a tip that no longer exists.
    QTimer::singleShot(1000, tip, [this, tip] { hide_tooltip(tip); });
}

void ImageCropperWindow::hide_tooltip(QLabel* tip)
{
    // A tip that has already left the list is not faded a second time.
    if (!active_tooltips.contains(tip))
        return;
    auto* effect = new QGraphicsOpacityEffect(tip);
    tip->setGraphicsEffect(effect);
    // The effect and the animation are children of the tip and go with it when it is deleted.
    auto* animation = new QPropertyAnimation(effect, "opacity", tip);
    animation->setDuration(300);
    animation->setStartValue(1.0);
    animation->setEndValue(0.0);
    animation->setEasingCurve(QEasingCurve::OutQuad);
    connect(animation, &QPropertyAnimation::finished, this, [this, tip] { animation_finished(tip); });
    animation->start();
}

void ImageCropperWindow::animation_finished(QLabel* tip)
{
    tip->hide();
    const int index = active_tooltips.indexOf(tip);
    if (index < 0)
        return;
    active_tooltips.removeAt(index);
    // Tips below the removed one move up by its height plus spacing, e.g. 36 + 15 = 51 pixels, so
    // the stack stays packed.
    const int shift = tip->height() + tooltip_spacing;
    for (int i = index; i < active_tooltips.size(); ++i) {
        QLabel* below = active_tooltips[i];
        below->move(below->x(), below->y() - shift);
    }
    // deleteLater, because this runs from the finished signal of an animation owned by the tip
    // itself.
    tip->deleteLater();
}


// ---------------------------------------------------------------- dialogs

void ImageCropperWindow::_show_settings_dialog()
{
    SettingsDialog dialog(config, this);
    // The folder is made before anything is applied, so that a folder that
    // cannot be made leaves the dialog open and the settings untouched.
    dialog.before_accept = [](const SettingsValues& values) {
        const QString reason = make_folder(values.save_path);
        if (reason.isEmpty())
            return QString();
        LOG_ERROR(QStringLiteral("保存目录创建失败: %1: %2").arg(values.save_path, reason));
        return tr("保存目录创建失败: %1: %2").arg(values.save_path, translated_reason(reason));
    };
    if (dialog.exec() != QDialog::Accepted)
        return;
    // The values reach the config only after the dialog was accepted, which needs the folder to
    // have been made.
    const SettingsValues values = dialog.values();
    config.file_prefix = values.file_prefix;
    config.save_path = values.save_path;
    config.show_custom_text = values.show_custom_text;
    config.naming_mode = values.naming_mode;
    // The in-memory config already holds the new values even when saving fails; the title is
    // refreshed either way because show_custom_text affects it.
    const bool saved = config.save_config();
    refresh_title();
    if (saved)
        _show_success_tip(tr("设置已保存"));
    else
        _show_error_tip(tr("设置保存失败"));
}

void ImageCropperWindow::_show_help_dialog()
{
    // The count grows with every opening and decides which view is shown; the dialog is deleted
    // when exec returns.
    ++help_click_count;
    const HelpView which = help_view_for_use(help_click_count);
    std::unique_ptr<QDialog> dialog(which == HelpView::Manual ? build_manual_dialog(this)
                                                              : build_easter_egg_dialog(this, which));
    dialog->exec();
}
