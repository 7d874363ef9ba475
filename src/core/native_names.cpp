/*
 * Converts native path bytes to QString and back without loss. Valid UTF-8 sequences decode as
 * usual. Each byte that starts no valid sequence is kept as a lone code unit, 0xDC00 plus the
 * byte, and native_path writes that unit back as the same byte. Decoding never yields a surrogate
 * from valid input, so bytes read by path_from_native come back unchanged. printable_name and
 * one_line show the kept bytes as \xNN for messages; one_line also escapes control and
 * line-separator characters, so a name stays on one line.
 */
#include "native_names.h"

namespace {

constexpr ushort KEPT_BYTE_BASE = 0xDC00;

bool is_kept_byte(ushort unit)
{
    // Only bytes 0x80 to 0xFF can be kept, since ASCII bytes always decode. Lone surrogates
    // outside this range are not kept bytes.
    return unit >= KEPT_BYTE_BASE + 0x80 && unit <= KEPT_BYTE_BASE + 0xFF;
}

bool continuation(uchar byte)
{
    return (byte & 0xC0) == 0x80;
}

// The length of the valid UTF-8 sequence at bytes[i], or 0 when there is
// none (RFC 3629: no overlong forms, no surrogates, nothing past U+10FFFF).
int sequence_length(const QByteArray& bytes, int i)
{
    // Past the end this yields 0, which is not a continuation byte, so a sequence cut short at the
    // end counts as invalid.
    const auto at = [&](int k) { return i + k < bytes.size() ? uchar(bytes.at(i + k)) : uchar(0); };
    const uchar b0 = at(0);
    if (b0 < 0x80)
        return 1;
    // 0xC0 and 0xC1 would only start overlong two-byte forms.
    if (b0 >= 0xC2 && b0 <= 0xDF)
        return continuation(at(1)) ? 2 : 0;
    if (b0 >= 0xE0 && b0 <= 0xEF) {
        const uchar b1 = at(1);
        // After 0xE0 the second byte must be 0xA0 or above, to rule out overlong forms; after 0xED
        // it must be 0x9F or below, to rule out surrogates.
        const bool second_ok = b0 == 0xE0 ? (b1 >= 0xA0 && b1 <= 0xBF)
                               : b0 == 0xED ? (b1 >= 0x80 && b1 <= 0x9F)
                                            : continuation(b1);
        return second_ok && continuation(at(2)) ? 3 : 0;
    }
    if (b0 >= 0xF0 && b0 <= 0xF4) {
        const uchar b1 = at(1);
        // After 0xF0 the second byte must be 0x90 or above, to rule out overlong forms; after 0xF4
        // it must be 0x8F or below, so nothing exceeds U+10FFFF.
        const bool second_ok = b0 == 0xF0 ? (b1 >= 0x90 && b1 <= 0xBF)
                               : b0 == 0xF4 ? (b1 >= 0x80 && b1 <= 0x8F)
                                            : continuation(b1);
        return second_ok && continuation(at(2)) && continuation(at(3)) ? 4 : 0;
    }
    return 0;
}

QString hex_escape(const char* form, uint value)
{
    return QString::asprintf(form, value);
}

// Walks text by code point: a surrogate pair is one, a lone surrogate one of its own.
template <class Visit>
void for_each_code_point(const QString& text, Visit&& visit)
{
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // A valid pair is passed as one code point with both of its units. Any other surrogate is
        // flagged as lone.
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            visit(QChar::surrogateToUcs4(c, text.at(i + 1)), text.mid(i, 2), false);
            ++i;
        } else {
            visit(uint(c.unicode()), QString(c), c.isSurrogate());
        }
    }
}

} // namespace

QString path_from_native(const QByteArray& bytes)
{
    QString text;
    text.reserve(bytes.size());
    int i = 0;
    while (i < bytes.size()) {
        const int length = sequence_length(bytes, i);
        if (length == 0) {
            text.append(QChar(ushort(KEPT_BYTE_BASE + uchar(bytes.at(i)))));
            // Only one byte is skipped, so the next byte is examined afresh: 0xFF 0x41 gives
            // U+DCFF and then "A".
            ++i;
            continue;
        }
        text.append(QString::fromUtf8(bytes.constData() + i, length));
        i += length;
    }
    return text;
}

QByteArray native_path(const QString& path)
{
    QByteArray bytes;
    bytes.reserve(path.size());
    for_each_code_point(path, [&bytes](uint code, const QString& units, bool lone) {
        // A lone surrogate that is not a kept byte cannot go back to bytes, so it becomes '?'.
        if (lone && is_kept_byte(ushort(code)))
            bytes.append(char(code - KEPT_BYTE_BASE));
        else if (lone)
            bytes.append('?'); // as Qt encodes a lone surrogate
        else
            bytes.append(units.toUtf8());
    });
    return bytes;
}

QString printable_name(const QString& text)
{
    QString shown;
    shown.reserve(text.size());
    for_each_code_point(text, [&shown](uint code, const QString& units, bool lone) {
        // A kept byte is shown by its value, so a kept 0xFF reads \xFF.
        if (lone && is_kept_byte(ushort(code)))
            shown += hex_escape("\\x%02X", code - KEPT_BYTE_BASE);
        else
            shown += units;
    });
    return shown;
}

QString one_line(const QString& text)
{
    QString shown;
    shown.reserve(text.size());
    for_each_code_point(printable_name(text), [&shown](uint code, const QString& units, bool) {
        if (code == '\n')
            shown += QStringLiteral("\\n");
        else if (code == '\r')
            shown += QStringLiteral("\\r");
        else if (code == '\t')
            shown += QStringLiteral("\\t");
        else if (code < 0x20 || code == 0x7F)
            shown += hex_escape("\\x%02X", code);
        else if ((code >= 0x80 && code <= 0x9F) || code == 0x2028 || code == 0x2029)
            shown += hex_escape("\\u%04X", code);
        else
            shown += units;
    });
    return shown;
}
