#pragma once

#include <QString>

#include <cstdio>

// One line of the command line's output: UTF-8, a final LF, flushed at once
// so that a reader of the pipe sees each line as it is written.
void write_line(std::FILE* stream, const QString& text);

// One message on standard error, the values and names it quotes shown
// escaped (one_line), so that it stays one line whatever they hold.
void write_message(const QString& text);
