/*
 * Checks selection names and name patterns, and renders the names the generators give.
 * selection_name_problem checks a finished name. NamePattern::parse splits a pattern with
 * scan_template, using a vocabulary of {n} alone, or {row}, {col} and {n} for grids. It then
 * applies the same checks to the pattern's literal text and bounds the longest name it could
 * render. render fills in the tokens with padded numbers, and grid_cell_positions gives the row
 * and column for each grid cell.
 */
#include "selection_name.h"

#include "errors.h"

#include <algorithm>

const QString GRID_NAME_PATTERN_EXAMPLE = QStringLiteral("cell_{row}_{col}");
const QString REGION_NAME_PATTERN_EXAMPLE = QStringLiteral("region_{n}");

namespace {

// The most characters one number token adds: ten digits and a sign (more
// than the widest padding, 9).
constexpr int MAX_NUMBER_CHARS = 11;

QString control_problem(const QString& text)
{
    // Only the first control character is reported, as its code in upper-case hexadecimal padded
    // to four digits.
    const auto found =
        std::find_if(text.begin(), text.end(), [](QChar c) { return c.category() == QChar::Other_Control; });
    if (found == text.end())
        return QString();
    return QStringLiteral("含有控制字符 U+%1")
        .arg(QString::number(found->unicode(), 16).toUpper().rightJustified(4, QLatin1Char('0')));
}

TemplateVocabulary pattern_vocabulary(NamePatternKind kind)
{
    TemplateVocabulary vocabulary;
    vocabulary.what = QStringLiteral("名称模式");
    vocabulary.tokens = kind == NamePatternKind::Grid
                            ? QStringList{QStringLiteral("row"), QStringLiteral("col"), QStringLiteral("n")}
                            : QStringList{QStringLiteral("n")};
    // Every token is also listed among the numbers, and render fills each with padded_number.
    vocabulary.numbers = vocabulary.tokens;
    return vocabulary;
}

} // namespace

QString selection_name_problem(const QString& text)
{
    if (text.contains(QLatin1Char('/')))
        return QStringLiteral("含有 /");
    const QString control = control_problem(text);
    if (!control.isEmpty())
        return control;
    // The limit counts UTF-8 bytes, not characters, so a CJK character counts as three.
    const int bytes = text.toUtf8().size();
    if (bytes > MAX_SELECTION_NAME_BYTES)
        return QStringLiteral("过长 (%1 字节，最多 %2 字节)").arg(bytes).arg(MAX_SELECTION_NAME_BYTES);
    // Empty text passes; only non-empty text that trims to nothing is refused.
    if (!text.isEmpty() && text.trimmed().isEmpty())
        return QStringLiteral("只有空格");
    return QString();
}

QString selection_name_error(const QString& text, int number)
{
    const QString problem = selection_name_problem(text);
    return problem.isEmpty() ? QString() : QStringLiteral("第 %1 个选区的名称%2").arg(number).arg(problem);
}

NamePattern NamePattern::parse(const QString& text, NamePatternKind kind)
{
    NamePattern pattern;
    pattern.text_ = text;
    pattern.parts_ = scan_template(text, pattern_vocabulary(kind));
    QString literal;
    int tokens = 0;
    for (const TemplatePart& part : pattern.parts_) {
        if (part.is_token())
            ++tokens;
        else
            literal += part.literal;
    }
    const auto refuse = [](const QString& problem) {
        throw AppError(QStringLiteral("名称模式%1").arg(problem));
    };
    if (literal.contains(QLatin1Char('/')))
        refuse(QStringLiteral("含有 /"));
    const QString control = control_problem(literal);
    if (!control.isEmpty())
        refuse(control);
    // Any token yields digits, so the blank check applies only to patterns without tokens.
    if (tokens == 0 && !literal.isEmpty() && literal.trimmed().isEmpty())
        refuse(QStringLiteral("只有空格"));
    // For example, "region_{n}" has 7 literal bytes and one token, so its names reach at most 7 +
    // 11 = 18 bytes.
    const int most = literal.toUtf8().size() + tokens * MAX_NUMBER_CHARS;
    if (most > MAX_SELECTION_NAME_BYTES)
        refuse(QStringLiteral("过长 (生成的名称可达 %1 字节，最多 %2 字节)")
                   .arg(most)
                   .arg(MAX_SELECTION_NAME_BYTES));
    return pattern;
}

QString NamePattern::render(int n, int row, int col) const
{
    QString name;
    for (const TemplatePart& part : parts_) {
        if (!part.is_token())
            name += part.literal;
        else if (part.token == QLatin1String("n"))
            name += padded_number(n, part.width);
        else if (part.token == QLatin1String("row"))
            name += padded_number(row, part.width);
        else
            name += padded_number(col, part.width);
    }
    return name;
}

QVector<QPoint> grid_cell_positions(const QVector<QRectF>& cells)
{
    QVector<QPoint> positions;
    positions.reserve(cells.size());
    int row = 0;
    int col = 0;
    for (int i = 0; i < cells.size(); ++i) {
        // A new row starts at the first cell and wherever a top edge differs exactly from the
        // previous one; incrementing before use makes rows count from 1.
        if (i == 0 || cells.at(i).top() != cells.at(i - 1).top()) {
            ++row;
            col = 0;
        }
        // For example, tops 0, 0 and 50 give (1,1), (2,1) and (1,2).
        positions.append(QPoint(++col, row));
    }
    return positions;
}
