#pragma once

#include "logging.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QPair>
#include <QSize>
#include <QString>
#include <QStringList>

#include <functional>

// Collects every log message written while it lives.
class LogCapture
{
public:
    LogCapture();
    ~LogCapture();
    QList<QPair<qlog::Level, QString>> lines;
    QStringList messages() const;
    bool has(qlog::Level level, const QString& message) const;
    // True when some message at level starts with prefix.
    bool has_prefix(qlog::Level level, const QString& prefix) const;
};

// Runs fn in a forked child whose file-size limit is limit_bytes (SIGXFSZ
// ignored, so writes past it fail with EFBIG) and returns the child's exit
// status, or -1 when it did not exit normally. fn's result is the status.
int run_with_file_size_limit(long long limit_bytes, const std::function<int()>& fn);

// A small RGBA8888 image whose pixel (x, y) is (x*16+1, y*16+2, x+y+3, alpha(x, y)).
QImage pattern_image(int w, int h, const std::function<int(int, int)>& alpha = {});

// A GIF89a with a 4-colour table and one frame of frame.size() at the
// screen's origin, pixel (x, y) having colour (x + 2y) % 4, of which only the
// first encoded_pixels are in its data (all of them when negative).
QByteArray gif_file(const QSize& screen, const QSize& frame, int encoded_pixels = -1);

// A BMP header claiming width x height 24-bit pixels, and 64 bytes of them:
// far too short for any size worth the name.
QByteArray bmp_header_only(quint32 width, quint32 height);

// Makes a FIFO at path; false when it cannot.
bool make_fifo(const QString& path);
