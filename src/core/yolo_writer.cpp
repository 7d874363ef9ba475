/*
 * Writes a run's YOLO label folder. write_yolo_folder checks the run and creates the folder, then
 * takes the class order from dataset_categories, one file name per source from yolo_label_names
 * and the single line form from yolo_oriented, and saves every label file before classes.txt.
 * serialize_yolo_labels turns each selection into one line through place_box, looks its category
 * up among the classes, and writes each coordinate with append_number. Any AppError raised on the
 * way is rethrown naming the path that was being written.
 */
#include "yolo_writer.h"

#include "atomic_file.h"
#include "errors.h"
#include "file_paths.h"
#include "selection.h"

#include <QDir>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <charconv>

namespace {

const QString CLASSES_FILE = QStringLiteral("classes.txt");

// A normalised coordinate: clamped into 0..1 (rounding may leave the last
// bit outside), the shortest fixed-point decimal that reads back the same.
void append_number(QByteArray& line, double v)
{
    v = std::clamp(v, 0.0, 1.0) + 0.0; // + 0.0 turns -0 into 0
    // Fixed notation of a double in 0..1 needs at most "0." and 340 digits.
    char text[400];
    // With a format but no precision, to_chars gives the shortest text that reads back as the same
    // double, and fixed keeps it free of an exponent: 0.5 gives "0.5" and 1e-7 gives "0.0000001".
    const auto result = std::to_chars(text, text + sizeof text, v, std::chars_format::fixed);
    line += ' ';
    // to_chars writes no terminating zero, so the length comes from result.ptr.
    line.append(text, int(result.ptr - text));
}

} // namespace

// True as soon as any selection has a nonzero angle; an empty run, or one with only upright boxes,
// gives false and so the detection form.
bool yolo_oriented(const DatasetRun& run)
{
    for (const DatasetImage& image : run.images) {
        for (const Selection& selection : image.selections) {
            if (selection.angle != 0)
                return true;
        }
    }
    return false;
}

QStringList yolo_label_names(const DatasetRun& run)
{
    // Every stem, case folded, so that a new name avoids the other sources' stems and also the
    // names made earlier in this loop.
    QSet<QString> taken;
    for (const DatasetImage& image : run.images)
        taken.insert(image.stem.toCaseFolded());
    const QString classes_stem = QStringLiteral("classes");
    QStringList names;
    for (const DatasetImage& image : run.images) {
        QString stem = image.stem;
        // Example: with stems "Classes" and "classes~2", k = 2 is taken once folded, so the first
        // source gets "Classes~3.txt".
        if (stem.toCaseFolded() == classes_stem) {
            int k = 2;
            while (taken.contains(QStringLiteral("%1~%2").arg(stem).arg(k).toCaseFolded()))
                ++k;
            stem = QStringLiteral("%1~%2").arg(stem).arg(k);
            // Recorded so that a second source named "classes" moves on to ~3 instead of reusing
            // ~2.
            taken.insert(stem.toCaseFolded());
        }
        names << stem + QStringLiteral(".txt");
    }
    return names;
}

QByteArray serialize_yolo_labels(const DatasetImage& image, const QStringList& classes, bool oriented,
                                 int* left_out)
{
    // Class name to its line number in classes.txt; with a duplicate name the later index wins.
    QHash<QString, int> class_ids;
    for (int i = 0; i < classes.size(); ++i)
        class_ids.insert(classes.at(i), i);
    const double w = image.size.width();
    const double h = image.size.height();
    QByteArray text;
    for (const Selection& selection : image.selections) {
        // An empty outline means nothing of the box lies inside the image: it is counted in
        // left_out and gets no line.
        const PlacedBox box = place_box(selection, image.size);
        if (box.outline.empty()) {
            if (left_out)
                ++*left_out;
            continue;
        }
        // A missing category throws here, and write_yolo_folder adds the label file's path to the
        // message.
        const auto id = class_ids.constFind(category_of(selection));
        if (id == class_ids.constEnd())
            throw AppError(QStringLiteral("类别不在 classes.txt 中: %1").arg(category_of(selection)));
        QByteArray line = QByteArray::number(*id);
        if (oriented) {
            // One form per run, so an upright box in an oriented run still writes eight numbers,
            // taken from its first four outline points.
            const std::array<QPointF, 4> corners =
                box.turned
                    ? box.corners
                    : std::array<QPointF, 4>{box.outline[0], box.outline[1], box.outline[2], box.outline[3]};
            for (const QPointF& p : corners) {
                append_number(line, p.x() / w);
                append_number(line, p.y() / h);
            }
        } else {
            // The centre of the clipped bounds: x 100 and width 50 in a 500-wide image give (100 +
            // 25) / 500 = 0.25, and the width gives 50 / 500 = 0.1.
            append_number(line, (box.bounds.x() + box.bounds.width() / 2) / w);
            append_number(line, (box.bounds.y() + box.bounds.height() / 2) / h);
            append_number(line, box.bounds.width() / w);
            append_number(line, box.bounds.height() / h);
        }
        // Every line ends in LF, which is what lets write_yolo_folder count the annotations by
        // newlines.
        text += line + '\n';
    }
    return text;
}

QByteArray serialize_yolo_classes(const QStringList& classes)
{
    QByteArray text;
    for (const QString& name : classes)
        text += name.toUtf8() + '\n';
    return text;
}

DatasetCounts write_yolo_folder(const QString& dir, const DatasetRun& run)
{
    // path always holds the file being written, so the rethrown message names it; before any file
    // is written it is the folder.
    QString path = dir;
    try {
        check_dataset(run);
        const QString problem = make_folder(dir);
        if (!problem.isEmpty())
            throw AppError(problem);
        const QStringList classes = dataset_categories(run);
        const QStringList names = yolo_label_names(run);
        const bool oriented = yolo_oriented(run);
        DatasetCounts counts;
        for (int i = 0; i < run.images.size(); ++i) {
            // names has one entry per image in run order, so both lists share the index i.
            path = QDir(dir).filePath(names.at(i));
            const QByteArray labels =
                serialize_yolo_labels(run.images.at(i), classes, oriented, &counts.left_out);
            counts.annotations += labels.count('\n');
            save_file_atomically(path, labels);
            ++counts.images;
        }
        // classes.txt goes last, so it exists only once every label file has been saved.
        path = QDir(dir).filePath(CLASSES_FILE);
        save_file_atomically(path, serialize_yolo_classes(classes));
        return counts;
    } catch (const AppError& e) {
        throw AppError(QStringLiteral("无法写入 YOLO 标注 %1: %2").arg(path, e.text()));
    }
}
