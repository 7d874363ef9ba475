/*
 * Builds a COCO file's text by hand: each image, category and annotation is dumped as one-line
 * JSON, and append_array joins them one per line inside a fixed indented frame. serialize_coco
 * numbers the categories from 1, then walks the images in run order, placing each selection's box
 * and counting the boxes that fall outside their image. write_coco_file saves the result
 * atomically and puts the file's path in front of any error.
 */
#include "coco_writer.h"

#include "atomic_file.h"
#include "errors.h"
#include "selection.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QLocale>

#include <nlohmann/json.hpp>

#include <limits>
#include <string>

namespace {

using ordered_json = nlohmann::ordered_json;

std::string utf8(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    return std::string(bytes.constData(), std::size_t(bytes.size()));
}

std::string compact(const ordered_json& value)
{
    // Indent -1 gives one line; replace puts U+FFFD in place of invalid UTF-8 instead of throwing.
    return value.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
}

// A member holding an array, one element per line.
void append_array(std::string& out, const char* key, const std::vector<std::string>& elements, bool last)
{
    out += "    \"";
    out += key;
    out += "\": [";
    for (std::size_t i = 0; i < elements.size(); ++i) {
        // Two elements give "[", each on its own line indented eight spaces, then "    ]"; none
        // give "[]".
        out += i ? ",\n        " : "\n        ";
        out += elements[i];
    }
    out += elements.empty() ? "]" : "\n    ]";
    out += last ? "\n" : ",\n";
}

QString file_name_of(const QString& path, const QString& image_root)
{
    const QString absolute = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    // relativeFilePath gives ../ segments for an image outside image_root.
    return image_root.isEmpty() ? absolute : QDir(image_root).relativeFilePath(absolute);
}

} // namespace

QByteArray serialize_coco(const DatasetRun& run, const CocoOptions& options, DatasetCounts* counts)
{
    // check_dataset throws before any output is built.
    check_dataset(run);
    const QDateTime created = options.created.isValid() ? options.created : QDateTime::currentDateTime();
    ordered_json info = ordered_json::object();
    info["description"] = "Quillane";
    info["year"] = created.date().year();
    // The C locale keeps the digits ASCII whatever the system locale.
    info["date_created"] = utf8(QLocale::c().toString(created, QStringLiteral("yyyy-MM-ddTHH:mm:ss")));

    const QStringList categories = dataset_categories(run);
    QHash<QString, int> category_ids;
    std::vector<std::string> category_lines;
    for (int i = 0; i < categories.size(); ++i) {
        // COCO ids start at 1, so the category at index 0 gets id 1.
        category_ids.insert(categories.at(i), i + 1);
        ordered_json category = ordered_json::object();
        category["id"] = i + 1;
        category["name"] = utf8(categories.at(i));
        category["supercategory"] = "";
        category_lines.push_back(compact(category));
    }

    DatasetCounts counted;
    std::vector<std::string> image_lines;
    std::vector<std::string> annotation_lines;
    for (int i = 0; i < run.images.size(); ++i) {
        const DatasetImage& source = run.images.at(i);
        ordered_json image = ordered_json::object();
        image["id"] = i + 1;
        image["file_name"] = utf8(file_name_of(source.path, options.image_root));
        image["width"] = source.size.width();
        image["height"] = source.size.height();
        image_lines.push_back(compact(image));
        ++counted.images;
        for (const Selection& selection : source.selections) {
            const PlacedBox box = place_box(selection, source.size);
            if (box.outline.empty()) {
                ++counted.left_out;
                continue;
            }
            ordered_json annotation = ordered_json::object();
            // The id is drawn only for boxes that are written, so ids stay 1, 2, 3, ... even when
            // boxes are left out.
            annotation["id"] = ++counted.annotations;
            annotation["image_id"] = i + 1;
            annotation["category_id"] = category_ids.value(category_of(selection));
            annotation["bbox"] = {box.bounds.x(), box.bounds.y(), box.bounds.width(), box.bounds.height()};
            annotation["area"] = box.area;
            annotation["iscrowd"] = 0;
            ordered_json polygon = ordered_json::array();
            // An upright box gives an empty segmentation, a turned one its clipped outline as one
            // flat x, y list.
            if (box.turned) {
                for (const QPointF& p : box.outline) {
                    polygon.push_back(p.x());
                    polygon.push_back(p.y());
                }
                annotation["segmentation"] = ordered_json::array({polygon});
            } else {
                annotation["segmentation"] = ordered_json::array();
            }
            annotation_lines.push_back(compact(annotation));
        }
    }

    std::string out = "{\n    \"info\": " + compact(info) + ",\n    \"licenses\": [],\n";
    append_array(out, "images", image_lines, false);
    append_array(out, "categories", category_lines, false);
    append_array(out, "annotations", annotation_lines, true);
    out += "}\n";
    // The QByteArray below is built from an int size, so a larger text is refused before the cast.
    if (out.size() > std::size_t(std::numeric_limits<int>::max()))
        throw AppError(QStringLiteral("COCO 文件过大 (%1 字节)").arg(qulonglong(out.size())));
    // counts are written only once the whole text is built, never after a throw.
    if (counts)
        *counts = counted;
    return QByteArray(out.data(), int(out.size()));
}

DatasetCounts write_coco_file(const QString& path, const DatasetRun& run, const CocoOptions& options)
{
    try {
        DatasetCounts counts;
        save_file_atomically(path, serialize_coco(run, options, &counts));
        return counts;
    } catch (const AppError& e) {
        // Errors from either step get the file's path in front of their text.
        throw AppError(QStringLiteral("无法写入 COCO 文件 %1: %2").arg(path, e.text()));
    }
}
