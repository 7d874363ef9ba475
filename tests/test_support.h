#pragma once

#include "png_chunks.h" // crc32, png_chunk

#include "config.h"
#include "preferences.h"
#include "logging.h"

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QList>
#include <QPair>
#include <QRect>
#include <QRectF>
#include <QSize>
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

// Pixels that compress badly (a fixed pseudo-random sequence), so that each
// cut takes a while to encode.
QImage noisy_image(int w, int h);

// An image encoded in memory in format ("png", "jpeg", ...), at quality
// when given; empty when Qt cannot write it.
QByteArray encoded(const QImage& image, const char* format, int quality = -1);

// Gives up root (to nobody) in a forked child, so that file permissions
// hold there as for a user; true when the process runs unprivileged.
bool become_unprivileged();

// Settings of their own for the test process, in a temporary folder that
// lives until the process ends (save folder "out" inside it), so that
// windows under test never touch the settings file beside the binaries.
Config& test_settings();
// Preferences of their own for the test process, likewise.
Preferences& test_preferences();

// A small RGBA8888 image whose pixel (x, y) is (x*16+1, y*16+2, x+y+3, alpha(x, y)).
QImage pattern_image(int w, int h, const std::function<int(int, int)>& alpha = {});

// Rectangles as "x,y wxh" joined by "; ", so that a table row can state a
// whole expected list and a failure shows it in full.
QString rects_text(const QVector<QRectF>& rects);
QString rects_text(const QVector<QRect>& rects);

// An RGBA8888 image of one colour, and a box painted on it (straight alpha,
// bytes R, G, B, A; the box is clipped to the image).
QImage filled_image(int w, int h, QRgb rgba);
void fill_box(QImage& image, const QRect& box, QRgb rgba);

// How many pixels of area (clipped to the image) have exactly colour, alpha
// ignored.
int count_pixels(const QImage& image, const QRect& area, const QColor& colour);

// The spin box arrows as the program draws them: the colour of an arrow
// that can step, of one that cannot, and the pixels one arrow covers at 1x
// and with its 2x picture.
extern const QColor ARROW_ON_COLOUR;
extern const QColor ARROW_OFF_COLOUR;
constexpr int ARROW_PIXELS_1X = 25;  // rows 1, 3, 5, 7, 9
constexpr int ARROW_PIXELS_2X = 108; // rows 2, 4, .., 18, 18

// Boxes sorted by top, left, bottom, right: for comparing sets of boxes.
QVector<QRect> sorted_boxes(QVector<QRect> boxes);
// The box-joining rule of region detection, slowly and plainly: join any two
// boxes with at most distance columns and rows between them, pass after pass,
// until no pair is left.
QVector<QRect> merge_boxes_by_pairs(QVector<QRect> boxes, int distance);

// Records the calls of a dialog's preview callback.
struct PreviewLog
{
    QVector<QVector<QRectF>> calls;
    std::function<void(const QVector<QRectF>&)> callback()
    {
        return [this](const QVector<QRectF>& rects) { calls.append(rects); };
    }
    QVector<QRectF> last() const { return calls.isEmpty() ? QVector<QRectF>() : calls.last(); }
};

// A GIF89a with a 4-colour table and one frame of frame.size() at the
// screen's origin, pixel (x, y) having colour (x + 2y) % 4, of which only the
// first encoded_pixels are in its data (all of them when negative).
QByteArray gif_file(const QSize& screen, const QSize& frame, int encoded_pixels = -1);


// A BMP header claiming width x height 24-bit pixels, and 64 bytes of them:
// far too short for any size worth the name.
QByteArray bmp_header_only(quint32 width, quint32 height);

// Makes a FIFO at path; false when it cannot.
bool make_fifo(const QString& path);

// The whole content of a file, or an empty array when it cannot be read.
QByteArray read_file_bytes(const QString& path);
// Writes bytes to path (creating or truncating it); false on any failure.
bool write_file_bytes(const QString& path, const QByteArray& bytes);

// The rows of an RFC 4180 CSV text (quoted fields, doubled quotes, CRLF or
// LF line ends), each as its list of fields.
QVector<QStringList> parse_csv(const QString& text);

// The files under folder (recursively), as paths relative to it, sorted.
QStringList files_under(const QString& folder);
