#pragma once

#include "grid.h"

#include <QDialog>
#include <QRectF>
#include <QSize>
#include <QVector>

#include <functional>
#include <optional>

class QComboBox;
class QDialogButtonBox;
class NamePatternField;
class QLabel;
class QRadioButton;
class QSpinBox;

// What the grid dialog hands back on OK.
struct GridChoice
{
    GridSettings settings;
    QVector<QRectF> cells; // reading order, image pixels
    QString name_pattern; // the selections' names (selection_name.h); empty: none
};

// 网格选区: collects a GridSettings for an image of a given size. It only
// collects; the window draws the preview and places the selections.
//
// preview is called with the proposed cells whenever they change (once at
// opening), with an empty list while the settings make no cell, and with an
// empty list when the dialog closes, OK or Cancel, so that the window's
// preview items go away.
class GridDialog : public QDialog
{
    Q_OBJECT

public:
    using Preview = std::function<void(const QVector<QRectF>&)>;

    GridDialog(const QSize& image_size, const GridSettings& initial, Preview preview, QWidget* parent = nullptr);

    // The settings the controls show, and the cells it makes on the image.
    GridSettings settings() const;
    const GridCells& cells() const { return cells_; }
    // Set by an accepted dialog; empty after Cancel.
    const std::optional<GridChoice>& choice() const { return choice_; }

    void accept() override;
    void done(int result) override;

    QRadioButton* by_count_radio = nullptr;
    QRadioButton* by_size_radio = nullptr;
    QSpinBox* rows_spin = nullptr;
    QSpinBox* columns_spin = nullptr;
    QSpinBox* cell_width_spin = nullptr;
    QSpinBox* cell_height_spin = nullptr;
    QSpinBox* offset_x_spin = nullptr;
    QSpinBox* offset_y_spin = nullptr;
    QSpinBox* gap_x_spin = nullptr;
    QSpinBox* gap_y_spin = nullptr;
    QComboBox* shape_combo = nullptr;
    QSpinBox* radius_spin = nullptr;
    QComboBox* remainder_combo = nullptr;
    QLabel* status_label = nullptr;
    QDialogButtonBox* button_box = nullptr;
    NamePatternField* name_pattern_field = nullptr;

private:
    QWidget* build_size_box(const GridSettings& initial);
    QWidget* build_spacing_box(const GridSettings& initial);
    QWidget* build_shape_box(const GridSettings& initial);
    void refresh();

    QSize image_size_;
    Preview preview_;
    GridCells cells_;
    QVector<QRectF> previewed_;
    std::optional<GridChoice> choice_;
};
