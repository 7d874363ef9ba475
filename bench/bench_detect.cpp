// Measures region detection on a 6000 x 4000 RGBA raster of generated
// sprites (1,200 of 40-200 px: blocks, discs and rings with a texture), on a
// transparent and on an opaque white background, against two floors:
//  - a plain pass that reads every pixel's alpha and counts the opaque ones
//    (what any detection must at least do);
//  - the same pass deciding "differs from white by more than 24" per pixel.
// Then the hostile cases: six million one-pixel specks, joined into one box
// (merge 1) or stopped by the candidate cap (merge 0). Then scans with the
// default settings: a 16384 x 16384 lid (noise and a soft shadow) with six
// tilted photos, the same lid with nothing on it, and a million specks on
// white; each once, with the peak memory it added.
//
//   bench_detect [--rounds N]     (default 7; medians are reported)
//
// The image is generated from a fixed seed, so two runs do the same work.

#include "region_detect.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringList>
#include <QtMath>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <ctime>
#include <sys/resource.h>
#include <vector>

namespace {

constexpr int IMAGE_WIDTH = 6000;
constexpr int IMAGE_HEIGHT = 4000;
constexpr int SPRITES = 1200;

int uniform(std::mt19937& random, int lo, int hi)
{
    return lo + int(random() % std::uint32_t(hi - lo + 1));
}

void put(QImage& image, int x, int y, int r, int g, int b)
{
    uchar* p = image.scanLine(y) + 4 * x;
    p[0] = uchar(r);
    p[1] = uchar(g);
    p[2] = uchar(b);
    p[3] = 255;
}

// Sprites on a sheet: each in its own slot of a 40 x 30 grid (150 x 133 px),
// shifted at random inside it, so none touch.
QImage make_sheet(bool transparent)
{
    QImage image(IMAGE_WIDTH, IMAGE_HEIGHT, QImage::Format_RGBA8888);
    image.fill(transparent ? QColor(255, 255, 255, 0) : QColor(255, 255, 255));
    std::mt19937 random(2026);
    const int slot_w = IMAGE_WIDTH / 40;
    const int slot_h = IMAGE_HEIGHT / 30;
    for (int i = 0; i < SPRITES; ++i) {
        const int w = uniform(random, 40, slot_w - 10);
        const int h = uniform(random, 40, slot_h - 10);
        const int left = (i % 40) * slot_w + uniform(random, 0, slot_w - w - 5);
        const int top = (i / 40) * slot_h + uniform(random, 0, slot_h - h - 5);
        const int kind = i % 3;
        const int r = uniform(random, 0, 200), g = uniform(random, 0, 200), b = uniform(random, 0, 200);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const double dx = (x + 0.5) / w * 2 - 1;
                const double dy = (y + 0.5) / h * 2 - 1;
                const double d = dx * dx + dy * dy;
                if ((kind == 1 && d > 1) || (kind == 2 && (d > 1 || d < 0.35)))
                    continue;
                const int shade = ((x * 7 + y * 13) % 11) * 4;
                put(image, left + x, top + y, r + shade, g + shade, b + shade);
            }
        }
    }
    return image;
}

QImage make_specks()
{
    QImage image(IMAGE_WIDTH, IMAGE_HEIGHT, QImage::Format_RGBA8888);
    image.fill(QColor(0, 0, 0, 0));
    for (int y = 0; y < IMAGE_HEIGHT; y += 2) {
        for (int x = 0; x < IMAGE_WIDTH; x += 2)
            put(image, x, y, 0, 0, 0);
    }
    return image;
}

double median_ms(int rounds, const std::function<long long()>& run, long long* sink)
{
    std::vector<double> times;
    QElapsedTimer timer;
    for (int i = 0; i < rounds; ++i) {
        timer.start();
        *sink += run();
        times.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// Read as 32-bit words (alpha is the top byte on little-endian machines) and
// counted per row in 32 bits, which the compiler turns into vector code.
long long count_opaque(const QImage& image)
{
    // QImage::width() is not inline: read once, or the loop stays scalar.
    const int w = image.width();
    const int h = image.height();
    long long n = 0;
    for (int y = 0; y < h; ++y) {
        const auto* row = reinterpret_cast<const quint32*>(image.constScanLine(y));
        unsigned in_row = 0;
        for (int x = 0; x < w; ++x)
            in_row += (row[x] >> 24) != 0;
        n += in_row;
    }
    return n;
}

long long count_not_white(const QImage& image)
{
    const int w = image.width();
    const int h = image.height();
    long long n = 0;
    for (int y = 0; y < h; ++y) {
        const uchar* row = image.constScanLine(y);
        unsigned in_row = 0;
        for (int x = 0; x < 4 * w; x += 4) {
            const int d = std::max(std::max(255 - row[x], 255 - row[x + 1]),
                                   std::max(255 - row[x + 2], 255 - row[x + 3]));
            in_row += d > 24;
        }
        n += in_row;
    }
    return n;
}

// A flatbed scan at 16384 x 16384: lid 225 with noise and a shadow along the
// left, six prints tilted by up to 12 degrees.
QImage make_large_scan(bool with_photos)
{
    constexpr int side = 16384;
    QImage image(side, side, QImage::Format_RGBA8888);
    if (image.isNull())
        return image;
    quint64 state = 88172645463325252ULL;
    for (int y = 0; y < side; ++y) {
        uchar* row = image.scanLine(y);
        for (int x = 0; x < side; ++x) {
            state ^= state << 13;
            state ^= state >> 7;
            state ^= state << 17;
            const int noise = int(state & 7) - 3;
            const int shade = x < 600 ? int(40 * std::exp(-x / 150.0)) : 0;
            const int v = 225 + noise - shade;
            row[4 * x] = uchar(v);
            row[4 * x + 1] = uchar(v);
            row[4 * x + 2] = uchar(v - 3);
            row[4 * x + 3] = 255;
        }
    }
    if (!with_photos)
        return image;
    std::mt19937 random(7);
    for (int i = 0; i < 6; ++i) {
        const double cx = 3000 + (i % 2) * 8000, cy = 2500 + (i / 2) * 5000;
        const double w = 5000, h = 3500, angle = qDegreesToRadians(uniform(random, -12, 12) * 1.0);
        const double c = std::cos(angle), sn = std::sin(angle);
        const int r = uniform(random, 20, 180), g = uniform(random, 20, 180), b = uniform(random, 20, 180);
        for (int y = int(cy - 3400); y < int(cy + 3400); ++y) {
            uchar* row = image.scanLine(y);
            for (int x = int(cx - 3700); x < int(cx + 3700); ++x) {
                const double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
                const double u = dx * c + dy * sn, v = -dx * sn + dy * c;
                if (std::abs(u) > w / 2 || std::abs(v) > h / 2)
                    continue;
                const int shade = int((u + v) / 200) % 40;
                row[4 * x] = uchar(r + shade);
                row[4 * x + 1] = uchar(g + shade);
                row[4 * x + 2] = uchar(b + shade);
            }
        }
    }
    return image;
}

long peak_kib()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

void report(const char* what, double ms, double floor_ms, const DetectResult& result)
{
    char ratio[32] = "";
    if (floor_ms > 0)
        std::snprintf(ratio, sizeof ratio, "%5.2f x floor", ms / floor_ms);
    std::printf("%-48s %9.1f ms  %13s  %5d boxes%s%s\n", what, ms, ratio, int(result.boxes.size()),
                result.reason.isEmpty() ? "" : "  ", result.reason.toUtf8().constData());
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int rounds = 7;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args.at(i) == QLatin1String("--rounds") && i + 1 < args.size())
            rounds = std::max(1, args.at(++i).toInt());
    }
    std::printf("bench_detect: %d x %d, %d sprites, median of %d rounds\n\n", IMAGE_WIDTH, IMAGE_HEIGHT,
                SPRITES, rounds);
    long long sink = 0;

    const QImage clear = make_sheet(true);
    const QImage white = make_sheet(false);
    DetectSettings settings; // the defaults: auto, tolerance 24, min area 16, merge 4, margin 2
    DetectResult result;

    const double floor_alpha = median_ms(
        rounds, [&] { return count_opaque(clear); }, &sink);
    std::printf("%-48s %9.1f ms\n", "floor: read every alpha", floor_alpha);
    const double on_clear = median_ms(
        rounds,
        [&] {
            result = detect_regions(clear, settings);
            return result.boxes.size();
        },
        &sink);
    report("detect, transparent background (auto)", on_clear, floor_alpha, result);

    const double floor_colour = median_ms(
        rounds, [&] { return count_not_white(white); }, &sink);
    std::printf("%-48s %9.1f ms\n", "floor: compare every pixel with white", floor_colour);
    const double on_white = median_ms(
        rounds,
        [&] {
            result = detect_regions(white, settings);
            return result.boxes.size();
        },
        &sink);
    report("detect, white background (auto: border colour)", on_white, floor_colour, result);

    const QImage specks = make_specks();
    DetectSettings hostile;
    hostile.background = DetectBackground::Transparent;
    hostile.min_area = 1;
    hostile.margin = 0;
    hostile.merge_distance = 1;
    const int few = std::min(rounds, 3);
    const double joined = median_ms(
        few,
        [&] {
            result = detect_regions(specks, hostile);
            return result.boxes.size();
        },
        &sink);
    report("6 million specks, merge 1 (all join)", joined, 0, result);
    hostile.merge_distance = 0;
    const double capped = median_ms(
        few,
        [&] {
            result = detect_regions(specks, hostile);
            return result.boxes.size();
        },
        &sink);
    report("6 million specks, merge 0 (candidate cap)", capped, 0, result);
    hostile.min_area = 2;
    const double dropped = median_ms(
        few,
        [&] {
            result = detect_regions(specks, hostile);
            return result.boxes.size();
        },
        &sink);
    report("6 million specks, min area 2 (all dropped)", dropped, 0, result);

    std::printf("\nScans, default settings, once each (CPU time of the detecting thread; peak memory added "
                "beyond the image):\n");
    const auto once = [&](const char* what, const QImage& image) {
        const long before = peak_kib();
        const auto cpu_ms = [] {
            timespec t{};
            clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
            return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
        };
        const double start = cpu_ms();
        result = detect_regions(image, DetectSettings());
        const double ms = cpu_ms() - start;
        report(what, ms, 0, result);
        std::printf("%-48s %9.1f MiB more at the peak\n", "", (peak_kib() - before) / 1024.0);
    };
    {
        QImage white(4000, 4000, QImage::Format_RGBA8888);
        white.fill(QColor(255, 255, 255));
        for (int y = 0; y < 2000; y += 2)
            for (int x = 0; x < 2000; x += 2)
                put(white, x, y, 0, 0, 0);
        once("a million specks on white (16 Mpx)", white);
    }
    {
        const QImage lid = make_large_scan(false);
        if (!lid.isNull())
            once("16384 x 16384 lid, nothing on it", lid);
    }
    {
        const QImage scan = make_large_scan(true);
        if (!scan.isNull())
            once("16384 x 16384 scan, 6 tilted photos", scan);
    }
    std::printf("\n(checksum %lld)\n", sink);
    return 0;
}
