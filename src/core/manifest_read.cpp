/*
 * Parses manifest bytes back into CutRecords and accepts only the exact form serialize_manifest
 * writes. parse_manifest checks the encoding first. split_rows then cuts the text into rows of
 * fields and tracks file lines as it goes. The first row must equal the header built from
 * manifest_columns plus the run's option columns, and record_of turns every later row into a
 * CutRecord. Any problem throws AppError carrying the line number, and a final re-serialization
 * must reproduce the input bytes.
 */
#include "manifest_read.h"

#include "errors.h"
#include "native_names.h"
#include "shapes.h"

#include <cmath>

namespace {

// fields holds each field's text with the outer quotes removed and doubled quotes collapsed to
// one.
struct CsvRow
{
    int line = 0; // where the row starts, from 1
    QStringList fields;
};

[[noreturn]] void refuse_line(int line, const QString& problem)
{
    throw AppError(QStringLiteral("第 %1 行: %2").arg(line).arg(problem));
}

// RFC 4180 as serialize_manifest writes it: CRLF after every row, the last
// one included, so a file cut short is told from a whole one.
QList<CsvRow> split_rows(const QString& text)
{
    QList<CsvRow> rows;
    CsvRow row{1, {}};
    QString field;
    int line = 1;
    int i = 0;
    const int size = text.size();
    // Reads past the end as a null QChar, so the lookaheads at i + 1 need no bounds check.
    const auto at = [&text, size](int k) { return k < size ? text.at(k) : QChar(); };
    while (i < size) {
        // A quoted field runs to its closing quote and may hold commas, CR and LF. For example,
        // "b""c" gives the field b"c, because a doubled quote stands for one quote.
        if (at(i) == QLatin1Char('"')) {
            ++i;
            for (;;) {
                if (i >= size)
                    refuse_line(line, QStringLiteral("引号未闭合"));
                const QChar c = text.at(i);
                if (c == QLatin1Char('"')) {
                    if (at(i + 1) == QLatin1Char('"')) {
                        field += c;
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                // Keeps the line numbers of later rows true to the file when a quoted field spans
                // lines.
                if (c == QLatin1Char('\n'))
                    ++line;
                field += c;
                ++i;
            }
        } else {
            while (i < size && text.at(i) != QLatin1Char(',') && text.at(i) != QLatin1Char('\r')
                   && text.at(i) != QLatin1Char('\n')) {
                if (text.at(i) == QLatin1Char('"'))
                    refuse_line(line, QStringLiteral("未加引号的字段中有引号"));
                field += text.at(i);
                ++i;
            }
        }
        // After a field only a comma, a CRLF pair or the end may follow. A lone CR or LF, or text
        // after a closing quote such as "a"b, falls through to the errors below.
        row.fields << field;
        field.clear();
        if (at(i) == QLatin1Char(',')) {
            ++i;
            continue;
        }
        // A row is stored only when its CRLF is read, so a last row without one never reaches the
        // result.
        if (at(i) == QLatin1Char('\r') && at(i + 1) == QLatin1Char('\n')) {
            i += 2;
            rows << row;
            ++line;
            row = CsvRow{line, {}};
            continue;
        }
        // Ending in the middle of a row means the text was cut short. Empty input never enters the
        // loop and returns no rows.
        if (i >= size)
            refuse_line(line, QStringLiteral("最后一行不完整 (文件被截断?)"));
        refuse_line(line, QStringLiteral("行尾应为 CRLF"));
    }
    return rows;
}

// Requires the canonical spelling of the number: the comparison with QString::number refuses 007,
// +7 and empty text, although toInt would accept the first two.
int whole(const CsvRow& row, int column, const QString& name, int lo)
{
    const QString& text = row.fields.at(column);
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok || value < lo || QString::number(value) != text)
        refuse_line(row.line, QStringLiteral("%1 必须是不小于 %2 的整数: \"%3\"").arg(name).arg(lo).arg(text));
    return value;
}

// The text must equal shortest_decimal of the parsed value, so only that one spelling of each
// number passes. Non-finite values are refused as well.
double real(const CsvRow& row, int column, const QString& name)
{
    const QString& text = row.fields.at(column);
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok || !std::isfinite(value) || shortest_decimal(value) != text)
        refuse_line(row.line, QStringLiteral("%1 不是数字: \"%2\"").arg(name, text));
    return value;
}

// Checks one data row and builds its CutRecord. The fixed columns are read by position, 0 to 12,
// and each option column after them must hold printable_name of the run's value. When n is 0 the
// row is the source image's own record: its type must be empty and its status failed. Cut rows
// need a known type and a non-empty output.
CutRecord record_of(const CsvRow& row, const QList<ManifestColumn>& options)
{
    const QStringList& columns = manifest_columns();
    const int expected = columns.size() + options.size();
    if (row.fields.size() != expected)
        refuse_line(row.line, QStringLiteral("有 %1 个字段，应为 %2 个").arg(row.fields.size()).arg(expected));
    for (int k = 0; k < options.size(); ++k) {
        const QString& value = row.fields.at(columns.size() + k);
        const QString wanted = printable_name(options.at(k).value);
        if (value != wanted)
            refuse_line(row.line, QStringLiteral("%1 应为 \"%2\" (与运行记录相同): \"%3\"")
                                      .arg(options.at(k).name, wanted, value));
    }
    const QStringList& f = row.fields;
    CutRecord record;
    record.source = f.at(0);
    if (record.source.isEmpty())
        refuse_line(row.line, QStringLiteral("source 为空"));
    // The source size is all or nothing: two empty fields leave source_size unset, and two given
    // fields must both be integers of at least 1.
    if (f.at(1).isEmpty() != f.at(2).isEmpty())
        refuse_line(row.line, QStringLiteral("source_width 与 source_height 应同时为空或同时给出"));
    if (!f.at(1).isEmpty())
        record.source_size = QSize(whole(row, 1, columns.at(1), 1), whole(row, 2, columns.at(2), 1));
    record.n = whole(row, 3, columns.at(3), 0);
    if (record.n > 0) {
        record.region.shape_type = shape_type_from_name(f.at(4));
        if (record.region.shape_type.isEmpty())
            refuse_line(row.line, QStringLiteral("type 必须是 square、rectangle 或 circle: \"%1\"").arg(f.at(4)));
    } else if (!f.at(4).isEmpty()) {
        refuse_line(row.line, QStringLiteral("n 为 0 (源图片本身的记录) 时 type 应为空"));
    }
    record.region.x = real(row, 5, columns.at(5));
    record.region.y = real(row, 6, columns.at(6));
    record.region.width = real(row, 7, columns.at(7));
    record.region.height = real(row, 8, columns.at(8));
    record.region.corner_radius = whole(row, 9, columns.at(9), 0);
    record.output = f.at(10);
    if (record.n > 0 && record.output.isEmpty())
        refuse_line(row.line, QStringLiteral("output 为空"));
    const QString& status = f.at(11);
    if (status == cut_status_name(CutStatus::Written))
        record.status = CutStatus::Written;
    else if (status == cut_status_name(CutStatus::Skipped))
        record.status = CutStatus::Skipped;
    else if (status == cut_status_name(CutStatus::Failed))
        record.status = CutStatus::Failed;
    else
        refuse_line(row.line, QStringLiteral("status 必须是 written、skipped 或 failed: \"%1\"").arg(status));
    record.reason = f.at(12);
    if (record.status == CutStatus::Written && !record.reason.isEmpty())
        refuse_line(row.line, QStringLiteral("written 的 reason 应为空"));
    if (record.n == 0 && record.status != CutStatus::Failed)
        refuse_line(row.line, QStringLiteral("n 为 0 的记录只能是 failed"));
    return record;
}

} // namespace

QList<CutRecord> parse_manifest(const QByteArray& bytes, const OutputSettings& settings)
{
    // The round trip through fromUtf8 catches invalid sequences, which decoding would otherwise
    // replace silently.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        throw AppError(QStringLiteral("文件以 UTF-8 BOM 开头"));
    const QString text = QString::fromUtf8(bytes);
    if (text.toUtf8() != bytes)
        throw AppError(QStringLiteral("不是有效的 UTF-8 文本"));
    const QList<CsvRow> rows = split_rows(text);
    const QList<ManifestColumn> options = manifest_option_columns(settings);
    QStringList header = manifest_columns();
    for (const ManifestColumn& column : options)
        header << column.name;
    // An empty file yields no rows and fails here as well. The header must match field for field
    // and in order, option columns included.
    if (rows.isEmpty() || rows.constFirst().fields != header)
        throw AppError(QStringLiteral("第 1 行不是清单的表头 (%1)").arg(header.join(QLatin1Char(','))));
    QList<CutRecord> records;
    records.reserve(rows.size() - 1);
    for (int r = 1; r < rows.size(); ++r)
        records.append(record_of(rows.at(r), options));
    // Quoting, number forms and the rest: only what serialize_manifest writes.
    if (serialize_manifest(records, settings) != bytes)
        throw AppError(QStringLiteral("不是 Quillane 写出的清单格式"));
    return records;
}
