/*
 * Parses a comma-separated key=value text once, in the constructor, into an ordered list of pairs,
 * then hands out typed values on request through whole, whole_or_word, pair and word. The only
 * state is that list and one error text. The constructor and every reader record a problem through
 * fail, which keeps just the first one. Once ok() is false, each reader returns its fallback
 * without looking at the text. Callers read the keys they need after construction, then check ok()
 * and error().
 */
#include "option_text.h"

#include "shapes.h"

#include <optional>


namespace {

// Nine digits always fit an int, so no overflow check is needed.
constexpr int MAX_DIGITS = 9;

// Accepts only 1 to 9 ASCII digits. Empty text, a sign, a blank or a tenth digit gives nullopt,
// even "0000000001". "042" gives 42.
std::optional<int> read_whole(const QString& text)
{
    if (text.isEmpty() || text.size() > MAX_DIGITS)
        return std::nullopt;
    int value = 0;
    for (QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
        // The check above limits c to '0'..'9', so the subtraction is the digit's value.
        value = value * 10 + (c.unicode() - '0');
    }
    return value;
}

// The range as shown in messages, e.g. "1 到 10000".
QString range_text(int lo, int hi)
{
    return QStringLiteral("%1 到 %2").arg(lo).arg(hi);
}

} // namespace

OptionReader::OptionReader(const QString& what, const QString& text, const QStringList& keys)
    : what_(what)
{
    // Empty items (",," or a comma at the end) are allowed and skipped.
    for (const QString& raw : text.split(QLatin1Char(','))) {
        const QString item = raw.trimmed();
        if (item.isEmpty())
            continue;
        // Splits at the first '=', so a value may hold '=' itself: "a=b=c" gives key a and value
        // "b=c".
        const int eq = item.indexOf(QLatin1Char('='));
        if (eq < 0) {
            fail(QStringLiteral("“%1”不是 键=值 的形式").arg(item));
            return;
        }
        const QString key = item.left(eq).trimmed();
        const QString value = item.mid(eq + 1).trimmed();
        if (!keys.contains(key)) {
            fail(QStringLiteral("未知的键 %1（可用：%2）").arg(key, keys.join(QStringLiteral(", "))));
            return;
        }
        // Checked against the items kept so far, so "rows=2,rows=3" fails at the second item.
        if (has(key)) {
            fail(QStringLiteral("%1 出现了两次").arg(key));
            return;
        }
        if (value.isEmpty()) {
            fail(QStringLiteral("%1 没有值").arg(key));
            return;
        }
        // Kept in the order given; lookups take the single match.
        items_.append({key, value});
    }
    // Reached only when no item failed. It is set directly rather than through fail, so the
    // message says the option is empty, without fail's "无效：" wording.
    if (items_.isEmpty())
        error_ = QStringLiteral("%1为空").arg(what_);
}

bool OptionReader::has(const QString& key) const
{
    for (const auto& item : items_) {
        if (item.first == key)
            return true;
    }
    return false;
}

bool OptionReader::is(const QString& key, const QString& word) const
{
    // The has check means an absent key never matches, even when word is empty and value_of would
    // return an empty text.
    return has(key) && value_of(key) == word;
}

QString OptionReader::value_of(const QString& key) const
{
    for (const auto& item : items_) {
        if (item.first == key)
            return item.second;
    }
    return QString();
}

int OptionReader::whole(const QString& key, int lo, int hi, int fallback)
{
    // After the first recorded problem every reader gives its fallback, so only that first message
    // survives.
    if (!ok() || !has(key))
        return fallback;
    const QString text = value_of(key);
    const std::optional<int> value = read_whole(text);
    if (!value || *value < lo || *value > hi) {
        fail(QStringLiteral("%1=%2，应为 %3 的整数").arg(key, text, range_text(lo, hi)));
        return fallback;
    }
    return *value;
}

int OptionReader::whole_or_word(const QString& key, const QString& word, int word_value, int lo, int hi,
                                int fallback)
{
    if (!ok() || !has(key))
        return fallback;
    const QString text = value_of(key);
    // The word is tested before the digits, so it is accepted as is and never range-checked.
    if (text == word)
        return word_value;
    const std::optional<int> value = read_whole(text);
    if (!value || *value < lo || *value > hi) {
        fail(QStringLiteral("%1=%2，应为 %3 或 %4 的整数").arg(key, text, word, range_text(lo, hi)));
        return fallback;
    }
    return *value;
}

QSize OptionReader::pair(const QString& key, int lo, int hi, const QSize& fallback)
{
    if (!ok() || !has(key))
        return fallback;
    const QString text = value_of(key);
    // Splits at the first x or X. Without one, the single number stands for both sides: "64" gives
    // 64x64 and "64x32" gives QSize(64, 32). "64x" fails, because its empty second part is no
    // number.
    const int x = text.indexOf(QLatin1Char('x'), 0, Qt::CaseInsensitive);
    const std::optional<int> first = read_whole(x < 0 ? text : text.left(x));
    const std::optional<int> second = x < 0 ? first : read_whole(text.mid(x + 1));
    if (!first || !second || *first < lo || *first > hi || *second < lo || *second > hi) {
        fail(QStringLiteral("%1=%2，应为 宽x高 或一个整数，每个 %3").arg(key, text, range_text(lo, hi)));
        return fallback;
    }
    return QSize(*first, *second);
}

QString OptionReader::word(const QString& key, const QStringList& words, const QString& fallback)
{
    if (!ok() || !has(key))
        return fallback;
    const QString text = value_of(key);
    if (!words.contains(text)) {
        fail(QStringLiteral("%1=%2，应为 %3 之一").arg(key, text, words.join(QLatin1Char('|'))));
        return fallback;
    }
    return text;
}

void OptionReader::fail(const QString& reason)
{
    // Only the first problem is kept. An empty reason lets a caller pass the result of its own
    // check unconditionally.
    if (ok() && !reason.isEmpty())
        error_ = QStringLiteral("%1无效：%2").arg(what_, reason);
}

