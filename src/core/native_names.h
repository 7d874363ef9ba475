#pragma once

#include <QByteArray>
#include <QString>

// File names as the disk holds them: bytes, which need not be UTF-8. Qt
// decodes every name as UTF-8 and turns bytes that are not into U+FFFD, so a
// name such as "latin1_\xe9.png" cannot be opened again by its QString, and
// QDirIterator leaves such files out of a listing altogether. Names that go
// through these two functions keep their bytes: every byte that is not part
// of valid UTF-8 is held as the lone surrogate U+DC00 + byte (U+DC80 ..
// U+DCFF), which valid UTF-8 never decodes to, and turned back into that
// byte on the way to the disk. For valid UTF-8 both agree with Qt's own
// QFile::encodeName and QFile::decodeName.
QString path_from_native(const QByteArray& bytes);
QByteArray native_path(const QString& path);

// The text with each byte held that way shown as "\xE9": for the JSON lines
// and the manifest, which must be valid UTF-8 and quote the rest themselves.
QString printable_name(const QString& text);

// The text as one line of a message: kept bytes as "\xE9", line breaks, tabs
// and the other control characters as "\n", "\r", "\t", "\x1B" (C0 and
// DEL) or "\u0085" (C1, U+2028, U+2029), so that a value echoed in a message
// can never split it or steer the terminal.
QString one_line(const QString& text);
