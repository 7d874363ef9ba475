/*
 * Fixtures for tests that run inside the test process: isolated settings and preferences, a log
 * sink that records messages, image builders and pixel counters, and box sorting plus a plain box
 * merger to check region detection against. It also builds tiny GIF and BMP files by hand and
 * offers file, CSV and forked-process helpers. The static folders in test_settings and
 * test_preferences live until the process exits, so every caller shares one Config and one
 * Preferences. LogCapture installs its sink when built and an empty one when destroyed. Images are
 * written byte by byte in RGBA8888, so tests know every channel exactly.
 */
#include "test_support.h"

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImageWriter>
#include <QTemporaryDir>
#include <QtEndian>

#include <algorithm>
#include <tuple>

#include <csignal>
#include <cstdio>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

Config& test_settings()
{
    // Function-local statics are created on the first call and destroyed at exit. Settings is
    // declared after folder, so it is built after the folder and destroyed before it.
    static QTemporaryDir folder;
    static Config settings(QDir(folder.path()).filePath(QStringLiteral("config.json")),
                           QDir(folder.path()).filePath(QStringLiteral("out")));
    return settings;
}

Preferences& test_preferences()
{
    static QTemporaryDir folder;
    static Preferences preferences(QDir(folder.path()).filePath(QStringLiteral("preferences.ini")));
    return preferences;
}

LogCapture::LogCapture()
{
    // The sink captures this, so messages reach the capture only while it lives. The destructor
    // removes the sink.
    qlog::set_sink([this](qlog::Level level, const QString& message) { lines.append({level, message}); });
}

LogCapture::~LogCapture()
{
    // An empty sink stops messages from being routed to the destroyed capture.
    qlog::set_sink({});
}

QStringList LogCapture::messages() const
{
    QStringList out;
    for (const auto& line : lines)
        out << line.second;
    return out;
}

// A linear scan that needs an exact match of both level and text. The position and number of
// matches are ignored.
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
    // Flushes stdio before fork, so unwritten output is not written twice, once by each process.
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        // With SIGXFSZ ignored, a write past the limit fails instead of killing the child.
        std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit;
        // The soft and hard limits are the same, so fn cannot raise the limit again.
        limit.rlim_cur = static_cast<rlim_t>(limit_bytes);
        limit.rlim_max = static_cast<rlim_t>(limit_bytes);
        setrlimit(RLIMIT_FSIZE, &limit);
        const int status = fn();
        std::fflush(nullptr);
        // _exit skips atexit handlers and static destructors in the child, and buffers were
        // flushed just before. Only the low 8 bits of fn's result reach the parent: 256 reads as
        // 0.
        _exit(status);
    }
    int status = 0;
    // A failed fork or wait returns -1, the same as a child ended by a signal.
    if (pid < 0 || waitpid(pid, &status, 0) != pid)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool become_unprivileged()
{
    if (::geteuid() != 0)
        return true;
    // The group is changed first, because once the user is no longer root, setgid would be
    // refused.
    return ::setgid(65534) == 0 && ::setuid(65534) == 0;
}

QImage pattern_image(int w, int h, const std::function<int(int, int)>& alpha)
{
    QImage image(w, h, QImage::Format_RGBA8888);
    for (int y = 0; y < h; ++y) {
        uchar* row = image.scanLine(y);
        for (int x = 0; x < w; ++x) {
            // The uchar cast wraps values at 256: x = 16 gives 16*16+1 = 257, stored as 1.
            row[4 * x + 0] = static_cast<uchar>(x * 16 + 1);
            row[4 * x + 1] = static_cast<uchar>(y * 16 + 2);
            row[4 * x + 2] = static_cast<uchar>(x + y + 3);
            // Without alpha, every pixel is opaque.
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
    // Both overloads share one format, and integer values print without a decimal point.
    QVector<QRectF> as_real;
    for (const QRect& r : rects)
        as_real << QRectF(r);
    return rects_text(as_real);
}

QImage filled_image(int w, int h, QRgb rgba)
{
    QImage image(w, h, QImage::Format_RGBA8888);
    // Filling through fill_box places the colour byte for byte, with no format conversion.
    fill_box(image, image.rect(), rgba);
    return image;
}

void fill_box(QImage& image, const QRect& box, QRgb rgba)
{
    // Clipping first means a box partly outside the image writes only the overlap, and a box
    // wholly outside writes nothing.
    const QRect clipped = box & image.rect();
    for (int y = clipped.top(); y <= clipped.bottom(); ++y) {
        // Raw bytes in R, G, B, A order, which is the memory layout of Format_RGBA8888. This
        // relies on the image having that format.
        uchar* p = image.scanLine(y) + 4 * clipped.left();
        for (int x = clipped.left(); x <= clipped.right(); ++x, p += 4) {
            p[0] = uchar(qRed(rgba));
            p[1] = uchar(qGreen(rgba));
            p[2] = uchar(qBlue(rgba));
            p[3] = uchar(qAlpha(rgba));
        }
    }
}

const QColor ARROW_ON_COLOUR(0x40, 0x9e, 0xff);
const QColor ARROW_OFF_COLOUR(0xc0, 0xc4, 0xcc);

int count_pixels(const QImage& image, const QRect& area, const QColor& colour)
{
    const QRect clipped = area & image.rect();
    // Alpha is masked off both sides, so a translucent pixel counts when its RGB matches.
    const QRgb wanted = colour.rgb() & RGB_MASK;
    int count = 0;
    for (int y = clipped.top(); y <= clipped.bottom(); ++y) {
        for (int x = clipped.left(); x <= clipped.right(); ++x) {
            if ((image.pixel(x, y) & RGB_MASK) == wanted)
                ++count;
        }
    }
    return count;
}

QVector<QRect> sorted_boxes(QVector<QRect> boxes)
{
    // Tuples compare left to right, so boxes with the same top and left are ordered by bottom,
    // then right.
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
    // Spans 0..4 and 7..9 give max(7-4-1, 0-9-1) = 2. Touching spans 0..4 and 5..9 give 0.
    return std::max(b_first - a_last - 1, a_first - b_last - 1);
}

} // namespace

QVector<QRect> merge_boxes_by_pairs(QVector<QRect> boxes, int distance)
{
    // Two boxes are near only when both the column gap and the row gap are within distance.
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
                    // Box i becomes the bounding box of both, and j stays put so the box that
                    // moves into slot j is tested next. Boxes passed earlier are not rechecked
                    // against the grown box until the next pass. With distance 1, boxes spanning
                    // columns 0..1, 10..11 and 3..8 are joined as 0..8 in the first pass and with
                    // 10..11 only in the second.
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

namespace {

void append_le16(QByteArray& out, int v)
{
    // Little-endian 16-bit, as GIF stores sizes. Only the low 16 bits of v are kept.
    out.append(char(v & 0xFF));
    out.append(char((v >> 8) & 0xFF));
}

// LZW codes of 3 bits with a clear code before every two pixels, so that the
// code size never grows: valid, and short enough to write out here.
QByteArray gif_lzw(const QByteArray& indices)
{
    // With a least code size of 2, code 4 is clear, 5 is end, and 0 to 3 are the colour indices.
    const int clear = 4;
    const int end = 5;
    QByteArray out;
    int acc = 0;
    int bits = 0;
    const auto put = [&](int code) {
        // Codes are packed least significant bit first, as GIF's LZW requires. acc keeps fewer
        // than 8 leftover bits between calls.
        acc |= code << bits;
        bits += 3;
        while (bits >= 8) {
            out.append(char(acc & 0xFF));
            acc >>= 8;
            bits -= 8;
        }
    };
    for (int i = 0; i < indices.size(); ++i) {
        if (i % 2 == 0)
            put(clear);
        put(indices.at(i));
    }
    put(end);
    // The last partial byte is padded with zero bits.
    if (bits > 0)
        out.append(char(acc & 0xFF));
    return out;
}

} // namespace

QByteArray gif_file(const QSize& screen, const QSize& frame, int encoded_pixels)
{
    QByteArray gif("GIF89a");
    append_le16(gif, screen.width());
    append_le16(gif, screen.height());
    gif.append('\x91'); // a global table of 4 colours
    // Background colour index and pixel aspect ratio, both 0.
    gif.append(2, '\0');
    gif.append(QByteArray("\x00\x00\x00\xff\x00\x00\x00\xff\x00\x00\x00\xff", 12));
    // Image separator, then the frame at left 0 and top 0 with its size, and a flags byte of 0: no
    // local table, not interlaced.
    gif.append('\x2c');
    append_le16(gif, 0);
    append_le16(gif, 0);
    append_le16(gif, frame.width());
    append_le16(gif, frame.height());
    gif.append('\0');
    gif.append('\x02'); // the least code size
    const qint64 all = qint64(frame.width()) * frame.height();
    // Negative means all pixels, and larger counts are capped at the frame's total. A 3x2 frame
    // with encoded_pixels 4 encodes indices 0, 1, 2, 2.
    const qint64 count = encoded_pixels < 0 ? all : std::min<qint64>(encoded_pixels, all);
    QByteArray indices;
    for (qint64 i = 0; i < count; ++i) {
        const qint64 x = i % frame.width();
        const qint64 y = i / frame.width();
        indices.append(char((x + 2 * y) % 4));
    }
    const QByteArray data = gif_lzw(indices);
    // Data goes in sub-blocks of at most 255 bytes, each preceded by its length. A zero-length
    // block ends the data, and 0x3B ends the file.
    for (int at = 0; at < data.size(); at += 255) {
        const QByteArray block = data.mid(at, 255);
        gif.append(char(block.size()));
        gif.append(block);
    }
    gif.append('\0');
    gif.append('\x3b');
    return gif;
}

QByteArray bmp_header_only(quint32 width, quint32 height)
{
    // 54 bytes of file and info headers followed by 64 zero bytes. Fields not written stay zero.
    // For 100x100 at 24 bits, the header implies 100 rows of 300 bytes, 30000 bytes of pixels,
    // against the 64 present.
    QByteArray header(54 + 64, '\0');
    const auto put = [&header](int at, quint32 v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            header[at + i] = char((v >> (8 * i)) & 0xFF);
    };
    header[0] = 'B';
    header[1] = 'M';
    put(2, 54 + 64, 4); // file size
    put(10, 54, 4);     // where the pixels start
    put(14, 40, 4);     // size of the info header
    put(18, width, 4);
    put(22, height, 4);
    put(26, 1, 2);  // planes
    put(28, 24, 2); // bits per pixel
    return header;
}

bool make_fifo(const QString& path)
{
    // Mode 0600 is further reduced by the umask. mkfifo fails when path already exists.
    return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
}

QByteArray read_file_bytes(const QString& path)
{
    QFile file(path);
    // An empty file and an unreadable one both give an empty array.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool write_file_bytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // Short-circuits, so nothing is written after a failed open.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.flush();
}

QVector<QStringList> parse_csv(const QString& text)
{
    QVector<QStringList> rows;
    QStringList row;
    QString field;
    // quoted marks the inside of a quoted part. row_started marks a row that has content or a
    // separator, so a lone comma or an empty quoted field still makes a row and a blank line does
    // not.
    bool quoted = false;
    bool row_started = false;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            // Inside quotes a doubled quote is one literal quote, and the second one is skipped.
            // Commas and line ends inside quotes are kept as text.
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
        // A quote opens a quoted part anywhere in a field, and text after the closing quote joins
        // the same field: a"b,c"d reads as the single field ab,cd.
        if (c == QLatin1Char('"')) {
            quoted = true;
            row_started = true;
        } else if (c == QLatin1Char(',')) {
            row << field;
            field.clear();
            row_started = true;
        } else if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            // CRLF counts as one line end.
            if (c == QLatin1Char('\r') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n'))
                ++i;
            // The text "x,\n\n" gives one row [x, ""], and the blank line adds nothing.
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
    // Text without a final line end still yields its last row.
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
    // Hidden files are included. The iteration order is not specified, hence the sort.
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << root.relativeFilePath(it.next());
    std::sort(files.begin(), files.end());
    return files;
}

QByteArray encoded(const QImage& image, const char* format, int quality)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(quality);
    // quality -1 keeps the writer's default. On failure, the partly written bytes are dropped and
    // an empty array is returned.
    return writer.write(image) ? bytes : QByteArray();
}

QImage noisy_image(int w, int h)
{
    QImage image(w, h, QImage::Format_RGBA8888);
    // A fixed seed gives the same pixels on every call, so timings and results repeat.
    quint32 state = 12345;
    for (int y = 0; y < h; ++y) {
        uchar* row = image.scanLine(y);
        // A row of Format_RGBA8888 is exactly 4 * w bytes, so all four channels, alpha included,
        // are random.
        for (int x = 0; x < 4 * w; ++x) {
            // A linear congruential step that wraps modulo 2^32 through quint32. The top byte is
            // kept because the low bits of such a generator repeat with short periods.
            state = state * 1664525u + 1013904223u;
            row[x] = uchar(state >> 24);
        }
    }
    return image;
}
