/*
 * Builds the window's left side panel and keeps its size controls in step with the shape settings
 * and the canvas. For each shape type there is a box with a preview tile, spin boxes for the size,
 * an optional corner radius spin box and a preview checkbox; a file name prefix field sits below
 * the boxes. The whole panel sits in a fixed-width scroll area whose spacing SidePanelFit adjusts.
 * Spin box changes go through the _on_shape_* handlers into shape_manager->shape_configs. These
 * handlers clamp the value to the loaded image and write any clamped value back without
 * re-signalling, then refresh the tile and the live preview selection. Resizing that preview on
 * the canvas comes back through preview_resized into the same settings and spin boxes.
 */
#include "main_window.h"

#include "config.h"
#include "custom_view.h"
#include "dialog_style.h"
#include "image_processor.h"
#include "shape_manager.h"
#include "shapes.h"
#include "file_names.h"
#include "language.h"
#include "side_panel_fit.h"

#include <QCheckBox>
#include <QGraphicsScene>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

// The object names left_panel and shape_container are set in build_side_panel and build_shape_box;
// SidePanelFit also finds the boxes by shape_container. build_side_panel appends
// spin_arrow_style() after this sheet.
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

// QT_TRANSLATE_NOOP only marks the text for translation in the ImageCropperWindow context;
// update_prefix translates it at run time with tr().
const char* const PREFIX_TIP_TEXT =
    QT_TRANSLATE_NOOP("ImageCropperWindow", "文件名前缀不能包含 \\ / : * ? \" < > | 等特殊字符");

// A selection's size truncated to whole pixels for the spin boxes, kept in a
// range where the conversion is defined.
int truncated_size(qreal value)
{
    // Casting NaN or infinity to int is undefined, so these become the largest allowed size
    // instead.
    if (!std::isfinite(value))
        return MAX_SHAPE_SIZE;
    // Clamping to ±1e9 keeps the cast within int; trunc rounds toward zero, so 120.9 gives 120 and
    // -3.7 gives -3.
    return static_cast<int>(std::trunc(qBound<qreal>(-1e9, value, 1e9)));
}

} // namespace

QWidget* ImageCropperWindow::build_side_panel()
{
    // A rebuild must not keep pointers to the widgets or previews of an earlier build, so every
    // control map starts empty.
    shape_size_spins.clear();
    shape_width_spins.clear();
    shape_height_spins.clear();
    shape_corner_spins.clear();
    preview_checkboxes.clear();
    preview_shapes.clear();

    auto* panel = new QWidget;
    panel->setObjectName(QStringLiteral("left_panel"));
    panel->setStyleSheet(QString::fromUtf8(SIDE_PANEL_STYLE) + spin_arrow_style());
    // Without this a plain QWidget ignores the background of its style sheet.
    panel->setAttribute(Qt::WA_StyledBackground, true);
    auto* panel_layout = new QVBoxLayout(panel);
    panel_layout->setContentsMargins(15, 15, 15, 15);
    panel_layout->setSpacing(15);

    shape_list = new QWidget;
    auto* list_layout = new QVBoxLayout(shape_list);
    list_layout->setContentsMargins(0, 0, 0, 0);
    list_layout->setSpacing(20);
    // One box per entry of SHAPE_TYPES, in that order.
    for (const QString& shape_type : SHAPE_TYPES)
        list_layout->addWidget(build_shape_box(shape_type));

    auto* prefix_row = new QHBoxLayout;
    prefix_row->addWidget(new QLabel(tr("前缀:")));
    // The text is set in the constructor, before the connect below, so building the panel never
    // calls update_prefix.
    prefix_input = new QLineEdit(config.file_prefix);
    prefix_input->setPlaceholderText(tr("输入文件名前缀"));
    prefix_input->setAccessibleName(tr("文件名前缀"));
    connect(prefix_input, &QLineEdit::textChanged, this, &ImageCropperWindow::update_prefix);
    prefix_row->addWidget(prefix_input);
    list_layout->addLayout(prefix_row);

    panel_layout->addWidget(shape_list);
    panel_layout->addStretch();
    // Callers get the scroll area, not the panel itself.
    return scrollable_side_panel(panel);
}

// The three shape boxes with their controls are taller than a 1200 x 800
// window leaves for them, which would make Qt enlarge the window. The panel
// tightens its spacing to fit (SidePanelFit), and scrolls, keeping its fixed
// width, where even that is not enough (large fonts).
QWidget* ImageCropperWindow::scrollable_side_panel(QWidget* panel)
{
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("left_panel_scroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(panel);
    scroll->setFixedWidth(200);
    // SidePanelFit's constructor reads scroll->widget() and its layout, so it must come after
    // setWidget. It is parented to the scroll area, which owns it.
    new SidePanelFit(scroll);
    return scroll;
}

QWidget* ImageCropperWindow::build_shape_box(const QString& shape_type)
{
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("shape_container"));
    box->setAttribute(Qt::WA_StyledBackground, true);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(10);

    const ShapeConfig& shape_config = shape_manager->shape_configs[shape_type];
    auto* tile = new ShapePreview(shape_type, shape_config.width, shape_config.height);
    // Kept so that refresh_tile and the corner handler can repaint this tile later.
    shape_previews[shape_type] = tile;
    layout->addWidget(tile, 0, Qt::AlignCenter);
    add_shape_controls(shape_type, layout);
    return box;
}

QSpinBox* ImageCropperWindow::add_spin_row(QVBoxLayout* box, const QString& label, int minimum, int maximum,
                                            int value)
{
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(label));
    auto* spin = new QSpinBox;
    // The range is set before the value: QSpinBox defaults to 0–99, which would clamp a larger
    // initial value such as 300 down to 99.
    spin->setRange(minimum, maximum);
    // The value is set before the caller connects valueChanged, so building the panel fires no
    // handler.
    spin->setValue(value);
    spin->setSuffix(QStringLiteral(" px"));
    row->addWidget(spin);
    row->addStretch();
    box->addLayout(row);
    return spin;
}

void ImageCropperWindow::add_shape_controls(const QString& shape_type, QVBoxLayout* box)
{
    const ShapeConfig shape_config = shape_manager->shape_configs.value(shape_type);
    // QOverload picks the int signature of valueChanged so the lambdas below connect
    // unambiguously.
    const auto value_changed = QOverload<int>::of(&QSpinBox::valueChanged);
    // Each field's accessible name says its shape, which its label leaves to the tile above it.
    const auto named = [&shape_type](QWidget* control, const QString& label) {
        // For example, a width field gets "<shape text> - 宽度" in the current translation.
        control->setAccessibleName(tr("%1 - %2").arg(shape_type_text(shape_type), label));
    };
    if (is_square_like(shape_type)) {
        QSpinBox* size = add_spin_row(box, tr("尺寸:"), MIN_SHAPE_SIZE, MAX_SHAPE_SIZE, shape_config.width);
        // A square-like shape has one field, and its value goes to both width and height.
        connect(size, value_changed, this, [this, shape_type](int v) { _on_shape_size_changed(shape_type, v, v); });
        shape_size_spins[shape_type] = size;
        named(size, tr("尺寸"));
    } else {
        QSpinBox* width = add_spin_row(box, tr("宽度:"), MIN_SHAPE_SIZE, MAX_SHAPE_SIZE, shape_config.width);
        connect(width, value_changed, this, [this, shape_type](int v) { _on_shape_width_changed(shape_type, v); });
        shape_width_spins[shape_type] = width;
        named(width, tr("宽度"));
        QSpinBox* height =
            add_spin_row(box, tr("高度:"), MIN_SHAPE_SIZE, MAX_SHAPE_SIZE, shape_config.height);
        connect(height, value_changed, this, [this, shape_type](int v) { _on_shape_height_changed(shape_type, v); });
        shape_height_spins[shape_type] = height;
        named(height, tr("高度"));
    }
    // Shapes without corners get no entry in shape_corner_spins, so lookups of it return null.
    if (is_corner_capable(shape_type)) {
        QSpinBox* corner =
            add_spin_row(box, tr("圆角:"), 0, MAX_CORNER_RADIUS, shape_config.corner_radius);
        connect(corner, value_changed, this, [this, shape_type](int v) { _on_shape_corner_changed(shape_type, v); });
        shape_corner_spins[shape_type] = corner;
        named(corner, tr("圆角"));
    }
    auto* check = new QCheckBox(tr("尺寸预览"));
    connect(check, &QCheckBox::stateChanged, this,
            [this, shape_type](int state) { _toggle_shape_preview(shape_type, state); });
    preview_checkboxes[shape_type] = check;
    named(check, tr("尺寸预览"));
    box->addWidget(check);
}


void ImageCropperWindow::set_controls_enabled(bool enabled)
{
    // value() returns null for a shape that lacks a given spin box, such as the width spin box of
    // a square-like shape, so those are skipped.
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


// ---------------------------------------------------------------- size preview

ShapeItem* ImageCropperWindow::visible_preview(const QString& shape_type) const
{
    ShapeItem* preview = preview_shapes.value(shape_type);
    // Entries are dropped before every canvas reset, so a held preview is alive.
    return preview && preview->scene() == scene ? preview : nullptr;
}

void ImageCropperWindow::_toggle_shape_preview(const QString& shape_type, int state)
{
    if (state != Qt::Checked) {
        if (ShapeItem* preview = preview_shapes.value(shape_type); preview && preview->scene() == scene)
            delete_selection(preview);
        // The entry goes even when its item has already left the scene.
        preview_shapes.remove(shape_type);
        return;
    }
    for (const QString& other : SHAPE_TYPES) {
        QCheckBox* check = preview_checkboxes.value(other);
        // Unchecking another box runs its handler at once and deletes its preview, so checking one
        // box leaves only this shape's preview on the canvas.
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
    // Centre of the viewport in whole pixels: an 801 x 601 viewport gives (400, 300).
    const QPoint centre((viewport_rect.width() - 1) / 2, (viewport_rect.height() - 1) / 2);
    const QPointF scene_centre = view->mapToScene(centre);
    // The position is the top-left corner, so a 200-wide preview centred at scene x 500 starts at
    // x 400.
    preview->setPos(scene_centre.x() - preview->width / 2, scene_centre.y() - preview->height / 2);
    scene->addItem(preview);
    // Only the new preview stays selected.
    scene->clearSelection();
    preview->setSelected(true);
    // An earlier preview of the same type is removed only after the new one is in the scene.
    if (ShapeItem* old = preview_shapes.value(shape_type); old && old != preview && old->scene() == scene)
        delete_selection(old);
    preview_shapes[shape_type] = preview;
}

void ImageCropperWindow::preview_resized(ShapeItem* item)
{
    const QString shape_type = item->shape_type;
    // Resizes of ordinary selections, or of a preview that is no longer shown, leave the settings
    // alone.
    if (visible_preview(shape_type) != item)
        return;
    const int width = truncated_size(item->width);
    const int height = truncated_size(item->height);
    ShapeConfig& shape_config = shape_manager->shape_configs[shape_type];
    shape_config.width = width;
    shape_config.height = height;
    // setValue is not blocked here. It emits valueChanged, so the size handlers below also run,
    // clamp the value to the image and set the preview's rectangle again.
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

int ImageCropperWindow::configured_corner_radius(const QString& shape_type) const
{
    // contains() is checked first so an unknown type gives 0.
    return shape_manager->shape_configs.contains(shape_type)
               ? shape_manager->shape_configs.value(shape_type).corner_radius
               : 0;
}

// ---------------------------------------------------------------- parameter controls

int ImageCropperWindow::raster_width() const
{
    // The raster size is the limit for the size clamps below.
    return image_processor->image.width();
}

int ImageCropperWindow::raster_height() const
{
    return image_processor->image.height();
}

void ImageCropperWindow::refresh_tile(const QString& shape_type)
{
    ShapePreview* tile = shape_previews.value(shape_type);
    if (!tile)
        return;
    const ShapeConfig& shape_config = shape_manager->shape_configs[shape_type];
    tile->preview_width = shape_config.width;
    tile->preview_height = shape_config.height;
    // Schedules a repaint of the tile with the new size.
    tile->update();
}

namespace {

void write_back(QSpinBox* spin, int value)
{
    if (!spin)
        return;
    // The blocker keeps the clamped value from emitting valueChanged and re-entering the handler
    // that called this; a null spin box is ignored.
    const QSignalBlocker blocker(spin);
    spin->setValue(value);
}

} // namespace

void ImageCropperWindow::_on_shape_size_changed(const QString& shape_type, int width, int height)
{
    // Without an image, any value within the spin box range is accepted.
    if (image_processor->has_image()) {
        // The smaller side limits both: with an 800 x 600 image, entering 700 gives 600 x 600, and
        // the field shows 600.
        const int limit = std::min(raster_width(), raster_height());
        if (width > limit || height > limit) {
            width = height = limit;
            _show_error_tip(tr("尺寸已自动调整为图片最大尺寸%1px").arg(limit));
            write_back(shape_size_spins.value(shape_type), limit);
        }
    }
    ShapeConfig& shape_config = shape_manager->shape_configs[shape_type];
    shape_config.width = width;
    shape_config.height = height;
    refresh_tile(shape_type);
    if (ShapeItem* preview = visible_preview(shape_type)) {
        preview->width = width;
        preview->height = height;
        // The rectangle stays at the item's origin; the item's position places it in the scene.
        preview->setRect(0, 0, width, height);
    }
}

void ImageCropperWindow::_on_shape_width_changed(const QString& shape_type, int width)
{
    if (image_processor->has_image() && width > raster_width()) {
        width = raster_width();
        _show_error_tip(tr("宽度已自动调整为图片最大宽度%1px").arg(width));
        write_back(shape_width_spins.value(shape_type), width);
    }
    shape_manager->shape_configs[shape_type].width = width;
    refresh_tile(shape_type);
    if (ShapeItem* preview = visible_preview(shape_type)) {
        preview->width = width;
        preview->setRect(0, 0, width, preview->height);
    }
}

void ImageCropperWindow::_on_shape_height_changed(const QString& shape_type, int height)
{
    if (image_processor->has_image() && height > raster_height()) {
        height = raster_height();
        _show_error_tip(tr("高度已自动调整为图片最大高度%1px").arg(height));
        write_back(shape_height_spins.value(shape_type), height);
    }
    shape_manager->shape_configs[shape_type].height = height;
    refresh_tile(shape_type);
    if (ShapeItem* preview = visible_preview(shape_type)) {
        preview->height = height;
        preview->setRect(0, 0, preview->width, height);
    }
}

void ImageCropperWindow::_on_shape_corner_changed(const QString& shape_type, int radius)
{
    ShapeConfig& shape_config = shape_manager->shape_configs[shape_type];
    // Half the shorter side of the stored size: for 300 x 120 the limit is 60, so 80 becomes 60.
    const int limit = std::min(shape_config.width, shape_config.height) / 2;
    if (radius > limit) {
        _show_error_tip(tr("圆角不能超过最小边长的一半，最大支持%1px").arg(limit));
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

void ImageCropperWindow::update_prefix(const QString& text)
{
    if (has_forbidden_prefix_chars(text)) {
        _show_error_tip(tr(PREFIX_TIP_TEXT));
        // The offending characters are removed, and the field shows the cleaned text.
        const QString cleaned = remove_forbidden_prefix_chars(text);
        {
            // Blocked so that setText does not call update_prefix again; the block ends with this
            // scope.
            const QSignalBlocker blocker(prefix_input);
            prefix_input->setText(cleaned);
        }
        // The setting stores prefix_in_use() of the text, not the raw text.
        config.file_prefix = prefix_in_use(cleaned);
        return;
    }
    config.file_prefix = prefix_in_use(text);
}

