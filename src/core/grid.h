#pragma once

#include <QRectF>
#include <QSize>
#include <QString>
#include <QVector>

// The grid generator: equal cells laid over the image, as selections.
//
// Every length is a whole number of image pixels, and so is every cell: a
// sprite sheet is cut on pixel boundaries.
//
// - Rows x columns: the width left after the offset and the gaps between
//   columns, (image width - offset x - (columns - 1) * gap x), is divided by
//   the number of columns and rounded down; so for the height. The pixels the
//   rounding leaves (fewer than one per column) are the remainder.
// - Cell size: cells of the given size are laid from the offset, one gap
//   apart, as many as fit whole; a cell that would cross the right or bottom
//   edge is dropped. What is left after the last whole cell is the remainder.
// - Remainder: Leave keeps it empty at the right and the bottom; Stretch
//   widens the cells of the last column and heightens those of the last row
//   so that the grid reaches the image's right and bottom edges.
// - Square-like types (正方形, 圆形) keep width = height: each cell holds the
//   largest square that fits, centred in it (the left and top margins rounded
//   down).
// - Cells come in reading order: rows top to bottom, each left to right.
enum class GridMode { RowsColumns, CellSize };
enum class GridRemainder { Leave, Stretch };

struct GridSettings
{
    GridMode mode = GridMode::RowsColumns;
    int rows = 2;
    int columns = 2;
    int cell_width = 64;
    int cell_height = 64;
    int offset_x = 0;
    int offset_y = 0;
    int gap_x = 0;
    int gap_y = 0;
    QString shape_type; // one of SHAPE_TYPES; empty means 矩形
    // Drawn and exported for 矩形 and 正方形 only, as every selection's.
    int corner_radius = 0;
    GridRemainder remainder = GridRemainder::Leave;

    bool operator==(const GridSettings& other) const;
    bool operator!=(const GridSettings& other) const { return !(*this == other); }
};

// The most cells one grid may make, the most selections a layout holds.
constexpr int MAX_GRID_CELLS = 10000;
// The largest count, length, gap, offset and radius a grid accepts.
constexpr int MAX_GRID_COUNT = MAX_GRID_CELLS;
constexpr int MAX_GRID_LENGTH = 1000000;

// The shape type the settings stands for: its shape_type, or 矩形 when empty.
QString grid_shape_type(const GridSettings& settings);

// Why the settings can make no grid on any image (a count, size or length out of
// its range, an unknown shape type); empty when it is sound.
QString grid_settings_problem(const GridSettings& settings);

struct GridCells
{
    QVector<QRectF> cells; // whole-pixel rectangles in image pixels, reading order
    QString reason;        // why there are none; empty when there are cells
};

// The cells of settings on an image of image_size. No cells, and a reason the
// dialog shows, for an empty image, an unsound settings, offsets and gaps that
// leave no room for a cell, or more than MAX_GRID_CELLS cells.
GridCells grid_cells(const GridSettings& settings, const QSize& image_size);

// The option text of --grid (and of the remembered dialog settings):
//   rows=R,cols=C | cell=WxH   exactly one of the two modes
//   offset=XxY or offset=N     default 0
//   gap=HxV or gap=N           horizontal x vertical, default 0
//   shape=square|rectangle|circle      default rectangle
//   radius=N                   default 0
//   remainder=leave|stretch    default leave
// e.g. "rows=3,cols=4,gap=8x8,offset=10x10,shape=rectangle,radius=0,remainder=stretch".
struct GridOption
{
    GridSettings settings;
    QString error; // empty when the text was understood
};
GridOption parse_grid_option(const QString& text);
// The text that parse_grid_option reads back as settings (every key written).
QString format_grid_option(const GridSettings& settings);
