/*
 * Splits template text into literal parts and placeholder parts, checking each placeholder against
 * a vocabulary, and formats zero-padded numbers. scan_template walks the text once and gathers
 * literal characters until a placeholder opens. It hands each brace pair to token_part, which
 * checks the name and any padding width and throws AppError for anything it does not accept.
 */
#include "template_text.h"

#include "errors.h"

#include <QRegularExpression>

namespace {

QString known_list(const TemplateVocabulary& vocabulary)
{
    QStringList shown;
    for (const QString& token : vocabulary.tokens) {
        shown << QStringLiteral("{%1}").arg(token);
        // The padded example is listed only for the token n, and only when n may be padded.
        if (token == QLatin1String("n") && vocabulary.numbers.contains(token))
            shown << QStringLiteral("{n:03}");
    }
    return shown.join(QLatin1Char(' '));
}

TemplatePart token_part(const QString& inner, const QString& written, const TemplateVocabulary& vocabulary)
{
    TemplatePart part;
    part.written = written;
    // Only the first colon splits, so in {n:0:3} the width text is "0:3", which the width pattern
    // then rejects.
    const int colon = inner.indexOf(QLatin1Char(':'));
    part.token = colon < 0 ? inner : inner.left(colon);
    if (!vocabulary.tokens.contains(part.token))
        throw AppError(QStringLiteral("%1中有未知的占位符 %2 (可用: %3)")
                           .arg(vocabulary.what, written, known_list(vocabulary)));
    if (colon < 0)
        return part;
    if (!vocabulary.numbers.contains(part.token)) {
        QStringList numbers;
        for (const QString& number : vocabulary.numbers)
            numbers << QStringLiteral("{%1}").arg(number);
        throw AppError(QStringLiteral("%1中的占位符 %2 无效: 只有 %3 可以补零")
                           .arg(vocabulary.what, written, numbers.join(QLatin1Char(' '))));
    }
    // The width must be a zero and then one digit from 1 to 9: "03" gives width 3, while "3", "00"
    // and "010" are refused.
    static const QRegularExpression width_pattern(QStringLiteral("^0([1-9])$"));
    const QRegularExpressionMatch match = width_pattern.match(inner.mid(colon + 1));
    if (!match.hasMatch())
        throw AppError(QStringLiteral("%1中的占位符 %2 无效: 补零写作 {%3:03}，宽度 1 到 9")
                           .arg(vocabulary.what, written, part.token));
    part.width = match.captured(1).toInt();
    return part;
}

} // namespace

QVector<TemplatePart> scan_template(const QString& text, const TemplateVocabulary& vocabulary)
{
    QVector<TemplatePart> parts;
    QString literal;
    const auto flush = [&] {
        if (literal.isEmpty())
            return;
        TemplatePart part;
        part.literal = literal;
        parts.append(part);
        literal.clear();
    };
    const int size = text.size();
    for (int i = 0; i < size; ++i) {
        const QChar c = text.at(i);
        // A brace followed by the same brace is a literal one; this is tested first, so "{{" never
        // opens a placeholder.
        const bool doubled = i + 1 < size && text.at(i + 1) == c;
        if (c == QLatin1Char('{')) {
            if (doubled) {
                literal += c;
                ++i;
                continue;
            }
            int end = i + 1;
            // The scan stops at a closing brace or at another opening one, so "{a{b}" is reported
            // at its first brace instead of being read as a name that contains "{".
            while (end < size && text.at(end) != QLatin1Char('}') && text.at(end) != QLatin1Char('{'))
                ++end;
            if (end == size || text.at(end) == QLatin1Char('{'))
                throw AppError(
                    QStringLiteral("%1中第 %2 个字符 \"{\" 没有配对的 \"}\" (花括号本身写作 {{ 和 }})")
                        .arg(vocabulary.what)
                        .arg(i + 1));
            flush();
            // The part gets the inner text for parsing and the text with braces for messages. For
            // "a{{b}}{n:03}" the parts are the literal "a{b}" and then token n with width 3.
            parts.append(token_part(text.mid(i + 1, end - i - 1), text.mid(i, end - i + 1), vocabulary));
            i = end;
        } else if (c == QLatin1Char('}')) {
            if (!doubled)
                throw AppError(
                    QStringLiteral("%1中第 %2 个字符 \"}\" 没有配对的 \"{\" (花括号本身写作 {{ 和 }})")
                        .arg(vocabulary.what)
                        .arg(i + 1));
            literal += c;
            ++i;
        } else {
            literal += c;
        }
    }
    flush();
    return parts;
}

QString padded_number(qint64 v, int width)
{
    // Unsigned, so that the magnitude of the smallest qint64 does not overflow.
    const quint64 magnitude = v < 0 ? quint64(0) - quint64(v) : quint64(v);
    const QString digits = QString::number(magnitude);
    const QString sign = v < 0 ? QStringLiteral("-") : QString();
    // The sign counts toward the width: -5 at width 3 gives 3 - 1 - 1 = 1 zero, so "-05". A
    // negative count adds nothing, so longer numbers are never shortened.
    const int zeros = width - sign.size() - digits.size();
    return sign + (zeros > 0 ? QString(zeros, QLatin1Char('0')) : QString()) + digits;
}
