/*
 * Formats log lines and writes each one to stderr and, once setup has opened it, to a log file,
 * then hands the bare message to an optional sink. The file, the sink and the mutex guarding them
 * are function-local statics. write, setup and set_sink all take that one mutex, so emit_line only
 * runs while it is held.
 */
#include "logging.h"

#include <QDateTime>
#include <QFile>
#include <QLocale>

#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>

namespace qlog {
namespace {

std::unique_ptr<QFile>& log_file()
{
    static std::unique_ptr<QFile> file;
    return file;
}

Sink& sink()
{
    static Sink s;
    return s;
}

// One lock for the file, stderr and the sink, so that lines written from
// several threads never interleave and the sink sees them in file order.
std::mutex& log_mutex()
{
    static std::mutex mutex;
    return mutex;
}

// Keeps only what follows the last slash or backslash, so a __FILE__ of "src/core/layout.cpp"
// becomes "layout.cpp" whichever separator the build used.
const char* base_name(const char* path)
{
    const char* base = path;
    for (const char* p = path; *p; ++p) {
        if (*p == '/' || *p == '\\')
            base = p + 1;
    }
    return base;
}

void emit_line(const QString& line)
{
    // Each output is flushed after every line, so the line has reached both before write returns.
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stderr);
    std::fflush(stderr);
    if (auto& file = log_file()) {
        file->write(bytes);
        file->flush();
    }
}

} // namespace

QString level_name(Level level)
{
    switch (level) {
    case Level::Debug:
        return QStringLiteral("DEBUG");
    case Level::Info:
        return QStringLiteral("INFO");
    case Level::Warning:
        return QStringLiteral("WARNING");
    case Level::Error:
        return QStringLiteral("ERROR");
    }
    // Reached only for a value outside the enum.
    return QStringLiteral("INFO");
}

QString format_line(const QDateTime& time, Level level, const char* file, int line,
                    const QString& message)
{
    // QDateTime::toString() formats with the system locale in Qt 5, which writes
    // Arabic-Indic digits under ar_* or fa_*; the log layout needs ASCII digits.
    return QLocale::c().toString(time, QStringLiteral("yyyy-MM-dd HH:mm:ss,zzz")) + QStringLiteral(" - ")
           + level_name(level) + QStringLiteral(" - ") + QString::fromUtf8(base_name(file))
           + QLatin1Char(':') + QString::number(line) + QStringLiteral(" - ") + message;
}

void setup(const QString& file_path)
{
    auto file = std::make_unique<QFile>(file_path);
    if (!file->open(QIODevice::WriteOnly | QIODevice::Append)) {
        const QString reason = file->errorString();
        {
            const std::lock_guard<std::mutex> lock(log_mutex());
            log_file().reset();
        }
        write(Level::Warning, __FILE__, __LINE__,
              QStringLiteral("日志文件无法打开: %1: %2，仅输出到控制台").arg(file_path, reason));
        return;
    }
    const std::lock_guard<std::mutex> lock(log_mutex());
    // Replacing the pointer destroys, and so closes, any file that was open before.
    log_file() = std::move(file);
}

void write(Level level, const char* file, int line, const QString& message)
{
    // The line is formatted before the lock is taken, so only the output itself is serialized.
    const QString text = format_line(QDateTime::currentDateTime(), level, file, line, message);
    const std::lock_guard<std::mutex> lock(log_mutex());
    emit_line(text);
    if (sink())
        sink()(level, message);
}

void set_sink(Sink s)
{
    const std::lock_guard<std::mutex> lock(log_mutex());
    sink() = std::move(s);
}

} // namespace qlog
