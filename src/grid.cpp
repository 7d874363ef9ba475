/*
 * Lays a grid of cells over an image and reads and writes its option text. grid_cells rejects an
 * empty image and any spec grid_spec_problem refuses, plans each axis with plan_axis (splitting
 * the room among a given count, or fitting as many fixed cells as the room holds), then builds the
 * rectangles row by row, the last row and column taking the leftover when the remainder stretches.
 * Square-like shapes get the largest centred square of each cell. parse_grid_option reads
 * key=value text through OptionReader and runs the same spec check, and format_grid_option writes
 * a spec back with those keys.
 */
#include "grid.h"

#include "config.h"
#include "option_text.h"

#include <algorithm>

namespace {

// One axis of the grid: how many cells, their size, and what the last one
// gains when the remainder is stretched.
struct AxisPlan
{
    qint64 count = 0;
    qint64 cell = 0;
    qint64 extra = 0;
    // Non-empty when the axis cannot hold the grid; count, cell and extra are then not to be used.
    QString reason;
};

// The words a reason uses for one axis.
struct AxisWords
{
    const char* length; // 宽度 / 高度
    const char* unit;   // 列 / 行
};
const AxisWords HORIZONTAL = {"宽度", "列"};
const AxisWords VERTICAL = {"高度", "行"};

AxisPlan plan_axis(const GridSpec& spec, qint64 image_length, qint64 count_or_cell, qint64 offset, qint64 gap,
                   const AxisWords& words)
{
    AxisPlan plan;
    const QString length = QString::fromUtf8(words.length);
    const QString unit = QString::fromUtf8(words.unit);
    // An offset equal to the length leaves no pixel at all, so it fails here before either mode
    // computes anything.
    if (offset >= image_length) {
        plan.reason = QStringLiteral("偏移 %1 超出图片%2 %3").arg(offset).arg(length).arg(image_length);
        return plan;
    }
    qint64 room = 0;
    if (spec.mode == GridMode::RowsColumns) {
        plan.count = count_or_cell;
        // The room for the cells alone: width 100, offset 10, 3 columns and gap 5 leave 100 - 10 -
        // 2 × 5 = 80.
        room = image_length - offset - (plan.count - 1) * gap;
        // Every cell needs at least one pixel, hence room below count fails.
        if (room < plan.count) {
            const qint64 needed = offset + plan.count + (plan.count - 1) * gap;
            plan.reason = QStringLiteral("%1不足：%2 %3至少需要 %4 像素，图片%1只有 %5 像素")
                              .arg(length)
                              .arg(plan.count)
                              .arg(unit)
                              .arg(needed)
                              .arg(image_length);
            return plan;
        }
        // Continuing the example, 80 / 3 gives cells of 26, and room keeps the 2 pixels left over.
        plan.cell = room / plan.count;
        room -= plan.cell * plan.count;
    } else {
        plan.cell = count_or_cell;
        room = image_length - offset;
        // room of at least one cell makes the count below at least 1.
        if (room < plan.cell) {
            plan.reason = QStringLiteral("单元格%1 %2 大于可用%1 %3（图片%1减去偏移）")
                              .arg(length)
                              .arg(plan.cell)
                              .arg(room);
            return plan;
        }
        // Each cell but the last is followed by a gap, hence (room + gap) / (cell + gap): width
        // 110, cell 30, gap 5 give 115 / 35 = 3 cells, using 3 × 30 + 2 × 5 = 100 and leaving 10.
        plan.count = (room + gap) / (plan.cell + gap);
        room -= plan.count * plan.cell + (plan.count - 1) * gap;
    }
    // With Leave the leftover stays outside the grid, after the last cell.
    if (spec.remainder == GridRemainder::Stretch)
        plan.extra = room;
    return plan;
}

bool in_range(int value, int lo, int hi)
{
    return value >= lo && value <= hi;
}

QString remainder_name(GridRemainder remainder)
{
    return remainder == GridRemainder::Stretch ? QStringLiteral("stretch") : QStringLiteral("leave");
}

} // namespace

bool GridSpec::operator==(const GridSpec& o) const
{
    // shape_type is compared as stored, so an empty type and SHAPE_RECT count as different specs
    // here although grid_shape_type treats them alike.
    return mode == o.mode && rows == o.rows && columns == o.columns && cell_width == o.cell_width
           && cell_height == o.cell_height && offset_x == o.offset_x && offset_y == o.offset_y
           && gap_x == o.gap_x && gap_y == o.gap_y && shape_type == o.shape_type
           && corner_radius == o.corner_radius && remainder == o.remainder;
}

QString grid_shape_type(const GridSpec& spec)
{
    // An empty shape type means a rectangle.
    return spec.shape_type.isEmpty() ? SHAPE_RECT : spec.shape_type;
}

QString grid_spec_problem(const GridSpec& spec)
{
    // Counts are checked only in RowsColumns mode and cell sizes only in CellSize mode; the other
    // pair is not looked at.
    if (spec.mode == GridMode::RowsColumns) {
        if (!in_range(spec.rows, 1, MAX_GRID_COUNT) || !in_range(spec.columns, 1, MAX_GRID_COUNT))
            return QStringLiteral("行数和列数应为 1 到 %1").arg(MAX_GRID_COUNT);
        // Multiplied in 64 bits, so two counts at their limit cannot overflow before the cap is
        // compared.
        const qint64 count = qint64(spec.rows) * spec.columns;
        if (count > MAX_GRID_CELLS)
            return QStringLiteral("网格共 %1 个单元格，超过上限 %2 个").arg(count).arg(MAX_GRID_CELLS);
    } else if (!in_range(spec.cell_width, 1, MAX_GRID_LENGTH)
               || !in_range(spec.cell_height, 1, MAX_GRID_LENGTH)) {
        return QStringLiteral("单元格宽度和高度应为 1 到 %1 像素").arg(MAX_GRID_LENGTH);
    }
    if (!in_range(spec.offset_x, 0, MAX_GRID_LENGTH) || !in_range(spec.offset_y, 0, MAX_GRID_LENGTH)
        || !in_range(spec.gap_x, 0, MAX_GRID_LENGTH) || !in_range(spec.gap_y, 0, MAX_GRID_LENGTH))
        return QStringLiteral("偏移和间距应为 0 到 %1 像素").arg(MAX_GRID_LENGTH);
    if (!in_range(spec.corner_radius, 0, MAX_GRID_LENGTH))
        return QStringLiteral("圆角半径应为 0 到 %1 像素").arg(MAX_GRID_LENGTH);
    if (!SHAPE_TYPES.contains(grid_shape_type(spec)))
        return QStringLiteral("未知的形状类型：%1").arg(spec.shape_type);
    return QString();
}

GridCells grid_cells(const GridSpec& spec, const QSize& image_size)
{
    GridCells result;
    // A side of 0 or less gives no cells and this reason before the spec is even checked.
    if (image_size.isEmpty()) {
        result.reason = QStringLiteral("没有图片");
        return result;
    }
    result.reason = grid_spec_problem(spec);
    if (!result.reason.isEmpty())
        return result;

    const bool by_count = spec.mode == GridMode::RowsColumns;
    const AxisPlan across = plan_axis(spec, image_size.width(), by_count ? spec.columns : spec.cell_width,
                                      spec.offset_x, spec.gap_x, HORIZONTAL);
    const AxisPlan down = plan_axis(spec, image_size.height(), by_count ? spec.rows : spec.cell_height,
                                    spec.offset_y, spec.gap_y, VERTICAL);
    // When both axes fail, the horizontal reason is the one reported.
    result.reason = !across.reason.isEmpty() ? across.reason : down.reason;
    if (!result.reason.isEmpty())
        return result;
    const qint64 count = across.count * down.count;
    // In CellSize mode the counts come from the image, so the cap is checked again: a 1x1 cell on
    // a large image can pass MAX_GRID_CELLS.
    if (count > MAX_GRID_CELLS) {
        result.reason = QStringLiteral("网格共 %1 个单元格，超过上限 %2 个").arg(count).arg(MAX_GRID_CELLS);
        return result;
    }

    const bool square = is_square_like(grid_shape_type(spec));
    result.cells.reserve(int(count));
    for (qint64 row = 0; row < down.count; ++row) {
        // Rows step by cell plus gap from the offset; the last row's extra only makes it taller
        // and moves no other row.
        const qint64 top = spec.offset_y + row * (down.cell + spec.gap_y);
        const qint64 height = down.cell + (row == down.count - 1 ? down.extra : 0);
        for (qint64 column = 0; column < across.count; ++column) {
            const qint64 left = spec.offset_x + column * (across.cell + spec.gap_x);
            const qint64 width = across.cell + (column == across.count - 1 ? across.extra : 0);
            if (!square) {
                result.cells.append(QRectF(left, top, width, height));
                continue;
            }
            // Width 30 and height 20 give a side of 20, placed (30 - 20) / 2 = 5 pixels in from
            // the left; an odd difference rounds the half down.
            const qint64 side = std::min(width, height);
            result.cells.append(QRectF(left + (width - side) / 2, top + (height - side) / 2, side, side));
        }
    }
    return result;
}

GridOption parse_grid_option(const QString& text)
{
    GridOption out;
    GridSpec& spec = out.spec;
    OptionReader reader(QStringLiteral("网格参数"), text,
                        {QStringLiteral("rows"), QStringLiteral("cols"), QStringLiteral("cell"),
                         QStringLiteral("offset"), QStringLiteral("gap"), QStringLiteral("shape"),
                         QStringLiteral("radius"), QStringLiteral("remainder")});
    // Either rows or cols selects the count mode; the branches below reject mixing it with cell,
    // giving only one of rows and cols, and giving neither mode.
    const bool by_count = reader.has(QStringLiteral("rows")) || reader.has(QStringLiteral("cols"));
    if (by_count && reader.has(QStringLiteral("cell")))
        reader.fail(QStringLiteral("cell 不能与 rows、cols 同时使用"));
    else if (by_count && !(reader.has(QStringLiteral("rows")) && reader.has(QStringLiteral("cols"))))
        reader.fail(QStringLiteral("rows 和 cols 需要同时给出"));
    else if (!by_count && !reader.has(QStringLiteral("cell")))
        reader.fail(QStringLiteral("需要 rows 和 cols，或者 cell"));

    spec.mode = by_count ? GridMode::RowsColumns : GridMode::CellSize;
    // Keys not given keep the spec's starting values for rows, cols and cell, and 0 for offset,
    // gap and radius.
    spec.rows = reader.whole(QStringLiteral("rows"), 1, MAX_GRID_COUNT, spec.rows);
    spec.columns = reader.whole(QStringLiteral("cols"), 1, MAX_GRID_COUNT, spec.columns);
    const QSize cell =
        reader.pair(QStringLiteral("cell"), 1, MAX_GRID_LENGTH, QSize(spec.cell_width, spec.cell_height));
    spec.cell_width = cell.width();
    spec.cell_height = cell.height();
    const QSize offset = reader.pair(QStringLiteral("offset"), 0, MAX_GRID_LENGTH, QSize(0, 0));
    spec.offset_x = offset.width();
    spec.offset_y = offset.height();
    const QSize gap = reader.pair(QStringLiteral("gap"), 0, MAX_GRID_LENGTH, QSize(0, 0));
    spec.gap_x = gap.width();
    spec.gap_y = gap.height();
    // The shape defaults to "rectangle" when not given.
    spec.shape_type =
        shape_type_from_name(reader.word(QStringLiteral("shape"), SHAPE_NAMES, QStringLiteral("rectangle")));
    spec.corner_radius = reader.whole(QStringLiteral("radius"), 0, MAX_GRID_LENGTH, 0);
    const QString remainder =
        reader.word(QStringLiteral("remainder"), {QStringLiteral("leave"), QStringLiteral("stretch")},
                    QStringLiteral("leave"));
    spec.remainder = remainder == QLatin1String("stretch") ? GridRemainder::Stretch : GridRemainder::Leave;
    // The whole spec is checked only when the keys themselves parsed, so a parse error is not
    // replaced by a spec error.
    if (reader.ok())
        reader.fail(grid_spec_problem(spec));
    out.error = reader.error();
    return out;
}

QString format_grid_option(const GridSpec& spec)
{
    // Only the keys of the spec's mode are written, so the text never mixes rows and cols with
    // cell, which parse_grid_option refuses.
    const QString mode = spec.mode == GridMode::RowsColumns
                             ? QStringLiteral("rows=%1,cols=%2").arg(spec.rows).arg(spec.columns)
                             : QStringLiteral("cell=%1x%2").arg(spec.cell_width).arg(spec.cell_height);
    return mode
           + QStringLiteral(",offset=%1x%2,gap=%3x%4,shape=%5,radius=%6,remainder=%7")
                 .arg(spec.offset_x)
                 .arg(spec.offset_y)
                 .arg(spec.gap_x)
                 .arg(spec.gap_y)
                 .arg(shape_name(grid_shape_type(spec)))
                 .arg(spec.corner_radius)
                 .arg(remainder_name(spec.remainder));
}
