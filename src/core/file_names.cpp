/*
 * Names exported files: it tests and strips the characters a prefix may not hold, gives the prefix
 * a typed text stands for, and builds the run's timestamp and each numbered file name.
 */
#include "file_names.h"

#include <QLocale>

#include <algorithm>

const QString DEFAULT_FILE_PREFIX = QStringLiteral("Zentrobel");
const QString NAMING_WITH_DATETIME = QStringLiteral("prefix_with_datetime");
const QString NAMING_PREFIX_ONLY = QStringLiteral("prefix_only");
const QString DEFAULT_NAMING_MODE = NAMING_WITH_DATETIME;

bool is_forbidden_prefix_char(QChar c)
{
    static const QString forbidden = QStringLiteral("\\/:*?\"<>|");
    // Tested per UTF-16 unit: any control code below 0x20, or one of the listed characters.
    return c.unicode() < 0x20 || forbidden.contains(c);
}

bool has_forbidden_prefix_chars(const QString& text)
{
    return std::any_of(text.begin(), text.end(), is_forbidden_prefix_char);
}

QString remove_forbidden_prefix_chars(const QString& text)
{
    QString cleaned;
    cleaned.reserve(text.size());
    for (QChar c : text) {
        if (!is_forbidden_prefix_char(c))
            cleaned.append(c);
    }
    return cleaned;
}

QString prefix_in_use(const QString& text)
{
    const QString trimmed = text.trimmed();
    // Whitespace-only text counts as blank and gives the default prefix.
    return trimmed.isEmpty() ? DEFAULT_FILE_PREFIX : trimmed;
}

QString export_timestamp(const QDateTime& time)
{
    // The C locale: Qt 5 formats with the system locale, whose digits need not be ASCII.
    return QLocale::c().toString(time, QStringLiteral("yyyyMMddHHmmss"));
}

QString export_file_name(const QString& prefix, const QString& timestamp, int n, const QString& naming_mode)
{
    // Any mode other than prefix-only, including an unknown one, takes the timestamp form. Prefix
    // "a" with n 3 gives "a_3.png", or "a_<timestamp>_3.png".
    if (naming_mode == NAMING_PREFIX_ONLY)
        return QStringLiteral("%1_%2.png").arg(prefix, QString::number(n));
    return QStringLiteral("%1_%2_%3.png").arg(prefix, timestamp, QString::number(n));
}
