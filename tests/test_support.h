#pragma once

#include "logging.h"

#include <QImage>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVector>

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

// The whole content of a file, or an empty array when it cannot be read.
QByteArray read_file_bytes(const QString& path);
// Writes bytes to path (creating or truncating it); false on any failure.
bool write_file_bytes(const QString& path, const QByteArray& bytes);

// The rows of an RFC 4180 CSV text (quoted fields, doubled quotes, CRLF or
// LF line ends), each as its list of fields.
QVector<QStringList> parse_csv(const QString& text);

// The files under folder (recursively), as paths relative to it, sorted.
QStringList files_under(const QString& folder);
