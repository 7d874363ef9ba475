/*
 * Builds the 网格选区 dialog from three group boxes, a name pattern row, a status line and OK /
 * Cancel, and keeps a grid preview in step with the controls. Every control change runs refresh,
 * which reads the controls back through settings(), recomputes cells_ with grid_cells for the
 * image size, updates the status line and the OK button, and passes changed cells to the preview
 * callback. accept stores a GridChoice only when cells exist and the name pattern has no problem.
 * done drops that choice on any other result and sends an empty preview if any cells were shown.
 */
#include "grid_dialog.h"

#include "language.h"
#include "reason_text.h"
#include "config.h"
#include "errors.h"
#include "generator_form.h"
#include "logging.h"
#include "name_pattern_field.h"
#include "shapes.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

// Its three boxes at the other dialogs' 15 and 8 make it 729 pixels tall
// with its frame, and its 确定 falls off a 768-pixel laptop screen.
constexpr int GRID_FORM_MARGIN = 10;
// Spacing between the rows inside each box and between the boxes themselves.
constexpr int GRID_FORM_SPACING = 6;

} // namespace

GridDialog::GridDialog(const QSize& image_size, const GridSettings& initial, Preview preview, QWidget* parent)
    : QDialog(parent)
    , image_size_(image_size)
    , preview_(std::move(preview))
{
    style_generator_dialog(this, tr("网格选区"));
    auto* layout = new QVBoxLayout(this);
    // Tighter than the other dialogs: with its name pattern the dialog still
    // fits a 768-pixel laptop screen.
    layout->setContentsMargins(15, 8, 15, 8);
    layout->setSpacing(GRID_FORM_SPACING);
    layout->addWidget(build_size_box(initial));
    layout->addWidget(build_spacing_box(initial));
    layout->addWidget(build_shape_box(initial));
    auto* names = new QFormLayout;
    name_pattern_field = new NamePatternField(NamePatternKind::Grid, this);
    names->addRow(tr("名称模式:"), name_pattern_field);
    layout->addLayout(names);
    status_label = make_status_label(this);
    layout->addWidget(status_label);
    button_box = make_ok_cancel(this);
    layout->addWidget(button_box);

    // Signals are connected only after every control exists: the setValue and setChecked calls
    // made while building would otherwise run refresh, which reads all the controls, while some
    // are still null.
    const auto changed = QOverload<int>::of(&QSpinBox::valueChanged);
    for (QSpinBox* spin : {rows_spin, columns_spin, cell_width_spin, cell_height_spin, offset_x_spin,
                           offset_y_spin, gap_x_spin, gap_y_spin, radius_spin})
        connect(spin, changed, this, &GridDialog::refresh);
    connect(by_count_radio, &QRadioButton::toggled, this, &GridDialog::refresh);
    const auto index_changed = QOverload<int>::of(&QComboBox::currentIndexChanged);
    connect(shape_combo, index_changed, this, &GridDialog::refresh);
    connect(remainder_combo, index_changed, this, &GridDialog::refresh);
    // This first refresh runs inside the constructor, so the preview callback sees the initial
    // cells before the caller holds the dialog pointer.
    refresh();
}

QWidget* GridDialog::build_size_box(const GridSettings& initial)
{
    auto* box = new QGroupBox(tr("网格"), this);
    auto* form = new QFormLayout(box);
    form->setSpacing(GRID_FORM_SPACING);
    form->setContentsMargins(15, GRID_FORM_MARGIN, 15, GRID_FORM_MARGIN);
    by_count_radio = new QRadioButton(tr("按行数和列数"), box);
    by_size_radio = new QRadioButton(tr("按单元格尺寸"), box);
    (initial.mode == GridMode::RowsColumns ? by_count_radio : by_size_radio)->setChecked(true);
    form->addRow(by_count_radio);
    rows_spin = add_spin_row(form, tr("行数:"), 1, MAX_GRID_COUNT, initial.rows, QString());
    columns_spin = add_spin_row(form, tr("列数:"), 1, MAX_GRID_COUNT, initial.columns, QString());
    form->addRow(by_size_radio);
    cell_width_spin =
        add_spin_row(form, tr("单元格宽度:"), 1, MAX_GRID_LENGTH, initial.cell_width);
    cell_height_spin =
        add_spin_row(form, tr("单元格高度:"), 1, MAX_GRID_LENGTH, initial.cell_height);
    return box;
}

QWidget* GridDialog::build_spacing_box(const GridSettings& initial)
{
    auto* box = new QGroupBox(tr("偏移与间距"), this);
    auto* form = new QFormLayout(box);
    form->setSpacing(GRID_FORM_SPACING);
    form->setContentsMargins(15, GRID_FORM_MARGIN, 15, GRID_FORM_MARGIN);
    offset_x_spin = add_spin_row(form, tr("水平偏移:"), 0, MAX_GRID_LENGTH, initial.offset_x);
    offset_y_spin = add_spin_row(form, tr("垂直偏移:"), 0, MAX_GRID_LENGTH, initial.offset_y);
    gap_x_spin = add_spin_row(form, tr("水平间距:"), 0, MAX_GRID_LENGTH, initial.gap_x);
    gap_y_spin = add_spin_row(form, tr("垂直间距:"), 0, MAX_GRID_LENGTH, initial.gap_y);
    return box;
}

QWidget* GridDialog::build_shape_box(const GridSettings& initial)
{
    auto* box = new QGroupBox(tr("选区"), this);
    auto* form = new QFormLayout(box);
    form->setSpacing(GRID_FORM_SPACING);
    form->setContentsMargins(15, GRID_FORM_MARGIN, 15, GRID_FORM_MARGIN);
    shape_combo = new QComboBox(box);
    for (const QString& shape_type : SHAPE_TYPES)
        shape_combo->addItem(shape_type_text(shape_type), shape_type);
    // indexOf gives -1 when the stored shape type is not in SHAPE_TYPES; std::max turns that into
    // the first shape.
    shape_combo->setCurrentIndex(std::max(0, SHAPE_TYPES.indexOf(grid_shape_type(initial))));
    form->addRow(tr("形状:"), shape_combo);
    radius_spin = add_spin_row(form, tr("圆角:"), 0, MAX_GRID_LENGTH, initial.corner_radius);
    remainder_combo = new QComboBox(box);
    // Index 0 is Leave and 1 is Stretch; settings() maps the index back the same way, so this
    // order must stay.
    remainder_combo->addItems({tr("留空"), tr("拉伸最后一行和一列")});
    remainder_combo->setCurrentIndex(initial.remainder == GridRemainder::Stretch ? 1 : 0);
    form->addRow(tr("剩余部分:"), remainder_combo);
    return box;
}

GridSettings GridDialog::settings() const
{
    GridSettings settings;
    // Every field is read, disabled ones included, so the values of the mode not in use still
    // travel with the settings.
    settings.mode = by_count_radio->isChecked() ? GridMode::RowsColumns : GridMode::CellSize;
    settings.rows = rows_spin->value();
    settings.columns = columns_spin->value();
    settings.cell_width = cell_width_spin->value();
    settings.cell_height = cell_height_spin->value();
    settings.offset_x = offset_x_spin->value();
    settings.offset_y = offset_y_spin->value();
    settings.gap_x = gap_x_spin->value();
    settings.gap_y = gap_y_spin->value();
    // The item data is the shape type key added in build_shape_box, not the translated text shown.
    settings.shape_type = shape_combo->currentData().toString();
    settings.corner_radius = radius_spin->value();
    settings.remainder = remainder_combo->currentIndex() == 1 ? GridRemainder::Stretch : GridRemainder::Leave;
    return settings;
}

void GridDialog::refresh()
{
    guarded(
        "GridDialog::refresh",
        [this] {
            const GridSettings current = settings();
            const bool by_count = current.mode == GridMode::RowsColumns;
            rows_spin->setEnabled(by_count);
            columns_spin->setEnabled(by_count);
            cell_width_spin->setEnabled(!by_count);
            cell_height_spin->setEnabled(!by_count);
            // The radius spin is enabled only for shape types that can have corners.
            radius_spin->setEnabled(is_corner_capable(grid_shape_type(current)));

            cells_ = grid_cells(current, image_size_);
            const bool none = cells_.cells.isEmpty();
            show_status(status_label,
                        none ? tr("无法生成网格：%1").arg(translated_reason(cells_.reason))
                             : tr("共 %1 个选区").arg(cells_.cells.size()),
                        none);
            // OK is disabled while the settings make no cell; a name pattern problem is caught
            // later, in accept.
            button_box->button(QDialogButtonBox::Ok)->setEnabled(!none);
            // The preview runs only when the cells differ from the last ones sent, so a change
            // that leaves the cells the same sends nothing, and an empty list goes out once when
            // the settings stop making cells.
            if (preview_ && cells_.cells != previewed_) {
                previewed_ = cells_.cells;
                preview_(previewed_);
            }
        },
        [](const QString& text, const QString& trace) {
            LOG_ERROR(QStringLiteral("网格预览失败: %1").arg(text) + trace);
        });
}

void GridDialog::accept()
{
    // Returning without calling the base accept keeps the dialog open, for instance when OK is
    // pressed while the name pattern has a problem.
    if (cells_.cells.isEmpty() || !name_pattern_field->problem().isEmpty())
        return;
    // The choice pairs the current settings with the cells of the last refresh and the pattern
    // text as typed.
    choice_ = GridChoice{settings(), cells_.cells, name_pattern_field->edit->text()};
    QDialog::accept();
}

void GridDialog::done(int result)
{
    // done runs for every way out, OK, Cancel or closing the window, so any non-accepted result
    // drops a choice left from before.
    if (result != QDialog::Accepted)
        choice_.reset();
    // The empty preview goes out only if something was shown; previewed_ is cleared first so it
    // matches what the caller is left showing.
    if (preview_ && !previewed_.isEmpty()) {
        previewed_.clear();
        guarded(
            "GridDialog::done", [this] { preview_({}); },
            [](const QString& text, const QString& trace) {
                LOG_ERROR(QStringLiteral("网格预览失败: %1").arg(text) + trace);
            });
    }
    QDialog::done(result);
}
