/*
 * Writes the command line's output as UTF-8 lines, each flushed at once; messages go to standard
 * error escaped onto one line.
 */
#include "cli_output.h"

#include "native_names.h"

#include <QByteArray>

void write_line(std::FILE* stream, const QString& text)
{
    const QByteArray bytes = text.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stream);
    std::fflush(stream);
}

void write_message(const QString& text)
{
    write_line(stderr, one_line(text));
}
