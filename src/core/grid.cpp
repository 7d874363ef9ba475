/*
 * Turns grid settings into whole-pixel cell rectangles and converts the settings to and from the
 * --grid option text. grid_cells first checks the settings on their own, then plans each axis
 * independently with plan_axis into a count, a cell length and a leftover. It multiplies the two
 * axis counts, lays the cells out in reading order and shrinks each one to a centred square for
 * square-like shapes. parse_grid_option reads the keys through an OptionReader within the same
 * ranges, and format_grid_option writes every key back.
 */
#include "grid.h"

#include "shapes.h"
#include "option_text.h"

#include <algorithm>

namespace {

// One axis of the grid: how many cells, their size, and what the last one
// gains when the remainder is stretched.
struct AxisPlan
{
    // Cells on this axis.
    qint64 count = 0;
    // Length of every cell before the stretch.
    qint64 cell = 0;
    // Pixels added to the last cell only; stays 0 under Leave.
    qint64 extra = 0;
    // Non-empty when the axis can hold no cell; the other fields are then not meaningful.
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

// count_or_cell is the cell count in RowsColumns mode and the cell length in CellSize mode.
AxisPlan plan_axis(const GridSettings& settings, qint64 image_length, qint64 count_or_cell, qint64 offset, qint64 gap,
                   const AxisWords& words)
{
    AxisPlan plan;
    const QString length = QString::fromUtf8(words.length);
    const QString unit = QString::fromUtf8(words.unit);
    // An offset at or past the edge leaves no pixel, in either mode.
    if (offset >= image_length) {
        plan.reason = QStringLiteral("偏移 %1 超出图片%2 %3").arg(offset).arg(length).arg(image_length);
        return plan;
    }
    qint64 room = 0;
    if (settings.mode == GridMode::RowsColumns) {
        plan.count = count_or_cell;
        // Length left for the cells after the offset and the count - 1 gaps. For example, width
        // 100, offset 10, 3 columns, gap 5: room 80, cell 26, and 2 pixels remain.
        room = image_length - offset - (plan.count - 1) * gap;
        if (room < plan.count) {
            // The smallest image length that gives each cell one pixel; with offset 10, 3 columns
            // and gap 5 that is 23.
            const qint64 needed = offset + plan.count + (plan.count - 1) * gap;
            plan.reason = QStringLiteral("%1不足：%2 %3至少需要 %4 像素，图片%1只有 %5 像素")
                              .arg(length)
                              .arg(plan.count)
                              .arg(unit)
                              .arg(needed)
                              .arg(image_length);
            return plan;
        }
        plan.cell = room / plan.count;
        room -= plan.cell * plan.count;
    } else {
        plan.cell = count_or_cell;
        room = image_length - offset;
        if (room < plan.cell) {
            plan.reason = QStringLiteral("单元格%1 %2 大于可用%1 %3（图片%1减去偏移）")
                              .arg(length)
                              .arg(plan.cell)
                              .arg(room);
            return plan;
        }
        // Adding one gap counts a trailing gap that the last cell does not need. For example, room
        // 90, cell 30, gap 5: 95 / 35 = 2 cells, leaving 90 - 60 - 5 = 25. Since room >= cell
        // here, count is at least 1.
        plan.count = (room + gap) / (plan.cell + gap);
        room -= plan.count * plan.cell + (plan.count - 1) * gap;
    }
    if (settings.remainder == GridRemainder::Stretch)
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

// shape_type is compared as stored, not through grid_shape_type.
bool GridSettings::operator==(const GridSettings& o) const
{
    return mode == o.mode && rows == o.rows && columns == o.columns && cell_width == o.cell_width
           && cell_height == o.cell_height && offset_x == o.offset_x && offset_y == o.offset_y
           && gap_x == o.gap_x && gap_y == o.gap_y && shape_type == o.shape_type
           && corner_radius == o.corner_radius && remainder == o.remainder;
}

QString grid_shape_type(const GridSettings& settings)
{
    return settings.shape_type.isEmpty() ? SHAPE_RECT : settings.shape_type;
}

// Checks that need no image, so they can be reported before any image is known. For example, 200
// rows by 100 columns is 20000 cells, which is over MAX_GRID_CELLS.
QString grid_settings_problem(const GridSettings& settings)
{
    if (settings.mode == GridMode::RowsColumns) {
        if (!in_range(settings.rows, 1, MAX_GRID_COUNT) || !in_range(settings.columns, 1, MAX_GRID_COUNT))
            return QStringLiteral("行数和列数应为 1 到 %1").arg(MAX_GRID_COUNT);
        const qint64 count = qint64(settings.rows) * settings.columns;
        if (count > MAX_GRID_CELLS)
            return QStringLiteral("网格共 %1 个单元格，超过上限 %2 个").arg(count).arg(MAX_GRID_CELLS);
    } else if (!in_range(settings.cell_width, 1, MAX_GRID_LENGTH)
               || !in_range(settings.cell_height, 1, MAX_GRID_LENGTH)) {
        return QStringLiteral("单元格宽度和高度应为 1 到 %1 像素").arg(MAX_GRID_LENGTH);
    }
    if (!in_range(settings.offset_x, 0, MAX_GRID_LENGTH) || !in_range(settings.offset_y, 0, MAX_GRID_LENGTH)
        || !in_range(settings.gap_x, 0, MAX_GRID_LENGTH) || !in_range(settings.gap_y, 0, MAX_GRID_LENGTH))
        return QStringLiteral("偏移和间距应为 0 到 %1 像素").arg(MAX_GRID_LENGTH);
    if (!in_range(settings.corner_radius, 0, MAX_GRID_LENGTH))
        return QStringLiteral("圆角半径应为 0 到 %1 像素").arg(MAX_GRID_LENGTH);
    // An empty shape_type passes, as grid_shape_type maps it to SHAPE_RECT.
    if (!SHAPE_TYPES.contains(grid_shape_type(settings)))
        return QStringLiteral("未知的形状类型：%1").arg(settings.shape_type);
    return QString();
}

GridCells grid_cells(const GridSettings& settings, const QSize& image_size)
{
    GridCells result;
    if (image_size.isEmpty()) {
        result.reason = QStringLiteral("没有图片");
        return result;
    }
    result.reason = grid_settings_problem(settings);
    if (!result.reason.isEmpty())
        return result;

    const bool by_count = settings.mode == GridMode::RowsColumns;
    // Both axes are planned before either reason is looked at; the horizontal reason is reported
    // when both fail.
    const AxisPlan across = plan_axis(settings, image_size.width(), by_count ? settings.columns : settings.cell_width,
                                      settings.offset_x, settings.gap_x, HORIZONTAL);
    const AxisPlan down = plan_axis(settings, image_size.height(), by_count ? settings.rows : settings.cell_height,
                                    settings.offset_y, settings.gap_y, VERTICAL);
    result.reason = !across.reason.isEmpty() ? across.reason : down.reason;
    if (!result.reason.isEmpty())
        return result;
    // In CellSize mode the count is known only after planning, hence this second limit check. The
    // product is taken in qint64, so two large axis counts are compared without overflowing.
    const qint64 count = across.count * down.count;
    if (count > MAX_GRID_CELLS) {
        result.reason = QStringLiteral("网格共 %1 个单元格，超过上限 %2 个").arg(count).arg(MAX_GRID_CELLS);
        return result;
    }

    const bool square = is_square_like(grid_shape_type(settings));
    // Safe to narrow, since count is at most MAX_GRID_CELLS here.
    result.cells.reserve(int(count));
    for (qint64 row = 0; row < down.count; ++row) {
        const qint64 top = settings.offset_y + row * (down.cell + settings.gap_y);
        const qint64 height = down.cell + (row == down.count - 1 ? down.extra : 0);
        for (qint64 column = 0; column < across.count; ++column) {
            const qint64 left = settings.offset_x + column * (across.cell + settings.gap_x);
            const qint64 width = across.cell + (column == across.count - 1 ? across.extra : 0);
            if (!square) {
                result.cells.append(QRectF(left, top, width, height));
                continue;
            }
            const qint64 side = std::min(width, height);
            // Integer division rounds the margin down. For example, width 30 and height 23 give
            // side 23 and a left shift of 3.
            result.cells.append(QRectF(left + (width - side) / 2, top + (height - side) / 2, side, side));
        }
    }
    return result;
}

GridOption parse_grid_option(const QString& text)
{
    GridOption out;
    GridSettings& settings = out.settings;
    OptionReader reader(QStringLiteral("网格参数"), text,
                        {QStringLiteral("rows"), QStringLiteral("cols"), QStringLiteral("cell"),
                         QStringLiteral("offset"), QStringLiteral("gap"), QStringLiteral("shape"),
                         QStringLiteral("radius"), QStringLiteral("remainder")});
    // The mode follows from which keys are present; rows or cols selects RowsColumns.
    const bool by_count = reader.has(QStringLiteral("rows")) || reader.has(QStringLiteral("cols"));
    if (by_count && reader.has(QStringLiteral("cell")))
        reader.fail(QStringLiteral("cell 不能与 rows、cols 同时使用"));
    else if (by_count && !(reader.has(QStringLiteral("rows")) && reader.has(QStringLiteral("cols"))))
        reader.fail(QStringLiteral("rows 和 cols 需要同时给出"));
    else if (!by_count && !reader.has(QStringLiteral("cell")))
        reader.fail(QStringLiteral("需要 rows 和 cols，或者 cell"));

    settings.mode = by_count ? GridMode::RowsColumns : GridMode::CellSize;
    // The fields of the unused mode keep GridSettings' defaults.
    settings.rows = reader.whole(QStringLiteral("rows"), 1, MAX_GRID_COUNT, settings.rows);
    settings.columns = reader.whole(QStringLiteral("cols"), 1, MAX_GRID_COUNT, settings.columns);
    const QSize cell =
        reader.pair(QStringLiteral("cell"), 1, MAX_GRID_LENGTH, QSize(settings.cell_width, settings.cell_height));
    settings.cell_width = cell.width();
    settings.cell_height = cell.height();
    const QSize offset = reader.pair(QStringLiteral("offset"), 0, MAX_GRID_LENGTH, QSize(0, 0));
    settings.offset_x = offset.width();
    settings.offset_y = offset.height();
    const QSize gap = reader.pair(QStringLiteral("gap"), 0, MAX_GRID_LENGTH, QSize(0, 0));
    settings.gap_x = gap.width();
    settings.gap_y = gap.height();
    settings.shape_type =
        shape_type_from_name(reader.word(QStringLiteral("shape"), SHAPE_NAMES, QStringLiteral("rectangle")));
    settings.corner_radius = reader.whole(QStringLiteral("radius"), 0, MAX_GRID_LENGTH, 0);
    const QString remainder =
        reader.word(QStringLiteral("remainder"), {QStringLiteral("leave"), QStringLiteral("stretch")},
                    QStringLiteral("leave"));
    settings.remainder = remainder == QLatin1String("stretch") ? GridRemainder::Stretch : GridRemainder::Leave;
    // The settings-wide check (shape type, cell count) runs only when reading succeeded.
    if (reader.ok())
        reader.fail(grid_settings_problem(settings));
    out.error = reader.error();
    return out;
}

QString format_grid_option(const GridSettings& settings)
{
    // Only the active mode's keys are written, so parse_grid_option reads back the same mode.
    const QString mode = settings.mode == GridMode::RowsColumns
                             ? QStringLiteral("rows=%1,cols=%2").arg(settings.rows).arg(settings.columns)
                             : QStringLiteral("cell=%1x%2").arg(settings.cell_width).arg(settings.cell_height);
    return mode
           + QStringLiteral(",offset=%1x%2,gap=%3x%4,shape=%5,radius=%6,remainder=%7")
                 .arg(settings.offset_x)
                 .arg(settings.offset_y)
                 .arg(settings.gap_x)
                 .arg(settings.gap_y)
                 .arg(shape_name(grid_shape_type(settings)))
                 .arg(settings.corner_radius)
                 .arg(remainder_name(settings.remainder));
}
