// Measures the selection export (cut, mask, encode in memory, atomic write)
// on a photo-sized image against the same cuts written with QImage::save().
//
//   bench_export [parent folder for the scratch files]
//
// Everything is generated from fixed seeds, so two runs do the same work.

#include "image_processor.h"
#include "logging.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <random>
#include <sys/resource.h>
#include <unistd.h>

namespace {

constexpr int SOURCE_WIDTH = 6000;
constexpr int SOURCE_HEIGHT = 4000;
constexpr int CUT_COUNT = 200;
const QString PREFIX = QStringLiteral("bench");
const QString NAMING_MODE = QStringLiteral("prefix_only");

// Uniform in [lo, hi] from the raw engine output: std::uniform_int_distribution
// differs between standard libraries, the engine does not.
int uniform(std::mt19937& random, int lo, int hi)
{
    return lo + int(random() % std::uint32_t(hi - lo + 1));
}

uchar clamp_byte(double v)
{
    return uchar(std::clamp(v, 0.0, 255.0));
}

struct Shape
{
    QRect box;
    bool disc;
    int r, g, b;
    bool contains(int x, int y) const
    {
        if (!disc)
            return true;
        const double dx = (x + 0.5 - box.center().x()) / (box.width() / 2.0);
        const double dy = (y + 0.5 - box.center().y()) / (box.height() / 2.0);
        return dx * dx + dy * dy <= 1.0;
    }
};

Shape random_shape(std::mt19937& random, int w, int h, int min_side, int max_side)
{
    const int side_w = uniform(random, min_side, max_side);
    const int side_h = uniform(random, min_side, max_side);
    const QRect box(uniform(random, -side_w / 2, w - side_w / 2), uniform(random, -side_h / 2, h - side_h / 2), side_w,
                    side_h);
    return Shape{box, random() % 2 == 0, uniform(random, 0, 255), uniform(random, 0, 255), uniform(random, 0, 255)};
}

// Smooth gradients, hard-edged flat shapes, a fine woven texture, a little
// noise, a soft alpha ramp along the bottom and fully transparent holes.
QImage make_source(int w, int h)
{
    std::mt19937 random(20260131);
    QImage image(w, h, QImage::Format_RGBA8888);
    std::vector<double> texture_x(w), texture_y(h);
    for (int x = 0; x < w; ++x)
        texture_x[x] = 6.0 * std::sin(x * 0.9);
    for (int y = 0; y < h; ++y)
        texture_y[y] = std::cos(y * 1.3);

    for (int y = 0; y < h; ++y) {
        uchar* row = image.scanLine(y);
        for (int x = 0; x < w; ++x) {
            const double t = texture_x[x] * texture_y[y];
            row[4 * x + 0] = clamp_byte(40 + 180.0 * x / w + t);
            row[4 * x + 1] = clamp_byte(30 + 190.0 * y / h + t);
            row[4 * x + 2] = clamp_byte(128 + 100 * std::sin(2 * M_PI * (x + 2 * y) / 1500.0) + t);
            row[4 * x + 3] = 255;
        }
    }
    for (int i = 0; i < 120; ++i) {
        const Shape shape = random_shape(random, w, h, 50, 900);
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
    const int ramp_top = 2 * h / 3;
    for (int y = 0; y < h; ++y) {
        uchar* row = image.scanLine(y);
        const uchar alpha = y < ramp_top ? 255 : clamp_byte(255 - 215.0 * (y - ramp_top) / (h - ramp_top));
        for (int x = 0; x < w; ++x) {
            const std::uint32_t noise = random();
            for (int c = 0; c < 3; ++c)
                row[4 * x + c] = clamp_byte(row[4 * x + c] + int((noise >> (4 * c)) & 7) - 3.5);
            row[4 * x + 3] = alpha;
        }
    }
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
QList<SelectionCut> make_cuts(int w, int h)
{
    std::mt19937 random(42);
    QList<SelectionCut> cuts;
    for (int i = 0; i < CUT_COUNT; ++i) {
        SelectionCut cut;
        const int kind = i % 4;
        const int cw = uniform(random, 200, 800);
        const int ch = kind == 2 ? cw : uniform(random, 200, 800);
        cut.shape_type = kind == 2 ? QStringLiteral("圆形") : QStringLiteral("矩形");
        cut.corner_radius = kind == 3 ? 20 : 0;
        double x = uniform(random, 0, w - cw) + 0.37;
        double y = uniform(random, 0, h - ch) + 0.61;
        if (i % 20 == 19) {
            switch ((i / 20) % 4) {
            case 0: x = -cw / 3.0; break;
            case 1: x = w - 2 * cw / 3.0; break;
            case 2: y = -ch / 3.0; break;
            default: y = h - 2 * ch / 3.0; break;
            }
        }
        cut.pos = QPointF(x, y);
        cut.rect = QRectF(0, 0, cw + 0.5, ch + 0.25);
        cuts.append(cut);
    }
    return cuts;
}

double cpu_seconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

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
    return clear_refs.open(QIODevice::WriteOnly) && clear_refs.write("5") == 1;
}

long peak_rss_kb()
{
    const long hwm = status_kb("VmHWM:");
    if (hwm >= 0)
        return hwm;
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

qint64 folder_bytes(const QString& dir)
{
    qint64 total = 0;
    for (const QFileInfo& info : QDir(dir).entryInfoList(QDir::Files))
        total += info.size();
    return total;
}

struct Phase
{
    double wall = 0;
    double cpu = 0;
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
    ~StderrToFile()
    {
        std::fflush(stderr);
        dup2(saved_, STDERR_FILENO);
        close(saved_);
    }

private:
    int saved_;
};

template <class Fn>
Phase run_phase(const QString& dir, const QString& log_path, Fn&& write_all)
{
    QDir().mkpath(dir);
    Phase phase;
    phase.own_peak = reset_peak_rss();
    phase.rss_start_kb = status_kb("VmRSS:");
    const double cpu_start = cpu_seconds();
    QElapsedTimer timer;
    timer.start();
    {
        StderrToFile quiet(log_path);
        phase.files = write_all(dir);
    }
    phase.wall = timer.nsecsElapsed() / 1e9;
    phase.cpu = cpu_seconds() - cpu_start;
    phase.peak_kb = peak_rss_kb();
    phase.bytes = folder_bytes(dir);
    return phase;
}

int write_with_qimage_save(const QImage& raster, const QList<SelectionCut>& cuts, const QString& dir)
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

QImage decoded_rgba(const QString& path)
{
    QImageReader reader(path);
    return reader.read().convertToFormat(QImage::Format_RGBA8888);
}

void print_phase(const char* name, const Phase& p)
{
    std::printf("%-22s %8.2f %8.2f %10.1f %10.1f %10.1f %9.1f %6d\n", name, p.wall, p.cpu, p.peak_kb / 1024.0,
                (p.peak_kb - p.rss_start_kb) / 1024.0, p.bytes / 1048576.0, p.files / p.wall, p.files);
}

double ratio(double ours, double base)
{
    return base > 0 ? ours / base : 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QString parent = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::tempPath();
    QTemporaryDir work(parent + QStringLiteral("/quillane-bench-XXXXXX"));
    if (!work.isValid()) {
        std::fprintf(stderr, "cannot create a scratch folder under %s\n", qPrintable(parent));
        return 1;
    }
    const QString log_path = work.filePath(QStringLiteral("bench.log"));
    int error_lines = 0;
    qlog::set_sink([&error_lines](qlog::Level level, const QString&) {
        if (level == qlog::Level::Error)
            ++error_lines;
    });

    QElapsedTimer timer;
    timer.start();
    const QString source_path = work.filePath(QStringLiteral("source.png"));
    write_png_file(source_path, make_source(SOURCE_WIDTH, SOURCE_HEIGHT));
    const double make_seconds = timer.nsecsElapsed() / 1e9;

    timer.restart();
    ImageProcessor holder;
    {
        StderrToFile quiet(log_path);
        holder.load_from_file(source_path);
    }
    const double load_seconds = timer.nsecsElapsed() / 1e9;
    const QList<SelectionCut> cuts = make_cuts(holder.image.width(), holder.image.height());

    // Warm both paths (allocator, encoder, page cache) before measuring.
    const QList<SelectionCut> warm_cuts = cuts.mid(0, 4);
    const QString warm_dir = work.filePath(QStringLiteral("warm"));
    QDir().mkpath(warm_dir);
    {
        StderrToFile quiet(log_path);
        export_cuts(holder.image, warm_cuts, warm_dir, PREFIX, NAMING_MODE);
        write_with_qimage_save(holder.image, warm_cuts, warm_dir);
    }
    QDir(warm_dir).removeRecursively();

    const QString ours_dir = work.filePath(QStringLiteral("export_cuts"));
    const QString base_dir = work.filePath(QStringLiteral("qimage_save"));
    const Phase ours = run_phase(ours_dir, log_path, [&](const QString& dir) {
        return export_cuts(holder.image, cuts, dir, PREFIX, NAMING_MODE);
    });
    const Phase base = run_phase(base_dir, log_path, [&](const QString& dir) {
        return write_with_qimage_save(holder.image, cuts, dir);
    });

    int identical_bytes = 0;
    int identical_pixels = 0;
    int sampled = 0;
    for (int n = 1; n <= cuts.size(); ++n) {
        const QString name = export_file_name(PREFIX, {}, n, NAMING_MODE);
        const QString a = ours_dir + QDir::separator() + name;
        const QString b = base_dir + QDir::separator() + name;
        if (file_bytes(a) == file_bytes(b))
            ++identical_bytes;
        if (n % 10 == 0) {
            ++sampled;
            if (decoded_rgba(a) == cut_selection(holder.image, cuts.at(n - 1)))
                ++identical_pixels;
        }
    }

    std::printf("source: %dx%d RGBA, PNG %.1f MB, generated and written in %.1f s, loaded in %.2f s\n",
                holder.image.width(), holder.image.height(), QFileInfo(source_path).size() / 1048576.0, make_seconds,
                load_seconds);
    std::printf("cuts: %d (half rectangles, a quarter circles, a quarter rounded r=20; %d past an edge), 200-800 px\n",
                int(cuts.size()), int(cuts.size()) / 20);
    std::printf("\n%-22s %8s %8s %10s %10s %10s %9s %6s\n", "", "wall s", "cpu s", "peak MB", "+start MB",
                "written MB", "files/s", "files");
    print_phase("export_cuts", ours);
    print_phase("QImage::save", base);
    std::printf("%-22s %8.3f %8.3f %10.3f %10s %10.3f %9.3f\n", "ratio (ours / save)", ratio(ours.wall, base.wall),
                ratio(ours.cpu, base.cpu), ratio(ours.peak_kb, base.peak_kb), "", ratio(ours.bytes, base.bytes),
                ratio(ours.files / ours.wall, base.files / base.wall));
    std::printf("\npeak RSS %s; \"+start\" is the peak over the RSS when the phase began\n",
                ours.own_peak && base.own_peak ? "reset before each phase (/proc/self/clear_refs)"
                                               : "NOT reset between phases: it is the process peak so far");
    std::printf("files byte-identical between the two paths: %d / %d\n", identical_bytes, int(cuts.size()));
    std::printf("sampled files decoding to exactly their cut: %d / %d\n", identical_pixels, sampled);
    std::printf("export errors logged: %d\n", error_lines);
    qlog::set_sink({});
    return ours.files == cuts.size() && base.files == cuts.size() && error_lines == 0 ? 0 : 1;
}
