// Measures, on a photo-sized workload generated from fixed seeds:
//  - loading: ImageProcessor::load_from_file against a bare QImageReader
//    read plus in-place conversion to RGBA8888, for a PNG and a JPEG;
//  - the selection export (cut, mask, encode, atomic write) with its worker
//    pool and with one worker, against the same cuts written with
//    QImage::save() in PNG with Qt's defaults;
//  - with --levels, the PNG encoder's size and speed at several compression
//    levels (one thread, in memory).
//
//   bench_export [--levels] [--rounds N (default 2)] [--load-only] [parent folder for the scratch files]
//
// Everything is generated from fixed seeds, so two runs do the same work.

#include "cut.h"
#include "export.h"
#include "file_names.h"
#include "image_processor.h"
#include "logging.h"
#include "png_writer.h"
#include "selection.h"
#include "shape_item.h"
#include "worker_pool.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <random>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int SOURCE_WIDTH = 6000;
constexpr int SOURCE_HEIGHT = 4000;
// One exported file is expected per selection. check_files and the exit status compare counts
// against cuts.size(), and every twentieth selection (10 of 200) hangs past an edge.
constexpr int CUT_COUNT = 200;
// Rounds per loader in bench_load. main's table header prints "median of 5" as fixed text, so the
// two must change together.
constexpr int LOAD_ROUNDS = 5;
constexpr int JPEG_QUALITY = 90;
// Every writer here, and check_files, builds file n's name from PREFIX and NAMING_MODE through
// export_file_name. This is how files from the pool, the single worker and QImage::save are paired
// by number.
const QString PREFIX = QStringLiteral("bench");
const QString NAMING_MODE = QStringLiteral("prefix_only");

// Uniform in [lo, hi] from the raw engine output: std::uniform_int_distribution
// differs between standard libraries, the engine does not.
int uniform(std::mt19937& random, int lo, int hi)
{
    // Needs hi >= lo. For example, uniform(r, 200, 800) takes random() % 601 and adds 200, giving
    // 200..800.
    return lo + int(random() % std::uint32_t(hi - lo + 1));
}

uchar clamp_byte(double v)
{
    // Clamping before the narrowing stops overflow from wrapping, so 280 becomes 255 and -3
    // becomes 0. The fraction is dropped by the uchar conversion.
    return uchar(std::clamp(v, 0.0, 255.0));
}

// When disc is false every pixel of box is inside. When it is true only the ellipse inscribed in
// box is; r, g and b are 0..255.
struct Shape
{
    QRect box;
    bool disc;
    int r, g, b;
    bool contains(int x, int y) const
    {
        if (!disc)
            return true;
        // Pixel centres are scaled by the half-sides, so the inscribed ellipse is exactly dx*dx +
        // dy*dy <= 1.
        const double dx = (x + 0.5 - box.center().x()) / (box.width() / 2.0);
        const double dy = (y + 0.5 - box.center().y()) / (box.height() / 2.0);
        return dx * dx + dy * dy <= 1.0;
    }
};

// The top-left corner ranges from minus half a side to w or h minus half a side, so a shape can
// hang up to half its size past any edge. Callers clip it with image.rect().
Shape random_shape(std::mt19937& random, int w, int h, int min_side, int max_side)
{
    const int side_w = uniform(random, min_side, max_side);
    const int side_h = uniform(random, min_side, max_side);
    const QRect box(uniform(random, -side_w / 2, w - side_w / 2), uniform(random, -side_h / 2, h - side_h / 2), side_w,
                    side_h);
    // A braced initializer evaluates left to right, so the disc bit and the three colour draws
    // always take the engine's outputs in the same order.
    return Shape{box, random() % 2 == 0, uniform(random, 0, 255), uniform(random, 0, 255), uniform(random, 0, 255)};
}

// Smooth gradients, hard-edged flat shapes, a fine woven texture, a little
// noise, a soft alpha ramp along the bottom and fully transparent holes.
QImage make_source(int w, int h)
{
    // A fixed seed, with one engine shared by shapes, noise and holes in that order. Reordering
    // these steps changes every later value and the file sizes.
    std::mt19937 random(20260131);
    QImage image(w, h, QImage::Format_RGBA8888);
    // Per-column sine times per-row cosine gives the woven texture t, always within [-6, 6],
    // without a trig call per pixel.
    std::vector<double> texture_x(w), texture_y(h);
    for (int x = 0; x < w; ++x)
        texture_x[x] = 6.0 * std::sin(x * 0.9);
    for (int y = 0; y < h; ++y)
        texture_y[y] = std::cos(y * 1.3);

    for (int y = 0; y < h; ++y) {
        uchar* row = image.scanLine(y);
        for (int x = 0; x < w; ++x) {
            // Red rises with x from 40 toward 220, green with y from 30 toward 220, and blue is a
            // sine around 128 with amplitude 100 along x + 2y with period 1500. Each channel adds
            // t.
            const double t = texture_x[x] * texture_y[y];
            row[4 * x + 0] = clamp_byte(40 + 180.0 * x / w + t);
            row[4 * x + 1] = clamp_byte(30 + 190.0 * y / h + t);
            row[4 * x + 2] = clamp_byte(128 + 100 * std::sin(2 * M_PI * (x + 2 * y) / 1500.0) + t);
            row[4 * x + 3] = 255;
        }
    }
    // 120 flat shapes, 50 to 900 px on a side, keep the texture but replace the gradient colour.
    // Alpha is set in the next pass.
    for (int i = 0; i < 120; ++i) {
        const Shape shape = random_shape(random, w, h, 50, 900);
        // Clipping to the image. A shape entirely outside yields an empty rectangle, so its loops
        // do not run.
        const QRect area = shape.box.intersected(image.rect());
        for (int y = area.top(); y <= area.bottom(); ++y) {
            uchar* row = image.scanLine(y);
            for (int x = area.left(); x <= area.right(); ++x) {
                if (!shape.contains(x, y))
                    continue;
                const double t = texture_x[x] * texture_y[y];
                row[4 * x + 0] = clamp_byte(shape.r + t);
                row[4 * x + 1] = clamp_byte(shape.g + t);
                row[4 * x + 2] = clamp_byte(shape.b + t);
            }
        }
    }
    // Rows from ramp_top down fade linearly from alpha 255 toward 40. With h = 4000, ramp_top is
    // 2666 and row 3999 gets 255 - 215 * 1333 / 1334 = 40.16, which becomes 40.
    const int ramp_top = 2 * h / 3;
    for (int y = 0; y < h; ++y) {
        uchar* row = image.scanLine(y);
        const uchar alpha = y < ramp_top ? 255 : clamp_byte(255 - 215.0 * (y - ramp_top) / (h - ramp_top));
        for (int x = 0; x < w; ++x) {
            // One draw per pixel. Bits 0-2, 4-6 and 8-10 give each channel 0..7 minus 3.5, a shift
            // of -3.5..+3.5 truncated by clamp_byte. This pass also writes alpha for every pixel,
            // so it must come after the shapes and before the holes.
            const std::uint32_t noise = random();
            for (int c = 0; c < 3; ++c)
                row[4 * x + c] = clamp_byte(row[4 * x + c] + int((noise >> (4 * c)) & 7) - 3.5);
            row[4 * x + 3] = alpha;
        }
    }
    // 25 elliptical holes come last so that nothing restores their alpha. The colour under alpha 0
    // is kept, and the unused colour draws still advance the engine.
    for (int i = 0; i < 25; ++i) {
        Shape hole = random_shape(random, w, h, 80, 500);
        hole.disc = true;
        const QRect area = hole.box.intersected(image.rect());
        for (int y = area.top(); y <= area.bottom(); ++y) {
            uchar* row = image.scanLine(y);
            for (int x = area.left(); x <= area.right(); ++x) {
                if (hole.contains(x, y))
                    row[4 * x + 3] = 0;
            }
        }
    }
    return image;
}

// Half plain rectangles, a quarter circles, a quarter rounded rectangles;
// every twentieth selection reaches past an edge.
QList<Selection> make_cuts(int w, int h)
{
    // A seed separate from the source image, so the cuts stay the same even if make_source
    // changes.
    std::mt19937 random(42);
    QList<Selection> cuts;
    for (int i = 0; i < CUT_COUNT; ++i) {
        Selection cut;
        // Kinds 0 and 1 are plain rectangles. Kind 2 has equal sides and the other shape_type
        // string. Kind 3 is a rectangle with corner radius 20.
        const int kind = i % 4;
        const int cw = uniform(random, 200, 800);
        const int ch = kind == 2 ? cw : uniform(random, 200, 800);
        cut.shape_type = kind == 2 ? QStringLiteral("圆形") : QStringLiteral("矩形");
        cut.corner_radius = kind == 3 ? 20 : 0;
        // The fractional offsets here, and the +0.5 and +0.25 on the sizes, keep positions and
        // sizes off whole pixels.
        double x = uniform(random, 0, w - cw) + 0.37;
        double y = uniform(random, 0, h - ch) + 0.61;
        // i = 19, 39, 59, 79 push past the left, right, top and bottom edges in turn, by a third
        // of the cut's size. For example, i = 19 sets x = -cw / 3.
        if (i % 20 == 19) {
            switch ((i / 20) % 4) {
            case 0: x = -cw / 3.0; break;
            case 1: x = w - 2 * cw / 3.0; break;
            case 2: y = -ch / 3.0; break;
            default: y = h - 2 * ch / 3.0; break;
            }
        }
        cut.x = x;
        cut.y = y;
        cut.width = cw + 0.5;
        cut.height = ch + 0.25;
        cuts.append(cut);
    }
    return cuts;
}

// Minor plus major faults so far. run_phase reports the difference across a phase.
long page_faults()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt + usage.ru_majflt;
}

// User plus system time of the whole process, pool threads included, so a phase's cpu can exceed
// its wall time.
double cpu_seconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Returns the first number after the field label, in kB: "VmRSS:  123456 kB" gives 123456. The
// label passed in includes the colon. Returns -1 if the file cannot be read or the field is
// absent.
long status_kb(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(int(qstrlen(field))).trimmed().split(' ').first().toLong();
    }
    return -1;
}

// Linux lets a process restart its peak RSS, so each phase gets its own peak.
bool reset_peak_rss()
{
    QFile clear_refs(QStringLiteral("/proc/self/clear_refs"));
    // Succeeds only if exactly one byte is written. The result becomes Phase::own_peak, which
    // decides how the report labels its peak.
    return clear_refs.open(QIODevice::WriteOnly) && clear_refs.write("5") == 1;
}

long peak_rss_kb()
{
    // VmHWM is the peak that clear_refs resets. ru_maxrss is the lifetime peak, in kB on Linux.
    const long hwm = status_kb("VmHWM:");
    if (hwm >= 0)
        return hwm;
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Counts only plain files directly inside dir, not subfolders.
qint64 folder_bytes(const QString& dir)
{
    qint64 total = 0;
    for (const QFileInfo& info : QDir(dir).entryInfoList(QDir::Files))
        total += info.size();
    return total;
}

// Times are in seconds, memory in kB. files is what the writer returned, bytes what is actually on
// disk afterwards.
struct Phase
{
    double wall = 0;
    double cpu = 0;
    long faults = 0;
    long rss_start_kb = 0;
    long peak_kb = 0;
    bool own_peak = false;
    qint64 bytes = 0;
    int files = 0;
};

// The log writes one line per file to stderr; it goes to a file meanwhile so
// that the terminal stays readable.
class StderrToFile
{
public:
    // Flushing first keeps earlier buffered output on the terminal. If open fails, stderr stays
    // unchanged and the destructor still restores the saved descriptor. O_APPEND makes every phase
    // add to the same log.
    explicit StderrToFile(const QString& path)
    {
        std::fflush(stderr);
        saved_ = dup(STDERR_FILENO);
        const int fd = open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        if (fd >= 0) {
            dup2(fd, STDERR_FILENO);
            close(fd);
        }
    }
    // Flushing before dup2 puts the buffered log lines in the file, not the terminal.
    ~StderrToFile()
    {
        std::fflush(stderr);
        dup2(saved_, STDERR_FILENO);
        close(saved_);
    }

private:
    // A duplicate of the original stderr, closed by the destructor.
    int saved_;
};

// The peak reset, starting RSS, CPU and fault counts are taken before the timer starts. Folder
// bytes are read after every figure is taken, so neither is in the wall time.
template <class Fn>
Phase run_phase(const QString& dir, const QString& log_path, Fn&& write_all)
{
    QDir().mkpath(dir);
    Phase phase;
    phase.own_peak = reset_peak_rss();
    phase.rss_start_kb = status_kb("VmRSS:");
    const double cpu_start = cpu_seconds();
    const long faults_start = page_faults();
    QElapsedTimer timer;
    timer.start();
    {
        // Ending the scope restores stderr before the clocks are read, so the restore, with its
        // flush, counts in the phase.
        StderrToFile quiet(log_path);
        phase.files = write_all(dir);
    }
    phase.wall = timer.nsecsElapsed() / 1e9;
    phase.cpu = cpu_seconds() - cpu_start;
    phase.faults = page_faults() - faults_start;
    phase.peak_kb = peak_rss_kb();
    phase.bytes = folder_bytes(dir);
    return phase;
}

// The baseline cuts serially and saves with Qt's default PNG settings. Numbering starts at 1, as
// check_files expects.
int write_with_qimage_save(const QImage& raster, const QList<Selection>& cuts, const QString& dir)
{
    int files = 0;
    for (int i = 0; i < cuts.size(); ++i) {
        const QImage piece = cut_selection(raster, cuts.at(i));
        const QString path = dir + QDir::separator() + export_file_name(PREFIX, {}, i + 1, NAMING_MODE);
        if (piece.save(path, "PNG"))
            ++files;
    }
    return files;
}

QByteArray file_bytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Checks the PNG signature, IHDR as the first chunk type at offset 12, bit depth 8 at byte 24 and
// colour type 6 (RGBA) at byte 25. Requiring size > 26 keeps those reads in range. An empty,
// missing file fails.
bool is_rgba8_png(const QByteArray& bytes)
{
    return bytes.size() > 26 && bytes.startsWith("\x89PNG\r\n\x1a\n") && bytes.mid(12, 4) == "IHDR"
           && quint8(bytes.at(24)) == 8 && quint8(bytes.at(25)) == 6;
}

// A file that cannot be read gives a null image, which stays null after conversion.
QImage decoded_rgba(const QString& path)
{
    QImageReader reader(path);
    return reader.read().convertToFormat(QImage::Format_RGBA8888);
}

// Takes the values by value so sorting leaves the caller's order alone. An even count averages the
// middle pair, so {1, 2, 3, 4} gives 2.5; an empty list gives 0.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n == 0 ? 0 : (n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2);
}

// Returns 0 when the base is not positive, rather than dividing by zero.
double ratio(double ours, double base)
{
    return base > 0 ? ours / base : 0;
}

// The selections as the window holds them, for export_all_shapes.
std::vector<std::unique_ptr<ShapeItem>> make_items(const QList<Selection>& cuts)
{
    // Each item's rect sits at its own origin with the cut's size, and setPos places it. items
    // owns the ShapeItems; the raw pointers main collects stay valid only while items lives.
    std::vector<std::unique_ptr<ShapeItem>> items;
    for (const Selection& cut : cuts) {
        items.push_back(std::make_unique<ShapeItem>(cut.shape_type, cut.width, cut.height));
        items.back()->setRect(0, 0, cut.width, cut.height);
        items.back()->setPos(cut.x, cut.y);
        items.back()->corner_radius = cut.corner_radius;
    }
    return items;
}

// ---- Loading ----

struct LoadSample
{
    // Seconds, and MiB of peak RSS above the RSS at the start.
    double wall = 0;
    double peak_over_start_mb = 0;
};

template <class Fn>
LoadSample measure_load(const QString& log_path, Fn&& load)
{
    // The reset's result is ignored. Where it fails, the peak is the process peak so far and can
    // include earlier loads.
    reset_peak_rss();
    const long start_kb = status_kb("VmRSS:");
    QElapsedTimer timer;
    timer.start();
    {
        StderrToFile quiet(log_path);
        // Both loaders keep the image local, so it is freed when load returns and only the peak
        // records it.
        load();
    }
    LoadSample sample;
    sample.wall = timer.nsecsElapsed() / 1e9;
    sample.peak_over_start_mb = (peak_rss_kb() - start_kb) / 1024.0;
    return sample;
}

// What any program pays to get the file's pixels as RGBA8888.
void bare_read(const QString& path)
{
    QImageReader reader(path);
    QImage image = reader.read();
    // Converts in place. A failed read leaves a null image, and the message goes to the log while
    // stderr is redirected.
    image.convertTo(QImage::Format_RGBA8888);
    if (image.isNull())
        std::fprintf(stderr, "bare read of %s failed\n", qPrintable(path));
}

void holder_load(const QString& path)
{
    ImageProcessor holder;
    // The loaded raster and pixmap die with holder at the end of this function.
    holder.load_from_file(path);
}

void bench_load(const char* name, const QString& path, const QString& log_path, double raw_mb)
{
    std::vector<double> bare_wall, ours_wall, bare_peak, ours_peak;
    // Alternated, so that a burst of load on the machine hits both.
    for (int round = 0; round < LOAD_ROUNDS; ++round) {
        // The two loaders alternate within each round. The peak/raw column divides the median peak
        // by raw_mb: a 183 MiB peak over 91.55 MiB prints 2.00.
        const LoadSample bare = measure_load(log_path, [&] { bare_read(path); });
        const LoadSample ours = measure_load(log_path, [&] { holder_load(path); });
        bare_wall.push_back(bare.wall);
        bare_peak.push_back(bare.peak_over_start_mb);
        ours_wall.push_back(ours.wall);
        ours_peak.push_back(ours.peak_over_start_mb);
    }
    std::printf("%-4s %-30s %8.3f %12.1f %10.2f\n", name, "QImageReader + convertTo", median(bare_wall),
                median(bare_peak), median(bare_peak) / raw_mb);
    std::printf("%-4s %-30s %8.3f %12.1f %10.2f\n", name, "ImageProcessor (raster+pixmap)", median(ours_wall),
                median(ours_peak), median(ours_peak) / raw_mb);
    std::printf("%-4s %-30s %8.3f\n", name, "ratio (ours / bare)",
                ratio(median(ours_wall), median(bare_wall)));
}

// ---- Export ----

// Each figure the median over the rounds on its own.
Phase median_phase(const std::vector<Phase>& phases)
{
    // Each figure gets its own median, so the resulting Phase can combine the wall time of one
    // round with the peak of another.
    const auto median_of = [&](auto field) {
        std::vector<double> values;
        for (const Phase& p : phases)
            values.push_back(double(field(p)));
        return median(values);
    };
    Phase m;
    m.wall = median_of([](const Phase& p) { return p.wall; });
    m.cpu = median_of([](const Phase& p) { return p.cpu; });
    m.rss_start_kb = long(median_of([](const Phase& p) { return p.rss_start_kb; }));
    m.peak_kb = long(median_of([](const Phase& p) { return p.peak_kb; }));
    m.bytes = qint64(median_of([](const Phase& p) { return p.bytes; }));
    m.files = int(median_of([](const Phase& p) { return p.files; }));
    m.faults = long(median_of([](const Phase& p) { return p.faults; }));
    // Counts as a reset peak only if every round managed the reset.
    m.own_peak = std::all_of(phases.begin(), phases.end(), [](const Phase& p) { return p.own_peak; });
    return m;
}

void print_phase(const char* name, const Phase& p)
{
    // files/s is files divided by wall time. "+start" is the peak minus the RSS when the phase
    // began, in MiB.
    std::printf("%-24s %8.2f %8.2f %10.1f %10.1f %10.1f %9.1f %6d %8ld\n", name, p.wall, p.cpu,
                p.peak_kb / 1024.0, (p.peak_kb - p.rss_start_kb) / 1024.0, p.bytes / 1048576.0,
                p.files / p.wall, p.files, p.faults);
}

void print_ratio(const char* name, const Phase& ours, const Phase& base)
{
    // Ratios of wall time, CPU time, peak and bytes. The "+start" column is left blank.
    std::printf("%-24s %8.3f %8.3f %10.3f %10s %10.3f\n", name, ratio(ours.wall, base.wall),
                ratio(ours.cpu, base.cpu), ratio(ours.peak_kb, base.peak_kb), "",
                ratio(ours.bytes, base.bytes));
}

struct Check
{
    // Each count is out of cuts.size().
    int png_rgba8 = 0;
    int exact_pixels = 0;
    int same_bytes_as_single = 0;
};

Check check_files(const QImage& raster, const QList<Selection>& cuts, const QString& dir,
                  const QString& single_dir)
{
    Check check;
    // n starts at 1 as the exporters number files, so file n is compared with cuts[n - 1]. A
    // missing file fails every test, as its bytes come back empty.
    for (int n = 1; n <= cuts.size(); ++n) {
        const QString name = export_file_name(PREFIX, {}, n, NAMING_MODE);
        const QByteArray bytes = file_bytes(dir + QDir::separator() + name);
        if (is_rgba8_png(bytes))
            ++check.png_rgba8;
        if (decoded_rgba(dir + QDir::separator() + name) == cut_selection(raster, cuts.at(n - 1)))
            ++check.exact_pixels;
        // Shows whether the worker count changes the output bytes. It is reported but not part of
        // the exit status.
        if (bytes == file_bytes(single_dir + QDir::separator() + name))
            ++check.same_bytes_as_single;
    }
    return check;
}

// One thread, in memory: what each level costs and saves on these cuts.
void bench_levels(const QImage& raster, const QList<Selection>& cuts, qint64 baseline_bytes)
{
    // The pieces are cut once, before timing, so each level's time covers encoding only.
    std::vector<QImage> pieces;
    double raw_mb = 0;
    for (const Selection& cut : cuts) {
        pieces.push_back(cut_selection(raster, cut));
        raw_mb += pieces.back().sizeInBytes() / 1048576.0;
    }
    std::printf("\nPNG encoder by compression level (one thread, in memory, %.0f MB of RGBA)\n", raw_mb);
    std::printf("%-6s %8s %10s %12s\n", "level", "wall s", "MB/s", "bytes/save");
    for (int level : {1, 3, 4, 5, 6, 7, 8, 9}) {
        PngEncoder encoder(level);
        qint64 bytes = 0;
        QElapsedTimer timer;
        timer.start();
        for (const QImage& piece : pieces)
            bytes += encoder.encode(piece).size();
        const double wall = timer.nsecsElapsed() / 1e9;
        // bytes/save compares this level's total with the median bytes of the QImage::save phase.
        // Below 1 means smaller files than Qt's default.
        std::printf("%-6d %8.2f %10.1f %12.3f\n", level, wall, raw_mb / wall, ratio(bytes, baseline_bytes));
    }
}

} // namespace

int main(int argc, char** argv)
{
    // Lets QApplication start with no display. A platform set by the user is left alone.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    // Flags are removed wherever they appear, and --rounds along with its value. What remains
    // first is the parent folder. A non-numeric count reads as 0 and becomes 1.
    const bool levels = args.removeAll(QStringLiteral("--levels")) > 0;
    const bool load_only = args.removeAll(QStringLiteral("--load-only")) > 0;
    int rounds = 2;
    const int rounds_at = args.indexOf(QStringLiteral("--rounds"));
    if (rounds_at >= 0 && rounds_at + 1 < args.size()) {
        rounds = std::max(1, args.at(rounds_at + 1).toInt());
        args.erase(args.begin() + rounds_at, args.begin() + rounds_at + 2);
    }
    const QString parent = args.isEmpty() ? QDir::tempPath() : args.first();
    // XXXXXX becomes a unique name. The folder and every scratch file in it are removed when work
    // is destroyed, on any return from main.
    QTemporaryDir work(parent + QStringLiteral("/quillane-bench-XXXXXX"));
    if (!work.isValid()) {
        std::fprintf(stderr, "cannot create a scratch folder under %s\n", qPrintable(parent));
        return 1;
    }
    const QString log_path = work.filePath(QStringLiteral("bench.log"));
    int error_lines = 0;
    // Counts only Error lines. The sink holds error_lines by reference and is cleared before main
    // returns.
    qlog::set_sink([&error_lines](qlog::Level level, const QString&) {
        if (level == qlog::Level::Error)
            ++error_lines;
    });

    QElapsedTimer timer;
    timer.start();
    const QString png_path = work.filePath(QStringLiteral("source.png"));
    const QString jpeg_path = work.filePath(QStringLiteral("source.jpg"));
    {
        const QImage source = make_source(SOURCE_WIDTH, SOURCE_HEIGHT);
        // The JPEG is written as RGB32, without alpha. A JPEG failure ends the run; the PNG
        // write's result is not checked here.
        write_png_file(png_path, source);
        QImageWriter jpeg(jpeg_path, "jpeg");
        jpeg.setQuality(JPEG_QUALITY);
        if (!jpeg.write(source.convertToFormat(QImage::Format_RGB32))) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(jpeg_path));
            return 1;
        }
    }
    const double make_seconds = timer.nsecsElapsed() / 1e9;
    // 6000 * 4000 * 4 / 1048576 = 91.55 MiB.
    const double raw_mb = double(SOURCE_WIDTH) * SOURCE_HEIGHT * 4 / 1048576.0;

    std::printf(
        "source: %dx%d RGBA (%.1f MB raw); PNG %.1f MB, JPEG q%d %.1f MB; generated and written in %.1f s\n",
        SOURCE_WIDTH, SOURCE_HEIGHT, raw_mb, QFileInfo(png_path).size() / 1048576.0, JPEG_QUALITY,
        QFileInfo(jpeg_path).size() / 1048576.0, make_seconds);
    std::printf("\n%-4s %-30s %8s %12s %10s\n", "load", "(median of 5, alternated)", "wall s", "+start MB",
                "peak/raw");
    bench_load("PNG", png_path, log_path, raw_mb);
    bench_load("JPEG", jpeg_path, log_path, raw_mb);
    if (load_only)
        return 0;

    // The export source is the PNG as the program itself loads it. The cuts take its loaded size,
    // not the constants.
    ImageProcessor holder;
    {
        StderrToFile quiet(log_path);
        holder.load_from_file(png_path);
    }
    const QList<Selection> cuts = make_cuts(holder.image.width(), holder.image.height());
    const std::vector<std::unique_ptr<ShapeItem>> items = make_items(cuts);
    QList<ShapeItem*> shapes;
    for (const auto& item : items)
        shapes.append(item.get());

    // Warm both paths (allocator, encoder, page cache) before measuring.
    const QList<Selection> warm_cuts = cuts.mid(0, 4);
    // The warm-up files are deleted before measuring, so they add neither time nor bytes to the
    // phases.
    const QString warm_dir = work.filePath(QStringLiteral("warm"));
    QDir().mkpath(warm_dir);
    {
        StderrToFile quiet(log_path);
        export_cuts(holder.image, warm_cuts, warm_dir, PREFIX, NAMING_MODE);
        write_with_qimage_save(holder.image, warm_cuts, warm_dir);
    }
    QDir(warm_dir).removeRecursively();

    // Rounds of (pool, one worker, QImage::save): a burst of load from
    // elsewhere on the machine then hits the three phases of a round alike.
    std::vector<Phase> pools, singles, bases;
    Check check;
    // Each round writes three new folders. The pool phase passes 0 as its last argument and the
    // single phase passes 1; the summary prints worker_count(0, ...) as the pool size.
    for (int round = 0; round < rounds; ++round) {
        const QString tag = QString::number(round + 1);
        const QString pool_dir = work.filePath(QStringLiteral("export_pool_") + tag);
        const QString single_dir = work.filePath(QStringLiteral("export_single_") + tag);
        const QString base_dir = work.filePath(QStringLiteral("qimage_save_") + tag);
        pools.push_back(run_phase(pool_dir, log_path, [&](const QString& dir) {
            return holder.export_all_shapes(shapes, dir, PREFIX, NAMING_MODE, 0);
        }));
        singles.push_back(run_phase(single_dir, log_path, [&](const QString& dir) {
            return holder.export_all_shapes(shapes, dir, PREFIX, NAMING_MODE, 1);
        }));
        bases.push_back(run_phase(base_dir, log_path, [&](const QString& dir) {
            return write_with_qimage_save(holder.image, cuts, dir);
        }));
        // Files are checked only in round 0, while the pool and single folders both exist.
        // Deleting each round's folders afterwards keeps disk use to one round's output.
        if (round == 0)
            check = check_files(holder.image, cuts, pool_dir, single_dir);
        for (const QString& dir : {pool_dir, single_dir, base_dir})
            QDir(dir).removeRecursively();
    }
    const Phase pool = median_phase(pools);
    const Phase single = median_phase(singles);
    const Phase base = median_phase(bases);

    // cuts.size() / 20 is 10, matching the i % 20 == 19 rule in make_cuts.
    std::printf("\ncuts: %d (half rectangles, a quarter circles, a quarter rounded r=20; %d past an edge), "
                "200-800 px; "
                "pool of %d workers; %d round(s), medians\n",
                int(cuts.size()), int(cuts.size()) / 20, worker_count(0, cuts.size()), rounds);
    std::printf("\n%-24s %8s %8s %10s %10s %10s %9s %6s %8s\n", "export", "wall s", "cpu s", "peak MB",
                "+start MB", "written MB", "files/s", "files", "faults");
    print_phase("export, worker pool", pool);
    print_phase("export, one worker", single);
    print_phase("QImage::save", base);
    print_ratio("ratio pool / save", pool, base);
    print_ratio("ratio one / save", single, base);
    std::printf("wall ratios per round, pool / save:");
    for (int round = 0; round < rounds; ++round)
        std::printf(" %.3f", ratio(pools[round].wall, bases[round].wall));
    std::printf("; one / save:");
    for (int round = 0; round < rounds; ++round)
        std::printf(" %.3f", ratio(singles[round].wall, bases[round].wall));
    // Says the peak was reset only when the pool and baseline phases both managed it in every
    // round.
    std::printf("\n\npeak RSS %s; \"+start\" is the peak over the RSS when the phase began\n",
                pool.own_peak && base.own_peak ? "reset before each phase (/proc/self/clear_refs)"
                                               : "NOT reset between phases: it is the process peak so far");
    std::printf("pool files that are 8-bit RGBA PNGs (colour type 6): %d / %d\n", check.png_rgba8,
                int(cuts.size()));
    std::printf("pool files decoding to exactly their cut: %d / %d\n", check.exact_pixels, int(cuts.size()));
    std::printf("pool files byte-identical to the one-worker files: %d / %d\n", check.same_bytes_as_single,
                int(cuts.size()));
    std::printf("export errors logged: %d\n", error_lines);

    // base.bytes is the median baseline total, the denominator of the bytes/save column.
    if (levels)
        bench_levels(holder.image, cuts, base.bytes);
    qlog::set_sink({});
    bool all_files = true;
    // Exit 0 needs every phase of every round to report one file per cut, every round-0 pool file
    // to be an RGBA PNG decoding to its cut, and no error lines.
    for (const std::vector<Phase>* phases : {&pools, &singles, &bases}) {
        for (const Phase& phase : *phases)
            all_files = all_files && phase.files == cuts.size();
    }
    const bool all_good =
        all_files && check.exact_pixels == cuts.size() && check.png_rgba8 == cuts.size() && error_lines == 0;
    return all_good ? 0 : 1;
}
