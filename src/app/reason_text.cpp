/*
 * Translates the Chinese failure reasons built by lower layers into the interface language.
 * REASON_TEXTS lists every known reason and marks each one for extraction under the Reason
 * context. exact_texts maps each decoded text back to its original string, and patterns turns each
 * text with %N markers into an anchored regular expression. translated_known first looks for an
 * exact match, then tries the patterns in order of most fixed text. It translates each captured
 * value by calling itself, then fills the translated template with those values. Both tables are
 * built once, on first use, and only read after that.
 */
#include "reason_text.h"

#include "language.h"

#include <QCoreApplication>
#include <QHash>
#include <QMap>
#include <QRegularExpression>
#include <QVector>

#include <algorithm>
#include <optional>

namespace {

// Must equal the context given to every QT_TRANSLATE_NOOP in the table below.
// QCoreApplication::translate looks texts up under this context, so any other value would find no
// translation and return the Chinese text unchanged.
const char* const CONTEXT = "Reason";

// The reasons of the layers below the window, as they build them; %1, %2, …
// stand for the values they put in (paths, sizes, other reasons). Parts of
// composed messages stand here the way they are joined ("%1 缺失" for
// "第 2 个选区的 width 缺失"). A reason missing here is shown as it is.
const char* const REASON_TEXTS[] = {
    // Files and folders.
    QT_TRANSLATE_NOOP("Reason", "文件不存在"),
    QT_TRANSLATE_NOOP("Reason", "不是文件"),
    QT_TRANSLATE_NOOP("Reason", "不是普通文件"),
    QT_TRANSLATE_NOOP("Reason", "是文件夹"),
    QT_TRANSLATE_NOOP("Reason", "路径为空"),
    QT_TRANSLATE_NOOP("Reason", "文件路径为空"),
    QT_TRANSLATE_NOOP("Reason", "文件为空"),
    QT_TRANSLATE_NOOP("Reason", "无法读取文件: %1"),
    QT_TRANSLATE_NOOP("Reason", "已存在且不是文件夹"),
    QT_TRANSLATE_NOOP("Reason", "%1 已存在且不是文件夹"),
    QT_TRANSLATE_NOOP("Reason", "无法创建文件夹"),
    QT_TRANSLATE_NOOP("Reason", "不是文件夹: %1"),
    QT_TRANSLATE_NOOP("Reason", "无法读取文件夹: %1"),
    QT_TRANSLATE_NOOP("Reason", "文件夹不存在: %1"),
    QT_TRANSLATE_NOOP("Reason", "输出文件夹不存在: %1"),
    QT_TRANSLATE_NOOP("Reason", "无法创建文件 %1: %2"),
    QT_TRANSLATE_NOOP("Reason", "写入文件失败 %1: 只写入 %2/%3 字节 (%4)"),
    QT_TRANSLATE_NOOP("Reason", "写入文件失败 %1: %2"),
    QT_TRANSLATE_NOOP("Reason", "保存文件失败 %1: %2"),
    QT_TRANSLATE_NOOP("Reason", "文件过大 (超过 %1 字节)"),
    QT_TRANSLATE_NOOP("Reason", "文件过大 (%1 字节，最多 %2 字节)"),
    QT_TRANSLATE_NOOP("Reason", "文件以 UTF-8 BOM 开头"),
    QT_TRANSLATE_NOOP("Reason", "文件已存在"),
    QT_TRANSLATE_NOOP("Reason", "图片文件 (%1)"),
    QT_TRANSLATE_NOOP("Reason", "无法打开输出文件夹 %1"),
    // Images.
    QT_TRANSLATE_NOOP("Reason", "无法识别的图片格式"),
    QT_TRANSLATE_NOOP("Reason", "不支持的图片格式 (%1)"),
    QT_TRANSLATE_NOOP("Reason", "图片解码失败: %1"),
    QT_TRANSLATE_NOOP("Reason", "图片数据不完整或已损坏"),
    QT_TRANSLATE_NOOP("Reason", "%1尺寸过大 (%2)"),
    QT_TRANSLATE_NOOP("Reason", "图片"),
    QT_TRANSLATE_NOOP("Reason", "选区"),
    QT_TRANSLATE_NOOP("Reason", "内存不足"),
    QT_TRANSLATE_NOOP("Reason", "内存不足 (%1)"),
    QT_TRANSLATE_NOOP("Reason", "内存不足 (%1x%2)"),
    QT_TRANSLATE_NOOP("Reason", "未知错误"),
    QT_TRANSLATE_NOOP("Reason", "没有已加载的图片"),
    QT_TRANSLATE_NOOP("Reason", "选区不存在"),
    QT_TRANSLATE_NOOP("Reason", "选区坐标无效 (%1)"),
    QT_TRANSLATE_NOOP("Reason", "选区尺寸无效 (%1)"),
    QT_TRANSLATE_NOOP("Reason", "选区尺寸过大 (%1)"),
    QT_TRANSLATE_NOOP("Reason", "图片尺寸 %1 与布局的 %2 不同"),
    QT_TRANSLATE_NOOP("Reason", "没有选区"),
    QT_TRANSLATE_NOOP("Reason", "PNG 编码失败: %1"),
    QT_TRANSLATE_NOOP("Reason", "JPEG 编码失败: %1"),
    QT_TRANSLATE_NOOP("Reason", "WebP 编码失败: %1"),
    QT_TRANSLATE_NOOP("Reason", "压缩失败"),
    QT_TRANSLATE_NOOP("Reason", "空图片"),
    // Layout files.
    QT_TRANSLATE_NOOP("Reason", "无法载入布局 %1: %2"),
    QT_TRANSLATE_NOOP("Reason", "无法保存布局 %1: %2"),
    QT_TRANSLATE_NOOP("Reason", "文件内容不是 JSON 对象"),
    QT_TRANSLATE_NOOP("Reason", "JSON 语法错误 (%1)"),
    QT_TRANSLATE_NOOP("Reason", "第 %1 行第 %2 列"),
    QT_TRANSLATE_NOOP("Reason", "JSON 中有数值超出范围"),
    QT_TRANSLATE_NOOP("Reason", "嵌套超过 %1 层"),
    QT_TRANSLATE_NOOP("Reason", "第 %1 个选区"),
    QT_TRANSLATE_NOOP("Reason", "%1的 %2"),
    QT_TRANSLATE_NOOP("Reason", "%1 缺失"),
    QT_TRANSLATE_NOOP("Reason", "%1不是对象"),
    QT_TRANSLATE_NOOP("Reason", "%1 不是数字"),
    QT_TRANSLATE_NOOP("Reason", "%1 不是文本"),
    QT_TRANSLATE_NOOP("Reason", "%1 不是数组"),
    QT_TRANSLATE_NOOP("Reason", "%1 必须在 %2 到 %3 之间"),
    QT_TRANSLATE_NOOP("Reason", "%1 必须是 %2 到 %3 之间的整数"),
    QT_TRANSLATE_NOOP("Reason", "%1 必须是 square、rectangle 或 circle"),
    QT_TRANSLATE_NOOP("Reason", "%1是 %2，width 与 height 必须相等"),
    QT_TRANSLATE_NOOP("Reason", "%1 必须是 \"%2\""),
    QT_TRANSLATE_NOOP("Reason", "%1 必须是 %2 或 %3 (文件为 %4)"),
    QT_TRANSLATE_NOOP("Reason", "%1 尺寸过大 (%2x%3)"),
    QT_TRANSLATE_NOOP("Reason", "%1 有 %2 个，最多 %3 个"),
    QT_TRANSLATE_NOOP("Reason", "第 %1 个选区的类型未知: %2"),
    QT_TRANSLATE_NOOP("Reason", "图片尺寸无效 (%1x%2 -> %3x%4)"),
    // Manifests and runs.
    QT_TRANSLATE_NOOP("Reason", "无法写入清单 %1: %2"),
    QT_TRANSLATE_NOOP("Reason", "无法读取清单 %1: %2"),
    QT_TRANSLATE_NOOP("Reason", "无法读取列表 %1: %2"),
    QT_TRANSLATE_NOOP("Reason", "第 %1 行: %2"),
    QT_TRANSLATE_NOOP("Reason", "不是 Quillane 写出的清单格式"),
    QT_TRANSLATE_NOOP("Reason", "无法写入运行记录 %1: %2"),
    QT_TRANSLATE_NOOP("Reason", "运行记录 %1 无效: %2"),
    QT_TRANSLATE_NOOP("Reason", "没有清单"),
    // Grid and detection.
    QT_TRANSLATE_NOOP("Reason", "没有图片"),
    QT_TRANSLATE_NOOP("Reason", "已取消"),
    QT_TRANSLATE_NOOP("Reason", "行数和列数应为 1 到 %1"),
    QT_TRANSLATE_NOOP("Reason", "网格共 %1 个单元格，超过上限 %2 个"),
    QT_TRANSLATE_NOOP("Reason", "单元格宽度和高度应为 1 到 %1 像素"),
    QT_TRANSLATE_NOOP("Reason", "偏移和间距应为 0 到 %1 像素"),
    QT_TRANSLATE_NOOP("Reason", "圆角半径应为 0 到 %1 像素"),
    QT_TRANSLATE_NOOP("Reason", "未找到区域：整张图片都是背景"),
    QT_TRANSLATE_NOOP("Reason", "未找到区域：%1 个区域都小于最小面积 %2 像素"),
    QT_TRANSLATE_NOOP("Reason", "找到 %1 个区域，超过上限 %2 个；请调大最小面积或合并距离"),
    QT_TRANSLATE_NOOP("Reason", "区域过多（超过 %1 个），请调大最小面积、容差或合并距离"),
    QT_TRANSLATE_NOOP("Reason", "透明阈值和容差应为 0 到 %1"),
    QT_TRANSLATE_NOOP("Reason", "最小面积应为 1 到 %1 像素"),
    QT_TRANSLATE_NOOP("Reason", "合并距离和边距应为 0 到 %1 像素"),
    QT_TRANSLATE_NOOP("Reason", "行分组容差应为自动或 0 到 %1 像素"),
    // Writing, scaling, trimming and encoding a cut; folders a batch leaves out.
    QT_TRANSLATE_NOOP("Reason", "已存在且不是文件 (%1)"),
    QT_TRANSLATE_NOOP("Reason", "无法写入文件 %1: 已存在且不是文件 (%2)"),
    QT_TRANSLATE_NOOP("Reason", "文件夹"),
    QT_TRANSLATE_NOOP("Reason", "符号链接"),
    QT_TRANSLATE_NOOP("Reason", "特殊文件 (管道、套接字或设备)"),
    QT_TRANSLATE_NOOP("Reason", "跳过文件夹 %1: 是本次导出的输出或清单所在的文件夹"),
    QT_TRANSLATE_NOOP("Reason", "跳过文件夹 %1: 其中有批量导出的清单"),
    QT_TRANSLATE_NOOP("Reason", "选区共 %1 像素，超过每个源图片的上限 %2 像素 (源图片像素数的 %3 倍，至少 %4)"),
    QT_TRANSLATE_NOOP("Reason", "缩放后尺寸过大 (%1x%2，上限 %3 像素)"),
    QT_TRANSLATE_NOOP("Reason", "选区内没有内容，无法裁到内容"),
    QT_TRANSLATE_NOOP("Reason", "内容 (%1) 大于画布 (%2)"),
    QT_TRANSLATE_NOOP("Reason", "裁边结果尺寸过大 (%1)"),
    QT_TRANSLATE_NOOP("Reason", "图片过大"),
    QT_TRANSLATE_NOOP("Reason", "图片过大 (%1x%2)"),
    QT_TRANSLATE_NOOP("Reason", "图片过大 (%1x%2，JPEG 每边最多 %3 像素)"),
    QT_TRANSLATE_NOOP("Reason", "图片过大 (%1x%2，WebP 每边最多 %3 像素)"),
    QT_TRANSLATE_NOOP("Reason", "不是 RGBA 图片"),
    QT_TRANSLATE_NOOP("Reason", "不是 RGB 或灰度图片"),
    QT_TRANSLATE_NOOP("Reason", "质量 %1 不在 1 到 100 之间"),
    QT_TRANSLATE_NOOP("Reason", "不是 16 位 PNG 图片 (位深 %1)"),
    // Options of the command line read by the engine.
    QT_TRANSLATE_NOOP("Reason", "--%1 的值无效: \"%2\" (%3)"),
    QT_TRANSLATE_NOOP("Reason", "--shard 的值无效: \"%1\" (应为 I/N，0 <= I < N)"),
    QT_TRANSLATE_NOOP("Reason", "--shard 的值无效: \"%1\" (应为 I/N、auto 或 auto/N，N >= 1)"),
    QT_TRANSLATE_NOOP("Reason", "未知选项: --%1"),
    QT_TRANSLATE_NOOP("Reason", "选项 --%1 不接受取值"),
    QT_TRANSLATE_NOOP("Reason", "“%1”不是 键=值 的形式"),
    QT_TRANSLATE_NOOP("Reason", "未知的键 %1（可用：%2）"),
    QT_TRANSLATE_NOOP("Reason", "%1 出现了两次"),
    QT_TRANSLATE_NOOP("Reason", "%1 没有值"),
    QT_TRANSLATE_NOOP("Reason", "应为 1 到 100 的整数"),
    QT_TRANSLATE_NOOP("Reason", "应为 png、jpeg、webp 或 source"),
    QT_TRANSLATE_NOOP("Reason", "应为 %1 到 %2 的整数"),
    QT_TRANSLATE_NOOP("Reason", "应为 8 或 source"),
    QT_TRANSLATE_NOOP("Reason", "应为 #rrggbb 或颜色名 (如 white、black)"),
    QT_TRANSLATE_NOOP("Reason", "应为大于 0、至多 %1 的倍数 (如 0.5、2)，或 long=N (最长边 N 像素，N 为 1 到 %2)"),
    QT_TRANSLATE_NOOP("Reason", "pad 与 canvas 只能给出一个"),
    QT_TRANSLATE_NOOP("Reason", "留边与画布只能选一个"),
    QT_TRANSLATE_NOOP("Reason", "留边应为 0 到 %1 像素"),
    QT_TRANSLATE_NOOP("Reason", "画布应为 1 到 %1 像素"),
    QT_TRANSLATE_NOOP("Reason", "裁边参数无效：%1"),
    QT_TRANSLATE_NOOP("Reason", "无法创建文件夹 %1: %2"),
    QT_TRANSLATE_NOOP("Reason", "无法创建文件夹 %1: 已有%2，不会写入其中"),
};

// One reason that has place markers: its text, the expression built from it, and how many of its
// characters lie outside the markers. That last count decides the order in which patterns are
// tried.
struct Pattern
{
    QString source;
    QRegularExpression match;
    // Counts characters of fixed text only. For "%1 缺失" it is 3: the space and the two characters
    // after it.
    int literal_length = 0;
};

// The known reasons with place markers, the most specific (longest fixed
// text) first, each as an anchored expression whose groups take the values.
const QVector<Pattern>& patterns()
{
    // Built on the first call only. C++ runs the initializer of a local static once, even when
    // several threads call at the same time.
    static const QVector<Pattern> list = [] {
        // Only a single digit follows the percent sign, so a text can use the markers %1 to %9 and
        // no more.
        static const QRegularExpression marker(QStringLiteral("%(\\d)"));
        QVector<Pattern> out;
        for (const char* text : REASON_TEXTS) {
            const QString source = QString::fromUtf8(text);
            // A text without markers is handled by exact_texts and needs no expression.
            if (!source.contains(marker))
                continue;
            QString expression = QStringLiteral("^");
            int literal = 0;
            int at = 0;
            auto it = marker.globalMatch(source);
            while (it.hasNext()) {
                const QRegularExpressionMatch m = it.next();
                const QString fixed = source.mid(at, m.capturedStart() - at);
                // Fixed text is escaped, so the brackets in "图片过大 (%1x%2)" match themselves. Each
                // marker becomes a lazy group of at least one character. With the anchors, "图片过大
                // (800x600)" gives the values 800 and 600. DotMatchesEverythingOption lets a value
                // span a line break.
                expression += QRegularExpression::escape(fixed) + QStringLiteral("(.+?)");
                literal += fixed.size();
                at = m.capturedEnd();
            }
            expression += QRegularExpression::escape(source.mid(at)) + QLatin1Char('$');
            literal += source.size() - at;
            out.append({source, QRegularExpression(expression, QRegularExpression::DotMatchesEverythingOption),
                        literal});
        }
        // Longer fixed text comes first, so "%1 缺失" (3 characters) is tried before "%1的 %2" (2) on
        // "第 2 个选区的 width 缺失". Otherwise the general pattern would take text that the more
        // specific one explains. stable_sort keeps the table order among equal lengths.
        std::stable_sort(out.begin(), out.end(),
                         [](const Pattern& a, const Pattern& b) { return a.literal_length > b.literal_length; });
        return out;
    }();
    return list;
}

// Maps each reason, decoded from UTF-8, to its original pointer. translate is then called with the
// very string that was marked for extraction. Pattern sources are in this table too, which is how
// translated_known finds their templates.
const QHash<QString, const char*>& exact_texts()
{
    static const QHash<QString, const char*> texts = [] {
        QHash<QString, const char*> out;
        for (const char* text : REASON_TEXTS)
            out.insert(QString::fromUtf8(text), text);
        return out;
    }();
    return texts;
}

// The translation of template with its markers replaced by values in one
// pass, so that a value holding "%2" stays as it is.
QString filled(const QString& translated, const QStringList& values)
{
    QString out;
    for (int i = 0; i < translated.size(); ++i) {
        const QChar c = translated.at(i);
        // Each '%' followed by a digit n from 1 to the number of values is replaced by value n. A
        // '%0', or a number past the values, is copied as written. With the template "%2 of %1"
        // and the values {"a", "b"}, the result is "b of a".
        if (c == QLatin1Char('%') && i + 1 < translated.size() && translated.at(i + 1).isDigit()) {
            const int n = translated.at(i + 1).digitValue();
            if (n >= 1 && n <= values.size()) {
                out += values.at(n - 1);
                ++i;
                continue;
            }
        }
        out += c;
    }
    return out;
}

// Nothing when text is no known reason.
std::optional<QString> translated_known(const QString& text, int depth)
{
    // Limits the recursion through captured values to depths 0 to 8. A value nested deeper is
    // treated as unknown and kept as it is.
    if (depth > 8)
        return std::nullopt;
    // The exact match is tried first, so a text that is itself a known reason is never split into
    // values.
    const auto exact = exact_texts().constFind(text);
    if (exact != exact_texts().constEnd())
        return QCoreApplication::translate(CONTEXT, exact.value());
    // The first pattern that matches decides. "无法载入布局 F: 第 2 个选区的 width 缺失" matches "无法载入布局 %1:
    // %2", with the values F and the rest. The rest matches "%1 缺失", whose value matches "%1的 %2",
    // whose first value matches "第 %1 个选区". F, 2 and width match nothing and stay as they are.
    for (const Pattern& pattern : patterns()) {
        const QRegularExpressionMatch m = pattern.match.match(text);
        if (!m.hasMatch())
            continue;
        // The markers in the order of their numbers, whatever their order in the text.
        static const QRegularExpression marker(QStringLiteral("%(\\d)"));
        QStringList values;
        auto it = marker.globalMatch(pattern.source);
        int group = 1;
        // Group k holds the k-th marker met in the source. The map is keyed by marker number and
        // iterates in ascending order, so values.at(0) is always the value of %1.
        QMap<int, QString> by_number;
        while (it.hasNext())
            by_number.insert(it.next().captured(1).toInt(), m.captured(group++));
        for (const QString& value : by_number)
            values << translated_known(value.trimmed(), depth + 1).value_or(value);
        const QString translated =
            QCoreApplication::translate(CONTEXT, exact_texts().value(pattern.source));
        return filled(translated, values);
    }
    return std::nullopt;
}

} // namespace

QString translated_reason(const QString& text)
{
    // The reasons are already in Chinese, so the Chinese interface shows them unchanged, and an
    // empty text has nothing to look up.
    if (current_language() == Language::Chinese || text.isEmpty())
        return text;
    return translated_known(text, 0).value_or(text);
}

QStringList known_reasons()
{
    // Each entry is decoded from UTF-8 in table order and left untranslated.
    QStringList out;
    for (const char* text : REASON_TEXTS)
        out << QString::fromUtf8(text);
    return out;
}
