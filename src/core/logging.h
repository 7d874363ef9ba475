#pragma once

#include <QString>

#include <functional>

class QDateTime;

// The process-wide log: every line goes to app.log (when it could be opened)
// and to stderr, in the layout
//   2026-01-31 09:05:07,042 - INFO - main_window.cpp:120 - message
namespace qlog {

enum class Level { Debug, Info, Warning, Error };

QString level_name(Level level);
QString format_line(const QDateTime& time, Level level, const char* file, int line,
                    const QString& message);

// Opens the log file for appending (UTF-8, created when missing). When it
// cannot be opened, one WARNING line goes to stderr and logging goes on with
// stderr alone. Before setup, lines go to stderr only.
void setup(const QString& file_path);
// Safe from any thread: each line is written whole.
void write(Level level, const char* file, int line, const QString& message);

// Tests observe the log through a sink that sees every message as written.
// It runs under the log's lock: it must not log itself.
using Sink = std::function<void(Level, const QString& message)>;
void set_sink(Sink sink);

} // namespace qlog

#define LOG_DEBUG(msg) ::qlog::write(::qlog::Level::Debug, __FILE__, __LINE__, (msg))
#define LOG_INFO(msg) ::qlog::write(::qlog::Level::Info, __FILE__, __LINE__, (msg))
#define LOG_WARNING(msg) ::qlog::write(::qlog::Level::Warning, __FILE__, __LINE__, (msg))
#define LOG_ERROR(msg) ::qlog::write(::qlog::Level::Error, __FILE__, __LINE__, (msg))
