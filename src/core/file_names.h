#pragma once

#include <QChar>
#include <QDateTime>
#include <QString>

// How exported files are named: the prefix and its rules, the naming modes,
// the run's timestamp.

extern const QString DEFAULT_FILE_PREFIX; // "Zentrobel"
// Naming modes: "prefix_with_datetime" (the default) and "prefix_only".
extern const QString NAMING_WITH_DATETIME;
extern const QString NAMING_PREFIX_ONLY;
extern const QString DEFAULT_NAMING_MODE;

// The characters a file-name prefix may not hold: \ / : * ? " < > | and U+0000..U+001F.
bool is_forbidden_prefix_char(QChar c);
bool has_forbidden_prefix_chars(const QString& text);
QString remove_forbidden_prefix_chars(const QString& text);
// The prefix that a typed text stands for: trimmed, or the default when blank.
QString prefix_in_use(const QString& text);

QString export_timestamp(const QDateTime& time); // YYYYMMDDHHMMSS
// "{prefix}_{n}.png" in the prefix-only mode, "{prefix}_{timestamp}_{n}.png" otherwise.
QString export_file_name(const QString& prefix, const QString& timestamp, int n, const QString& naming_mode);
