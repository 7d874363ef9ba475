/*
 * Builds the cropping window: a scrolling side panel with size, corner and preview controls for
 * each shape type, a canvas column with zoom controls over a graphics view, a tool bar and
 * keyboard shortcuts. An image goes from ImageProcessor onto the scene as a pixmap; selections
 * (ShapeItem) are placed by drop or paste, registered with ShapeManager, whose history drives
 * undo, and the registered list is handed back to ImageProcessor on export. ShapeManager's
 * shape_configs is the shared source for the spin boxes, the side tiles and the on-canvas size
 * previews, which preview_shapes tracks by type. Every canvas reset must forget the registry,
 * history and preview entries before the scene deletes its items.
 */
#include "main_window.h"

#include "config.h"
#include "custom_view.h"
#include "errors.h"
#include "help_dialog.h"
#include "image_processor.h"
#include "logging.h"
#include "settings_dialog.h"
#include "shape_manager.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCursor>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGraphicsOpacityEffect>
#include <QGraphicsScene>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QTimer>
#include <QToolBar>
#include <QUrl>
#include <QVBoxLayout>

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

// Style sheet for the tool bar and its buttons; _build_tool_bar reads it with QString::fromUtf8.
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

// Shared by the "-" and "+" zoom buttons; the reset button uses the same look without bold text.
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

// The negative vertical margin lets the 14 px round handle overhang the 4 px groove.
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

// Style for the shortcut hint line above the canvas.
const char* const HINT_STYLE = R"(
QLabel {
    padding: 4px 6px;
    margin-top: 5px;
}
)";

// The #left_panel and #shape_container selectors match the object names set in _build_side_panel
// and _build_shape_box.
const char* const SIDE_PANEL_STYLE = R"(
QWidget#left_panel {
    background-color: #f5f7fa;
    border-right: 1px solid #e4e7ed;
}
QWidget#shape_container {
    background-color: white;
    border-radius: 8px;
    padding: 12px;
    border: 1px solid #e4e7ed;
}
QLabel {
    color: #000000;
    font-size: 12px;
}
QSpinBox {
    border: 1px solid #dcdfe6;
    border-radius: 4px;
    padding: 4px 8px;
    background-color: white;
    min-width: 60px;
}
QSpinBox:focus {
    border-color: #409eff;
}
QCheckBox {
    color: #000000;
    font-size: 12px;
}
QLineEdit {
    border: 1px solid #dcdfe6;
    border-radius: 4px;
    padding: 4px 8px;
    background-color: white;
}
QLineEdit:focus {
    border-color: #409eff;
}
)";

// Semi-transparent backgrounds for the floating tips; _show_tooltip puts the chosen one into the
// label's background-color.
const QString ERROR_TIP_COLOR = QStringLiteral("rgba(255, 0, 0, 0.8)");
const QString SUCCESS_TIP_COLOR = QStringLiteral("rgba(0, 128, 0, 0.8)");
// Shown above the canvas; it lists keys bound in _bind_shortcuts, on tool bar actions and on the
// view.
const QString SHORTCUT_HINT_TEXT = QStringLiteral(
    "快捷键: Ctrl+滚轮(缩放), Ctrl+0(重置), Ctrl+S(导出), Ctrl+Q(清图), Ctrl+Z(撤销), Ctrl+C/V(复制/粘贴), "
    "Delete(删除), W/A/S/D(微调)");
// Shown by update_prefix whenever forbidden characters have been removed from the typed prefix.
const QString PREFIX_TIP_TEXT = QStringLiteral("文件名前缀不能包含 \\ / : * ? \" < > | 等特殊字符");
// Distance in scene units that one W/A/S/D press moves every selected item.
constexpr int NUDGE_STEP = 5;
// Upper bound of every size spin box, and the value truncated_size gives for a non-finite size.
constexpr int MAX_SPIN_SIZE = 99999;
// Upper bound of the corner spin box; _on_shape_corner_changed limits the radius further to half
// the shorter side.
constexpr int MAX_CORNER_RADIUS = 100;

// Joins the name onto res/ under the base path, e.g. "ico.png" becomes <base>/res/ico.png.
QString res_file(const QString& name)
{
    return QDir(get_base_path()).filePath(QStringLiteral("res/") + name);
}

// C's "%.1f": rounds the exact binary value and keeps the sign of -0.0.
QString one_decimal(double value)
{
    // snprintf writes at most sizeof buffer bytes, the terminator included.
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.1f", value);
    return QString::fromLatin1(buffer);
}

// A selection's size truncated to whole pixels for the spin boxes, kept in a
// range where the conversion is defined.
int truncated_size(qreal value)
{
    // NaN and infinities give MAX_SPIN_SIZE; finite values are clamped to ±1e9 before truncation
    // so the int cast stays in range, e.g. 120.9 gives 120 and -3.7 gives -3.
    if (!std::isfinite(value))
        return MAX_SPIN_SIZE;
    return static_cast<int>(std::trunc(qBound<qreal>(-1e9, value, 1e9)));
}

// Null for any scene item that is not a ShapeItem, such as the image's pixmap item.
ShapeItem* as_shape(QGraphicsItem* item)
{
    return qgraphicsitem_cast<ShapeItem*>(item);
}

} // namespace

// Centres a tip horizontally and stacks it below the tips already shown. Example: viewport 801,
// label 200 gives x = floor(300.5) = 300; two tips of height 36 with spacing 15 give y = 20 + 51 +
// 51 = 122.
QPoint tip_position(int viewport_width, int label_width, const QList<int>& heights_above, int spacing)
{
    const int x = static_cast<int>(std::floor((viewport_width - label_width) / 2.0));
    int y = 20;
    for (int height : heights_above)
        y += height + spacing;
    return {x, y};
}

// By default ends the process at once with the given status, skipping destructors and atexit
// handlers; closeEvent calls it after flushing the C streams.
std::function<void(int)> ImageCropperWindow::exit_hook = [](int status) { std::_Exit(status); };

// Construction order matters: reset_zoom starts bound to _default_reset_zoom and only becomes
// _real_reset_zoom once _build_canvas_column has made the zoom widgets.
ImageCropperWindow::ImageCropperWindow()
    : QMainWindow()
    , config(Config::instance())
{
    // Stays null until _build_canvas_column creates the label.
    zoom_label = nullptr;
    reset_zoom = [this] { _default_reset_zoom(); };
    _bind_shortcuts();
    _refresh_title();
    QApplication::setQuitOnLastWindowClosed(true);
    // Counts help clicks over the window's life; _show_help_dialog picks the dialog from this
    // count.
    help_click_count = 0;
    // The icon is set on both the window and the application, and only when the file exists.
    const QString icon_path = res_file(QStringLiteral("ico.png"));
    if (QFileInfo::exists(icon_path)) {
        const QIcon icon(icon_path);
        setWindowIcon(icon);
        QApplication::setWindowIcon(icon);
    }
    resize(1200, 800);
    LOG_INFO(QStringLiteral("窗口大小设置完成"));

    // Both helpers are owned by the window and released with it.
    shape_manager = std::make_unique<ShapeManager>();
    image_processor = std::make_unique<ImageProcessor>();
    // Parented to the window, so the scene and every item still on it go with the window.
    scene = new QGraphicsScene(this);
    shape_previews.clear();
    copied_shape_data.reset();
    active_tooltips.clear();
    // Vertical gap in pixels between stacked tips, used both when placing a tip and when closing
    // the gap after one fades.
    tooltip_spacing = 15;
    // Returns the chosen path or an empty string on cancel; _open_image does nothing for an empty
    // result.
    choose_image_file = [](QWidget* parent) {
        return QFileDialog::getOpenFileName(parent, QStringLiteral("选择图片"), QString(),
                                            QStringLiteral("图片文件 (*.png *.jpg *.jpeg *.bmp)"));
    };

    // Lets files dragged onto the window reach dragEnterEvent and dropEvent.
    setAcceptDrops(true);
    _build_ui();
    // The deferred focus call below needs the view, which _build_ui creates; it is also the
    // timer's context, so the call is dropped if the view is gone.
    _build_tool_bar();
    // Deferred so that the canvas, not the first text field, ends up focused
    // once the window is shown.
    QTimer::singleShot(0, view, [this] { view->setFocus(); });
    LOG_INFO(QStringLiteral("主窗口初始化完成"));
}

ImageCropperWindow::~ImageCropperWindow()
{
    // Selections on the scene belong to it; the ones the history keeps off the
    // scene are released by the registry. Previews are on the scene.
    preview_shapes.clear();
}

// ---------------------------------------------------------------- shell

void ImageCropperWindow::_bind_shortcuts()
{
    // Window-wide shortcuts; bare S nudges down while Ctrl+S exports, as they are distinct key
    // sequences.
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
    // Each shortcut is a child of the window, and the window is the connection context, so both go
    // away with it.
    for (const auto& binding : bindings) {
        auto* shortcut = new QShortcut(binding.keys, this);
        connect(shortcut, &QShortcut::activated, this, binding.command);
    }
}

// Runs at construction and again after settings are accepted, since show_custom_text changes the
// title.
void ImageCropperWindow::_refresh_title()
{
    setWindowTitle(window_title(config.show_custom_text));
}

// Logs, accepts, asks the event loop to quit, flushes every C output stream, then calls exit_hook;
// with the default hook the process ends here, so app.exec() in main never returns normally.
void ImageCropperWindow::closeEvent(QCloseEvent* event)
{
    LOG_INFO(QStringLiteral("程序退出"));
    event->accept();
    QApplication::quit();
    std::fflush(nullptr);
    exit_hook(0);
}

// A fixed bar with text beside 16 px icons; its entries are built from the table below.
void ImageCropperWindow::_build_tool_bar()
{
    tool_bar = addToolBar(QStringLiteral("功能工具栏"));
    tool_bar->setMovable(false);
    tool_bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    tool_bar->setIconSize(QSize(16, 16));
    tool_bar->setStyleSheet(QString::fromUtf8(TOOL_BAR_STYLE));

    // Each entry is an icon file under res/, a caption, an optional key sequence and the command
    // it runs.
    const struct
    {
        const char* icon; // null for a separator
        QString text;
        QKeySequence keys;
        std::function<void()> command;
    } actions[] = {
        {"folder.png", QStringLiteral("打开图片"), {}, [this] { _open_image(); }},
        {"clipboard.png", QStringLiteral("粘贴图片"), {}, [this] { _paste_image(); }},
        {"save.png", QStringLiteral("全部导出"), {}, [this] { _export_all(); }},
        {nullptr, {}, {}, {}},
        {"undo.png", QStringLiteral("撤销"), QKeySequence(Qt::CTRL + Qt::Key_Z), [this] { _undo_last_shape(); }},
        {"trash.png", QStringLiteral("清除所有选区"), {}, [this] { _clear_all_shapes(); }},
        {"x.png", QStringLiteral("清除选中选区"), QKeySequence(Qt::Key_Delete), [this] { _clear_selected_shape(); }},
        {"trash.png", QStringLiteral("清除图片"), {}, [this] { _clear_image(); }},
        {"setting.png", QStringLiteral("设置"), {}, [this] { _show_settings_dialog(); }},
        {"faq.png", QStringLiteral("帮助"), {}, [this] { _show_help_dialog(); }},
        {nullptr, {}, {}, {}},
        {"exit.png", QStringLiteral("退出"), {}, [this] { close(); }},
    };
    // Entries with a null icon become separators; the rest become actions connected to their
    // command.
    for (const auto& entry : actions) {
        if (!entry.icon) {
            tool_bar->addSeparator();
            continue;
        }
        QAction* action = tool_bar->addAction(QIcon(res_file(QString::fromLatin1(entry.icon))), entry.text);
        connect(action, &QAction::triggered, this, entry.command);
        // Only undo (Ctrl+Z) and delete-selection (Delete) carry a shortcut; {} gives an empty
        // sequence, which is skipped.
        if (!entry.keys.isEmpty())
            action->setShortcut(entry.keys);
    }
}

// ---------------------------------------------------------------- central area

void ImageCropperWindow::_build_ui()
{
    // The side panel sits left of the canvas column. Because the side panel is built first, its
    // spin boxes and checkboxes exist when _build_canvas_column calls _set_controls_enabled.
    auto* central = new QWidget(this);
    auto* row = new QHBoxLayout(central);
    setCentralWidget(central);
    row->addWidget(_build_side_panel());
    row->addWidget(_build_canvas_column());
}

// The control maps are emptied first so each build starts from an empty state; one box per entry
// of SHAPE_TYPES is added, then the prefix row.
QWidget* ImageCropperWindow::_build_side_panel()
{
    shape_size_spins.clear();
    shape_width_spins.clear();
    shape_height_spins.clear();
    shape_corner_spins.clear();
    preview_checkboxes.clear();
    preview_shapes.clear();

    auto* panel = new QWidget;
    panel->setObjectName(QStringLiteral("left_panel"));
    panel->setStyleSheet(QString::fromUtf8(SIDE_PANEL_STYLE));
    // Without this a plain QWidget ignores the background of its style sheet.
    panel->setAttribute(Qt::WA_StyledBackground, true);
    auto* panel_layout = new QVBoxLayout(panel);
    panel_layout->setContentsMargins(15, 15, 15, 15);
    panel_layout->setSpacing(15);

    shape_list = new QWidget;
    auto* list_layout = new QVBoxLayout(shape_list);
    list_layout->setContentsMargins(0, 0, 0, 0);
    list_layout->setSpacing(20);
    for (const QString& shape_type : SHAPE_TYPES)
        list_layout->addWidget(_build_shape_box(shape_type));

    auto* prefix_row = new QHBoxLayout;
    prefix_row->addWidget(new QLabel(QStringLiteral("前缀:")));
    // Starts from the configured prefix; every edit goes through update_prefix.
    prefix_input = new QLineEdit(config.file_prefix);
    prefix_input->setPlaceholderText(QStringLiteral("输入文件名前缀"));
    connect(prefix_input, &QLineEdit::textChanged, this, &ImageCropperWindow::update_prefix);
    prefix_row->addWidget(prefix_input);
    list_layout->addLayout(prefix_row);

    panel_layout->addWidget(shape_list);
    // The stretch keeps the shape boxes packed at the top of the panel.
    panel_layout->addStretch();
    // The caller gets the scroll area wrapping the panel, not the panel itself.
    return _scrollable_side_panel(panel);
}

// The three shape boxes with their controls are taller than a 1200 x 800
// window leaves for them, which would make Qt enlarge the window. The panel
// scrolls instead, keeping its fixed width.
QWidget* ImageCropperWindow::_scrollable_side_panel(QWidget* panel)
{
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("left_panel_scroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    // Resizable so the panel follows the viewport's width; the horizontal bar is off because the
    // width is fixed at 200.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(panel);
    scroll->setFixedWidth(200);
    return scroll;
}

// operator[] on shape_configs creates a default entry for a type that has none yet. The tile is
// recorded in shape_previews so _refresh_tile and the corner handler can repaint it.
QWidget* ImageCropperWindow::_build_shape_box(const QString& shape_type)
{
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("shape_container"));
    box->setAttribute(Qt::WA_StyledBackground, true);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(10);

    const ShapeConfig& shape_config = shape_manager->shape_configs[shape_type];
    auto* tile = new ShapePreview(shape_type, shape_config.width, shape_config.height);
    shape_previews[shape_type] = tile;
    layout->addWidget(tile, 0, Qt::AlignCenter);
    _add_shape_controls(shape_type, layout);
    return box;
}

// The range is set before the value, so a value outside it is clamped by QSpinBox, e.g. a value
// below minimum shows as minimum.
QSpinBox* ImageCropperWindow::_add_spin_row(QVBoxLayout* box, const QString& label, int minimum, int maximum,
                                            int value)
{
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(label));
    auto* spin = new QSpinBox;
    spin->setRange(minimum, maximum);
    spin->setValue(value);
    spin->setSuffix(QStringLiteral(" px"));
    row->addWidget(spin);
    row->addStretch();
    box->addLayout(row);
    return spin;
}

// Square-like types get one size spin feeding both sides; the others get separate width and height
// spins. A corner spin is added only for corner-capable types. Each spin is connected after its
// initial value is set, so building the panel runs no handler.
void ImageCropperWindow::_add_shape_controls(const QString& shape_type, QVBoxLayout* box)
{
    const ShapeConfig shape_config = shape_manager->shape_configs.value(shape_type);
    // Picks the int overload of valueChanged for the connections below.
    const auto value_changed = QOverload<int>::of(&QSpinBox::valueChanged);
    if (is_square_like(shape_type)) {
        QSpinBox* size = _add_spin_row(box, QStringLiteral("尺寸:"), MIN_SHAPE_SIZE, MAX_SPIN_SIZE, shape_config.width);
        // A single value drives both sides, e.g. 120 gives a 120 x 120 shape.
        connect(size, value_changed, this, [this, shape_type](int v) { _on_shape_size_changed(shape_type, v, v); });
        shape_size_spins[shape_type] = size;
    } else {
        QSpinBox* width = _add_spin_row(box, QStringLiteral("宽度:"), MIN_SHAPE_SIZE, MAX_SPIN_SIZE, shape_config.width);
        connect(width, value_changed, this, [this, shape_type](int v) { _on_shape_width_changed(shape_type, v); });
        shape_width_spins[shape_type] = width;
        QSpinBox* height =
            _add_spin_row(box, QStringLiteral("高度:"), MIN_SHAPE_SIZE, MAX_SPIN_SIZE, shape_config.height);
        connect(height, value_changed, this, [this, shape_type](int v) { _on_shape_height_changed(shape_type, v); });
        shape_height_spins[shape_type] = height;
    }
    if (is_corner_capable(shape_type)) {
        QSpinBox* corner =
            _add_spin_row(box, QStringLiteral("圆角:"), 0, MAX_CORNER_RADIUS, shape_config.corner_radius);
        connect(corner, value_changed, this, [this, shape_type](int v) { _on_shape_corner_changed(shape_type, v); });
        shape_corner_spins[shape_type] = corner;
    }
    auto* check = new QCheckBox(QStringLiteral("尺寸预览"));
    // The int state is compared with Qt::Checked in _toggle_shape_preview.
    connect(check, &QCheckBox::stateChanged, this,
            [this, shape_type](int state) { _toggle_shape_preview(shape_type, state); });
    preview_checkboxes[shape_type] = check;
    box->addWidget(check);
}

// Builds the zoom row, the shortcut hint and the canvas view, and wires zoom, drop, copy and paste
// to the window.
QWidget* ImageCropperWindow::_build_canvas_column()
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
    // The slider is in percent: 10 to 1000, with 100 meaning one to one.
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
    reset_btn = new QPushButton(QStringLiteral("重置"));
    reset_btn->setFixedSize(45, 22);
    reset_btn->setStyleSheet(QString::fromUtf8(RESET_BUTTON_STYLE));
    // From here on Ctrl+0, the reset button and image loads use the real reset.
    reset_zoom = [this] { _real_reset_zoom(); };
    // The casts give the braced list one element type so it can be iterated.
    for (QWidget* widget : {static_cast<QWidget*>(zoom_out_btn), static_cast<QWidget*>(zoom_slider),
                            static_cast<QWidget*>(zoom_in_btn), static_cast<QWidget*>(zoom_label),
                            static_cast<QWidget*>(reset_btn)})
        zoom_control_layout->addWidget(widget);

    shortcut_hint = new QLabel(SHORTCUT_HINT_TEXT);
    shortcut_hint->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    shortcut_hint->setStyleSheet(QString::fromUtf8(HINT_STYLE));

    // Dragging pans the canvas; a shape dropped on the view arrives through dropReceived with its
    // type and position.
    view = new CustomGraphicsView(scene);
    view->setDragMode(QGraphicsView::ScrollHandDrag);
    view->setAcceptDrops(true);
    view->setBackgroundBrush(QColor(245, 245, 245));
    view->setRenderHint(QPainter::Antialiasing);
    connect(view, &CustomGraphicsView::dropReceived, this, &ImageCropperWindow::_handle_shape_drop);

    // Parented to the view, so copy and paste live and die with the canvas.
    auto* copy = new QShortcut(QKeySequence(Qt::CTRL + Qt::Key_C), view);
    connect(copy, &QShortcut::activated, this, &ImageCropperWindow::_copy_selected_shape);
    auto* paste = new QShortcut(QKeySequence(Qt::CTRL + Qt::Key_V), view);
    connect(paste, &QShortcut::activated, this, &ImageCropperWindow::_paste_copied_shape);

    // Size and preview controls stay disabled until an image is loaded.
    _set_controls_enabled(false);

    connect(zoom_out_btn, &QPushButton::clicked, view, &CustomGraphicsView::zoom_out);
    connect(zoom_in_btn, &QPushButton::clicked, view, &CustomGraphicsView::zoom_in);
    // The label and slider follow the view's zoom; setting the slider then runs
    // handle_slider_change, which leaves the view alone when value / 100 already equals its zoom,
    // so the two do not loop.
    connect(view, &CustomGraphicsView::zoomChanged, this, &ImageCropperWindow::update_zoom_label);
    connect(zoom_slider, &QSlider::valueChanged, this, &ImageCropperWindow::handle_slider_change);
    // The lambda calls whatever reset_zoom holds at click time.
    connect(reset_btn, &QPushButton::clicked, this, [this] { reset_zoom(); });

    column->addLayout(zoom_control_layout);
    column->addWidget(shortcut_hint);
    column->addWidget(view);
    return right_panel;
}

// ---------------------------------------------------------------- zoom

void ImageCropperWindow::update_zoom_label(qreal scale)
{
    // Setting the slider emits valueChanged only if the value changes, and the slider clamps it to
    // 10–1000.
    const int percentage = zoom_percentage(scale);
    zoom_label->setText(QString::number(percentage) + QLatin1Char('%'));
    zoom_slider->setValue(percentage);
}

void ImageCropperWindow::handle_slider_change(int value)
{
    // scale() is relative to the current transform, so the ratio is applied. Example: zoom 0.5 and
    // slider 150 give factor 1.5 / 0.5 = 3.
    const qreal current = view->zoom();
    const qreal target = value / 100.0;
    if (target != current) {
        const qreal factor = target / current;
        view->scale(factor, factor);
        zoom_label->setText(QString::number(value) + QLatin1Char('%'));
    }
}

// Undoes the current scale with its inverse, e.g. zoom 2.5 is scaled by 0.4; at exactly 1.0 it
// returns without touching the label or slider.
void ImageCropperWindow::_real_reset_zoom()
{
    const qreal current = view->zoom();
    if (current == 1.0)
        return;
    view->scale(1.0 / current, 1.0 / current);
    zoom_label->setText(QStringLiteral("100%"));
    zoom_slider->setValue(100);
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

// The tip is a child of the canvas viewport, so it floats over the image in viewport coordinates.
// ensurePolished applies the style sheet before adjustSize so the size includes padding and font.
// After one second it starts fading; the tip is the timer's context, so the call is dropped if the
// tip is already gone.
void ImageCropperWindow::_show_tooltip(const QString& message, const QString& bg_color)
{
    QWidget* viewport = view->viewport();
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
    QTimer::singleShot(1000, tip, [this, tip] { hide_tooltip(tip); });
}

// Tips no longer listed are ignored. The opacity effect and the animation are children of the tip
// and are deleted with it; the fade lasts 300 ms before animation_finished runs.
void ImageCropperWindow::hide_tooltip(QLabel* tip)
{
    if (!active_tooltips.contains(tip))
        return;
    auto* effect = new QGraphicsOpacityEffect(tip);
    tip->setGraphicsEffect(effect);
    auto* animation = new QPropertyAnimation(effect, "opacity", tip);
    animation->setDuration(300);
    animation->setStartValue(1.0);
    animation->setEndValue(0.0);
    animation->setEasingCurve(QEasingCurve::OutQuad);
    connect(animation, &QPropertyAnimation::finished, this, [this, tip] { animation_finished(tip); });
    animation->start();
}

// Removes the tip and moves every later tip up by its height plus the spacing. Example: tips of
// height 36 at y 20, 71 and 122; removing the first moves the others to 20 and 71. deleteLater is
// used because this runs from a signal of the animation, which the tip owns.
void ImageCropperWindow::animation_finished(QLabel* tip)
{
    tip->hide();
    const int index = active_tooltips.indexOf(tip);
    if (index < 0)
        return;
    active_tooltips.removeAt(index);
    const int shift = tip->height() + tooltip_spacing;
    for (int i = index; i < active_tooltips.size(); ++i) {
        QLabel* below = active_tooltips[i];
        below->move(below->x(), below->y() - shift);
    }
    tip->deleteLater();
}

// ---------------------------------------------------------------- image intake

void ImageCropperWindow::_open_image()
{
    // An empty path means the dialog was cancelled.
    const QString path = choose_image_file(this);
    if (!path.isEmpty())
        _load_image(path);
}

// A failure is logged with its trace and reported in a modal warning box; success only replaces
// the canvas content.
void ImageCropperWindow::_load_image(const QString& file_path)
{
    guarded(
        "_load_image",
        [&] {
            const QPixmap pixmap = image_processor->load_from_file(file_path);
            _set_image_to_scene(pixmap);
        },
        [this](const QString& error, const QString& trace) {
            LOG_ERROR(QStringLiteral("图片加载失败: %1").arg(error) + trace);
            QMessageBox box(QMessageBox::Warning, QStringLiteral("错误"), QStringLiteral("图片加载失败: %1").arg(error),
                            QMessageBox::Ok, this);
            // The error text may carry file names, so it is shown as plain text.
            box.setTextFormat(Qt::PlainText);
            box.exec();
        });
}

void ImageCropperWindow::_paste_image()
{
    guarded(
        "_paste_image",
        [this] {
            // Empty when the clipboard holds no image; that case is a warning tip, not a failure.
            const std::optional<QPixmap> pixmap = image_processor->load_from_clipboard();
            if (pixmap) {
                _set_image_to_scene(*pixmap);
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
    // Only drags carrying URLs are accepted; others are ignored.
    if (event->mimeData() && event->mimeData()->hasUrls())
        event->acceptProposedAction();
    else
        event->ignore();
}

void ImageCropperWindow::dropEvent(QDropEvent* event)
{
    // Only the first dropped URL is loaded.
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
void ImageCropperWindow::_discard_canvas_state()
{
    shape_manager->clear_shapes();
    shape_manager->discard_history();
    preview_shapes.clear();
}

// State that names selections is forgotten before scene->clear deletes the items, so no map or
// history keeps a dangling pointer. The pixmap sits at the origin and the scene rectangle matches
// it.
void ImageCropperWindow::_set_image_to_scene(const QPixmap& pixmap)
{
    _discard_canvas_state();
    scene->clear();
    scene->addPixmap(pixmap)->setPos(0, 0);
    shape_manager->clear_shapes();
    view->setSceneRect(0, 0, pixmap.width(), pixmap.height());
    reset_zoom();
    // Set regardless, because _real_reset_zoom returns early at 1.0 without touching the label.
    zoom_label->setText(QStringLiteral("100%"));
    _set_controls_enabled(true);
    view->setFocus();
}

// Besides the canvas, the loaded image and the copied selection are forgotten. Disabling the
// controls unchecks the preview boxes; as preview_shapes was already emptied,
// _toggle_shape_preview then deletes nothing twice.
void ImageCropperWindow::_clear_image()
{
    _discard_canvas_state();
    scene->clear();
    image_processor->clear();
    shape_manager->clear_shapes();
    copied_shape_data.reset();
    LOG_INFO(QStringLiteral("已清除当前图片和所有形状"));
    reset_zoom();
    zoom_label->setText(QStringLiteral("100%"));
    _set_controls_enabled(false);
    preview_shapes.clear();
}

// value() gives null for types without that kind of spin, so they are skipped. Disabling also
// unchecks each preview box, which runs _toggle_shape_preview and takes the preview off the
// canvas.
void ImageCropperWindow::_set_controls_enabled(bool enabled)
{
    for (const auto* spins : {&shape_size_spins, &shape_width_spins, &shape_height_spins, &shape_corner_spins}) {
        for (const QString& shape_type : SHAPE_TYPES) {
            if (QSpinBox* spin = spins->value(shape_type))
                spin->setEnabled(enabled);
        }
    }
    for (const QString& shape_type : SHAPE_TYPES) {
        QCheckBox* check = preview_checkboxes.value(shape_type);
        if (!check)
            continue;
        check->setEnabled(enabled);
        if (!enabled)
            check->setChecked(false);
    }
}

// ---------------------------------------------------------------- export

void ImageCropperWindow::_export_all()
{
    // Export needs a loaded image and at least one registered selection, and the configured folder
    // must already exist; otherwise a tip explains and nothing is written.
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
            QApplication::setOverrideCursor(Qt::WaitCursor);
            // The destructor restores the cursor on every exit from the lambda, including an
            // exception.
            struct RestoreCursor
            {
                ~RestoreCursor() { QApplication::restoreOverrideCursor(); }
            } restore;
            // A folder such as ":out" would otherwise name a Qt resource.
            const int count = image_processor->export_all_shapes(shape_manager->shapes, disk_path(folder), config.file_prefix,
                                                                 config.naming_mode);
            // A count of zero means nothing was written, which is reported as a failure.
            if (count == 0)
                _show_error_tip(QStringLiteral("导出失败：未能导出任何图片"));
            else
                _show_success_tip(QStringLiteral("导出完成：已成功导出 %1 张图片到 %2").arg(count).arg(folder));
        },
        [this](const QString& error, const QString& trace) {
            LOG_ERROR(QStringLiteral("导出过程出错: %1").arg(error) + trace);
            _show_error_tip(QStringLiteral("导出失败：%1").arg(error));
        });
}

// ---------------------------------------------------------------- registry commands

void ImageCropperWindow::_undo_last_shape()
{
    // The registry pops its last history entry; the window then does the scene side. An undone add
    // is taken off the scene and deleted, an undone delete or clear puts the items back. The count
    // is read after the pop. value(0) gives null for an empty item list.
    const HistoryEntry entry = shape_manager->undo_last();
    const int count = shape_manager->shapes.size();
    if (entry.tag == UNDO_ADD) {
        ShapeItem* shape = entry.items.value(0);
        if (shape) {
            if (shape->scene())
                shape->scene()->removeItem(shape);
            delete shape; // no entry names it any longer
        }
        LOG_INFO(QStringLiteral("已撤销添加形状，当前剩余形状数: %1").arg(count));
        _show_success_tip(QStringLiteral("已撤销添加选区"));
    } else if (entry.tag == UNDO_DELETE) {
        if (ShapeItem* shape = entry.items.value(0))
            scene->addItem(shape);
        LOG_INFO(QStringLiteral("已撤销删除形状，当前剩余形状数: %1").arg(count));
        _show_success_tip(QStringLiteral("已恢复删除的选区"));
    } else if (entry.tag == UNDO_CLEAR_ALL) {
        for (ShapeItem* shape : entry.items)
            scene->addItem(shape);
        LOG_INFO(QStringLiteral("已撤销清除所有，恢复%1个形状").arg(entry.items.size()));
        _show_success_tip(QStringLiteral("已恢复%1个选区").arg(entry.items.size()));
    } else {
        LOG_WARNING(QStringLiteral("没有可撤销的操作"));
        _show_error_tip(QStringLiteral("没有可撤销的操作"));
    }
}

// With nothing registered there is nothing to clear, and only a tip is shown.
void ImageCropperWindow::_clear_all_shapes()
{
    if (shape_manager->shapes.isEmpty()) {
        _show_error_tip(QStringLiteral("没有可清除的选区"));
        return;
    }
    // A copy, taken before clear_shapes empties the registry's list.
    const QList<ShapeItem*> cleared = shape_manager->shapes;
    shape_manager->clear_shapes();
    // Registered selections are exactly the non-preview ones on the scene;
    // the history now owns them.
    for (ShapeItem* shape : cleared) {
        if (shape->scene())
            shape->scene()->removeItem(shape);
    }
    _show_success_tip(QStringLiteral("已清除所有选区"));
}

// Topmost first; previews are included, so callers that must skip them filter on is_preview.
QList<ShapeItem*> ImageCropperWindow::_selected_shapes() const
{
    QList<ShapeItem*> selected;
    for (QGraphicsItem* item : scene->items(Qt::DescendingOrder)) {
        ShapeItem* shape = as_shape(item);
        if (shape && shape->isSelected())
            selected << shape;
    }
    return selected;
}

void ImageCropperWindow::_clear_selected_shape()
{
    // Previews are left out; they are removed through their checkbox, not here.
    QList<ShapeItem*> doomed;
    for (ShapeItem* shape : _selected_shapes()) {
        if (!shape->is_preview)
            doomed << shape;
    }
    if (doomed.isEmpty()) {
        _show_error_tip(QStringLiteral("请先选中要清除的选区"));
        return;
    }
    // Later registrations first, so that undoing them all restores the
    // list's old relative order.
    const QList<ShapeItem*>& shapes = shape_manager->shapes;
    // Sorted by descending registry index; unregistered items get index -1 and go last. Example: A
    // at 0 and C at 2, both selected, removes C before A.
    std::stable_sort(doomed.begin(), doomed.end(),
                     [&shapes](ShapeItem* a, ShapeItem* b) { return shapes.indexOf(a) > shapes.indexOf(b); });
    for (ShapeItem* shape : doomed) {
        scene->removeItem(shape);
        // remove_shape returns false for an unregistered item, which is then deleted because the
        // scene no longer owns it.
        if (!shape_manager->remove_shape(shape))
            delete shape; // not registered, so nothing keeps it
    }
    _show_success_tip(QStringLiteral("已清除%1个选区").arg(doomed.size()));
}

// ---------------------------------------------------------------- drop placement

void ImageCropperWindow::_handle_shape_drop(const QString& shape_type, const QPointF& pos)
{
    // Needs a loaded pixmap; otherwise only a tip is shown. The new selection is centred on the
    // drop point, e.g. a 100 x 50 shape dropped at (300, 200) is placed at (250, 175).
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
            _place_new_selection(shape);
            LOG_INFO(QStringLiteral("形状添加成功，当前总形状数: %1").arg(shape_manager->shapes.size()));
        },
        [](const QString& error, const QString& trace) {
            LOG_ERROR(QStringLiteral("处理拖放失败: %1").arg(error) + trace);
        });
}

// Used by both drop and paste: the item goes on the scene, is registered, and becomes the only
// selected item.
void ImageCropperWindow::_place_new_selection(ShapeItem* shape)
{
    scene->addItem(shape);
    shape_manager->add_shape(shape);
    scene->clearSelection();
    shape->setSelected(true);
}

// ---------------------------------------------------------------- nudge, copy, paste

void ImageCropperWindow::_move_selected_shape(qreal dx, qreal dy)
{
    // Every selected item moves, previews included.
    for (ShapeItem* shape : _selected_shapes())
        shape->moveBy(dx, dy);
}

// Only type, size and radius are stored, so deleting the source later does not affect a paste.
void ImageCropperWindow::_copy_selected_shape()
{
    const QList<ShapeItem*> selected = _selected_shapes();
    if (selected.isEmpty()) {
        _show_error_tip(QStringLiteral("请先选中要复制的选区"));
        return;
    }
    // The topmost one, so that the choice does not depend on hash order.
    const ShapeItem* source = selected.first();
    copied_shape_data = CopiedShape{source->shape_type, source->width, source->height, source->corner_radius};
    _show_success_tip(QStringLiteral("选区已复制"));
}

// A visible size preview wins over copied data, taken in SHAPE_TYPES order, though
// _toggle_shape_preview keeps at most one checked. The new selection's top-left is put at the
// mouse position: global, then viewport, then scene coordinates.
void ImageCropperWindow::_paste_copied_shape()
{
    ShapeItem* shape = nullptr;
    QString tip;
    ShapeItem* preview = nullptr;
    for (const QString& shape_type : SHAPE_TYPES) {
        // The extra parentheses mark the assignment inside the condition as intended.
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
    _place_new_selection(shape);
    _show_success_tip(tip);
}

// ---------------------------------------------------------------- size preview

ShapeItem* ImageCropperWindow::visible_preview(const QString& shape_type) const
{
    // Non-null only for a held preview that is on this window's scene.
    ShapeItem* preview = preview_shapes.value(shape_type);
    // Entries are dropped before every canvas reset, so a held preview is alive.
    return preview && preview->scene() == scene ? preview : nullptr;
}

// Unchecking deletes the type's preview if it is on the scene and drops the entry either way.
// Checking first unchecks every other type, each of which re-enters here and removes its own
// preview, so at most one preview exists. The new preview is drawn blue, centred in the view and
// selected alone.
void ImageCropperWindow::_toggle_shape_preview(const QString& shape_type, int state)
{
    if (state != Qt::Checked) {
        if (ShapeItem* preview = preview_shapes.value(shape_type)) {
            if (preview->scene() == scene) {
                scene->removeItem(preview);
                delete preview;
            }
        }
        preview_shapes.remove(shape_type);
        return;
    }
    for (const QString& other : SHAPE_TYPES) {
        QCheckBox* check = preview_checkboxes.value(other);
        if (other != shape_type && check && check->isChecked())
            check->setChecked(false);
    }
    const ShapeConfig shape_config = shape_manager->shape_configs.value(shape_type);
    auto* preview = new ShapeItem(shape_type, shape_config.width, shape_config.height, nullptr, true);
    preview->corner_radius = shape_config.corner_radius;
    preview->normal_pen = QPen(QColor(0, 120, 215), 2);
    preview->selected_pen = QPen(QColor(0, 80, 150), 2);
    preview->setPen(preview->normal_pen);

    const QRect viewport_rect = view->viewport()->rect();
    // Integer centre of the viewport, e.g. 801 x 601 gives (400, 300) and 800 x 600 gives (399,
    // 299).
    const QPoint centre((viewport_rect.width() - 1) / 2, (viewport_rect.height() - 1) / 2);
    const QPointF scene_centre = view->mapToScene(centre);
    preview->setPos(scene_centre.x() - preview->width / 2, scene_centre.y() - preview->height / 2);
    scene->addItem(preview);
    scene->clearSelection();
    preview->setSelected(true);
    // Any older preview of this type still on the scene is deleted before the map entry is
    // replaced.
    if (ShapeItem* old = preview_shapes.value(shape_type); old && old != preview && old->scene() == scene) {
        scene->removeItem(old);
        delete old;
    }
    preview_shapes[shape_type] = preview;
}

// Only the visible preview of its type is followed. Its size is truncated into the config and
// written to the spins; a spin whose value changes then runs its handler, which applies the image
// limit and resizes the preview to whole pixels, e.g. a width of 150.7 becomes 150.
void ImageCropperWindow::preview_resized(ShapeItem* item)
{
    const QString shape_type = item->shape_type;
    if (visible_preview(shape_type) != item)
        return;
    const int width = truncated_size(item->width);
    const int height = truncated_size(item->height);
    ShapeConfig& shape_config = shape_manager->shape_configs[shape_type];
    shape_config.width = width;
    shape_config.height = height;
    if (is_square_like(shape_type)) {
        if (QSpinBox* size = shape_size_spins.value(shape_type))
            size->setValue(width);
    } else {
        if (QSpinBox* spin = shape_width_spins.value(shape_type))
            spin->setValue(width);
        if (QSpinBox* spin = shape_height_spins.value(shape_type))
            spin->setValue(height);
    }
}

// Unknown types give 0; contains() is checked first so no default entry is inserted.
int ImageCropperWindow::configured_corner_radius(const QString& shape_type) const
{
    return shape_manager->shape_configs.contains(shape_type)
               ? shape_manager->shape_configs.value(shape_type).corner_radius
               : 0;
}

// ---------------------------------------------------------------- parameter controls

int ImageCropperWindow::_raster_width() const
{
    // Read from the processor's image; _on_shape_*_changed cap sizes by these only while
    // has_image() holds.
    return image_processor->image.width();
}

int ImageCropperWindow::_raster_height() const
{
    return image_processor->image.height();
}

// Copies the configured size into the side tile and repaints it; a type without a tile is skipped.
void ImageCropperWindow::_refresh_tile(const QString& shape_type)
{
    ShapePreview* tile = shape_previews.value(shape_type);
    if (!tile)
        return;
    const ShapeConfig& shape_config = shape_manager->shape_configs[shape_type];
    tile->preview_width = shape_config.width;
    tile->preview_height = shape_config.height;
    tile->update();
}

namespace {

// Signals are blocked while the corrected value is written, so the handler that called this does
// not run again; the blocker releases them at scope end.
void write_back(QSpinBox* spin, int value)
{
    if (!spin)
        return;
    const QSignalBlocker blocker(spin);
    spin->setValue(value);
}

} // namespace

// With an image loaded both sides are capped by its shorter side, e.g. an 800 x 600 image turns a
// request of 700 into 600 and writes 600 back to the spin. Then the config, the tile and any
// visible preview take the size.
void ImageCropperWindow::_on_shape_size_changed(const QString& shape_type, int width, int height)
{
    if (image_processor->has_image()) {
        const int limit = std::min(_raster_width(), _raster_height());
        if (width > limit || height > limit) {
            width = height = limit;
            _show_error_tip(QStringLiteral("尺寸已自动调整为图片最大尺寸%1px").arg(limit));
            write_back(shape_size_spins.value(shape_type), limit);
        }
    }
    ShapeConfig& shape_config = shape_manager->shape_configs[shape_type];
    shape_config.width = width;
    shape_config.height = height;
    _refresh_tile(shape_type);
    if (ShapeItem* preview = visible_preview(shape_type)) {
        preview->width = width;
        preview->height = height;
        preview->setRect(0, 0, width, height);
    }
}

// Capped by the image width, e.g. 2500 on a 1920 wide image becomes 1920.
void ImageCropperWindow::_on_shape_width_changed(const QString& shape_type, int width)
{
    if (image_processor->has_image() && width > _raster_width()) {
        width = _raster_width();
        _show_error_tip(QStringLiteral("宽度已自动调整为图片最大宽度%1px").arg(width));
        write_back(shape_width_spins.value(shape_type), width);
    }
    shape_manager->shape_configs[shape_type].width = width;
    _refresh_tile(shape_type);
    if (ShapeItem* preview = visible_preview(shape_type)) {
        preview->width = width;
        preview->setRect(0, 0, width, preview->height);
    }
}

// Capped by the image height the same way, then applied to the config, tile and visible preview.
void ImageCropperWindow::_on_shape_height_changed(const QString& shape_type, int height)
{
    if (image_processor->has_image() && height > _raster_height()) {
        height = _raster_height();
        _show_error_tip(QStringLiteral("高度已自动调整为图片最大高度%1px").arg(height));
        write_back(shape_height_spins.value(shape_type), height);
    }
    shape_manager->shape_configs[shape_type].height = height;
    _refresh_tile(shape_type);
    if (ShapeItem* preview = visible_preview(shape_type)) {
        preview->height = height;
        preview->setRect(0, 0, preview->width, height);
    }
}

// The limit is half the shorter configured side with integer division, e.g. 150 x 75 gives 37. The
// size is unchanged, so the tile is only repainted.
void ImageCropperWindow::_on_shape_corner_changed(const QString& shape_type, int radius)
{
    ShapeConfig& shape_config = shape_manager->shape_configs[shape_type];
    const int limit = std::min(shape_config.width, shape_config.height) / 2;
    if (radius > limit) {
        _show_error_tip(QStringLiteral("圆角不能超过最小边长的一半，最大支持%1px").arg(limit));
        radius = limit;
        write_back(shape_corner_spins.value(shape_type), limit);
    }
    shape_config.corner_radius = radius;
    if (ShapePreview* tile = shape_previews.value(shape_type))
        tile->update();
    if (ShapeItem* preview = visible_preview(shape_type)) {
        preview->corner_radius = radius;
        preview->update();
    }
}

// Forbidden characters are stripped and the field reset with its signals blocked, so this does not
// run again for its own edit. Only the in-memory config changes; save_config is called from the
// settings dialog.
void ImageCropperWindow::update_prefix(const QString& text)
{
    if (has_forbidden_prefix_chars(text)) {
        _show_error_tip(PREFIX_TIP_TEXT);
        const QString cleaned = remove_forbidden_prefix_chars(text);
        {
            const QSignalBlocker blocker(prefix_input);
            prefix_input->setText(cleaned);
        }
        config.file_prefix = prefix_in_use(cleaned);
        return;
    }
    config.file_prefix = prefix_in_use(text);
}

// ---------------------------------------------------------------- dialogs

void ImageCropperWindow::_show_settings_dialog()
{
    // before_accept returns an empty string when the save folder exists or was made, and the error
    // text otherwise. On accept the values go into the config, the title is refreshed whether or
    // not saving works, and a tip reports the result of save_config.
    SettingsDialog dialog(config, this);
    // The folder is made before anything is applied, so that a folder that
    // cannot be made leaves the dialog open and the settings untouched.
    dialog.before_accept = [](const SettingsValues& values) {
        const QString reason = make_folder(values.save_path);
        if (reason.isEmpty())
            return QString();
        LOG_ERROR(QStringLiteral("保存目录创建失败: %1: %2").arg(values.save_path, reason));
        return QStringLiteral("保存目录创建失败: %1: %2").arg(values.save_path, reason);
    };
    if (dialog.exec() != QDialog::Accepted)
        return;
    const SettingsValues values = dialog.values();
    config.file_prefix = values.file_prefix;
    config.save_path = values.save_path;
    config.show_custom_text = values.show_custom_text;
    config.naming_mode = values.naming_mode;
    const bool saved = config.save_config();
    _refresh_title();
    if (saved)
        _show_success_tip(QStringLiteral("设置已保存"));
    else
        _show_error_tip(QStringLiteral("设置保存失败"));
}

// The count goes up on each click, and help_view_for_use picks the manual or another view from it.
// The unique_ptr deletes the dialog once exec returns.
void ImageCropperWindow::_show_help_dialog()
{
    ++help_click_count;
    const HelpView which = help_view_for_use(help_click_count);
    std::unique_ptr<QDialog> dialog(which == HelpView::Manual ? build_manual_dialog(this)
                                                              : build_easter_egg_dialog(this, which));
    dialog->exec();
}
