// The boxes of a run as COCO and YOLO files: each file checked against a
// schema written from the format's own documentation (cocodataset.org's
// "Data format" for COCO object detection; Ultralytics' detection and OBB
// label formats for YOLO), read back with Qt's own JSON reader and compared
// with boxes worked out here independently (QTransform for the turning,
// QPolygonF for the clipping) and with the manifest's rows; the refusals,
// the atomic writes and the file names.

#include "batch_run.h"
#include "coco_writer.h"
#include "manifest_read.h"
#include "dataset_boxes.h"
#include "errors.h"
#include "manifest.h"
#include "selection.h"
#include "shapes.h"
#include "test_support.h"
#include "yolo_writer.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPolygonF>
#include <QSet>
#include <QTemporaryDir>
#include <QTransform>
#include <QtTest>

#include <cmath>
#include <limits>

// Builds small runs of form images and their selections, hands them to the COCO and YOLO writers,
// and feeds the bytes or folders they produce to two checkers written here: coco_problems for the
// JSON file and yolo_lines for label files. The values read back are then compared with geometry
// computed here from Qt's own transforms and polygon clipping. Each slot builds its own run and,
// where it touches the disk, its own QTemporaryDir, so no state passes between slots. Slots with a
// _data twin receive rows through QFETCH, which needs Selection registered as a metatype first.
// The refusal and failure slots check the exact AppError text and what the disk holds afterwards.
Q_DECLARE_METATYPE(Selection)

namespace {

// A fixed creation time, so the info line of a COCO file can be compared byte for byte instead of
// varying with the clock.
const QDateTime CREATED(QDate(2026, 1, 31), QTime(9, 5, 7));

// Builds the selection through make_selection and then sets name and angle. An empty name puts the
// box in the unnamed category. Angle 0 keeps it upright, and the writers then give it a plain box
// with no segmentation polygon.
Selection box(const QString& type, double x, double y, double w, double h, const QString& name = {},
              double angle = 0)
{
    Selection s = make_selection(type, x, y, w, h);
    s.name = name;
    s.angle = angle;
    return s;
}

// Two forms with upright boxes (one partly and one wholly outside its
// image, one unnamed) and a source without boxes.
DatasetRun upright_run()
{
    DatasetRun run;
    // On the 200 x 100 form, the circle at 150,60 of 80 x 80 is cut to 50 x 40, the box at -40,-40
    // of 20 x 20 lies wholly outside and is left out, and the last box is the whole page. On the
    // 300 x 150 form, the square at 100,100 is cut to 60 x 50. These give the 5 annotations and
    // the 1 left-out box the read-back slots expect.
    run.images = {
        {QStringLiteral("/data/表格 1.png"), QStringLiteral("表格 1"), QSize(200, 100),
         {box(SHAPE_RECT, 10.5, 20.25, 50, 30, QStringLiteral("签名")),
          box(SHAPE_CIRCLE, 150, 60, 80, 80),
          box(SHAPE_RECT, -40, -40, 20, 20, QStringLiteral("签名")),
          box(SHAPE_RECT, 0, 0, 200, 100, QStringLiteral("整页"))}},
        {QStringLiteral("/data/表格 2.png"), QStringLiteral("表格 2"), QSize(300, 150),
         {box(SHAPE_RECT, 1, 2, 3, 4, QStringLiteral("日期")), box(SHAPE_SQUARE, 100, 100, 60, 60)}},
        {QStringLiteral("/other/empty.jpg"), QStringLiteral("empty"), QSize(10, 10), {}},
    };
    return run;
}

// Turned boxes: one inside, one across the right edge, one upright.
DatasetRun turned_run()
{
    DatasetRun run;
    // Categories come out as 甲, 乙, unnamed, so the three boxes take classes 0, 1 and 2 in turn.
    // The first box has centre 140,120 and half diagonal about 44.7, so all its turned corners
    // stay inside 400 x 300. The second reaches x 420 even before turning.
    run.images = {{QStringLiteral("/data/turned.png"), QStringLiteral("turned"), QSize(400, 300),
                   {box(SHAPE_RECT, 100, 100, 80, 40, QStringLiteral("甲"), 30),
                    box(SHAPE_RECT, 380, 10, 40, 40, QStringLiteral("乙"), -20),
                    box(SHAPE_SQUARE, 10, 10, 20, 20)}}};
    return run;
}

// The region of a selection turned as Qt turns a painter: about its centre.
QPolygonF turned_polygon(const Selection& s)
{
    const QRectF r = s.region();
    // The last translate applies to a point first. The point is moved so the centre sits at the
    // origin, rotated by angle degrees and moved back, so the centre stays fixed. With Qt's y axis
    // pointing down, a positive angle turns clockwise on screen.
    const QTransform turn =
        QTransform().translate(r.center().x(), r.center().y()).rotate(s.angle).translate(-r.center().x(), -r.center().y());
    // Corners go in top-left, top-right, bottom-right, bottom-left order, the order an unclipped
    // COCO polygon is compared against.
    return turn.map(QPolygonF({r.topLeft(), r.topRight(), r.bottomRight(), r.bottomLeft()}));
}

// Clips the turned region to the image rectangle with QPolygonF::intersected, giving the outline
// that COCO areas and boxes are checked against. A region wholly outside gives an empty polygon.
QPolygonF clipped_polygon(const Selection& s, const QSize& size)
{
    QPolygonF image(QRectF(QPointF(0, 0), QSizeF(size)));
    return turned_polygon(s).intersected(image);
}

// Shoelace formula: it sums the cross products of consecutive vertices, wrapping the last back to
// the first, and halves the absolute value so either winding gives a positive area. For (0,0),
// (5,0), (5,5), (0,5) the sum is 50 and the area 25.
double polygon_area(const QPolygonF& polygon)
{
    double twice = 0;
    for (int i = 0; i < polygon.size(); ++i) {
        const QPointF& a = polygon.at(i);
        const QPointF& b = polygon.at((i + 1) % polygon.size());
        twice += a.x() * b.y() - b.x() * a.y();
    }
    return std::abs(twice) / 2;
}

// The tolerance is relative for values above 1 and absolute below. With b = 200 and the default
// tolerance the difference may reach 2e-7; with b = 0.5 only 1e-9.
bool near(double a, double b, double tolerance = 1e-9)
{
    return std::abs(a - b) <= tolerance * std::max(1.0, std::abs(b));
}

// A JSON number counts as an integer when it has no fraction and its magnitude is under 9e15,
// below 2^53. The double then holds it exactly, and the qint64 casts in coco_problems lose
// nothing.
bool is_integer(const QJsonValue& v)
{
    return v.isDouble() && v.toDouble() == std::floor(v.toDouble()) && std::abs(v.toDouble()) < 9e15;
}

// The checks cocodataset.org's "Data format" page makes of an object
// detection file: images, annotations and categories as lists of objects
// with their typed members; ids unique and referenced; a box [x, y, width,
// height] from the image's top-left corner, inside the image; polygons as
// flat lists of x, y pairs; iscrowd 0 or 1. Returns every problem found.
QStringList coco_problems(const QByteArray& bytes)
{
    // Problems are collected as texts rather than stopping at the first, so a test can look for
    // one expected text among them.
    QStringList problems;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    // A parse failure or a top-level value that is not an object ends the check at once with a
    // single problem.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return {QStringLiteral("not a JSON object: ") + error.errorString()};
    const QJsonObject root = document.object();
    for (const char* key : {"images", "annotations", "categories"}) {
        if (!root.value(QLatin1String(key)).isArray())
            problems << QStringLiteral("%1 is not a list").arg(QLatin1String(key));
    }
    if (root.contains(QLatin1String("info")) && !root.value(QLatin1String("info")).isObject())
        problems << QStringLiteral("info is not an object");
    if (root.contains(QLatin1String("licenses")) && !root.value(QLatin1String("licenses")).isArray())
        problems << QStringLiteral("licenses is not a list");
    // The loops below read the three lists as arrays, so any structural problem returns before
    // they run.
    if (!problems.isEmpty())
        return problems;

    // Image ids map to their sizes, which later bound each annotation's box and polygon points.
    QHash<qint64, QSizeF> images;
    for (const QJsonValue& value : root.value(QLatin1String("images")).toArray()) {
        const QJsonObject image = value.toObject();
        const QJsonValue id = image.value(QLatin1String("id"));
        // The id is looked up before this image's own insert below, so only an id seen on an
        // earlier image counts as a duplicate.
        if (!is_integer(id) || images.contains(qint64(id.toDouble())))
            problems << QStringLiteral("image id missing, not an integer or not unique");
        if (!is_integer(image.value(QLatin1String("width"))) || image.value(QLatin1String("width")).toDouble() < 1
            || !is_integer(image.value(QLatin1String("height"))) || image.value(QLatin1String("height")).toDouble() < 1)
            problems << QStringLiteral("image size is not positive integers");
        if (image.value(QLatin1String("file_name")).toString().isEmpty())
            problems << QStringLiteral("image file_name is not a non-empty text");
        images.insert(qint64(id.toDouble()), QSizeF(image.value(QLatin1String("width")).toDouble(),
                                                    image.value(QLatin1String("height")).toDouble()));
    }
    QSet<qint64> categories;
    QSet<QString> category_names;
    for (const QJsonValue& value : root.value(QLatin1String("categories")).toArray()) {
        const QJsonObject category = value.toObject();
        const QJsonValue id = category.value(QLatin1String("id"));
        if (!is_integer(id) || categories.contains(qint64(id.toDouble())))
            problems << QStringLiteral("category id missing, not an integer or not unique");
        categories.insert(qint64(id.toDouble()));
        const QString name = category.value(QLatin1String("name")).toString();
        if (name.isEmpty() || category_names.contains(name))
            problems << QStringLiteral("category name empty or not unique");
        category_names.insert(name);
        if (category.contains(QLatin1String("supercategory")) && !category.value(QLatin1String("supercategory")).isString())
            problems << QStringLiteral("supercategory is not a text");
    }
    QSet<qint64> annotations;
    for (const QJsonValue& value : root.value(QLatin1String("annotations")).toArray()) {
        const QJsonObject annotation = value.toObject();
        const QJsonValue id = annotation.value(QLatin1String("id"));
        if (!is_integer(id) || annotations.contains(qint64(id.toDouble())))
            problems << QStringLiteral("annotation id missing, not an integer or not unique");
        annotations.insert(qint64(id.toDouble()));
        const QJsonValue image_id = annotation.value(QLatin1String("image_id"));
        // An annotation with an unknown image has no size to check against, so the rest of its
        // checks are skipped.
        if (!is_integer(image_id) || !images.contains(qint64(image_id.toDouble()))) {
            problems << QStringLiteral("annotation image_id refers to no image");
            continue;
        }
        const QSizeF size = images.value(qint64(image_id.toDouble()));
        const QJsonValue category_id = annotation.value(QLatin1String("category_id"));
        if (!is_integer(category_id) || !categories.contains(qint64(category_id.toDouble())))
            problems << QStringLiteral("annotation category_id refers to no category");
        const QJsonArray bbox = annotation.value(QLatin1String("bbox")).toArray();
        // A box that is not four numbers cannot be bounded, so the checks that use it are skipped.
        if (bbox.size() != 4 || !bbox.at(0).isDouble() || !bbox.at(1).isDouble() || !bbox.at(2).isDouble()
            || !bbox.at(3).isDouble()) {
            problems << QStringLiteral("bbox is not four numbers");
            continue;
        }
        const double x = bbox.at(0).toDouble(), y = bbox.at(1).toDouble();
        const double w = bbox.at(2).toDouble(), h = bbox.at(3).toDouble();
        // The box must have positive width and height and lie within its image, with a relative
        // slack of 1e-12 for rounding. In the 'box outside' row, 35.5 + 10 = 45.5 passes the width
        // 40. The negated form also fails on NaN.
        if (!(w > 0 && h > 0 && x >= 0 && y >= 0 && x + w <= size.width() * (1 + 1e-12)
              && y + h <= size.height() * (1 + 1e-12)))
            problems << QStringLiteral("bbox [%1, %2, %3, %4] is empty or leaves its %5x%6 image")
                            .arg(x).arg(y).arg(w).arg(h).arg(size.width()).arg(size.height());
        const QJsonValue area = annotation.value(QLatin1String("area"));
        // The area must be positive and no larger than the box, since an outline clipped or turned
        // inside its bounding box fills at most that box.
        if (!area.isDouble() || !(area.toDouble() > 0) || area.toDouble() > w * h * (1 + 1e-12))
            problems << QStringLiteral("area is not a positive number within the box");
        const QJsonValue crowd = annotation.value(QLatin1String("iscrowd"));
        if (!is_integer(crowd) || (crowd.toDouble() != 0 && crowd.toDouble() != 1))
            problems << QStringLiteral("iscrowd is not 0 or 1");
        // An absent segmentation is accepted. Upright boxes here carry an empty list, which passes
        // the loop below with no polygons.
        if (!annotation.contains(QLatin1String("segmentation")))
            continue;
        const QJsonValue segmentation = annotation.value(QLatin1String("segmentation"));
        if (!segmentation.isArray()) {
            problems << QStringLiteral("segmentation of a single object is not a list of polygons");
            continue;
        }
        for (const QJsonValue& polygon_value : segmentation.toArray()) {
            const QJsonArray polygon = polygon_value.toArray();
            // Six numbers make the smallest polygon, a triangle. An odd count leaves an x without
            // its y, as in the 'odd polygon' row.
            if (!polygon_value.isArray() || polygon.size() < 6 || polygon.size() % 2 != 0) {
                problems << QStringLiteral("a polygon is not three or more x, y pairs");
                continue;
            }
            // The bounds start at the first point and grow point by point into the polygon's own
            // box, which must then equal bbox within near's tolerance.
            QRectF bounds;
            for (int i = 0; i < polygon.size(); i += 2) {
                const QPointF p(polygon.at(i).toDouble(), polygon.at(i + 1).toDouble());
                // Each point must lie within the image, with the same 1e-12 slack as the box.
                if (!polygon.at(i).isDouble() || !polygon.at(i + 1).isDouble() || p.x() < 0 || p.y() < 0
                    || p.x() > size.width() * (1 + 1e-12) || p.y() > size.height() * (1 + 1e-12))
                    problems << QStringLiteral("a polygon point leaves its image");
                if (i == 0)
                    bounds = QRectF(p, p);
                else
                    bounds = QRectF(QPointF(std::min(bounds.left(), p.x()), std::min(bounds.top(), p.y())),
                                    QPointF(std::max(bounds.right(), p.x()), std::max(bounds.bottom(), p.y())));
            }
            if (!near(bounds.x(), x) || !near(bounds.y(), y) || !near(bounds.width(), w) || !near(bounds.height(), h))
                problems << QStringLiteral("bbox is not the polygon's box");
        }
    }
    return problems;
}

// One parsed label line. klass stays -1 until read. numbers takes every field after the class,
// including fields that failed to parse (read as 0), so its size still shows the line's field
// count.
struct YoloLine
{
    int klass = -1;
    QVector<double> numbers;
};

// The checks of the Ultralytics label formats: each line a class index
// from 0, then 4 (detection) or 8 (oriented) numbers from 0 to 1, one form
// in a file; the class index within classes.txt. Returns the lines, adding
// every problem to problems.
QVector<YoloLine> yolo_lines(const QByteArray& bytes, int classes, QStringList& problems)
{
    QVector<YoloLine> lines;
    // A last line without a line end is reported. An empty file passes, as written for a form with
    // no boxes.
    if (!bytes.isEmpty() && !bytes.endsWith('\n'))
        problems << QStringLiteral("the last line has no line end");
    for (const QByteArray& text : bytes.split('\n')) {
        // Empty pieces, such as the one after the final line end, are skipped.
        if (text.isEmpty())
            continue;
        // Fields are split on single spaces, so a double space gives an empty field that fails to
        // parse.
        const QList<QByteArray> fields = text.split(' ');
        YoloLine line;
        bool ok = false;
        line.klass = fields.at(0).toInt(&ok);
        if (!ok || line.klass < 0 || line.klass >= classes)
            problems << QStringLiteral("class %1 is not an index of classes.txt").arg(QString::fromUtf8(fields.at(0)));
        if (fields.size() != 5 && fields.size() != 9)
            problems << QStringLiteral("a line has %1 numbers, not 4 or 8").arg(fields.size() - 1);
        for (int i = 1; i < fields.size(); ++i) {
            const double v = fields.at(i).toDouble(&ok);
            // Exponent form is refused even when the value is in range, so 3e-5 fails although it
            // lies between 0 and 1. The negated range test also rejects NaN.
            if (!ok || !(v >= 0 && v <= 1) || fields.at(i).contains('e') || fields.at(i).contains('E'))
                problems << QStringLiteral("%1 is not a plain number from 0 to 1").arg(QString::fromUtf8(fields.at(i)));
            line.numbers << v;
        }
        // Comparing each line with the one before it catches any mix of 4-number and 8-number
        // lines in one file.
        if (!lines.isEmpty() && lines.last().numbers.size() != line.numbers.size())
            problems << QStringLiteral("lines of two forms in one file");
        lines << line;
    }
    return lines;
}

// Serializes with the given options and parses the bytes straight back, for tests that only need
// the JSON values.
QJsonObject coco_of(const DatasetRun& run, const CocoOptions& options = {})
{
    return QJsonDocument::fromJson(serialize_coco(run, options)).object();
}

} // namespace

// Each private slot is a test run by QtTest in declaration order; a slot named x_data supplies the
// rows for slot x.
class TestDataset : public QObject
{
    Q_OBJECT

private slots:
    void categories_in_order_of_appearance()
    {
        // Order of first appearance across images: 签名 from the first box, unnamed from the circle,
        // 整页, then 日期 from the second form. The repeated 签名 and the unnamed square add nothing.
        QCOMPARE(dataset_categories(upright_run()),
                 (QStringList{QStringLiteral("签名"), UNNAMED_CATEGORY, QStringLiteral("整页"), QStringLiteral("日期")}));
        // A selection named "unnamed" is one category with the unnamed ones.
        DatasetRun run = upright_run();
        run.images[1].selections[0].name = UNNAMED_CATEGORY;
        QCOMPARE(dataset_categories(run), (QStringList{QStringLiteral("签名"), UNNAMED_CATEGORY, QStringLiteral("整页")}));
    }

    void coco_file_bytes()
    {
        DatasetRun run;
        // The second box is unnamed and turned 45 degrees, so it lands in category 2 with a
        // segmentation polygon.
        run.images = {{QStringLiteral("/p/a.png"), QStringLiteral("a"), QSize(40, 30),
                       {box(SHAPE_RECT, 1.5, 2, 10, 8, QStringLiteral("签名")),
                        box(SHAPE_RECT, 10, 10, 10, 10, QString(), 90.0 / 2)}}};
        CocoOptions options;
        options.created = CREATED;
        const QByteArray bytes = serialize_coco(run, options);
        const QList<QByteArray> lines = bytes.split('\n');
        // Fifteen text lines plus one empty piece after the final line end give 16 parts from
        // split.
        QCOMPARE(lines.size(), 16);
        QCOMPARE(lines.at(0), QByteArray("{"));
        // The year and date_created come from options.created, written to the second.
        QCOMPARE(lines.at(1),
                 QByteArray("    \"info\": {\"description\":\"Quillane\",\"year\":2026,\"date_created\":\"2026-01-31T09:05:07\"},"));
        QCOMPARE(lines.at(2), QByteArray("    \"licenses\": [],"));
        QCOMPARE(lines.at(3), QByteArray("    \"images\": ["));
        // Without an image root, the file name is the full source path.
        QCOMPARE(lines.at(4), QByteArray("        {\"id\":1,\"file_name\":\"/p/a.png\",\"width\":40,\"height\":30}"));
        QCOMPARE(lines.at(5), QByteArray("    ],"));
        QCOMPARE(lines.at(6), QByteArray("    \"categories\": ["));
        QCOMPARE(lines.at(7), QStringLiteral("        {\"id\":1,\"name\":\"签名\",\"supercategory\":\"\"},").toUtf8());
        QCOMPARE(lines.at(8), QByteArray("        {\"id\":2,\"name\":\"unnamed\",\"supercategory\":\"\"}"));
        QCOMPARE(lines.at(9), QByteArray("    ],"));
        QCOMPARE(lines.at(10), QByteArray("    \"annotations\": ["));
        // Whole numbers keep a trailing .0. The upright box has area 10 x 8 = 80 and an empty
        // segmentation list.
        QCOMPARE(lines.at(11), QByteArray("        {\"id\":1,\"image_id\":1,\"category_id\":1,\"bbox\":[1.5,2.0,10.0,8.0],"
                                          "\"area\":80.0,\"iscrowd\":0,\"segmentation\":[]},"));
        // The turned box's numbers depend on the rotation, so only the fixed parts of its line are
        // checked; its polygon is checked by coco_problems below.
        QVERIFY(lines.at(12).startsWith("        {\"id\":2,\"image_id\":1,\"category_id\":2,\"bbox\":["));
        QVERIFY(lines.at(12).contains("\"iscrowd\":0,\"segmentation\":[["));
        QCOMPARE(lines.at(13), QByteArray("    ]"));
        QCOMPARE(lines.at(14), QByteArray("}"));
        QVERIFY(bytes.endsWith("}\n"));
        QCOMPARE(coco_problems(bytes), QStringList());
    }

    void coco_upright_boxes_read_back()
    {
        const DatasetRun run = upright_run();
        CocoOptions options;
        options.created = CREATED;
        DatasetCounts counts;
        // counts is filled as a side output: 3 images including the one without boxes, 5
        // annotations, and 1 box left out because it lies wholly outside its form.
        const QByteArray bytes = serialize_coco(run, options, &counts);
        QCOMPARE(coco_problems(bytes), QStringList());
        QCOMPARE(counts.images, 3);
        QCOMPARE(counts.annotations, 5);
        QCOMPARE(counts.left_out, 1);

        const QJsonObject coco = QJsonDocument::fromJson(bytes).object();
        // Ids are resolved back to file names and category names, so annotations are compared by
        // meaning rather than by id.
        QHash<int, QString> files;
        for (const QJsonValue& image : coco.value("images").toArray())
            files.insert(image.toObject().value("id").toInt(), image.toObject().value("file_name").toString());
        QCOMPARE(files.value(1), QStringLiteral("/data/表格 1.png"));
        // The form without boxes still gets an image entry, id 3.
        QCOMPARE(files.value(3), QStringLiteral("/other/empty.jpg"));
        QHash<int, QString> names;
        for (const QJsonValue& category : coco.value("categories").toArray())
            names.insert(category.toObject().value("id").toInt(), category.toObject().value("name").toString());

        // The regions clipped to their images, worked out by hand.
        const QList<std::tuple<QString, QString, QRectF>> expected = {
            {"/data/表格 1.png", "签名", QRectF(10.5, 20.25, 50, 30)},
            {"/data/表格 1.png", "unnamed", QRectF(150, 60, 50, 40)},
            {"/data/表格 1.png", "整页", QRectF(0, 0, 200, 100)},
            {"/data/表格 2.png", "日期", QRectF(1, 2, 3, 4)},
            {"/data/表格 2.png", "unnamed", QRectF(100, 100, 60, 50)},
        };
        // Annotations follow the run's image order and each image's selection order, skipping the
        // left-out box, which has no entry in the expected list.
        const QJsonArray annotations = coco.value("annotations").toArray();
        QCOMPARE(annotations.size(), expected.size());
        for (int i = 0; i < annotations.size(); ++i) {
            const QJsonObject a = annotations.at(i).toObject();
            const QJsonArray b = a.value("bbox").toArray();
            QCOMPARE(files.value(a.value("image_id").toInt()), std::get<0>(expected.at(i)));
            QCOMPARE(names.value(a.value("category_id").toInt()), std::get<1>(expected.at(i)));
            QCOMPARE(QRectF(b.at(0).toDouble(), b.at(1).toDouble(), b.at(2).toDouble(), b.at(3).toDouble()),
                     std::get<2>(expected.at(i)));
            // For an upright box the area is the clipped box's width times height, e.g. 50 x 40 =
            // 2000 for the circle.
            QCOMPARE(a.value("area").toDouble(), std::get<2>(expected.at(i)).width() * std::get<2>(expected.at(i)).height());
            QCOMPARE(a.value("segmentation").toArray().size(), 0);
        }
    }

    void coco_turned_boxes_read_back()
    {
        const DatasetRun run = turned_run();
        // Default options, with no creation time set, since only annotations are read here.
        const QByteArray bytes = serialize_coco(run);
        QCOMPARE(coco_problems(bytes), QStringList());
        const QJsonArray annotations = QJsonDocument::fromJson(bytes).object().value("annotations").toArray();
        QCOMPARE(annotations.size(), 3);
        // Only the two turned boxes carry polygons; the third is checked on its own below.
        for (int i = 0; i < 2; ++i) {
            const Selection& s = run.images.at(0).selections.at(i);
            // The expected outline is Qt's own clipping of Qt's own turn, worked out apart from
            // the writer.
            const QPolygonF expected = clipped_polygon(s, run.images.at(0).size);
            const QJsonObject a = annotations.at(i).toObject();
            const QJsonArray polygon = a.value("segmentation").toArray().at(0).toArray();
            QPolygonF written;
            for (int k = 0; k < polygon.size(); k += 2)
                written << QPointF(polygon.at(k).toDouble(), polygon.at(k + 1).toDouble());
            // The area checked is the clipped outline's shoelace area, not the bbox's width times
            // height.
            QVERIFY2(near(a.value("area").toDouble(), polygon_area(expected), 1e-9),
                     qPrintable(QString::number(a.value("area").toDouble())));
            // The written polygon is compared by area, since clipping may begin at another vertex
            // or add points on the edge. Only the box wholly inside is compared corner by corner.
            QVERIFY(near(polygon_area(written), polygon_area(expected), 1e-9));
            const QRectF bounds = expected.boundingRect();
            const QJsonArray b = a.value("bbox").toArray();
            QVERIFY(near(b.at(0).toDouble(), bounds.x()) && near(b.at(1).toDouble(), bounds.y()));
            QVERIFY(near(b.at(2).toDouble(), bounds.width()) && near(b.at(3).toDouble(), bounds.height()));
            if (i == 0) {
                // Wholly inside: the four corners, clockwise on screen from the top left.
                const QPolygonF corners = turned_polygon(s);
                QCOMPARE(written.size(), 4);
                for (int k = 0; k < 4; ++k)
                    QVERIFY2(near(written.at(k).x(), corners.at(k).x()) && near(written.at(k).y(), corners.at(k).y()),
                             qPrintable(QStringLiteral("corner %1").arg(k)));
            }
        }
        // An upright box in the same run stays a plain box.
        const QJsonObject upright = annotations.at(2).toObject();
        // Turned boxes elsewhere in the same file do not give this one a polygon: it keeps an
        // empty segmentation and its exact box.
        QCOMPARE(upright.value("segmentation").toArray().size(), 0);
        QCOMPARE(upright.value("bbox").toArray(), (QJsonArray{10.0, 10.0, 20.0, 20.0}));
    }

    void coco_file_names_relative_to_a_root()
    {
        CocoOptions options;
        // With a root, names are written relative to it. /data/表格 1.png becomes 表格 1.png, and
        // /other/empty.jpg, outside the root, first goes up one level.
        options.image_root = QStringLiteral("/data");
        const QJsonArray images = coco_of(upright_run(), options).value("images").toArray();
        QCOMPARE(images.at(0).toObject().value("file_name").toString(), QStringLiteral("表格 1.png"));
        QCOMPARE(images.at(2).toObject().value("file_name").toString(), QStringLiteral("../other/empty.jpg"));
    }

    // The schema check finds what it is there to find.
    void schema_check_catches_faults_data()
    {
        // Each row names a fragment of the written file and its replacement. The slot swaps the
        // first occurrence and expects the checker's list to hold the given problem.
        QTest::addColumn<QByteArray>("from");
        QTest::addColumn<QByteArray>("to");
        QTest::addColumn<QString>("problem");
        QTest::newRow("duplicate annotation id") << QByteArray("{\"id\":2,\"image_id\"") << QByteArray("{\"id\":1,\"image_id\"")
                                                 << "annotation id missing, not an integer or not unique";
        QTest::newRow("unknown category") << QByteArray("\"category_id\":2") << QByteArray("\"category_id\":9")
                                          << "annotation category_id refers to no category";
        QTest::newRow("unknown image") << QByteArray("\"image_id\":1,\"category_id\":2")
                                       << QByteArray("\"image_id\":5,\"category_id\":2")
                                       << "annotation image_id refers to no image";
        QTest::newRow("box outside") << QByteArray("[1.5,2.0,10.0,8.0]") << QByteArray("[35.5,2.0,10.0,8.0]")
                                     << "bbox [35.5, 2, 10, 8] is empty or leaves its 40x30 image";
        QTest::newRow("three numbers") << QByteArray("[1.5,2.0,10.0,8.0]") << QByteArray("[1.5,2.0,10.0]")
                                       << "bbox is not four numbers";
        // The inserted 1 gives the turned box's polygon an odd count of numbers.
        QTest::newRow("odd polygon") << QByteArray("\"segmentation\":[[") << QByteArray("\"segmentation\":[[1,")
                                     << "a polygon is not three or more x, y pairs";
        QTest::newRow("crowd 2") << QByteArray("\"iscrowd\":0,\"segmentation\":[]")
                                 << QByteArray("\"iscrowd\":2,\"segmentation\":[]") << "iscrowd is not 0 or 1";
        // Renaming the top-level key leaves no images list, which stops the check before the
        // per-item loops.
        QTest::newRow("no images") << QByteArray("\"images\"") << QByteArray("\"imgs\"") << "images is not a list";
        // The unnamed category renamed to the first category's name gives two categories with one
        // name.
        QTest::newRow("same category name") << QByteArray("\"name\":\"unnamed\"") << QByteArray("\"name\":\"签名\"")
                                            << "category name empty or not unique";
    }

    void schema_check_catches_faults()
    {
        QFETCH(QByteArray, from);
        QFETCH(QByteArray, to);
        QFETCH(QString, problem);
        DatasetRun run;
        run.images = {{QStringLiteral("/p/a.png"), QStringLiteral("a"), QSize(40, 30),
                       {box(SHAPE_RECT, 1.5, 2, 10, 8, QStringLiteral("签名")),
                        box(SHAPE_RECT, 10, 10, 10, 10, QString(), 30)}}};
        // Two boxes on a 40 x 30 image. The second is turned 30 degrees, so the file holds the
        // polygon the 'odd polygon' row needs.
        QByteArray bytes = serialize_coco(run);
        // Guards the data rows: a fragment that is no longer written would make its row test
        // nothing.
        QVERIFY(bytes.contains(from));
        // Only the first occurrence is replaced. In 'duplicate annotation id', that is annotation
        // 2, which becomes a second id 1.
        bytes.replace(bytes.indexOf(from), from.size(), to);
        QVERIFY2(coco_problems(bytes).contains(problem), qPrintable(coco_problems(bytes).join('\n')));
    }

    void yolo_upright_boxes_read_back()
    {
        QTemporaryDir dir;
        const DatasetRun run = upright_run();
        const DatasetCounts counts = write_yolo_folder(dir.path(), run);
        QCOMPARE(counts.images, 3);
        QCOMPARE(counts.annotations, 5);
        QCOMPARE(counts.left_out, 1);
        QCOMPARE(files_under(dir.path()),
                 (QStringList{"classes.txt", "empty.txt", "表格 1.txt", "表格 2.txt"}));
        // Categories are listed in order of first appearance, one per line with a final line end;
        // a class index is a line number counted from 0.
        QCOMPARE(read_file_bytes(dir.filePath("classes.txt")), QStringLiteral("签名\nunnamed\n整页\n日期\n").toUtf8());
        const QStringList classes = QString::fromUtf8(read_file_bytes(dir.filePath("classes.txt"))).split('\n', Qt::SkipEmptyParts);
        // The form without boxes still gets a label file, and it is empty.
        QCOMPARE(read_file_bytes(dir.filePath("empty.txt")), QByteArray());

        // The same clipped boxes as in the COCO test, again without the left-out box.
        const QList<QList<QPair<QString, QRectF>>> expected = {
            {{"签名", QRectF(10.5, 20.25, 50, 30)}, {"unnamed", QRectF(150, 60, 50, 40)}, {"整页", QRectF(0, 0, 200, 100)}},
            {{"日期", QRectF(1, 2, 3, 4)}, {"unnamed", QRectF(100, 100, 60, 50)}},
        };
        for (int i = 0; i < 2; ++i) {
            const DatasetImage& image = run.images.at(i);
            QStringList problems;
            const QVector<YoloLine> lines =
                yolo_lines(read_file_bytes(dir.filePath(image.stem + ".txt")), classes.size(), problems);
            QCOMPARE(problems, QStringList());
            QCOMPARE(lines.size(), expected.at(i).size());
            for (int k = 0; k < lines.size(); ++k) {
                const YoloLine& line = lines.at(k);
                QCOMPARE(line.numbers.size(), 4);
                QCOMPARE(classes.at(line.klass), expected.at(i).at(k).first);
                // Upright lines hold centre x, centre y, width and height as fractions of the
                // image size; this turns them back into pixels. For 签名 on 200 x 100, the line
                // holds 0.1775, 0.3525, 0.25, 0.3 and gives back 10.5, 20.25, 50, 30.
                const double w = line.numbers[2] * image.size.width();
                const double h = line.numbers[3] * image.size.height();
                const QRectF back(line.numbers[0] * image.size.width() - w / 2,
                                  line.numbers[1] * image.size.height() - h / 2, w, h);
                const QRectF& want = expected.at(i).at(k).second;
                QVERIFY2(near(back.x(), want.x()) && near(back.y(), want.y()) && near(back.width(), want.width())
                             && near(back.height(), want.height()),
                         qPrintable(QStringLiteral("image %1 box %2").arg(i).arg(k)));
            }
        }
    }

    void yolo_turned_boxes_read_back()
    {
        QTemporaryDir dir;
        const DatasetRun run = turned_run();
        write_yolo_folder(dir.path(), run);
        // Only this run's three categories, so class indices run from 0 to 2.
        QCOMPARE(read_file_bytes(dir.filePath("classes.txt")), QStringLiteral("甲\n乙\nunnamed\n").toUtf8());
        QStringList problems;
        const QVector<YoloLine> lines = yolo_lines(read_file_bytes(dir.filePath("turned.txt")), 3, problems);
        QCOMPARE(problems, QStringList());
        QCOMPARE(lines.size(), 3);
        const QSize size = run.images.at(0).size;
        for (int k = 0; k < 3; ++k) {
            QCOMPARE(lines.at(k).klass, k);
            // Every line has eight numbers, the upright square's too, since its file holds turned
            // boxes and yolo_lines refuses a mix of forms.
            QCOMPARE(lines.at(k).numbers.size(), 8);
            // The corners worked out with Qt's own turn, past the edges moved onto them.
            const QPolygonF corners = turned_polygon(run.images.at(0).selections.at(k));
            for (int c = 0; c < 4; ++c) {
                // Unlike COCO, corners are not clipped away: a corner past an edge is clamped onto
                // it, so a corner past the right edge gets x 400.
                const double x = std::clamp(corners.at(c).x(), 0.0, double(size.width()));
                const double y = std::clamp(corners.at(c).y(), 0.0, double(size.height()));
                QVERIFY2(near(lines.at(k).numbers[2 * c] * size.width(), x)
                             && near(lines.at(k).numbers[2 * c + 1] * size.height(), y),
                         qPrintable(QStringLiteral("box %1 corner %2").arg(k).arg(c)));
            }
        }
    }

    // The manifest's rows and the data set's boxes say the same of every
    // region inside its image: the same doubles, read back from both files.
    void same_boxes_as_the_manifest()
    {
        const DatasetRun run = upright_run();
        // One written record per selection, numbered from 1 within its image, with the whole
        // unclipped selection as its region.
        QList<CutRecord> records;
        for (const DatasetImage& image : run.images) {
            for (int n = 1; n <= image.selections.size(); ++n) {
                CutRecord record;
                record.source = image.path;
                record.source_size = image.size;
                record.n = n;
                record.region = image.selections.at(n - 1);
                record.output = QStringLiteral("/out/%1_%2.png").arg(image.stem).arg(n);
                record.status = CutStatus::Written;
                records << record;
            }
        }
        // Row 0 of the parsed CSV is the header, so record k is row k + 1.
        const QVector<QStringList> rows = parse_csv(QString::fromUtf8(serialize_manifest(records)));
        const QStringList header = rows.at(0);
        // Looks columns up by header name, so the comparison does not depend on column order.
        const auto field = [&header](const QStringList& row, const char* name) {
            return row.at(header.indexOf(QLatin1String(name)));
        };
        const QJsonArray annotations = coco_of(run).value("annotations").toArray();
        QTemporaryDir dir;
        write_yolo_folder(dir.path(), run);
        // Manifest rows 1, 4 and 5 (the first form's boxes 1 and 4, the
        // second's box 1) lie inside their images: annotations 0, 2 and 3.
        const QList<QPair<int, int>> inside = {{1, 0}, {4, 2}, {5, 3}};
        // Row 2 (circle cut to 50 x 40), row 3 (wholly outside) and row 6 (square cut to 60 x 50)
        // are left out: the data set clips those boxes and the manifest does not.
        for (const auto& [row_index, annotation_index] : inside) {
            const QStringList& row = rows.at(row_index);
            const QJsonArray b = annotations.at(annotation_index).toObject().value("bbox").toArray();
            QCOMPARE(b.at(0).toDouble(), field(row, "x").toDouble());
            QCOMPARE(b.at(1).toDouble(), field(row, "y").toDouble());
            QCOMPARE(b.at(2).toDouble(), field(row, "width").toDouble());
            QCOMPARE(b.at(3).toDouble(), field(row, "height").toDouble());
        }
        // The first line is 签名. Field 0 is the class, fields 1 and 2 the centre, and fields 3 and
        // 4 the width and height as fractions of 200 x 100.
        const QList<QByteArray> first_form = read_file_bytes(dir.filePath("表格 1.txt")).split('\n');
        const QList<QByteArray> numbers = first_form.at(0).split(' ');
        const QStringList& row = rows.at(1);
        QVERIFY(near(numbers.at(3).toDouble() * 200, field(row, "width").toDouble()));
        QVERIFY(near(numbers.at(4).toDouble() * 100, field(row, "height").toDouble()));
        // Centre x in pixels minus half the width gives back the manifest's x: 35.5 - 25 = 10.5.
        QVERIFY(near(numbers.at(1).toDouble() * 200 - field(row, "width").toDouble() / 2, field(row, "x").toDouble()));
    }

    void yolo_numbers_are_plain_decimals()
    {
        DatasetRun run;
        // A 16384-pixel image and an x of 1e-300 push the fractions far below 1, where exponent
        // form could appear.
        run.images = {{QStringLiteral("/p/big.png"), QStringLiteral("big"), QSize(1 << 14, 1 << 14),
                       {box(SHAPE_RECT, 1e-300, 0.1, 1, 3.0 / 7)}}};
        const QByteArray labels = serialize_yolo_labels(run.images.at(0), dataset_categories(run), false);
        QVERIFY2(!labels.contains('e'), labels.constData());
        QStringList problems;
        const QVector<YoloLine> lines = yolo_lines(labels, 1, problems);
        QCOMPARE(problems, QStringList());
        // The height fraction read back is compared with (3/7)/16384, so the text must carry
        // enough digits to recover it.
        QCOMPARE(lines.at(0).numbers[3], (3.0 / 7) / (1 << 14));
        // Class 0, then centre x = (1e-300 + 0.5)/16384, whose plain decimal begins
        // 0.0000305175781; the 1e-300 is lost in the sum.
        QVERIFY(labels.startsWith("0 0.0000305175781"));
    }

    void yolo_label_file_names()
    {
        DatasetRun run;
        for (const char* stem : {"classes", "classes~2", "a", "CLASSES~3"}) {
            DatasetImage image;
            image.path = QStringLiteral("/p/%1.png").arg(QLatin1String(stem));
            image.stem = QLatin1String(stem);
            image.size = QSize(4, 4);
            run.images << image;
        }
        run.images[0].stem = QStringLiteral("Classes");
        // Classes clashes with classes.txt when case is ignored. Its suffixes ~2 and ~3 are
        // already held by other stems (CLASSES~3 in another case), so it gets ~4. Stems that clash
        // with nothing keep their names.
        QCOMPARE(yolo_label_names(run), (QStringList{"Classes~4.txt", "classes~2.txt", "a.txt", "CLASSES~3.txt"}));
    }

    void refused_runs_data()
    {
        // Each row's fault number selects one change in refused_runs' switch, applied to the
        // second form or its first selection.
        QTest::addColumn<int>("fault");
        QTest::addColumn<QString>("message");
        QTest::newRow("no path") << 0 << "第 2 张图片没有路径";
        QTest::newRow("no size") << 1 << "第 2 张图片 /data/表格 2.png 的尺寸无效 (0x150)";
        QTest::newRow("no stem") << 2 << "第 2 张图片 /data/表格 2.png 的输出名为空";
        QTest::newRow("same stem") << 3 << "第 2 张图片 /data/表格 2.png 与第 1 张图片的输出名相同: 表格 1";
        QTest::newRow("NaN") << 4 << "第 2 张图片 /data/表格 2.png 的第 1 个选区的区域无效";
        QTest::newRow("no width") << 5 << "第 2 张图片 /data/表格 2.png 的第 1 个选区的区域无效";
        QTest::newRow("angle") << 6 << "第 2 张图片 /data/表格 2.png 的第 1 个选区的角度必须在 -45 到 45 之间";
        QTest::newRow("name") << 7 << "第 2 张图片 /data/表格 2.png 的第 1 个选区的名称含有 /";
    }

    void refused_runs()
    {
        QFETCH(int, fault);
        QFETCH(QString, message);
        DatasetRun run = upright_run();
        DatasetImage& image = run.images[1];
        Selection& s = image.selections[0];
        // The last case is the default, so fault 7 and any higher number set a name containing a
        // slash.
        switch (fault) {
        case 0: image.path.clear(); break;
        case 1: image.size = QSize(0, 150); break;
        case 2: image.stem.clear(); break;
        case 3: image.stem = QStringLiteral("表格 1"); break;
        case 4: s.x = std::numeric_limits<double>::quiet_NaN(); break;
        case 5: s.width = 0; break;
        case 6: s.angle = 45.5; break;
        default: s.name = QStringLiteral("a/b"); break;
        }
        // The COCO writer must throw the bare message rather than return bytes.
        try {
            serialize_coco(run);
            QFAIL("written");
        } catch (const AppError& e) {
            QCOMPARE(e.text(), message);
        }
        QTemporaryDir dir;
        const QString yolo = dir.filePath("yolo");
        try {
            write_yolo_folder(yolo, run);
            QFAIL("written");
        } catch (const AppError& e) {
            // The YOLO writer wraps the same message in its folder prefix.
            QCOMPARE(e.text(), QStringLiteral("无法写入 YOLO 标注 %1: %2").arg(yolo, message));
        }
        // A refused run must not even create the label folder.
        QVERIFY(!QFileInfo::exists(yolo));
    }

    void coco_file_is_written_atomically()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("boxes.json"));
        DatasetRun small;
        // A run of only the form without boxes gives a small valid file to be replaced.
        small.images = {upright_run().images.at(2)};
        write_coco_file(path, small);
        const QByteArray before = read_file_bytes(path);
        QCOMPARE(coco_problems(before), QStringList());

        // The larger run cannot fit in before.size() + 10 bytes, so its write fails. The lambda
        // returns 0 only for the expected error prefix, 1 if the write went through, and 2 for any
        // other error.
        const int status = run_with_file_size_limit(before.size() + 10, [&] {
            try {
                write_coco_file(path, upright_run());
                return 1;
            } catch (const AppError& e) {
                return e.text().startsWith(QStringLiteral("无法写入 COCO 文件 %1: ").arg(path)) ? 0 : 2;
            }
        });
        QCOMPARE(status, 0);
        // The failed write left the earlier file unchanged and no other file beside it.
        QCOMPARE(read_file_bytes(path), before);
        QCOMPARE(files_under(dir.path()), QStringList{QStringLiteral("boxes.json")});

        const QString missing = dir.filePath(QStringLiteral("missing/boxes.json"));
        // A missing parent folder is reported with the same prefix.
        try {
            write_coco_file(missing, small);
            QFAIL("written");
        } catch (const AppError& e) {
            QVERIFY2(e.text().startsWith(QStringLiteral("无法写入 COCO 文件 %1: ").arg(missing)), qPrintable(e.text()));
        }
    }

    void yolo_folder_that_is_a_file()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("labels"));
        // A plain file stands where the label folder should go.
        QVERIFY(write_file_bytes(path, "x"));
        try {
            write_yolo_folder(path, upright_run());
            QFAIL("written");
        } catch (const AppError& e) {
            QCOMPARE(e.text(), QStringLiteral("无法写入 YOLO 标注 %1: 已存在且不是文件夹").arg(path));
        }
        // The refused write left that file untouched.
        QCOMPARE(read_file_bytes(path), QByteArray("x"));
    }

    // A failed label file stops the run before classes.txt is written, and
    // leaves the earlier label files whole.
    void yolo_run_stopped_half_way()
    {
        QTemporaryDir dir;
        DatasetRun run = upright_run();
        // A folder named like the second form's label file makes that write fail, after the first
        // form's file has been written.
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("表格 2.txt")));
        try {
            write_yolo_folder(dir.path(), run);
            QFAIL("written");
        } catch (const AppError& e) {
            QVERIFY2(e.text().startsWith(QStringLiteral("无法写入 YOLO 标注 %1: ").arg(dir.filePath("表格 2.txt"))),
                     qPrintable(e.text()));
        }
        // Only the first form's label file is listed: neither empty.txt nor classes.txt.
        QCOMPARE(files_under(dir.path()), QStringList{QStringLiteral("表格 1.txt")});
        QStringList problems;
        // It holds three lines, the first form's boxes minus the one wholly outside, each with a
        // class below 4.
        QCOMPARE(yolo_lines(read_file_bytes(dir.filePath("表格 1.txt")), 4, problems).size(), 3);
        QCOMPARE(problems, QStringList());
    }

    void placed_boxes_data()
    {
        // Rows give a selection on a 100 x 50 image, the bounds of its clipped outline and its
        // area. Area 0 marks a box with no overlap, whose bounds are not checked.
        QTest::addColumn<Selection>("selection");
        QTest::addColumn<QRectF>("bounds");
        QTest::addColumn<double>("area");
        // On a 100 x 50 image.
        QTest::newRow("inside") << box(SHAPE_RECT, 10, 10, 20, 5) << QRectF(10, 10, 20, 5) << 100.0;
        // A box starting at x 100 only touches the right edge, so the overlap has no area.
        QTest::newRow("touching the edge from outside") << box(SHAPE_RECT, 100, 0, 5, 5) << QRectF() << 0.0;
        QTest::newRow("across the corner") << box(SHAPE_RECT, -5, -5, 10, 10) << QRectF(0, 0, 5, 5) << 25.0;
        QTest::newRow("covering the image") << box(SHAPE_RECT, -5, -5, 200, 200) << QRectF(0, 0, 100, 50) << 5000.0;
        // Centre 50,25, half diagonal 10√2 ≈ 14.14. The diamond spans 35.86 to 64.14 across and
        // 10.86 to 39.14 down, inside the image, and keeps its area 20 x 20 = 400.
        QTest::newRow("square turned 45 degrees") << box(SHAPE_SQUARE, 40, 15, 20, 20, {}, 45)
                                                  << QRectF(50 - 10 * M_SQRT2, 25 - 10 * M_SQRT2, 20 * M_SQRT2, 20 * M_SQRT2)
                                                  << 400.0;
        // Centre 50,0: the part above the top edge is cut away, leaving a triangle 20√2 wide and
        // 10√2 high, of area ½ · 20√2 · 10√2 = 200.
        QTest::newRow("turned past the top") << box(SHAPE_SQUARE, 40, -10, 20, 20, {}, 45)
                                             << QRectF(50 - 10 * M_SQRT2, 0, 20 * M_SQRT2, 10 * M_SQRT2) << 200.0;
        QTest::newRow("turned wholly outside") << box(SHAPE_SQUARE, 200, 200, 20, 20, {}, -30) << QRectF() << 0.0;
    }

    void placed_boxes()
    {
        QFETCH(Selection, selection);
        QFETCH(QRectF, bounds);
        QFETCH(double, area);
        const PlacedBox placed = place_box(selection, QSize(100, 50));
        // An empty outline must go with zero area, and a non-empty one with a positive area.
        QCOMPARE(placed.outline.empty(), area == 0);
        if (area == 0)
            return;
        QVERIFY(near(placed.area, area));
        QVERIFY2(near(placed.bounds.x(), bounds.x()) && near(placed.bounds.y(), bounds.y())
                     && near(placed.bounds.width(), bounds.width()) && near(placed.bounds.height(), bounds.height()),
                 qPrintable(QStringLiteral("%1,%2 %3x%4")
                                .arg(placed.bounds.x())
                                .arg(placed.bounds.y())
                                .arg(placed.bounds.width())
                                .arg(placed.bounds.height())));
    }

    // A batch asked for both data sets writes them at the end of the run:
    // they pass the schema checks and hold the manifest's boxes, clipped to
    // each source, with the selections' names as categories.
    void batch_writes_the_data_sets()
    {
        QTemporaryDir dir;
        QStringList sources;
        // Two 60 x 40 sources with three selections each give 6 cuts. The rectangle lies inside,
        // the circle at 50,30 is cut to 10 x 10, and the unnamed square lies inside.
        for (int i = 1; i <= 2; ++i) {
            sources << dir.filePath(QStringLiteral("form%1.png").arg(i));
            QVERIFY(pattern_image(60, 40).save(sources.last(), "png"));
        }
        BatchJob job;
        job.sources = sources;
        job.layout.image_size = QSize(60, 40);
        job.layout.selections = {box(SHAPE_RECT, 2, 3, 20, 10, QStringLiteral("签名")),
                                 box(SHAPE_CIRCLE, 50, 30, 20, 20, QStringLiteral("stamp")),
                                 box(SHAPE_SQUARE, 10, 15, 8, 8, {})};
        job.out_dir = dir.filePath(QStringLiteral("out"));
        QVERIFY(QDir().mkpath(job.out_dir));
        job.manifest_path = dir.filePath(QStringLiteral("m.csv"));
        job.coco_path = dir.filePath(QStringLiteral("coco.json"));
        job.yolo_dir = dir.filePath(QStringLiteral("yolo"));
        job.keep_records = false;
        const BatchSummary summary = run_batch(job);
        QCOMPARE(summary.written, 6);
        // An empty dataset_error means neither data set failed to write.
        QCOMPARE(summary.dataset_error, QString());

        const QList<CutRecord> manifest = parse_manifest(read_file_bytes(job.manifest_path));
        QCOMPARE(manifest.size(), 6);
        const QByteArray coco_bytes = read_file_bytes(job.coco_path);
        QCOMPARE(coco_problems(coco_bytes), QStringList());
        const QJsonObject coco = QJsonDocument::fromJson(coco_bytes).object();
        QStringList categories;
        for (const QJsonValue& c : coco.value("categories").toArray())
            categories << c.toObject().value("name").toString();
        QCOMPARE(categories, (QStringList{"签名", "stamp", UNNAMED_CATEGORY}));
        const QJsonArray annotations = coco.value("annotations").toArray();
        // One annotation per manifest row, in the same order, since no box here lies wholly
        // outside.
        QCOMPARE(annotations.size(), manifest.size());
        const QStringList classes =
            QString::fromUtf8(read_file_bytes(QDir(job.yolo_dir).filePath("classes.txt"))).split('\n', Qt::SkipEmptyParts);
        // classes.txt matches the COCO categories name for name.
        QCOMPARE(classes, categories);
        for (int i = 0; i < manifest.size(); ++i) {
            const CutRecord& record = manifest.at(i);
            // The expected box is place_box applied to the manifest's unclipped region, the same
            // placement the placed_boxes rows check.
            const QRectF expected = place_box(record.region, record.source_size).bounds;
            const QJsonArray bbox = annotations.at(i).toObject().value("bbox").toArray();
            QVERIFY(near(bbox.at(0).toDouble(), expected.x()) && near(bbox.at(1).toDouble(), expected.y())
                    && near(bbox.at(2).toDouble(), expected.width()) && near(bbox.at(3).toDouble(), expected.height()));
            // Image ids count sources from 1 in job order.
            QCOMPARE(annotations.at(i).toObject().value("image_id").toInt(), sources.indexOf(record.source) + 1);

            const QString stem = QFileInfo(record.source).completeBaseName();
            QStringList problems;
            const QVector<YoloLine> lines =
                yolo_lines(read_file_bytes(QDir(job.yolo_dir).filePath(stem + ".txt")), classes.size(), problems);
            QCOMPARE(problems, QStringList());
            QCOMPARE(lines.size(), 3);
            const YoloLine& line = lines.at(record.n - 1);
            // Each selection here brings a new category, in order, so its class is its position n
            // - 1.
            QCOMPARE(line.klass, record.n - 1);
            const double w = record.source_size.width();
            const double h = record.source_size.height();
            // Label fractions scaled back to pixels are compared with a looser tolerance of 1e-6.
            QVERIFY(near(line.numbers.at(0) * w, expected.center().x(), 1e-6)
                    && near(line.numbers.at(1) * h, expected.center().y(), 1e-6)
                    && near(line.numbers.at(2) * w, expected.width(), 1e-6)
                    && near(line.numbers.at(3) * h, expected.height(), 1e-6));
        }
    }
};

// QTEST_MAIN supplies main(), and the moc file included after it provides the meta-object code for
// the Q_OBJECT class defined in this .cpp.
QTEST_MAIN(TestDataset)
#include "tst_dataset.moc"
