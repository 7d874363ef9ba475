// Batch throughput against what a user would script instead, in one run on
// the same generated data:
//  - Quillane's command line: `quillane --batch --jobs J`;
//  - ImageMagick: one `convert` per source with all twelve crops (and the
//    masks as CopyOpacity composites), J at a time;
//  - libvips' command line: per source one `vips copy` to its native format
//    (decoded once), then one `vips crop` per region (and `bandjoin` with
//    the mask for the masked ones), J sources at a time.
// The data: N photo-like 1920 x 1080 JPEGs and N RGBA PNGs with soft and
// transparent areas (N = 100 by default), a layout of 12 regions: 8
// rectangles, 2 circles, 2 rectangles rounded with r = 20.
// Reported: images per second, wall and CPU time, peak memory per process;
// whether the plain rectangles have the same pixels in all three; the bytes
// against Qt's own PNG writer; and the PNG encoder at levels 4 and 6 on
// these cuts.
//
//   bench_batch [--sources N] [--jobs J] [--no-others] [parent folder for the scratch files]

#include "cut.h"
#include "decode.h"
#include "layout.h"
#include "photo_source.h"
#include "png_writer.h"
#include "selection.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <map>
#include <random>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Declared here because posix_spawnp below is handed the parent's environment, so the children
// find their tools and libraries the way a shell would.
extern char** environ;

namespace {

using bench::clamp_byte;
using bench::HEIGHT;
using bench::photo;
using bench::uniform;
using bench::WIDTH;

// Quality of the generated JPEG sources.
constexpr int JPEG_QUALITY = 90;
// The level comparison at the end cuts at most the first 2 * LEVEL_SOURCES entries of the sorted
// source list.
constexpr int LEVEL_SOURCES = 40; // per kind, for the compression levels

// Whole-pixel regions inside the image, so that every tool cuts the same box.
Layout bench_layout()
{
    // Both strings are compared verbatim elsewhere: is_masked tests shape_type against the
    // `circle` text, so these literals must match it exactly.
    const QString rect = QStringLiteral("矩形"), circle = QStringLiteral("圆形");
    Layout layout;
    layout.image_size = QSize(WIDTH, HEIGHT);
    // Order matters: selection n is written as "<stem>_<n+1>.png" by every tool and its mask as
    // "masks/<n+1>.png", so reordering renames files but keeps the three tools aligned. The last
    // two entries pass a radius of 20.
    layout.selections = {
        make_selection(rect, 20, 30, 400, 260),        make_selection(rect, 500, 40, 320, 200),
        make_selection(rect, 900, 10, 480, 300),       make_selection(rect, 1450, 60, 420, 280),
        make_selection(rect, 30, 700, 500, 340),       make_selection(rect, 600, 760, 260, 260),
        make_selection(rect, 1500, 720, 380, 330),     make_selection(rect, 880, 400, 220, 140),
        make_selection(circle, 150, 340, 320, 320),    make_selection(circle, 1150, 380, 280, 280),
        make_selection(rect, 1000, 720, 400, 250, 20), make_selection(rect, 1520, 380, 360, 240, 20),
    };
    return layout;
}

// Circles and any rectangle with corner_radius > 0 need an alpha mask for the other tools and are
// left out of the pixel comparison; only the plain rectangles are compared.
bool is_masked(const Selection& s)
{
    return s.shape_type == QStringLiteral("圆形") || s.corner_radius > 0;
}

// ImageMagick crop geometry WxH+X+Y with coordinates truncated to int; the first selection gives
// "400x260+20+30".
QString geometry(const Selection& s)
{
    return QStringLiteral("%1x%2+%3+%4").arg(int(s.width)).arg(int(s.height)).arg(int(s.x)).arg(int(s.y));
}

// Totals for one run_jobs call, summed or maxed over all of its child processes.
struct Measure
{
    double wall = 0;
    double cpu = 0;
    // Largest ru_maxrss seen among the children, in kilobytes on Linux; print_row divides by 1024
    // to show MB.
    long peak_kb = 0;
    // Counts every spawn attempt, including those that failed to start.
    int processes = 0;
    // The requested parallelism capped by the number of jobs, e.g. 8 for a single job gives 1.
    int at_once = 0;
    // Spawn failures plus children that exited non-zero or were killed by a signal.
    int failures = 0;
};

// Converts a timeval to seconds, e.g. {2, 500000} gives 2.5.
double seconds(const timeval& t)
{
    return t.tv_sec + t.tv_usec / 1e6;
}

pid_t spawn(const QStringList& command)
{
    // The encoded words live in this vector so the char pointers in argv stay valid until
    // posix_spawnp has copied them; argv is built only after every push_back.
    std::vector<QByteArray> bytes;
    for (const QString& word : command)
        bytes.push_back(QFile::encodeName(word));
    std::vector<char*> argv;
    for (QByteArray& b : bytes)
        argv.push_back(b.data());
    // exec-style argument lists must end with a null pointer.
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Both stdout and stderr of the child go to /dev/null so tool chatter does not break the
    // printed table.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    // posix_spawnp returns an error number rather than -1 and searches PATH for argv[0]; any
    // non-zero result is reported as pid -1.
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Runs the jobs, each a list of commands run one after another, with at
// most `parallel` jobs at a time. Every child's own CPU time and peak RSS
// come from wait4.
Measure run_jobs(const QList<QList<QStringList>>& jobs, int parallel)
{
    Measure m;
    m.at_once = std::min(parallel, int(jobs.size()));
    // Maps each live child to its job and command index, so a finished child tells which command
    // of which job to start next.
    std::map<pid_t, std::pair<int, int>> running; // pid -> (job, command)
    int next_job = 0;
    QElapsedTimer wall;
    wall.start();
    // A command that cannot be spawned is counted as a failure and never enters `running`, so
    // nothing follows it in its job.
    const auto start = [&](int job, int command) {
        const pid_t pid = spawn(jobs.at(job).at(command));
        ++m.processes;
        if (pid < 0)
            ++m.failures;
        else
            running[pid] = {job, command};
        return pid >= 0;
    };
    // Fill the slots with the first command of each job, e.g. 200 jobs at parallel 8 start jobs 0
    // to 7 here.
    while (next_job < jobs.size() && int(running.size()) < parallel)
        start(next_job++, 0);
    while (!running.empty()) {
        int status = 0;
        rusage usage{};
        // wait4 on any child returns that child's own rusage, which gives per-process CPU time and
        // peak RSS instead of the cumulative children totals.
        const pid_t pid = wait4(-1, &status, 0, &usage);
        // Fails with ECHILD once no children remain, ending the loop.
        if (pid < 0)
            break;
        const auto it = running.find(pid);
        // Ignores children that this call did not start.
        if (it == running.end())
            continue;
        const auto [job, command] = it->second;
        running.erase(it);
        m.cpu += seconds(usage.ru_utime) + seconds(usage.ru_stime);
        m.peak_kb = std::max(m.peak_kb, usage.ru_maxrss);
        // A failed command is counted, but its job still goes on with the next command.
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            ++m.failures;
        // Commands of one job run strictly in turn, which is what guarantees each `vips copy` has
        // written its .v file before that source's crops read it; a finished job hands its slot to
        // the next job.
        if (command + 1 < jobs.at(job).size())
            start(job, command + 1);
        else if (next_job < jobs.size())
            start(next_job++, 0);
    }
    // Wall time covers everything from the first spawn to the last reap, including process
    // start-up.
    m.wall = wall.nsecsElapsed() / 1e9;
    return m;
}

QImage decoded(const QString& path)
{
    QImageReader reader(path);
    // No EXIF rotation, so pixels are compared as stored in each file.
    reader.setAutoTransform(false);
    // Every decoded file ends in the same format, so the later == between tools compares pixels
    // and not storage formats.
    return reader.read().convertToFormat(QImage::Format_RGBA8888);
}

// Size of the same pixels re-encoded by QImageWriter with its default settings, written to memory;
// this is the baseline for the byte ratio.
qint64 qt_png_bytes(const QImage& image)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    writer.write(image);
    return buffer.size();
}

void print_row(const char* name, const Measure& m, int images)
{
    // Throughput is images over wall seconds, e.g. 200 sources in 4 s print 50.00.
    std::printf("| %-30s | %8.2f | %8.2f | %8.2f | %8.1f | %3d | %6d |%s\n", name, images / m.wall, m.wall,
                m.cpu, m.peak_kb / 1024.0, m.at_once, m.processes, m.failures ? " FAILURES" : "");
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    // Number of sources of each kind, so 2 * per_kind sources in total.
    int per_kind = 100;
    int jobs = QThread::idealThreadCount();
    bool others = true;
    QString parent = QDir::tempPath();
    const QStringList args = app.arguments();
    // Any argument that is not a known flag becomes the parent folder, the last one wins; a
    // non-numeric count parses as 0.
    for (int i = 1; i < args.size(); ++i) {
        if (args.at(i) == QLatin1String("--sources") && i + 1 < args.size())
            per_kind = args.at(++i).toInt();
        else if (args.at(i) == QLatin1String("--jobs") && i + 1 < args.size())
            jobs = args.at(++i).toInt();
        else if (args.at(i) == QLatin1String("--no-others"))
            others = false;
        else
            parent = args.at(i);
    }
    // The XXXXXX is replaced by a unique suffix and the whole tree is deleted when `scratch` is
    // destroyed at the end of main.
    QTemporaryDir scratch(QDir(parent).filePath(QStringLiteral("bench_batch-XXXXXX")));
    const QDir dir(scratch.path());
    // Each tool writes into its own folder, so all three can use identical file names.
    for (const char* sub : {"src", "quillane", "magick", "vips", "tmp", "masks"})
        dir.mkpath(QString::fromLatin1(sub));

    // The sources.
    QElapsedTimer timer;
    timer.start();
    QStringList sources;
    // Level 1 keeps source generation fast; the sources' own compression is not measured.
    PngEncoder fast_png(1);
    for (int i = 0; i < per_kind; ++i) {
        // Three-digit zero padding, e.g. i = 7 gives photo007.jpg, so the alphabetical sort keeps
        // numeric order for up to 1000 sources per kind.
        const QString jpeg = dir.filePath(QStringLiteral("src/photo%1.jpg").arg(i, 3, 10, QLatin1Char('0')));
        QImageWriter writer(jpeg, "jpeg");
        writer.setQuality(JPEG_QUALITY);
        writer.write(photo(i, false).convertToFormat(QImage::Format_RGB32));
        const QString png = dir.filePath(QStringLiteral("src/rgba%1.png").arg(i, 3, 10, QLatin1Char('0')));
        QFile file(png);
        // Seeds 1000 + i make the PNG pictures differ from the JPEG ones; a failed write ends the
        // benchmark with exit code 1.
        if (!file.open(QIODevice::WriteOnly) || file.write(fast_png.encode(photo(1000 + i, true))) < 0)
            return 1;
        sources << jpeg << png;
    }
    // Sorting puts every photo*.jpg before every rgba*.png; this same order feeds list.txt, the
    // other tools' jobs and the level comparison.
    std::sort(sources.begin(), sources.end());
    const Layout layout = bench_layout();
    const QString layout_path = dir.filePath(QStringLiteral("layout.json"));
    write_layout_file(layout_path, layout);
    QFile list(dir.filePath(QStringLiteral("list.txt")));
    list.open(QIODevice::WriteOnly);
    // One path per line with a trailing newline, for Quillane's --files-from.
    list.write(sources.join('\n').toUtf8() + '\n');
    list.close();
    // The masks for the other tools: exactly the alpha of our own masked cuts.
    QStringList masks;
    // `masks` stays index-aligned with the selections: an empty string for plain regions, a file
    // path for masked ones.
    for (int n = 0; n < layout.selections.size(); ++n) {
        masks << QString();
        if (!is_masked(layout.selections.at(n)))
            continue;
        // Cutting a fully white image of the region's size with our own cut_selection yields
        // exactly the alpha our cuts get.
        QImage white(int(layout.selections.at(n).width), int(layout.selections.at(n).height),
                     QImage::Format_RGBA8888);
        white.fill(Qt::white);
        const Selection& s = layout.selections.at(n);
        // The same shape and radius moved to the origin so it fills the white image.
        const QImage cut = cut_selection(
            white, make_selection(s.shape_type, 0, 0, white.width(), white.height(), s.corner_radius));
        QImage mask(cut.size(), QImage::Format_Grayscale8);
        for (int y = 0; y < cut.height(); ++y) {
            for (int x = 0; x < cut.width(); ++x)
                mask.scanLine(y)[x] = cut.constScanLine(y)[4 * x + 3];
        }
        // Region index n is saved as n + 1, e.g. the ninth selection becomes masks/9.png.
        masks.last() = dir.filePath(QStringLiteral("masks/%1.png").arg(n + 1));
        mask.save(masks.last());
    }
    std::printf("Generated %d sources (%d JPEG, %d RGBA PNG, %dx%d) in %.1f s; %d regions; %d jobs.\n\n",
                int(sources.size()), per_kind, per_kind, WIDTH, HEIGHT, timer.elapsed() / 1000.0,
                int(layout.selections.size()), jobs);
    // Flushed so the line shows before the long runs when output is piped.
    std::fflush(stdout);

    // Quillane.
    const QString quillane = QStringLiteral(QUILLANE_BINARY);
    // A single job of a single command at parallelism 1: Quillane parallelises internally through
    // --jobs, so this row counts one process.
    const Measure ours =
        run_jobs({{{quillane, "--batch", "--quiet", "--jobs", QString::number(jobs), "--layout", layout_path,
                    "--out", dir.filePath("quillane"), "--files-from", list.fileName()}}},
                 1);

    // ImageMagick and libvips.
    const QString convert = QFileInfo::exists("/usr/bin/convert") ? QStringLiteral("/usr/bin/convert")
                                                                  : QStandardPaths::findExecutable("convert");
    // Empty when vips is not on PATH; the run is then skipped and its Measure stays at zero.
    const QString vips = QStandardPaths::findExecutable("vips");
    Measure magick, vips_cli;
    if (others) {
        QList<QList<QStringList>> magick_jobs, vips_jobs;
        for (int s = 0; s < sources.size(); ++s) {
            const QString source = sources.at(s);
            const QString stem = QFileInfo(source).completeBaseName();
            const bool rgba = source.endsWith(QLatin1String(".png"));
            // The source is loaded once as image 0; each region below works on a parenthesised
            // clone of it.
            QStringList im = {convert, source};
            const QString native = dir.filePath(QStringLiteral("tmp/%1.v").arg(stem));
            // Every vips job starts by decoding the source into the .v file that all later
            // commands of the job read.
            QList<QStringList> vj = {{vips, "copy", source, native}};
            for (int n = 0; n < layout.selections.size(); ++n) {
                const Selection& r = layout.selections.at(n);
                const QString name = QStringLiteral("%1_%2.png").arg(stem).arg(n + 1);
                // The PNG32: prefix forces 8-bit RGBA output regardless of whether the region has
                // transparency.
                const QString im_out = QStringLiteral("PNG32:") + dir.filePath("magick/" + name);
                const QString vips_out = dir.filePath("vips/" + name);
                const QStringList box = {QString::number(int(r.x)), QString::number(int(r.y)),
                                         QString::number(int(r.width)), QString::number(int(r.height))};
                if (!is_masked(r)) {
                    // Clone image 0, crop, +repage to drop the virtual-canvas offset, write, then
                    // +delete the clone so image 0 is untouched for the next region.
                    im << "("
                       << "-clone"
                       << "0"
                       << "-crop" << geometry(r) << "+repage"
                       << "-write" << im_out << "+delete"
                       << ")";
                    vj << (QStringList{vips, "crop", native, vips_out} + box);
                    continue;
                }
                // The mask file is read as a second image, its alpha switched off so it counts as
                // grey, and CopyOpacity copies that grey into the crop's alpha.
                im << "("
                   << "-clone"
                   << "0"
                   << "-crop" << geometry(r) << "+repage" << masks.at(n) << "-alpha"
                   << "off"
                   << "-compose"
                   << "CopyOpacity"
                   << "-composite"
                   << "-write" << im_out << "+delete"
                   << ")";
                // Intermediate crop, kept as a .v file so the bandjoin does not re-decode a PNG.
                const QString piece = dir.filePath(QStringLiteral("tmp/%1_%2.v").arg(stem).arg(n + 1));
                vj << (QStringList{vips, "crop", native, piece} + box);
                QString colour = piece;
                // An RGBA source gives a four-band crop; keeping bands 0 to 2 lets the bandjoin
                // with the one-band mask end at four bands rather than five.
                if (rgba) {
                    colour = dir.filePath(QStringLiteral("tmp/%1_%2_rgb.v").arg(stem).arg(n + 1));
                    vj << QStringList{vips, "extract_band", piece, colour, "0", "--n", "3"};
                }
                // bandjoin takes its inputs as one space-separated argument.
                vj << QStringList{vips, "bandjoin", colour + " " + masks.at(n), vips_out};
            }
            // null: discards the final image once every region has been written.
            im << "null:";
            magick_jobs << QList<QStringList>{im};
            vips_jobs << vj;
        }
        if (!convert.isEmpty())
            magick = run_jobs(magick_jobs, jobs);
        if (!vips.isEmpty())
            vips_cli = run_jobs(vips_jobs, jobs);
    }

    const int images = sources.size();
    std::printf("| %-30s | %8s | %8s | %8s | %8s | %3s | %6s |\n", "tool", "images/s", "wall s", "CPU s",
                "peak MB", "par", "procs");
    std::printf(
        "|--------------------------------|----------|----------|----------|----------|-----|--------|\n");
    print_row("Quillane --batch", ours, images);
    if (others) {
        print_row("ImageMagick convert", magick, images);
        print_row("libvips (vips command line)", vips_cli, images);
        // The faster of the others is the larger images/s, so the goal ratio is against the
        // stronger competitor.
        const double faster_other = std::max(images / magick.wall, images / vips_cli.wall);
        std::printf("\nQuillane images/s over the faster of the others: %.2f (goal >= 2)\n",
                    (images / ours.wall) / faster_other);
    }
    std::printf("peak MB: the largest process (ImageMagick and vips run 'par' processes at once).\n\n");
    std::fflush(stdout);

    // Pixels of the plain rectangles, bytes against Qt's writer.
    int plain = 0, same_magick = 0, same_vips = 0;
    qint64 ours_bytes = 0, qt_bytes = 0;
    int files = 0;
    for (const QString& source : sources) {
        const QString stem = QFileInfo(source).completeBaseName();
        for (int n = 0; n < layout.selections.size(); ++n) {
            const QString name = QStringLiteral("%1_%2.png").arg(stem).arg(n + 1);
            const QString path = dir.filePath("quillane/" + name);
            const QImage mine = decoded(path);
            ++files;
            ours_bytes += QFileInfo(path).size();
            qt_bytes += qt_png_bytes(mine);
            // Masked regions are skipped, and with --no-others there are no other files to
            // compare.
            if (is_masked(layout.selections.at(n)) || !others)
                continue;
            ++plain;
            // The bool from == adds 1 when the two decoded images are equal.
            same_magick += decoded(dir.filePath("magick/" + name)) == mine;
            same_vips += decoded(dir.filePath("vips/" + name)) == mine;
        }
    }
    std::printf("Files written by Quillane: %d\n", files);
    if (others)
        std::printf("Plain rectangles with identical pixels: ImageMagick %d/%d, libvips %d/%d\n", same_magick,
                    plain, same_vips, plain);
    std::printf("Bytes, Quillane / Qt's PNG writer (QImageWriter, defaults): %.4f (%.1f MB / %.1f MB; goal "
                "<= 1.05)\n",
                double(ours_bytes) / qt_bytes, ours_bytes / 1e6, qt_bytes / 1e6);

    // Compression levels on these cuts, one thread, in memory.
    QList<QImage> cuts;
    // At most 2 * LEVEL_SOURCES sources, each decoded once and cut into all twelve regions, kept
    // in memory.
    for (int i = 0; i < sources.size() && i < 2 * LEVEL_SOURCES; ++i) {
        const QImage raster = decode_image_file(sources.at(i));
        for (const Selection& s : layout.selections)
            cuts << cut_selection(raster, s);
    }
    std::printf("\nPNG encoder, %d cuts, one thread:\n", int(cuts.size()));
    // Indexed directly by level number, so only entries 4 and 6 are used.
    double seconds_at[10] = {};
    qint64 bytes_at[10] = {};
    for (int level : {4, 6}) {
        PngEncoder encoder(level);
        QElapsedTimer t;
        t.start();
        for (const QImage& cut : cuts)
            bytes_at[level] += encoder.encode(cut).size();
        seconds_at[level] = t.nsecsElapsed() / 1e9;
        std::printf("  level %d: %.2f s, %.2f MB\n", level, seconds_at[level], bytes_at[level] / 1e6);
    }
    // The speed is the level 6 time over the level 4 time, e.g. 2.0 s against 1.0 s prints 2.00x;
    // the bytes are level 4 over level 6 minus one, e.g. 105 MB against 100 MB prints +5.00 %.
    std::printf("  level 4 vs 6: %.2fx the speed, %+.2f %% bytes\n", seconds_at[6] / seconds_at[4],
                100.0 * (double(bytes_at[4]) / bytes_at[6] - 1));
    // The exit status reflects only Quillane's own failures.
    return ours.failures == 0 ? 0 : 1;
}
