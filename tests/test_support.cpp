#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <tuple>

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

QByteArray file_bytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool become_unprivileged()
{
    if (::geteuid() != 0)
        return true;
    return ::setgid(65534) == 0 && ::setuid(65534) == 0;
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

QString rects_text(const QVector<QRectF>& rects)
{
    QStringList parts;
    for (const QRectF& r : rects)
        parts << QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
    return parts.join(QStringLiteral("; "));
}

QString rects_text(const QVector<QRect>& rects)
{
    QVector<QRectF> as_real;
    for (const QRect& r : rects)
        as_real << QRectF(r);
    return rects_text(as_real);
}

QImage filled_image(int w, int h, QRgb rgba)
{
    QImage image(w, h, QImage::Format_RGBA8888);
    fill_box(image, image.rect(), rgba);
    return image;
}

void fill_box(QImage& image, const QRect& box, QRgb rgba)
{
    const QRect clipped = box & image.rect();
    for (int y = clipped.top(); y <= clipped.bottom(); ++y) {
        uchar* p = image.scanLine(y) + 4 * clipped.left();
        for (int x = clipped.left(); x <= clipped.right(); ++x, p += 4) {
            p[0] = uchar(qRed(rgba));
            p[1] = uchar(qGreen(rgba));
            p[2] = uchar(qBlue(rgba));
            p[3] = uchar(qAlpha(rgba));
        }
    }
}

QVector<QRect> sorted_boxes(QVector<QRect> boxes)
{
    std::sort(boxes.begin(), boxes.end(), [](const QRect& a, const QRect& b) {
        return std::make_tuple(a.top(), a.left(), a.bottom(), a.right())
               < std::make_tuple(b.top(), b.left(), b.bottom(), b.right());
    });
    return boxes;
}

namespace {

// Background columns (rows) strictly between two spans; negative when they overlap.
int gap_between(int a_first, int a_last, int b_first, int b_last)
{
    return std::max(b_first - a_last - 1, a_first - b_last - 1);
}

} // namespace

QVector<QRect> merge_boxes_by_pairs(QVector<QRect> boxes, int distance)
{
    const auto near = [distance](const QRect& a, const QRect& b) {
        return gap_between(a.left(), a.right(), b.left(), b.right()) <= distance
               && gap_between(a.top(), a.bottom(), b.top(), b.bottom()) <= distance;
    };
    // Passes over all pairs until one joins nothing.
    for (bool joined = true; joined;) {
        joined = false;
        for (int i = 0; i < boxes.size(); ++i) {
            for (int j = i + 1; j < boxes.size();) {
                if (near(boxes.at(i), boxes.at(j))) {
                    boxes[i] |= boxes.at(j);
                    boxes.removeAt(j);
                    joined = true;
                } else {
                    ++j;
                }
            }
        }
    }
    return boxes;
}
