/*
 * Reads, checks, writes and rescales layout files. parse_json turns bytes into a JSON tree under a
 * nesting limit. parse_layout then walks that tree from the top down through the member helpers,
 * each of which either returns a checked value or throws AppError through refuse, with a message
 * naming where the value sits. serialize_layout goes the other way, and write_layout_file parses
 * its own output before saving it. read_layout_file adds disk checks and puts the path in front of
 * every error, and fit_layout with scale_layout_selection maps saved regions onto a source of
 * another size.
 */
#include "layout.h"

#include "atomic_file.h"
#include "cut.h"
#include "errors.h"
#include "file_paths.h"
#include "image_size.h"
#include "selection.h"
#include "selection_name.h"
#include "shapes.h"
#include "turned_region.h"

#include <QFile>
#include <QFileInfo>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <string>

// Written as the format member and compared exactly on reading, so any other text in that member
// is refused.
const char* const LAYOUT_FORMAT = "quillane-layout";

namespace {

using json = nlohmann::json;
using ordered_json = nlohmann::ordered_json;

const char* const KEY_FORMAT = "format";
const char* const KEY_VERSION = "version";
const char* const KEY_IMAGE = "image";
const char* const KEY_SELECTIONS = "selections";
const char* const KEY_TYPE = "type";
const char* const KEY_X = "x";
const char* const KEY_Y = "y";
const char* const KEY_WIDTH = "width";
const char* const KEY_HEIGHT = "height";
const char* const KEY_CORNER_RADIUS = "corner_radius";
const char* const KEY_NAME = "name";
const char* const KEY_ANGLE = "angle";

// Files without names and angles keep the first version, which earlier
// programs read.
constexpr int PLAIN_LAYOUT_VERSION = 1;

// Each side is capped at 2^30, so the product of width and height in parse_layout is at most 2^60
// and fits in qint64.
constexpr qint64 MAX_IMAGE_SIDE = qint64(1) << 30;

// Thrown from the parser's callback, which has no other way to stop it.
struct TooDeep
{};

// Takes the length from the string itself rather than stopping at a NUL byte.
QString from_std(const std::string& text)
{
    return QString::fromUtf8(text.data(), int(text.size()));
}

// Where a value sits, as the messages name it: "version", "image 的 width",
// "第 3 个选区的 type".
QString member_place(const QString& parent, const char* key)
{
    // Only parse_layout's "image " place carries its own trailing blank, which gives "image 的
    // width"; a selection place such as "第 3 个选区" gives "第 3 个选区的 type".
    return parent.isEmpty() ? QString::fromLatin1(key)
                            : QStringLiteral("%1的 %2").arg(parent, QLatin1String(key));
}

// "format 缺失", "第 2 个选区的 width 必须在 …", "第 1 个选区不是对象": a blank
// only after a member's name.
[[noreturn]] void refuse(const QString& place, const QString& problem)
{
    // A blank goes in only when the place ends in an ASCII character. "format" and "缺失" become
    // "format 缺失", while "第 1 个选区" and "不是对象" join with no blank. An empty place gets no blank
    // either.
    const bool after_name = !place.isEmpty() && place.back().unicode() < 0x80;
    throw AppError(place + (after_name ? QStringLiteral(" ") : QString()) + problem);
}

// Returns a reference into the parsed tree, valid only while the root lives; a missing key is
// refused with its full place in the message.
const json& member(const json& object, const QString& parent, const char* key)
{
    const auto found = object.find(key);
    if (found == object.end())
        refuse(member_place(parent, key), QStringLiteral("缺失"));
    return *found;
}

const json& object_member(const json& object, const QString& parent, const char* key)
{
    const json& value = member(object, parent, key);
    if (!value.is_object())
        refuse(member_place(parent, key), QStringLiteral("不是对象"));
    return value;
}

// Booleans are not numbers here, although nlohmann would convert them.
double real_member(const json& object, const QString& parent, const char* key, double lo, double hi)
{
    const json& value = member(object, parent, key);
    if (!value.is_number())
        refuse(member_place(parent, key), QStringLiteral("不是数字"));
    const double v = value.get<double>();
    // Both bounds are inclusive, and the message prints them with 17 significant digits so that
    // the limits show exactly.
    if (!std::isfinite(v) || v < lo || v > hi)
        refuse(member_place(parent, key),
               QStringLiteral("必须在 %1 到 %2 之间").arg(lo, 0, 'g', 17).arg(hi, 0, 'g', 17));
    return v;
}

qint64 integer_member(const json& object, const QString& parent, const char* key, qint64 lo, qint64 hi)
{
    const json& value = member(object, parent, key);
    if (!value.is_number())
        refuse(member_place(parent, key), QStringLiteral("不是数字"));
    // A value counts only if the JSON stores it as an integer, so 3.0 is a number but is refused
    // as out of range. An unsigned value is compared with hi before it is cast, so the cast to
    // qint64 cannot wrap.
    const bool in_range = (value.is_number_unsigned() && value.get<quint64>() <= quint64(hi)
                           && qint64(value.get<quint64>()) >= lo)
                          || (value.is_number_integer() && !value.is_number_unsigned()
                              && value.get<qint64>() >= lo && value.get<qint64>() <= hi);
    if (!in_range)
        refuse(member_place(parent, key), QStringLiteral("必须是 %1 到 %2 之间的整数").arg(lo).arg(hi));
    // Reads the value through the same getter that the range check used.
    return value.is_number_unsigned() ? qint64(value.get<quint64>()) : value.get<qint64>();
}

QString text_member(const json& object, const QString& parent, const char* key)
{
    const json& value = member(object, parent, key);
    if (!value.is_string())
        refuse(member_place(parent, key), QStringLiteral("不是文本"));
    return from_std(value.get<std::string>());
}

// Line and column (both from 1) of a byte offset, for syntax errors.
QString text_position(const QByteArray& bytes, std::size_t offset)
{
    int line = 1;
    int column = 1;
    // An offset past the end is clamped to the buffer size so that at() never reads outside it.
    const std::size_t end = std::min<std::size_t>(offset, std::size_t(bytes.size()));
    for (std::size_t i = 0; i + 1 < end; ++i) {
        if (bytes.at(int(i)) == '\n') {
            ++line;
            column = 1;
        } else {
            ++column;
        }
    }
    return QStringLiteral("第 %1 行第 %2 列").arg(line).arg(column);
}

json parse_json(const QByteArray& bytes)
{
    // Refused here with a message of its own, whatever the parser would make of the mark.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        throw AppError(QStringLiteral("文件以 UTF-8 BOM 开头"));
    // Input of blanks only gets its own message and never reaches the parser.
    if (bytes.trimmed().isEmpty())
        throw AppError(QStringLiteral("文件为空"));
    // The callback sees each object and array as it opens. Throwing at MAX_LAYOUT_NESTING stops
    // the parse before the deeper value is built, and returning true keeps every value that gets
    // through.
    const json::parser_callback_t limit_depth = [](int depth, json::parse_event_t event, json&) {
        if ((event == json::parse_event_t::object_start || event == json::parse_event_t::array_start)
            && depth >= MAX_LAYOUT_NESTING)
            throw TooDeep{};
        return true;
    };
    try {
        return json::parse(bytes.constData(), bytes.constData() + bytes.size(), limit_depth);
    } catch (const TooDeep&) {
        throw AppError(QStringLiteral("嵌套超过 %1 层").arg(MAX_LAYOUT_NESTING));
    } catch (const json::parse_error& e) {
        throw AppError(QStringLiteral("JSON 语法错误 (%1)").arg(text_position(bytes, e.byte)));
    } catch (const json::exception&) {
        // Every other library exception is reported under this one message.
        throw AppError(QStringLiteral("JSON 中有数值超出范围"));
    }
}

// The members version 2 adds, both optional.
void parse_name_and_angle(const json& value, const QString& place, Selection& selection)
{
    // When a name is present it must be text and must pass selection_name_problem; a non-empty
    // answer from that check becomes the reason for refusing it.
    const auto name = value.find(KEY_NAME);
    if (name != value.end()) {
        selection.name = text_member(value, place, KEY_NAME);
        const QString problem = selection_name_problem(selection.name);
        if (!problem.isEmpty())
            refuse(member_place(place, KEY_NAME), problem);
    }
    // The range is inclusive at both ends, ±MAX_TURN_DEGREES.
    if (value.contains(KEY_ANGLE))
        selection.angle = real_member(value, place, KEY_ANGLE, -MAX_TURN_DEGREES, MAX_TURN_DEGREES);
}

Selection parse_selection(const json& value, int number, int version)
{
    // Numbers count from 1, matching the order in which the selections appear in the file.
    const QString place = QStringLiteral("第 %1 个选区").arg(number);
    if (!value.is_object())
        refuse(place, QStringLiteral("不是对象"));
    Selection selection;
    // An unknown type name gives an empty shape_type, which the check below turns into a refusal
    // that lists the accepted names.
    const QString type_name = text_member(value, place, KEY_TYPE);
    selection.shape_type = shape_type_from_name(type_name);
    if (selection.shape_type.isEmpty())
        refuse(member_place(place, KEY_TYPE), QStringLiteral("必须是 square、rectangle 或 circle"));
    selection.x = real_member(value, place, KEY_X, -MAX_SELECTION_COORDINATE, MAX_SELECTION_COORDINATE);
    selection.y = real_member(value, place, KEY_Y, -MAX_SELECTION_COORDINATE, MAX_SELECTION_COORDINATE);
    // Below one pixel nothing would be cut.
    selection.width = real_member(value, place, KEY_WIDTH, MIN_SHAPE_SIZE, MAX_SELECTION_COORDINATE);
    selection.height = real_member(value, place, KEY_HEIGHT, MIN_SHAPE_SIZE, MAX_SELECTION_COORDINATE);
    // A square or circle is cut square everywhere: the window could not
    // place it otherwise, and the batch would cut something else.
    if (is_square_like(selection.shape_type) && selection.width != selection.height)
        refuse(place, QStringLiteral("是 %1，width 与 height 必须相等").arg(type_name));
    // Unlike the coordinates, the radius must be a whole number; its maximum of 2^30 fits in int.
    selection.corner_radius =
        int(integer_member(value, place, KEY_CORNER_RADIUS, 0, MAX_LAYOUT_CORNER_RADIUS));
    // A version-1 file never has name or angle read, so those stay at the Selection defaults even
    // when the members are present.
    if (version >= 2)
        parse_name_and_angle(value, place, selection);
    return selection;
}

void check_scale_sizes(const QSize& from, const QSize& to)
{
    if (from.width() <= 0 || from.height() <= 0 || to.width() <= 0 || to.height() <= 0)
        throw AppError(QStringLiteral("图片尺寸无效 (%1x%2 -> %3x%4)")
                           .arg(from.width())
                           .arg(from.height())
                           .arg(to.width())
                           .arg(to.height()));
}

} // namespace

bool Layout::operator==(const Layout& other) const
{
    // Compares the selections in order, so the same regions in another order make a different
    // layout.
    return image_size == other.image_size && selections == other.selections;
}

QByteArray serialize_layout(const Layout& layout)
{
    ordered_json selections = ordered_json::array();
    bool named_or_turned = false;
    for (int i = 0; i < layout.selections.size(); ++i) {
        const Selection& s = layout.selections.at(i);
        const QString type_name = shape_name(s.shape_type);
        // A shape_type with no file name stops the whole serialization instead of producing a file
        // that parse_layout would refuse.
        if (type_name.isEmpty())
            throw AppError(QStringLiteral("第 %1 个选区的类型未知: %2").arg(i + 1).arg(s.shape_type));
        ordered_json item = ordered_json::object();
        item[KEY_TYPE] = type_name.toStdString();
        item[KEY_X] = s.x;
        item[KEY_Y] = s.y;
        item[KEY_WIDTH] = s.width;
        item[KEY_HEIGHT] = s.height;
        item[KEY_CORNER_RADIUS] = s.corner_radius;
        // Leaving unset members out is what lets a layout without names or turns come out with no
        // name or angle key at all.
        if (!s.name.isEmpty())
            item[KEY_NAME] = s.name.toStdString();
        // -0.0 is no turn either, and reads back equal to 0.
        if (s.angle != 0)
            item[KEY_ANGLE] = s.angle;
        // Uses the same tests as the two writes above, so the version is 2 exactly when some item
        // carries a name or angle key.
        named_or_turned = named_or_turned || !s.name.isEmpty() || s.angle != 0;
        selections.push_back(std::move(item));
    }
    ordered_json root = ordered_json::object();
    root[KEY_FORMAT] = LAYOUT_FORMAT;
    root[KEY_VERSION] = named_or_turned ? LAYOUT_VERSION : PLAIN_LAYOUT_VERSION;
    ordered_json image = ordered_json::object();
    image[KEY_WIDTH] = layout.image_size.width();
    image[KEY_HEIGHT] = layout.image_size.height();
    root[KEY_IMAGE] = std::move(image);
    root[KEY_SELECTIONS] = std::move(selections);
    const std::string text = root.dump(4, ' ', false, ordered_json::error_handler_t::replace) + "\n";
    return QByteArray(text.data(), int(text.size()));
}

Layout parse_layout(const QByteArray& bytes)
{
    const json root = parse_json(bytes);
    if (!root.is_object())
        throw AppError(QStringLiteral("文件内容不是 JSON 对象"));
    // format is checked first, so a JSON file of some other kind is refused on its format before
    // version or image are looked at.
    if (text_member(root, {}, KEY_FORMAT) != QLatin1String(LAYOUT_FORMAT))
        refuse(QString::fromLatin1(KEY_FORMAT),
               QStringLiteral("必须是 \"%1\"").arg(QLatin1String(LAYOUT_FORMAT)));
    const json& version_value = member(root, {}, KEY_VERSION);
    // is_number_integer also holds for unsigned values, but 2.0 fails it and is refused. The
    // message shows the value as the JSON holds it, for example 3 or a quoted "2".
    const bool known_version = version_value.is_number_integer()
                               && version_value.get<qint64>() >= PLAIN_LAYOUT_VERSION
                               && version_value.get<qint64>() <= LAYOUT_VERSION;
    if (!known_version)
        refuse(QString::fromLatin1(KEY_VERSION), QStringLiteral("必须是 %1 或 %2 (文件为 %3)")
                                                     .arg(PLAIN_LAYOUT_VERSION)
                                                     .arg(LAYOUT_VERSION)
                                                     .arg(from_std(version_value.dump())));
    const int version = int(version_value.get<qint64>());

    Layout layout;
    // The trailing blank makes member_place produce "image 的 width", spaced like the other
    // messages.
    const QString image_place = QStringLiteral("image ");
    const json& image = object_member(root, {}, KEY_IMAGE);
    const qint64 w = integer_member(image, image_place, KEY_WIDTH, 1, MAX_IMAGE_SIDE);
    const qint64 h = integer_member(image, image_place, KEY_HEIGHT, 1, MAX_IMAGE_SIDE);
    // Each side may be up to 2^30 on its own, so the area is also compared with MAX_IMAGE_PIXELS.
    if (w * h > MAX_IMAGE_PIXELS)
        refuse(QString::fromLatin1(KEY_IMAGE), QStringLiteral("尺寸过大 (%1x%2)").arg(w).arg(h));
    layout.image_size = QSize(int(w), int(h));

    const json& selections = member(root, {}, KEY_SELECTIONS);
    if (!selections.is_array())
        refuse(QString::fromLatin1(KEY_SELECTIONS), QStringLiteral("不是数组"));
    // The count is checked before reserve, so a file cannot make the list reserve more than
    // MAX_LAYOUT_SELECTIONS entries.
    if (selections.size() > std::size_t(MAX_LAYOUT_SELECTIONS))
        refuse(QString::fromLatin1(KEY_SELECTIONS),
               QStringLiteral("有 %1 个，最多 %2 个").arg(selections.size()).arg(MAX_LAYOUT_SELECTIONS));
    layout.selections.reserve(int(selections.size()));
    // The first selection that fails ends the whole parse, and no partial layout is returned.
    for (std::size_t i = 0; i < selections.size(); ++i)
        layout.selections.append(parse_selection(selections.at(i), int(i) + 1, version));
    return layout;
}

Layout read_layout_file(const QString& path)
{
    // Every failure below, including those from parse_layout, carries the path in front of its
    // reason.
    const auto fail = [&path](const QString& reason) {
        return AppError(QStringLiteral("无法载入布局 %1: %2").arg(path, reason));
    };
    const QFileInfo info(disk_path(path));
    if (path.isEmpty())
        throw fail(QStringLiteral("路径为空"));
    if (!info.exists())
        throw fail(QStringLiteral("文件不存在"));
    if (!info.isFile())
        throw fail(QStringLiteral("不是普通文件"));
    // Checked before opening, so a file already known to be too large is refused without being
    // read.
    if (info.size() > MAX_LAYOUT_FILE_BYTES)
        throw fail(
            QStringLiteral("文件过大 (%1 字节，最多 %2 字节)").arg(info.size()).arg(MAX_LAYOUT_FILE_BYTES));
    QFile file(disk_path(path));
    if (!file.open(QIODevice::ReadOnly))
        throw fail(file.errorString());
    // The size may have grown since it was looked at.
    const QByteArray bytes = file.read(MAX_LAYOUT_FILE_BYTES + 1);
    if (file.error() != QFileDevice::NoError)
        throw fail(file.errorString());
    // A full MAX_LAYOUT_FILE_BYTES + 1 bytes means the file has grown past the limit since it was
    // measured.
    if (bytes.size() > MAX_LAYOUT_FILE_BYTES)
        throw fail(QStringLiteral("文件过大 (超过 %1 字节)").arg(MAX_LAYOUT_FILE_BYTES));
    try {
        return parse_layout(bytes);
    } catch (const AppError& e) {
        // A parse error keeps its own text, including its place in the file, and gains the path
        // prefix.
        throw fail(e.text());
    }
}

void write_layout_file(const QString& path, const Layout& layout)
{
    try {
        const QByteArray bytes = serialize_layout(layout);
        // A file that could not be loaded again is not written at all.
        parse_layout(bytes);
        // Reached only after the round trip succeeds, so bad input such as an invalid name never
        // touches the disk.
        save_file_atomically(path, bytes);
    } catch (const AppError& e) {
        // Errors from serializing, from the test parse and from the save all get the same prefix.
        throw AppError(QStringLiteral("无法保存布局 %1: %2").arg(path, e.text()));
    }
}

Selection scale_layout_selection(const Selection& selection, const QSize& from, const QSize& to)
{
    // Zero or negative sizes are refused before from's sides are used as divisors.
    check_scale_sizes(from, to);
    const double sx = double(to.width()) / from.width();
    const double sy = double(to.height()) / from.height();
    // The smaller factor keeps a square within both scaled dimensions, and it also scales the
    // corner radius.
    const double smaller = std::min(sx, sy);
    Selection scaled = selection;
    // With from 1000x500 and to 2000x500, sx is 2 and sy is 1. A 50-pixel square at (100,100) has
    // its centre moved from (125,125) to (250,125), keeps side 50 and so lands at (225,100). When
    // sx equals sy, the branch below already keeps it square.
    if (is_square_like(selection.shape_type) && sx != sy) {
        const double cx = (selection.x + selection.width / 2) * sx;
        const double cy = (selection.y + selection.height / 2) * sy;
        // The floor applies after scaling, and because both sides of a square use the same factor
        // it stays square.
        scaled.width = std::max<double>(MIN_SHAPE_SIZE, selection.width * smaller);
        scaled.height = std::max<double>(MIN_SHAPE_SIZE, selection.height * smaller);
        scaled.x = cx - scaled.width / 2;
        scaled.y = cy - scaled.height / 2;
    } else {
        // Each axis scales on its own: the same 50x50 region at (100,100) under sx 2 and sy 1
        // becomes 100x50 at (200,100).
        scaled.x = selection.x * sx;
        scaled.y = selection.y * sy;
        scaled.width = std::max<double>(MIN_SHAPE_SIZE, selection.width * sx);
        scaled.height = std::max<double>(MIN_SHAPE_SIZE, selection.height * sy);
    }
    // A zero radius stays zero. Any other radius is rounded to the nearest whole number and
    // clamped to 1..MAX_LAYOUT_CORNER_RADIUS, so a radius of 1 scaled by 0.25 rounds to 0 and is
    // lifted back to 1.
    if (selection.corner_radius > 0) {
        const double radius = std::round(selection.corner_radius * smaller);
        scaled.corner_radius = int(std::clamp<double>(radius, 1, MAX_LAYOUT_CORNER_RADIUS));
    }
    return scaled;
}

std::optional<QList<Selection>> fit_layout(const Layout& layout, const QSize& source_size,
                                                 SizePolicy policy)
{
    // Matching size is checked before the policy, so even under Skip a source of the layout's own
    // size keeps its regions.
    if (source_size == layout.image_size || policy == SizePolicy::Place)
        return layout.selections;
    // nullopt, rather than an empty list, tells the caller that the source is skipped.
    if (policy == SizePolicy::Skip)
        return std::nullopt;
    QList<Selection> scaled;
    scaled.reserve(layout.selections.size());
    for (const Selection& selection : layout.selections)
        scaled.append(scale_layout_selection(selection, layout.image_size, source_size));
    return scaled;
}
