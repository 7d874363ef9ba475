// Detection quality with the default settings, on generated images with
// ground truth (scan_maker.h: flatbed scans of tilted photos, sprite sheets
// on transparent and on flat colour after JPEG, document pages with
// figures), against two pipelines a user would script instead:
//  - ImageMagick: the background made black by colour distance (or alpha
//    extracted), an opening, connected components with an area threshold;
//    straight boxes (`convert -connected-components`);
//  - OpenCV (python3-opencv): median blur, threshold against the border's
//    median colour, opening and closing, outer contours, minAreaRect
//    (bench/baseline_opencv.py).
// Both are comparisons only, run as separate programs on the same files.
//
// Scores per kind and overall: precision and recall at IoU 0.5 (turned
// rectangles compared as polygons; each truth matched at most once, best
// IoU first), the share of images exactly right (every object found once
// and nothing else), mean and median IoU of each object with its match (0
// when unmatched), the median over tilted photos (|angle| >= 1 degree), the
// 95th percentile of the angle error of matched turned objects, and the
// detection time per 100 megapixels on one core: CPU time, decoding not
// counted (for ImageMagick, a run that only decodes is subtracted).
//
//   bench_quality [--scans N] [--sheets N] [--documents N] [--seed S]
//                 [--no-baselines] [--failures DIR] [--keep DIR]
//
// Defaults: 40 scans, 15 sheets of each kind, 15 documents, seed 1.

#include "region_detect.h"
#include "scan_maker.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <map>
#include <sys/resource.h>
#include <vector>

namespace {

// Time on one core: this thread's CPU time, or that of finished children.
// (Wall time would count what other programs on a busy machine do.)
double thread_cpu_ms()
{
    // CLOCK_THREAD_CPUTIME_ID counts only the calling thread's CPU time, so work on other threads
    // or in other processes is left out; the result is in milliseconds.
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// Sums user and system time of terminated, waited-for children, so a caller takes the difference
// around one child run to get that child's cost.
double children_cpu_ms()
{
    rusage u{};
    getrusage(RUSAGE_CHILDREN, &u);
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

// The order here sets both the order in which samples are generated and the order of rows in the
// printed table.
const std::vector<SampleKind> KINDS{SampleKind::Scan, SampleKind::SpritesTransparent, SampleKind::SpritesFlat,
                                    SampleKind::Document};

// Running totals for one method on one kind of image; print_row turns them into the table's
// columns, and add merges kinds for the "all" rows.
struct Score
{
    // exact counts images where every truth was matched and nothing extra was found.
    int images = 0;
    int exact = 0;
    qint64 truths = 0;
    qint64 found = 0;
    qint64 matched = 0;
    // One entry per truth object: its matched IoU, or 0 when unmatched, so misses pull the mean
    // and median down.
    std::vector<double> ious;
    // Only scan truths tilted by at least one degree; these feed the "tilted photos" median.
    std::vector<double> tilted_ious;
    // Angle errors of matched objects in scans and documents only; sprite kinds add none.
    std::vector<double> angle_errors;
    // CPU milliseconds and the pixels they covered; pixels stay 0 for a method that is not timed,
    // which prints "–".
    double ms = 0;
    double pixels = 0;
    int failed_runs = 0;

    // Concatenates the sample vectors rather than averaging, so quantiles of the merged score are
    // taken over all images together.
    void add(const Score& o)
    {
        images += o.images;
        exact += o.exact;
        truths += o.truths;
        found += o.found;
        matched += o.matched;
        ious.insert(ious.end(), o.ious.begin(), o.ious.end());
        tilted_ious.insert(tilted_ious.end(), o.tilted_ious.begin(), o.tilted_ious.end());
        angle_errors.insert(angle_errors.end(), o.angle_errors.begin(), o.angle_errors.end());
        ms += o.ms;
        pixels += o.pixels;
        failed_runs += o.failed_runs;
    }
};

// Folds the difference into [-45, 45] degrees, because a rectangle turned by 90 degrees is the
// same shape with its sides swapped; e.g. 88 and -1 give d = 89, minus 90 * round(0.99) = 90, so
// -1 and an error of 1.
double angle_error(double a, double b)
{
    double d = a - b;
    d -= 90 * std::round(d / 90);
    return std::abs(d);
}

// Best IoU first; returns whether the image is exactly right.
bool score_image(Score& score, const QVector<TurnedRect>& truth, const QVector<TurnedRect>& found, SampleKind kind)
{
    struct Pair
    {
        double iou;
        int t, f;
    };
    // Candidate pairs are only those with IoU of at least 0.5; weaker overlaps can never count as
    // a match.
    std::vector<Pair> pairs;
    for (int t = 0; t < truth.size(); ++t) {
        const QRectF tb = turned_bounds(truth.at(t));
        for (int f = 0; f < found.size(); ++f) {
            // The cheap bounding-box test skips turned_iou for pairs that cannot overlap.
            if (!tb.intersects(turned_bounds(found.at(f))))
                continue;
            const double iou = turned_iou(truth.at(t), found.at(f));
            if (iou >= 0.5)
                pairs.push_back({iou, t, f});
        }
    }
    // Greedy matching: taking pairs in falling IoU order means each truth keeps its best
    // still-free detection, and each detection is used at most once.
    std::sort(pairs.begin(), pairs.end(), [](const Pair& a, const Pair& b) { return a.iou > b.iou; });
    std::vector<double> best(size_t(truth.size()), 0.0);
    std::vector<bool> used(size_t(found.size()), false);
    std::vector<bool> done(size_t(truth.size()), false);
    int matched = 0;
    for (const Pair& p : pairs) {
        // A truth already matched or a detection already used is skipped, so duplicates of one
        // object count as extra detections and lower precision.
        if (done[size_t(p.t)] || used[size_t(p.f)])
            continue;
        done[size_t(p.t)] = used[size_t(p.f)] = true;
        best[size_t(p.t)] = p.iou;
        ++matched;
        if (kind == SampleKind::Scan || kind == SampleKind::Document)
            score.angle_errors.push_back(angle_error(found.at(p.f).angle, truth.at(p.t).angle));
    }
    for (int t = 0; t < truth.size(); ++t) {
        score.ious.push_back(best[size_t(t)]);
        // Only scans count here, and only truths whose own angle is at least one degree either
        // way.
        if (kind == SampleKind::Scan && std::abs(truth.at(t).angle) >= 1)
            score.tilted_ious.push_back(best[size_t(t)]);
    }
    score.images += 1;
    score.truths += truth.size();
    score.found += found.size();
    score.matched += matched;
    // Exact needs every truth matched and no extra detection; with no truth and nothing found it
    // is exact too.
    const bool exact = matched == truth.size() && found.size() == truth.size();
    score.exact += exact;
    return exact;
}

// Returns 0 for an empty vector instead of dividing by zero.
double mean(const std::vector<double>& v)
{
    double s = 0;
    for (double x : v)
        s += x;
    return v.empty() ? 0 : s / double(v.size());
}

// Nearest-rank quantile on a sorted copy: index ceil(q * n) - 1, capped at n - 1. For n = 10, q =
// 0.5 gives index 4, the lower median; q = 0.95 gives index 9, the largest. q = 0 gives the
// smallest. Empty input gives 0.
double quantile(std::vector<double> v, double q)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t i = std::min(v.size() - 1, size_t(std::ceil(q * double(v.size()))) - (q > 0 ? 1 : 0));
    return v[i];
}

void print_row(const QString& what, const QString& method, const Score& s)
{
    // With nothing found, precision counts as 1; with no truths, recall counts as 1.
    const double precision = s.found ? double(s.matched) / double(s.found) : 1;
    const double recall = s.truths ? double(s.matched) / double(s.truths) : 1;
    const QString tilted =
        s.tilted_ious.empty() ? QStringLiteral("–") : QString::number(quantile(s.tilted_ious, 0.5), 'f', 3);
    const QString angle =
        s.angle_errors.empty() ? QStringLiteral("–") : QString::number(quantile(s.angle_errors, 0.95), 'f', 2);
    // Seconds per 100 megapixels: ms / (pixels / 1e8) / 1000, e.g. 500 ms over 2e7 pixels gives
    // 500 / 0.2 / 1000 = 2.5.
    const QString time = s.pixels > 0 ? QString::number(s.ms / (s.pixels / 1e8) / 1000, 'f', 2) : QStringLiteral("–");
    // One Markdown table row; the failed-run note is appended after the last cell only when some
    // run failed.
    std::printf("| %s | %s | %.3f | %.3f | %d/%d (%.0f %%) | %.3f | %.3f | %s | %s | %s |%s\n",
                qPrintable(what), qPrintable(method), precision, recall, s.exact, s.images,
                s.images ? 100.0 * s.exact / s.images : 0.0, mean(s.ious), quantile(s.ious, 0.5), qPrintable(tilted),
                qPrintable(angle), qPrintable(time),
                s.failed_runs ? qPrintable(QStringLiteral(" %1 runs failed").arg(s.failed_runs)) : "");
}

// ImageMagick: one convert per image, one thread.
QString convert_program()
{
    // Tries the two fixed paths in order, then a "magick" on PATH; an empty result turns the
    // ImageMagick baseline off in main.
    for (const QString& path : {QStringLiteral("/usr/bin/convert-im6.q16"), QStringLiteral("/usr/bin/magick")})
        if (QFileInfo::exists(path))
            return path;
    return QStandardPaths::findExecutable(QStringLiteral("magick"));
}

// Samples every pixel of the four edges (corners twice) and calls the border transparent when at
// least half have alpha 0; a 100x50 image gives n = 300 samples.
bool border_transparent(const QImage& image)
{
    qint64 n = 0, clear = 0;
    const int w = image.width(), h = image.height();
    for (int x = 0; x < w; ++x)
        for (int y : {0, h - 1}) {
            ++n;
            clear += qAlpha(image.pixel(x, y)) == 0;
        }
    for (int y = 0; y < h; ++y)
        for (int x : {0, w - 1}) {
            ++n;
            clear += qAlpha(image.pixel(x, y)) == 0;
        }
    return clear * 2 >= n;
}

// Takes the median of each channel on its own over the four edges, so the result need not be a
// colour that occurs there; with an even count, nth_element at size / 2 picks the upper middle
// value.
QColor border_median(const QImage& image)
{
    std::vector<int> c[3];
    const int w = image.width(), h = image.height();
    const auto take = [&](int x, int y) {
        const QRgb p = image.pixel(x, y);
        c[0].push_back(qRed(p));
        c[1].push_back(qGreen(p));
        c[2].push_back(qBlue(p));
    };
    for (int x = 0; x < w; ++x) {
        take(x, 0);
        take(x, h - 1);
    }
    for (int y = 0; y < h; ++y) {
        take(0, y);
        take(w - 1, y);
    }
    int m[3];
    for (int i = 0; i < 3; ++i) {
        std::nth_element(c[i].begin(), c[i].begin() + long(c[i].size() / 2), c[i].end());
        m[i] = c[i][c[i].size() / 2];
    }
    return QColor(m[0], m[1], m[2]);
}

// Returns the child's CPU milliseconds, or -1 when it runs past ten minutes, crashes or exits
// non-zero; stdout is read only on success. MAGICK_THREAD_LIMIT keeps ImageMagick on one thread so
// its time compares with single-core timing.
double run_ms(const QString& program, const QStringList& args, QByteArray* out)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("MAGICK_THREAD_LIMIT"), QStringLiteral("1"));
    process.setProcessEnvironment(env);
    // The children counter only grows when a child is reaped, so the difference around
    // waitForFinished is this one child's cost.
    const double before = children_cpu_ms();
    process.start(program, args);
    if (!process.waitForFinished(600000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return -1;
    const double ms = children_cpu_ms() - before;
    if (out)
        *out = process.readAllStandardOutput();
    return ms;
}

QVector<TurnedRect> magick_regions(const QString& convert, const QString& file, const QImage& image, double* ms)
{
    const qint64 area = qint64(image.width()) * image.height();
    QStringList args{file};
    // Transparent border: the alpha channel becomes the image, and threshold 0 turns every pixel
    // with nonzero alpha white.
    if (border_transparent(image)) {
        args << QStringLiteral("-alpha") << QStringLiteral("extract") << QStringLiteral("-threshold")
             << QStringLiteral("0") << QStringLiteral("-define")
             << QStringLiteral("connected-components:area-threshold=16");
    } else {
        // Flat border: colours within 10% of the border median become black, all other pixels
        // white, then a 3x3 opening drops specks before labelling. The area threshold scales with
        // the image, e.g. 4000x3000 gives 12e6 / 5000 = 2400 pixels.
        const QColor b = border_median(image);
        args << QStringLiteral("-alpha") << QStringLiteral("off") << QStringLiteral("-fuzz") << QStringLiteral("10%")
             << QStringLiteral("-fill") << QStringLiteral("black") << QStringLiteral("-opaque")
             << QStringLiteral("rgb(%1,%2,%3)").arg(b.red()).arg(b.green()).arg(b.blue()) << QStringLiteral("-fill")
             << QStringLiteral("white") << QStringLiteral("+opaque") << QStringLiteral("black")
             << QStringLiteral("-morphology") << QStringLiteral("Open") << QStringLiteral("Square:1")
             << QStringLiteral("-define")
             << QStringLiteral("connected-components:area-threshold=%1").arg(std::max<qint64>(16, area / 5000));
    }
    // 8-connected labelling with verbose output; the image itself is written to null:, only the
    // component list on stdout is used.
    args << QStringLiteral("-define") << QStringLiteral("connected-components:verbose=true")
         << QStringLiteral("-connected-components") << QStringLiteral("8") << QStringLiteral("null:");
    QByteArray out;
    const double total = run_ms(convert, args, &out);
    // A second run that only decodes; its time is subtracted so decoding is not counted, floored
    // at 0. A failed main run reports -1 to the caller.
    const double decode = run_ms(convert, {file, QStringLiteral("null:")}, nullptr);
    *ms = total < 0 ? -1 : std::max(0.0, total - std::max(0.0, decode));
    QVector<TurnedRect> regions;
    static const QRegularExpression line(
        QStringLiteral("^\\s*\\d+: (\\d+)x(\\d+)\\+(\\d+)\\+(\\d+) \\S+ \\d+ (\\w+)\\(([^)]*)\\)"));
    for (const QByteArray& raw : out.split('\n')) {
        const QRegularExpressionMatch m = line.match(QString::fromUtf8(raw));
        if (!m.hasMatch())
            continue;
        // Foreground components are white; the background black.
        const QStringList values = m.captured(6).split(QLatin1Char(','));
        double level = 0;
        for (const QString& v : values)
            level += v.endsWith(QLatin1Char('%')) ? v.chopped(1).toDouble() * 2.55 : v.toDouble();
        if (level / std::max(1, int(values.size())) < 128)
            continue;
        // ImageMagick boxes are axis-aligned, so every region gets angle 0.
        regions.append(TurnedRect{QRectF(m.captured(3).toInt(), m.captured(4).toInt(), m.captured(1).toInt(),
                                         m.captured(2).toInt()),
                                  0});
    }
    return regions;
}

// Draws truths in green and detections in red with a 4-pixel pen, then saves a copy whose longer
// side is 1200 pixels, e.g. 4800x3000 becomes 1200x750, as the sample's name with .png.
void draw_failure(const QString& dir, const Sample& sample, const QVector<TurnedRect>& found)
{
    QImage image = sample.image.convertToFormat(QImage::Format_ARGB32);
    QPainter p(&image);
    const auto outline = [&p](const TurnedRect& r, const QColor& colour) {
        const auto c = turned_corners(r);
        const QPointF points[4] = {c[0], c[1], c[2], c[3]};
        p.setPen(QPen(colour, 4));
        p.drawPolygon(points, 4);
    };
    for (const TurnedRect& r : sample.truth)
        outline(r, Qt::green);
    for (const TurnedRect& r : found)
        outline(r, Qt::red);
    p.end();
    const int side = std::max(image.width(), image.height());
    image.scaled(image.width() * 1200 / side, image.height() * 1200 / side, Qt::KeepAspectRatio,
                 Qt::SmoothTransformation)
        .save(QDir(dir).filePath(sample.name + QStringLiteral(".png")));
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Per-kind image counts; --sheets sets both sprite kinds to the same count.
    std::map<SampleKind, int> counts{{SampleKind::Scan, 40},
                                     {SampleKind::SpritesTransparent, 15},
                                     {SampleKind::SpritesFlat, 15},
                                     {SampleKind::Document, 15}};
    quint32 seed = 1;
    bool baselines = true;
    QString failures, keep;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        const QString& a = args.at(i);
        // Advances past the option's value; a missing value yields an empty string, which toInt
        // and toUInt turn into 0.
        const auto next = [&] { return i + 1 < args.size() ? args.at(++i) : QString(); };
        if (a == QLatin1String("--scans"))
            counts[SampleKind::Scan] = next().toInt();
        else if (a == QLatin1String("--sheets"))
            counts[SampleKind::SpritesTransparent] = counts[SampleKind::SpritesFlat] = next().toInt();
        else if (a == QLatin1String("--documents"))
            counts[SampleKind::Document] = next().toInt();
        else if (a == QLatin1String("--seed"))
            seed = next().toUInt();
        else if (a == QLatin1String("--no-baselines"))
            baselines = false;
        else if (a == QLatin1String("--failures"))
            failures = next();
        else if (a == QLatin1String("--keep"))
            keep = next();
        else {
            std::fprintf(stderr, "bench_quality: unknown argument %s\n", qPrintable(a));
            return 2;
        }
    }
    QTemporaryDir scratch;
    // Files go to the temporary directory, removed when scratch is destroyed, unless --keep names
    // a directory that outlasts the run.
    const QString folder = keep.isEmpty() ? scratch.path() : keep;
    QDir().mkpath(folder);
    if (!failures.isEmpty())
        QDir().mkpath(failures);
    const QString convert = baselines ? convert_program() : QString();
    const QString python = QStringLiteral("/usr/bin/python3");
    const QString opencv_script = QStringLiteral(QUILLANE_BENCH_DIR "/baseline_opencv.py");
    // OpenCV is used only if python3 exists and can import cv2; otherwise its rows are left out.
    const bool with_opencv = baselines && QFileInfo::exists(python)
                             && QProcess::execute(python, {QStringLiteral("-c"), QStringLiteral("import cv2")}) == 0;

    const QStringList methods{QStringLiteral("Quillane"), QStringLiteral("ImageMagick"), QStringLiteral("OpenCV"),
                              QStringLiteral("Quillane, margin=0")};
    std::map<SampleKind, std::map<QString, Score>> scores;
    std::map<QString, std::pair<Sample, SampleKind>> files; // file -> truth, for OpenCV's answers
    std::vector<std::pair<QString, Sample>> samples;
    for (SampleKind kind : KINDS) {
        for (int i = 0; i < counts[kind]; ++i) {
            // The seed for each sample is offset by 1000 per kind value plus its index, so every
            // image is reproducible from --seed alone.
            Sample sample = make_sample(kind, seed + 1000 * quint32(kind) + quint32(i));
            const QString file = QDir(folder).filePath(sample.name + QLatin1Char('.') + sample.suffix);
            QFile out(file);
            // Files are written because both baselines read from disk; a short write stops the
            // whole run with exit code 1.
            if (!out.open(QIODevice::WriteOnly) || out.write(sample.bytes) != sample.bytes.size()) {
                std::fprintf(stderr, "bench_quality: cannot write %s\n", qPrintable(file));
                return 1;
            }
            out.close();
            const double pixels = double(sample.image.width()) * sample.image.height();

            // Only detect_regions sits inside the timed span; generating the sample and writing
            // the file are not counted.
            const double start = thread_cpu_ms();
            const DetectResult result = detect_regions(sample.image, DetectSettings());
            Score& q = scores[kind][methods[0]];
            q.ms += thread_cpu_ms() - start;
            q.pixels += pixels;
            if (!score_image(q, sample.truth, result.regions, kind) && !failures.isEmpty())
                draw_failure(failures, sample, result.regions);
            // The default margin of 2 pixels costs small sprites some IoU; without it:
            DetectSettings tight;
            tight.margin = 0;
            // The margin=0 run is scored but not timed, so its time column prints "–".
            score_image(scores[kind][methods[3]], sample.truth, detect_regions(sample.image, tight).regions, kind);

            if (!convert.isEmpty()) {
                double ms = 0;
                const QVector<TurnedRect> found = magick_regions(convert, file, sample.image, &ms);
                Score& m = scores[kind][methods[1]];
                // A failed ImageMagick run is counted and still scored with its empty result,
                // lowering recall.
                if (ms < 0)
                    ++m.failed_runs;
                m.ms += std::max(0.0, ms);
                m.pixels += pixels;
                score_image(m, sample.truth, found, kind);
            }
            std::fprintf(stderr, "\r%s: %d regions   ", qPrintable(sample.name), int(result.regions.size()));
            std::fflush(stderr);
            // The encoded bytes are dropped once written; the image keeps its dimensions for the
            // OpenCV pixel count later.
            sample.bytes.clear();
            sample.image = QImage(sample.image.width(), sample.image.height(), QImage::Format_Mono); // size only
            samples.emplace_back(file, std::move(sample));
        }
    }
    std::fprintf(stderr, "\n");

    if (with_opencv) {
        QProcess process;
        // All files are handed to one Python process, one path per line on stdin, so the
        // interpreter and cv2 load only once; it answers with one JSON object per line.
        process.start(python, {opencv_script});
        QByteArray list;
        for (const auto& s : samples)
            list += s.first.toUtf8() + '\n';
        process.write(list);
        process.closeWriteChannel();
        // No timeout here: the run waits as long as the script needs.
        process.waitForFinished(-1);
        std::map<QString, QJsonObject> answers;
        for (const QByteArray& line : process.readAllStandardOutput().split('\n')) {
            const QJsonObject o = QJsonDocument::fromJson(line).object();
            // Lines that do not parse as a JSON object give an empty object and are skipped;
            // answers are keyed by file path.
            if (!o.isEmpty())
                answers[o.value(QStringLiteral("file")).toString()] = o;
        }
        for (const auto& s : samples) {
            Score& o = scores[s.second.kind][methods[2]];
            const auto it = answers.find(s.first);
            o.pixels += double(s.second.image.width()) * s.second.image.height();
            QVector<TurnedRect> found;
            // A file without an answer counts as a failed run and is scored with no detections.
            if (it == answers.end()) {
                ++o.failed_runs;
            } else {
                o.ms += it->second.value(QStringLiteral("ms")).toDouble();
                for (const QJsonValue& v : it->second.value(QStringLiteral("regions")).toArray()) {
                    const QJsonArray r = v.toArray();
                    // Each region is [centre x, centre y, width, height, angle]; the centre is
                    // shifted by half the size to get the top-left corner TurnedRect expects.
                    const double w = r.at(2).toDouble(), h = r.at(3).toDouble();
                    found.append(TurnedRect{
                        QRectF(r.at(0).toDouble() - w / 2, r.at(1).toDouble() - h / 2, w, h), r.at(4).toDouble()});
                }
            }
            score_image(o, s.second.truth, found, s.second.kind);
        }
    }

    std::printf("| Images | Method | Precision | Recall | Exactly right | Mean IoU | Median IoU | Median IoU, tilted "
                "photos | Angle error p95 (°) | s per 100 Mpx |\n");
    std::printf("|---|---|---|---|---|---|---|---|---|---|\n");
    // Display order puts the margin=0 variant right after the default one, before the baselines.
    const QStringList shown{methods[0], methods[3], methods[1], methods[2]};
    for (SampleKind kind : KINDS) {
        for (const QString& method : shown) {
            const auto it = scores[kind].find(method);
            // Methods that never ran for a kind have no score or no images and print no row.
            if (it != scores[kind].end() && it->second.images > 0)
                print_row(QStringLiteral("%1 (%2)").arg(kind_name(kind)).arg(counts[kind]), method, it->second);
        }
    }
    // The "all" rows merge each method's per-kind scores, so quantiles run over every image
    // together rather than averaging per-kind values.
    for (const QString& method : shown) {
        Score all;
        for (SampleKind kind : KINDS) {
            const auto it = scores[kind].find(method);
            if (it != scores[kind].end())
                all.add(it->second);
        }
        if (all.images > 0)
            print_row(QStringLiteral("all"), method, all);
    }
    return 0;
}
