#include "test_support.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

LogCapture::LogCapture()
{
    qlog::set_sink([this](qlog::Level level, const QString& message) { lines.append({level, message}); });
}

LogCapture::~LogCapture()
{
    qlog::set_sink({});
}

QStringList LogCapture::messages() const
{
    QStringList out;
    for (const auto& line : lines)
        out << line.second;
    return out;
}

bool LogCapture::has(qlog::Level level, const QString& message) const
{
    for (const auto& line : lines) {
        if (line.first == level && line.second == message)
            return true;
    }
    return false;
}

bool LogCapture::has_prefix(qlog::Level level, const QString& prefix) const
{
    for (const auto& line : lines) {
        if (line.first == level && line.second.startsWith(prefix))
            return true;
    }
    return false;
}

int run_with_file_size_limit(long long limit_bytes, const std::function<int()>& fn)
{
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit;
        limit.rlim_cur = static_cast<rlim_t>(limit_bytes);
        limit.rlim_max = static_cast<rlim_t>(limit_bytes);
        setrlimit(RLIMIT_FSIZE, &limit);
        const int status = fn();
        std::fflush(nullptr);
        _exit(status);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

QImage pattern_image(int w, int h, const std::function<int(int, int)>& alpha)
{
    QImage image(w, h, QImage::Format_RGBA8888);
    for (int y = 0; y < h; ++y) {
        uchar* row = image.scanLine(y);
        for (int x = 0; x < w; ++x) {
            row[4 * x + 0] = static_cast<uchar>(x * 16 + 1);
            row[4 * x + 1] = static_cast<uchar>(y * 16 + 2);
            row[4 * x + 2] = static_cast<uchar>(x + y + 3);
            row[4 * x + 3] = static_cast<uchar>(alpha ? alpha(x, y) : 255);
        }
    }
    return image;
}

QByteArray read_file_bytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool write_file_bytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.flush();
}

QVector<QStringList> parse_csv(const QString& text)
{
    QVector<QStringList> rows;
    QStringList row;
    QString field;
    bool quoted = false;
    bool row_started = false;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            if (c == QLatin1Char('"') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('"')) {
                field += c;
                ++i;
            } else if (c == QLatin1Char('"')) {
                quoted = false;
            } else {
                field += c;
            }
            continue;
        }
        if (c == QLatin1Char('"')) {
            quoted = true;
            row_started = true;
        } else if (c == QLatin1Char(',')) {
            row << field;
            field.clear();
            row_started = true;
        } else if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            if (c == QLatin1Char('\r') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n'))
                ++i;
            if (row_started || !field.isEmpty()) {
                row << field;
                rows << row;
            }
            row.clear();
            field.clear();
            row_started = false;
        } else {
            field += c;
            row_started = true;
        }
    }
    if (row_started || !field.isEmpty()) {
        row << field;
        rows << row;
    }
    return rows;
}

QStringList files_under(const QString& folder)
{
    QStringList files;
    const QDir root(folder);
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << root.relativeFilePath(it.next());
    std::sort(files.begin(), files.end());
    return files;
}
