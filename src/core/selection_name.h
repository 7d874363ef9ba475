#pragma once

#include "template_text.h"

#include <QPoint>
#include <QRectF>
#include <QString>
#include <QVector>

// What a selection's name may be, and the names the generators give.
//
// A name is any text a user types into 选区属性 名称, empty meaning none,
// except: a "/" (a name may become a folder of a naming template, and "/"
// would make it two), control characters (U+0000..U+001F, U+007F..U+009F),
// more than MAX_SELECTION_NAME_BYTES bytes in UTF-8 (the longest file name
// of the usual file systems) and text of blanks only (U+3000 and U+00A0
// counted as blanks). Names are labels too (the categories of a COCO file,
// the classes of a YOLO folder), so the characters Windows keeps out of file
// names are allowed here; a naming template that writes them into a file
// name refuses them there (name_template.h).

constexpr int MAX_SELECTION_NAME_BYTES = 255;

// Why text cannot be a name, as the rest of a sentence about it: "含有 /",
// "含有控制字符 U+0009", "过长 (300 字节，最多 255 字节)", "只有空格"; empty when
// it can (the empty text included).
QString selection_name_problem(const QString& text);

// The message naming the selection by its number (from 1):
// "第 3 个选区的名称含有 /"; empty when the name is sound.
QString selection_name_error(const QString& text, int number);

// The name patterns of the generators: "cell_{row}_{col}" for the grid,
// "region_{n}" for detection. {n} is the selection's number among those the
// generator made, from 1; {row} and {col} the grid cell's row and column,
// from 1 (detection has neither). Numbers may be zero-padded ({row:02}).
// The empty pattern gives no names, which is what the generators give unless
// the user asks for names.
extern const QString GRID_NAME_PATTERN_EXAMPLE;   // "cell_{row}_{col}"
extern const QString REGION_NAME_PATTERN_EXAMPLE; // "region_{n}"

enum class NamePatternKind { Grid, Regions };

class NamePattern
{
public:
    // Checks everything a rendered name could break: no unknown placeholder
    // or lone brace, no "/" or control character, not blanks only, and short
    // enough that no numbers can make a name over MAX_SELECTION_NAME_BYTES.
    // Throws AppError "名称模式…".
    static NamePattern parse(const QString& text, NamePatternKind kind);

    const QString& text() const { return text_; }
    bool is_empty() const { return parts_.isEmpty(); }
    // A sound selection name (see parse); row and col are ignored by a
    // pattern without them.
    QString render(int n, int row = 0, int col = 0) const;

private:
    QString text_;
    QVector<TemplatePart> parts_;
};

// The row and column (x = column, y = row, both from 1) of each cell of a
// grid, the cells in reading order as grid_cells() gives them: a row is the
// run of cells that share a top edge.
QVector<QPoint> grid_cell_positions(const QVector<QRectF>& cells);
