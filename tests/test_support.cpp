#include "test_support.h"

#include <QDir>
#include <QTemporaryDir>

#include <csignal>
#include <cstdio>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

Config& test_settings()
{
    static QTemporaryDir folder;
    static Config settings(QDir(folder.path()).filePath(QStringLiteral("config.json")),
                           QDir(folder.path()).filePath(QStringLiteral("out")));
    return settings;
}

Preferences& test_preferences()
{
    static QTemporaryDir folder;
    static Preferences preferences(QDir(folder.path()).filePath(QStringLiteral("preferences.conf")));
    return preferences;
}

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
