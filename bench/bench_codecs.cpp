// The output formats on the batch's work, in one run on the same generated
// data: N photo-like 1920 x 1080 JPEGs and N RGBA PNGs (N = 20 by default),
// twelve regions each (8 rectangles, 2 circles, 2 rounded with r = 20).
//  - decoding alone: the RGBA PNG sources through Qt's reader against the
//    program's decoder (decode_image_file), one thread;
//  - Quillane's core in this process, J worker threads: read the source's
//    metadata, decode it once, cut the twelve regions, encode_cut() each
//    and write it with the atomic writer; for PNG at the default level (what
//    the program writes today), JPEG q90, WebP lossy q80, WebP lossless and
//    PNG at each --png-level 0-12. Images (sources) per second and bytes.
//  - libvips as vips_cuts (its C++ API: decode each source once, write
//    every region), J processes over J shards of the sources;
//  - ImageMagick, one `convert` per source with all twelve regions, J at a
//    time.
// With --end-to-end, the program itself instead: `quillane --batch` with
// a layout of the twelve regions and each output option, J jobs, against
// the decode-once libvips program in the same format (--full: 100 + 100
// sources, the batch benchmark's 200). --rounds R runs the four formats R
// times in turn and shows each one's median run; the PNG levels and the
// peers run once. The CPU time is the user + system time of the processes.
//
//   bench_codecs [--sources N] [--jobs J] [--no-others] [--end-to-end] [--full] [--rounds R]
//                [parent folder for the scratch files]

#include "atomic_file.h"
#include "cut.h"
#include "decode.h"
#include "encode_cut.h"
#include "layout.h"
#include "photo_source.h"
#include "png_writer.h"
#include "selection.h"
#include "shapes.h"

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
#include <atomic>
#include <cstdio>
#include <fcntl.h>
#include <map>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

struct Run
{
    double wall = 0;
    double cpu = -1; // user + system seconds of the commands run; -1 when not measured
    qint64 bytes = 0;
    int files = 0;
    int failures = 0;
};

qint64 folder_bytes(const QString& folder, int* files)
{
    qint64 total = 0;
    *files = 0;
    for (const QFileInfo& f : QDir(folder).entryInfoList(QDir::Files)) {
        total += f.size();
        ++*files;
    }
    return total;
}

void empty_folder(const QString& folder)
{
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
}

// Our core, J threads taking sources in turn.
Run run_ours(const QStringList& sources, const OutputOptions& options, int jobs, const QString& out)
{
    empty_folder(out);
    const QVector<bench::Region> regions = bench::regions();
    std::atomic<int> next{0};
    std::atomic<int> failures{0};
    QElapsedTimer timer;
    timer.start();
    std::vector<std::thread> threads;
    for (int t = 0; t < jobs; ++t) {
        threads.emplace_back([&] {
            for (int s = next++; s < sources.size(); s = next++) {
                try {
                    QFile file(sources.at(s));
                    file.open(QIODevice::ReadOnly);
                    const SourceInfo info = read_source_info(file);
                    file.close();
                    const QImage raster = decode_image_file(sources.at(s));
                    const QString stem = QFileInfo(sources.at(s)).completeBaseName();
                    const QString extension = output_extension(options, info);
                    for (int n = 0; n < regions.size(); ++n) {
                        const bench::Region& r = regions.at(n);
                        const Selection cut = make_selection(r.circle ? SHAPE_CIRCLE : SHAPE_RECT, QRectF(r.box), r.radius);
                        const QByteArray bytes = encode_cut(cut_selection(raster, cut), info, options);
                        const QString path = QStringLiteral("%1/%2_%3.%4").arg(out, stem).arg(n + 1).arg(extension);
                        if (write_file_atomically(path, bytes))
                            ++failures;
                    }
                } catch (...) {
                    ++failures;
                }
            }
        });
    }
    for (std::thread& t : threads)
        t.join();
    Run run;
    run.wall = timer.nsecsElapsed() / 1e9;
    run.failures = failures;
    run.bytes = folder_bytes(out, &run.files);
    return run;
}

pid_t spawn(const QStringList& command)
{
    std::vector<QByteArray> bytes;
    for (const QString& word : command)
        bytes.push_back(QFile::encodeName(word));
    std::vector<char*> argv;
    for (QByteArray& b : bytes)
        argv.push_back(b.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Runs the commands, at most `parallel` at a time.
double children_cpu_seconds()
{
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

Run run_commands(const QList<QStringList>& commands, int parallel, const QString& out)
{
    Run run;
    const double cpu_before = children_cpu_seconds();
    QElapsedTimer timer;
    timer.start();
    int next = 0;
    int running = 0;
    while (next < commands.size() || running > 0) {
        while (next < commands.size() && running < parallel) {
            if (spawn(commands.at(next++)) < 0)
                ++run.failures;
            else
                ++running;
        }
        int status = 0;
        if (wait(&status) < 0)
            break;
        --running;
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            ++run.failures;
    }
    run.wall = timer.nsecsElapsed() / 1e9;
    run.cpu = children_cpu_seconds() - cpu_before;
    run.bytes = folder_bytes(out, &run.files);
    return run;
}

struct Format
{
    const char* name;
    OutputOptions options;
    const char* vips_format;
    QStringList magick_options; // before the regions
    QString magick_prefix;      // of each output name
    QString extension;
    QStringList magick_per_cut; // after the crop, before -write
};

OutputOptions options_for(OutputFormat format, int quality, bool lossless, int level = DEFAULT_PNG_COMPRESSION_LEVEL)
{
    OutputOptions options;
    options.format = format;
    options.quality = quality;
    options.webp_lossless = lossless;
    options.png_level = level;
    return options;
}

void print_row(const QString& name, const Run& run, int images, const Run& base)
{
    const QString cpu = run.cpu < 0 ? QString() : QString::number(run.cpu, 'f', 2);
    std::printf("| %-34s | %8.2f | %7.2f |%s %9.1f | %6.3f | %6.3f |%s\n", qPrintable(name), images / run.wall,
                run.wall, base.cpu < 0 ? "" : qPrintable(QStringLiteral(" %1 |").arg(cpu, 7)), run.bytes / 1e6,
                (images / run.wall) / (images / base.wall), double(run.bytes) / base.bytes,
                run.failures ? " FAILURES" : "");
    std::fflush(stdout);
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    int per_kind = 20;
    int jobs = QThread::idealThreadCount();
    bool others = true;
    bool end_to_end = false;
    int rounds = 1;
    QString parent = QDir::tempPath();
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args.at(i) == QLatin1String("--sources") && i + 1 < args.size())
            per_kind = args.at(++i).toInt();
        else if (args.at(i) == QLatin1String("--jobs") && i + 1 < args.size())
            jobs = args.at(++i).toInt();
        else if (args.at(i) == QLatin1String("--no-others"))
            others = false;
        else if (args.at(i) == QLatin1String("--end-to-end"))
            end_to_end = true;
        else if (args.at(i) == QLatin1String("--full"))
            per_kind = 100;
        else if (args.at(i) == QLatin1String("--rounds") && i + 1 < args.size())
            rounds = std::max(1, args.at(++i).toInt());
        else
            parent = args.at(i);
    }
    QTemporaryDir scratch(QDir(parent).filePath(QStringLiteral("bench_codecs-XXXXXX")));
    const QDir dir(scratch.path());
    for (const char* sub : {"src", "out", "masks"})
        dir.mkpath(QString::fromLatin1(sub));

    QStringList sources;
    PngEncoder fast_png(1);
    for (int i = 0; i < per_kind; ++i) {
        const QString jpeg = dir.filePath(QStringLiteral("src/photo%1.jpg").arg(i, 3, 10, QLatin1Char('0')));
        QImageWriter writer(jpeg, "jpeg");
        writer.setQuality(90);
        writer.write(bench::photo(i, false).convertToFormat(QImage::Format_RGB32));
        const QString png = dir.filePath(QStringLiteral("src/rgba%1.png").arg(i, 3, 10, QLatin1Char('0')));
        QFile file(png);
        if (!file.open(QIODevice::WriteOnly) || file.write(fast_png.encode(bench::photo(1000 + i, true))) < 0)
            return 1;
        sources << jpeg << png;
    }
    std::sort(sources.begin(), sources.end());
    // The masks for the others: exactly the alpha of our own masked cuts.
    const QVector<bench::Region> regions = bench::regions();
    for (int n = 0; n < regions.size(); ++n) {
        const bench::Region& r = regions.at(n);
        if (!r.masked())
            continue;
        QImage white(r.box.size(), QImage::Format_RGBA8888);
        white.fill(Qt::white);
        const QImage cut = cut_selection(
            white, make_selection(r.circle ? SHAPE_CIRCLE : SHAPE_RECT, QRectF(QPointF(0, 0), r.box.size()), r.radius));
        QImage mask(cut.size(), QImage::Format_Grayscale8);
        for (int y = 0; y < cut.height(); ++y)
            for (int x = 0; x < cut.width(); ++x)
                mask.scanLine(y)[x] = cut.constScanLine(y)[4 * x + 3];
        mask.save(dir.filePath(QStringLiteral("masks/%1.png").arg(n + 1)));
    }
    const int images = sources.size();
    const QString out = dir.filePath(QStringLiteral("out"));
    std::printf("%d sources (%d JPEG q90, %d RGBA PNG, %dx%d), %d regions each, %d jobs.\n\n", images, per_kind,
                per_kind, bench::WIDTH, bench::HEIGHT, int(regions.size()), jobs);

    const QList<Format> formats = {
        {"PNG (default: level 6)", options_for(OutputFormat::Png, 90, false), "png", {}, "PNG32:", "png", {}},
        {"JPEG q90", options_for(OutputFormat::Jpeg, 90, false), "jpeg", {"-quality", "90"}, "", "jpg",
         {"-background", "white", "-alpha", "remove"}},
        {"WebP lossy q80", options_for(OutputFormat::Webp, 80, false), "webp", {"-quality", "80"}, "", "webp", {}},
        {"WebP lossless", options_for(OutputFormat::Webp, 80, true), "webp-lossless",
         {"-define", "webp:lossless=true"}, "", "webp", {}},
    };

    if (end_to_end) {
        Layout layout;
        layout.image_size = QSize(bench::WIDTH, bench::HEIGHT);
        for (const bench::Region& r : regions)
            layout.selections << make_selection(r.circle ? SHAPE_CIRCLE : SHAPE_RECT, QRectF(r.box), r.radius);
        const QString layout_file = dir.filePath(QStringLiteral("layout.json"));
        write_layout_file(layout_file, layout);
        const QString quillane = QCoreApplication::applicationDirPath() + QStringLiteral("/../quillane");
        const QString vips_cuts = QCoreApplication::applicationDirPath() + QStringLiteral("/vips_cuts");
        struct Row
        {
            QString name;
            QStringList options;
            const char* vips_format; // null: no peer row
            int quality;
            int level;
            bool every_round; // else the first round only
        };
        const QList<Row> rows = {
            {QStringLiteral("PNG (default: level 6)"), {}, "png", 90, 6, true},
            {QStringLiteral("PNG --png-level 0"), {"--png-level", "0"}, nullptr, 90, 0, false},
            {QStringLiteral("PNG --png-level 1"), {"--png-level", "1"}, nullptr, 90, 1, false},
            {QStringLiteral("PNG --png-level 3"), {"--png-level", "3"}, nullptr, 90, 3, false},
            {QStringLiteral("PNG --png-level 9"), {"--png-level", "9"}, nullptr, 90, 9, false},
            {QStringLiteral("PNG --png-level 12"), {"--png-level", "12"}, nullptr, 90, 12, false},
            {QStringLiteral("JPEG --quality 90"), {"--format", "jpeg", "--quality", "90"}, "jpeg", 90, 6, true},
            {QStringLiteral("WebP lossy --quality 80"), {"--format", "webp", "--quality", "80"}, "webp", 80, 6, true},
            {QStringLiteral("WebP --lossless"), {"--format", "webp", "--lossless"}, "webp-lossless", 80, 6, true},
        };
        // Every run writes into a folder of its own, made just before it and
        // removed only at the end: on a file system that skips recently freed
        // inodes one by one (ext4 without a journal), writing where the last
        // run's files were just deleted costs a fixed time per file, which
        // would weigh most on the fastest formats.
        int folders = 0;
        const auto fresh_folder = [&] {
            const QString folder = dir.filePath(QStringLiteral("out%1").arg(++folders, 3, 10, QLatin1Char('0')));
            dir.mkpath(folder);
            return folder;
        };
        const auto batch = [&](const QStringList& options) {
            const QString folder = fresh_folder();
            return run_commands({QStringList{quillane, "--batch", "--quiet", "--layout", layout_file, "--out", folder,
                                             "--jobs", QString::number(jobs)}
                                 + options + sources},
                                1, folder);
        };
        const auto peer = [&](const Row& row) {
            const QString folder = fresh_folder();
            QList<QStringList> shards;
            for (int j = 0; j < jobs; ++j) {
                QStringList command = {vips_cuts, QString::fromLatin1(row.vips_format), QString::number(row.quality),
                                       QString::number(row.level), folder, dir.filePath("masks")};
                for (int s = j; s < sources.size(); s += jobs)
                    command << sources.at(s);
                shards << command;
            }
            return run_commands(shards, jobs, folder);
        };
        batch({}); // warm-up
        QVector<QVector<Run>> runs(rows.size());
        QVector<Run> peers(rows.size());
        for (int round = 0; round < rounds; ++round) {
            for (int r = 0; r < rows.size(); ++r) {
                if (round > 0 && !rows.at(r).every_round)
                    continue;
                runs[r] << batch(rows.at(r).options);
                if (round == 0 && others && rows.at(r).vips_format && QFileInfo::exists(vips_cuts))
                    peers[r] = peer(rows.at(r));
            }
        }
        // The median run of each row, its wall and CPU time taken apart.
        const auto median = [](QVector<Run> r) {
            std::sort(r.begin(), r.end(), [](const Run& a, const Run& b) { return a.wall < b.wall; });
            Run m = r.at(r.size() / 2);
            QVector<double> cpu;
            for (const Run& one : r)
                cpu << one.cpu;
            std::sort(cpu.begin(), cpu.end());
            m.cpu = cpu.at(cpu.size() / 2);
            return m;
        };
        std::printf("Rows marked * are the median of %d rounds, run in turn; the others ran in the first round.\n\n",
                    rounds);
        std::printf("| %-34s | %8s | %7s | %7s | %9s | %6s | %6s |\n", "quillane --batch (end to end)", "images/s",
                    "wall s", "CPU s", "MB", "speed", "bytes");
        std::printf("|------------------------------------|----------|---------|---------|-----------|--------|--------|\n");
        const Run base = median(runs.at(0));
        for (int r = 0; r < rows.size(); ++r) {
            const bool repeated = rows.at(r).every_round && rounds > 1;
            print_row(rows.at(r).name + (repeated ? QStringLiteral(" *") : QString()), median(runs.at(r)), images,
                      base);
            if (peers.at(r).wall > 0)
                print_row(QStringLiteral("  libvips C++ API, decode once"), peers.at(r), images, base);
        }
        std::printf("speed and bytes: against quillane --batch writing PNG at the default level.\n");
        return 0;
    }

    // Decoding alone, one thread: the RGBA PNG sources through Qt's reader
    // (and the conversion to RGBA8888) against the program's decoder, which
    // reads them with its own PNG reader; medians of 5 rounds in turn.
    {
        QStringList pngs;
        for (const QString& source : sources) {
            if (source.endsWith(QLatin1String(".png")))
                pngs << source;
        }
        QVector<double> by_qt;
        QVector<double> ours;
        for (int round = 0; round < 5; ++round) {
            QElapsedTimer timer;
            timer.start();
            for (const QString& path : pngs) {
                QImage image = QImageReader(path).read();
                image.convertTo(QImage::Format_RGBA8888);
            }
            by_qt << timer.nsecsElapsed() / 1e6 / pngs.size();
            timer.start();
            for (const QString& path : pngs)
                decode_image_file(path);
            ours << timer.nsecsElapsed() / 1e6 / pngs.size();
        }
        std::sort(by_qt.begin(), by_qt.end());
        std::sort(ours.begin(), ours.end());
        std::printf("Decoding an RGBA PNG source, one thread, median of 5 rounds: Qt's reader %.1f ms, "
                    "decode_image_file %.1f ms (%.2f of Qt's time).\n\n",
                    by_qt.at(2), ours.at(2), ours.at(2) / by_qt.at(2));
    }
    std::printf("| %-34s | %8s | %7s | %9s | %6s | %6s |\n", "Quillane core (in process)", "images/s", "wall s",
                "MB", "speed", "bytes");
    std::printf("|------------------------------------|----------|---------|-----------|--------|--------|\n");
    run_ours(sources, formats.first().options, jobs, out); // warm-up: the page cache, the allocator
    Run base;
    for (const Format& f : formats) {
        const Run run = run_ours(sources, f.options, jobs, out);
        if (base.wall == 0)
            base = run;
        print_row(QString::fromLatin1(f.name), run, images, base);
    }
    for (int level = MIN_PNG_COMPRESSION_LEVEL; level <= MAX_PNG_COMPRESSION_LEVEL; ++level)
        print_row(QStringLiteral("PNG --png-level %1").arg(level),
                  run_ours(sources, options_for(OutputFormat::Png, 90, false, level), jobs, out), images, base);
    std::printf("speed and bytes: against Quillane's PNG at the default level.\n\n");
    if (!others)
        return 0;

    const QString vips_cuts = QCoreApplication::applicationDirPath() + QStringLiteral("/vips_cuts");
    const QString convert = QStringLiteral("/usr/bin/convert");
    std::printf("| %-34s | %8s | %7s | %9s | %6s | %6s |\n", "Peers, same work", "images/s", "wall s", "MB",
                "speed", "bytes");
    std::printf("|------------------------------------|----------|---------|-----------|--------|--------|\n");
    for (const Format& f : formats) {
        const Run ours = run_ours(sources, f.options, jobs, out);
        print_row(QStringLiteral("Quillane core, %1").arg(QString::fromLatin1(f.name)), ours, images, ours);
        if (QFileInfo::exists(vips_cuts)) {
            empty_folder(out);
            QList<QStringList> shards;
            for (int j = 0; j < jobs; ++j) {
                QStringList command = {vips_cuts, QString::fromLatin1(f.vips_format), QString::number(f.options.quality),
                                       QString::number(DEFAULT_PNG_COMPRESSION_LEVEL), out, dir.filePath("masks")};
                for (int s = j; s < sources.size(); s += jobs)
                    command << sources.at(s);
                shards << command;
            }
            print_row(QStringLiteral("libvips C++ API, decode once"), run_commands(shards, jobs, out), images, ours);
        }
        if (QFileInfo::exists(convert)) {
            empty_folder(out);
            QList<QStringList> commands;
            for (const QString& source : sources) {
                const QString stem = QFileInfo(source).completeBaseName();
                QStringList im = QStringList{convert, source} + f.magick_options;
                for (int n = 0; n < regions.size(); ++n) {
                    const QRect b = regions.at(n).box;
                    const QString name = f.magick_prefix + QStringLiteral("%1/%2_%3.%4").arg(out, stem).arg(n + 1).arg(f.extension);
                    im << "(" << "-clone" << "0" << "-crop"
                       << QStringLiteral("%1x%2+%3+%4").arg(b.width()).arg(b.height()).arg(b.x()).arg(b.y()) << "+repage";
                    if (regions.at(n).masked())
                        im << dir.filePath(QStringLiteral("masks/%1.png").arg(n + 1)) << "-alpha" << "off"
                           << "-compose" << "CopyOpacity" << "-composite";
                    im << f.magick_per_cut << "-write" << name << "+delete" << ")";
                }
                im << "null:";
                commands << im;
            }
            print_row(QStringLiteral("ImageMagick, a process per source"), run_commands(commands, jobs, out), images,
                      ours);
        }
    }
    std::printf("speed and bytes: against Quillane's core in the same format.\n");
    return 0;
}
