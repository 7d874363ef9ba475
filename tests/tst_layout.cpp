// Layout files: the round trip of the geometry a selection holds, every way
// a file can be refused (each with its message, nothing returned), the
// atomic save, the size policies on an image with known pixels, and the
// conversion that makes a layout cut equal to the export of its selection.

#include "config.h"
#include "errors.h"
#include "layout.h"
#include "test_support.h"
#include "shapes.h"
#include "cut.h"
#include "selection.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <cstring>
#include <limits>

// Registers Selection and SizePolicy as metatypes, so they can be QTest columns in
// scaled_regions_data and size_policies_data.
Q_DECLARE_METATYPE(Selection)
Q_DECLARE_METATYPE(SizePolicy)

namespace {

// JSON text written with single quotes, which become double quotes.
QByteArray js(const char* text)
{
    // Every single quote becomes a double quote, so text written through js cannot contain a
    // literal apostrophe.
    QByteArray bytes(text);
    bytes.replace('\'', '"');
    return bytes;
}

// The layout of a 640 x 480 image whose selections hold awkward doubles:
// thirds, a tenth, tiny fractions, negative positions, the coordinate limit.
Layout awkward_layout()
{
    // Values chosen where decimal printing could lose bits: 0.1 + 0.2 is not 0.3, and
    // 100.00000000000001 and 1.0000000000000002 lie just above round numbers. Others are thirds,
    // 1e-9 and the negative and positive coordinate limit. Radii run from 0 to 100.
    Layout layout;
    layout.image_size = QSize(640, 480);
    layout.selections = {
        make_selection(SHAPE_RECT, 10.6, 20.2, 99.9, 50.5, 0),
        make_selection(SHAPE_CIRCLE, 1.0 / 3, -2.7, 200.0 / 3, 200.0 / 3, 7),
        make_selection(SHAPE_SQUARE, 0.1 + 0.2, 1e-9, 100.00000000000001, 100.00000000000001, 25),
        make_selection(SHAPE_RECT, -MAX_SELECTION_COORDINATE, MAX_SELECTION_COORDINATE, 1, MAX_SELECTION_COORDINATE,
               100),
        make_selection(SHAPE_RECT, 639.9999999999999, 479.5, 1.0000000000000002, 3.25, 3),
    };
    return layout;
}

// A layout whose second selection has member set to the raw JSON value,
// or lacks it when value is null.
QByteArray layout_with(const QByteArray& member, const QByteArray& value)
{
    // The members come in a fixed order. The member named by the caller takes value, and a null
    // value drops it. The first selection is a valid circle, so every error is reported for
    // selection 2. Example: layout_with("x", "true") writes "x": true where "x": 1 would be.
    const QList<QPair<QByteArray, QByteArray>> members = {
        {"type", "\"rectangle\""}, {"x", "1"}, {"y", "2"}, {"width", "3"}, {"height", "4"},
        {"corner_radius", "0"},
    };
    QByteArrayList parts;
    for (const auto& m : members) {
        const QByteArray& v = m.first == member ? value : m.second;
        if (!v.isNull())
            parts << "\"" + m.first + "\": " + v;
    }
    return js("{'format': 'quillane-layout', 'version': 1, 'image': {'width': 10, 'height': 8}, "
              "'selections': ["
              "{'type': 'circle', 'x': 0, 'y': 0, 'width': 5, 'height': 5, 'corner_radius': 0}, {")
           + parts.join(", ") + "}]}";
}

// A version-2 layout whose second selection has member set to the raw JSON value.
QByteArray v2_with(const QByteArray& member, const QByteArray& value)
{
    // Unlike layout_with, the member is added after corner_radius instead of replacing one. The
    // trailing single quote in the js text becomes the opening double quote of the member's name.
    return js("{'format': 'quillane-layout', 'version': 2, 'image': {'width': 10, 'height': 8}, 'selections': ["
              "{'type': 'circle', 'x': 0, 'y': 0, 'width': 5, 'height': 5, 'corner_radius': 0}, "
              "{'type': 'rectangle', 'x': 1, 'y': 2, 'width': 3, 'height': 4, 'corner_radius': 0, '")
           + member + "\": " + value + "}]}";
}

// Returns a copy with name and angle set. The default angle of 0 is the unturned value.
Selection named(Selection selection, const QString& name, double angle = 0)
{
    selection.name = name;
    selection.angle = angle;
    return selection;
}

bool same_pixels(const QImage& a, const QImage& b)
{
    // Size and format are compared explicitly, as well as the pixels.
    return a.size() == b.size() && a.format() == b.format() && a == b;
}

} // namespace

class TestLayout : public QObject
{
    Q_OBJECT

private slots:
    // memcmp compares bit patterns, so a double that printed and parsed back as a neighbouring
    // value fails here. Serializing the parsed layout must then give the same bytes again.
    void round_trip_keeps_geometry_and_order()
    {
        const Layout layout = awkward_layout();
        const QByteArray bytes = serialize_layout(layout);
        const Layout back = parse_layout(bytes);
        QCOMPARE(back.image_size, layout.image_size);
        QCOMPARE(back.selections.size(), layout.selections.size());
        for (int i = 0; i < layout.selections.size(); ++i) {
            const Selection& a = layout.selections.at(i);
            const Selection& b = back.selections.at(i);
            QCOMPARE(b.shape_type, a.shape_type);
            // Exactly the same doubles, bit for bit.
            QCOMPARE(std::memcmp(&a.x, &b.x, sizeof(double)), 0);
            QCOMPARE(std::memcmp(&a.y, &b.y, sizeof(double)), 0);
            QCOMPARE(std::memcmp(&a.width, &b.width, sizeof(double)), 0);
            QCOMPARE(std::memcmp(&a.height, &b.height, sizeof(double)), 0);
            QCOMPARE(b.corner_radius, a.corner_radius);
        }
        QVERIFY(back == layout);
        QCOMPARE(serialize_layout(back), bytes);
    }

    void file_round_trip()
    {
        QTemporaryDir dir;
        // The file name holds Chinese and a blank. files_under must afterwards list only the
        // layout itself, so the save leaves no temporary file behind.
        const QString path = dir.filePath(QStringLiteral("布局 1.json"));
        write_layout_file(path, awkward_layout());
        QVERIFY(read_layout_file(path) == awkward_layout());
        QCOMPARE(files_under(dir.path()), QStringList{QStringLiteral("布局 1.json")});
    }

    void file_bytes()
    {
        Layout layout;
        layout.image_size = QSize(300, 200);
        layout.selections = {make_selection(SHAPE_SQUARE, 12.5, 0, 100, 100, 20),
                             make_selection(SHAPE_CIRCLE, -3, 7.25, 40, 40)};
        // The exact text: four-space indent, doubles always with a fractional part (0.0, 100.0),
        // corner_radius as an integer, and a final newline. The version is 1 because no selection
        // has a name or an angle.
        const QByteArray expected = js("{\n"
                                       "    'format': 'quillane-layout',\n"
                                       "    'version': 1,\n"
                                       "    'image': {\n"
                                       "        'width': 300,\n"
                                       "        'height': 200\n"
                                       "    },\n"
                                       "    'selections': [\n"
                                       "        {\n"
                                       "            'type': 'square',\n"
                                       "            'x': 12.5,\n"
                                       "            'y': 0.0,\n"
                                       "            'width': 100.0,\n"
                                       "            'height': 100.0,\n"
                                       "            'corner_radius': 20\n"
                                       "        },\n"
                                       "        {\n"
                                       "            'type': 'circle',\n"
                                       "            'x': -3.0,\n"
                                       "            'y': 7.25,\n"
                                       "            'width': 40.0,\n"
                                       "            'height': 40.0,\n"
                                       "            'corner_radius': 0\n"
                                       "        }\n"
                                       "    ]\n"
                                       "}\n");
        QCOMPARE(serialize_layout(layout), expected);
    }

    void unknown_members_are_ignored()
    {
        // Unknown members at the top level, in image and in a selection are skipped. "rectangle"
        // maps to SHAPE_RECT, and integer JSON numbers become doubles.
        const QByteArray bytes =
            js("{'format': 'quillane-layout', 'version': 1, 'comment': {'a': [1, 2]},\n"
               "            'image': {'width': 4, 'height': 3, 'dpi': 72},\n"
               "            'selections': [{'type': 'rectangle', 'x': 1, 'y': 0.5, 'width': 2, 'height': 2,\n"
               "                            'corner_radius': 1, 'label': '标题'}]}");
        const Layout layout = parse_layout(bytes);
        QCOMPARE(layout.image_size, QSize(4, 3));
        QCOMPARE(layout.selections.size(), 1);
        QVERIFY(layout.selections.at(0) == make_selection(SHAPE_RECT, 1, 0.5, 2, 2, 1));
    }

    void empty_selection_list_is_a_layout()
    {
        // An empty selections array is a valid layout, not an error.
        const Layout layout = parse_layout(js("{'format': 'quillane-layout', 'version': 1, 'image': "
                                              "{'width': 4, 'height': 3}, 'selections': []}"));
        QVERIFY(layout.selections.isEmpty());
    }

    void named_and_turned_round_trip()
    {
        // Any name or non-zero angle makes the file version 2. The angle 1/3 on selection 2 is
        // checked bit for bit after the round trip.
        Layout layout = awkward_layout();
        layout.selections[0].name = QStringLiteral("签名");
        layout.selections[1].angle = -45;
        // Characters Windows keeps out of file names are sound in a name.
        layout.selections[2] = named(layout.selections[2], QStringLiteral(" a:b*c \"q\" \\ 表 "), 1.0 / 3);
        layout.selections[4].angle = 45;
        const QByteArray bytes = serialize_layout(layout);
        QVERIFY(bytes.contains("\"version\": 2,"));
        const Layout back = parse_layout(bytes);
        QVERIFY(back == layout);
        QCOMPARE(std::memcmp(&back.selections[2].angle, &layout.selections[2].angle, sizeof(double)), 0);
        QCOMPARE(back.selections[2].name, layout.selections[2].name);
        QCOMPARE(serialize_layout(back), bytes);
        // Each member is part of a selection's identity.
        Layout renamed = back;
        // A trailing blank makes the name different: names are compared as they are, not trimmed.
        renamed.selections[0].name = QStringLiteral("签名 ");
        QVERIFY(renamed != back);
        Layout turned = back;
        turned.selections[3].angle = 0.5;
        QVERIFY(turned != back);
    }

    void version_2_bytes()
    {
        Layout layout;
        layout.image_size = QSize(300, 200);
        // A name or angle is written only on the selection that has it, after corner_radius. The
        // third selection has neither, so it gets no such members, although the file is version 2.
        layout.selections = {named(make_selection(SHAPE_RECT, 12.5, 0, 100, 50), QStringLiteral("表头")),
                             named(make_selection(SHAPE_SQUARE, 1, 2, 30, 30, 4), QString(), -12.5),
                             make_selection(SHAPE_CIRCLE, -3, 7.25, 40, 40)};
        const QByteArray expected = js("{\n"
                                       "    'format': 'quillane-layout',\n"
                                       "    'version': 2,\n"
                                       "    'image': {\n"
                                       "        'width': 300,\n"
                                       "        'height': 200\n"
                                       "    },\n"
                                       "    'selections': [\n"
                                       "        {\n"
                                       "            'type': 'rectangle',\n"
                                       "            'x': 12.5,\n"
                                       "            'y': 0.0,\n"
                                       "            'width': 100.0,\n"
                                       "            'height': 50.0,\n"
                                       "            'corner_radius': 0,\n"
                                       "            'name': '表头'\n"
                                       "        },\n"
                                       "        {\n"
                                       "            'type': 'square',\n"
                                       "            'x': 1.0,\n"
                                       "            'y': 2.0,\n"
                                       "            'width': 30.0,\n"
                                       "            'height': 30.0,\n"
                                       "            'corner_radius': 4,\n"
                                       "            'angle': -12.5\n"
                                       "        },\n"
                                       "        {\n"
                                       "            'type': 'circle',\n"
                                       "            'x': -3.0,\n"
                                       "            'y': 7.25,\n"
                                       "            'width': 40.0,\n"
                                       "            'height': 40.0,\n"
                                       "            'corner_radius': 0\n"
                                       "        }\n"
                                       "    ]\n"
                                       "}\n");
        QCOMPARE(serialize_layout(layout), expected);
    }

    // Layouts without names and angles are written as before, byte for byte,
    // so that earlier programs read them; -0 is no turn.
    void unnamed_upright_layouts_stay_version_1()
    {
        // zeros differs from plain only by an angle of -0.0 and a null name. It serializes to the
        // same version-1 bytes, and the parsed result compares equal to it because -0.0 == 0.0.
        Layout plain = awkward_layout();
        Layout zeros = plain;
        zeros.selections[1].angle = -0.0;
        zeros.selections[2].name = QString();
        const QByteArray bytes = serialize_layout(plain);
        QVERIFY(bytes.contains("\"version\": 1,"));
        QVERIFY(!bytes.contains("\"name\"") && !bytes.contains("\"angle\""));
        QCOMPARE(serialize_layout(zeros), bytes);
        QVERIFY(parse_layout(bytes) == zeros);
    }

    // In a version-1 file the members of version 2 are unknown members.
    void version_1_ignores_names_and_angles()
    {
        // In version 1, name and angle are not checked at all. The number 5 as a name and 99 as an
        // angle raise no error, and both selections read as plain rectangles.
        const QByteArray bytes =
            js("{'format': 'quillane-layout', 'version': 1, 'image': {'width': 10, 'height': 8}, 'selections': ["
               "{'type': 'rectangle', 'x': 1, 'y': 2, 'width': 3, 'height': 4, 'corner_radius': 0, "
               "'name': '签名', 'angle': 30},"
               "{'type': 'rectangle', 'x': 1, 'y': 2, 'width': 3, 'height': 4, 'corner_radius': 0, "
               "'name': 5, 'angle': 99}]}");
        const Layout layout = parse_layout(bytes);
        QCOMPARE(layout.selections.size(), 2);
        for (const Selection& s : layout.selections)
            QVERIFY(s == make_selection(SHAPE_RECT, 1, 2, 3, 4));
    }

    // Each row sets one member on selection 2 and gives the expected name and angle. An empty name
    // reads as a null QString. "\\\\" in the C++ text is an escaped backslash in JSON, so the name
    // holds one backslash.
    void version_2_members_data()
    {
        QTest::addColumn<QByteArray>("member");
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QString>("name");
        QTest::addColumn<double>("angle");
        QTest::newRow("chinese name") << QByteArray("name") << QByteArray("\"签名 栏\"") << QStringLiteral("签名 栏")
                                      << 0.0;
        QTest::newRow("empty name is none") << QByteArray("name") << QByteArray("\"\"") << QString() << 0.0;
        QTest::newRow("windows characters") << QByteArray("name") << QByteArray("\"a:b?\\\\c\"")
                                            << QStringLiteral("a:b?\\c") << 0.0;
        QString longest;
        for (int i = 0; i < 85; ++i)
            longest += QChar(0x8868); // 3 bytes in UTF-8
        // 85 characters of 3 bytes each make 255 bytes, exactly the limit. The 256-byte row in
        // bad_layouts_data is the first length refused.
        QTest::newRow("255 bytes") << QByteArray("name") << ("\"" + longest.toUtf8() + "\"") << longest << 0.0;
        QTest::newRow("angle 45") << QByteArray("angle") << QByteArray("45") << QString() << 45.0;
        QTest::newRow("angle -45") << QByteArray("angle") << QByteArray("-45.0") << QString() << -45.0;
        QTest::newRow("angle fraction") << QByteArray("angle") << QByteArray("0.1") << QString() << 0.1;
        QTest::newRow("angle 0") << QByteArray("angle") << QByteArray("0") << QString() << 0.0;
    }

    void version_2_members()
    {
        QFETCH(QByteArray, member);
        QFETCH(QByteArray, value);
        QFETCH(QString, name);
        QFETCH(double, angle);
        // After parsing, the layout must also survive its own serialization unchanged.
        const Layout layout = parse_layout(v2_with(member, value));
        QCOMPARE(layout.selections.size(), 2);
        QVERIFY(layout.selections.at(0) == make_selection(SHAPE_CIRCLE, 0, 0, 5, 5));
        QVERIFY(layout.selections.at(1) == named(make_selection(SHAPE_RECT, 1, 2, 3, 4), name, angle));
        QVERIFY(parse_layout(serialize_layout(layout)) == layout);
    }

    void unsaveable_names_and_angles_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<double>("angle");
        QTest::addColumn<QString>("message");
        // Saving checks names and angles as reading does, with the same messages for selection 2.
        QTest::newRow("slash") << QStringLiteral("a/b") << 0.0 << QStringLiteral("第 2 个选区的 name 含有 /");
        QTest::newRow("line end") << QStringLiteral("a\nb") << 0.0
                                  << QStringLiteral("第 2 个选区的 name 含有控制字符 U+000A");
        QTest::newRow("nan") << QString() << std::numeric_limits<double>::quiet_NaN()
                             << QStringLiteral("第 2 个选区的 angle 不是数字");
        QTest::newRow("too far") << QString() << 60.0
                                 << QStringLiteral("第 2 个选区的 angle 必须在 -45 到 45 之间");
    }

    // The message from a refused save is the checker's message prefixed with 无法保存布局 and the path,
    // and no file is left at the path.
    void unsaveable_names_and_angles()
    {
        QFETCH(QString, name);
        QFETCH(double, angle);
        QFETCH(QString, message);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("layout.json"));
        Layout layout = awkward_layout();
        layout.selections[1] = named(layout.selections[1], name, angle);
        try {
            write_layout_file(path, layout);
            QFAIL("saved");
        } catch (const AppError& e) {
            QCOMPARE(e.text(), QStringLiteral("无法保存布局 %1: %2").arg(path, message));
        }
        QVERIFY(!QFileInfo::exists(path));
    }

    void fitting_keeps_names_and_angles()
    {
        Layout layout;
        layout.image_size = QSize(100, 50);
        layout.selections = {named(make_selection(SHAPE_RECT, 10, 5, 20, 10), QStringLiteral("签名"), -7.5),
                             named(make_selection(SHAPE_CIRCLE, 10, 5, 20, 20), QStringLiteral("印章"), 3)};
        // Scale keeps names and angles exactly at the same size, at a larger size with another
        // aspect ratio, and at a smaller one.
        for (const QSize& size : {QSize(100, 50), QSize(300, 100), QSize(7, 9)}) {
            const auto fitted = fit_layout(layout, size, SizePolicy::Scale);
            QVERIFY(fitted.has_value());
            for (int i = 0; i < layout.selections.size(); ++i) {
                QCOMPARE(fitted->at(i).name, layout.selections.at(i).name);
                QCOMPARE(fitted->at(i).angle, layout.selections.at(i).angle);
            }
        }
    }

    void bad_layouts_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("message");
        // head is a valid prefix up to image, ending in ", ", which later rows extend or cut.
        const QByteArray head =
            js("{'format': 'quillane-layout', 'version': 1, 'image': {'width': 10, 'height': 8}, ");

        QTest::newRow("empty") << QByteArray() << QStringLiteral("文件为空");
        QTest::newRow("blank") << QByteArray(" \n\t") << QStringLiteral("文件为空");
        QTest::newRow("bom") << QByteArray("\xEF\xBB\xBF{}") << QStringLiteral("文件以 UTF-8 BOM 开头");
        QTest::newRow("syntax") << QByteArray("{\n  \"format\": }")
                                << QStringLiteral("JSON 语法错误 (第 2 行第 13 列)");
        QTest::newRow("trailing text")
            << QByteArray("{} x") << QStringLiteral("JSON 语法错误 (第 1 行第 4 列)");
        QTest::newRow("invalid utf-8")
            << QByteArray("{\"format\": \"\xFF\"}") << QStringLiteral("JSON 语法错误 (第 1 行第 13 列)");
        // 1e400 is beyond the range of a double, and it gets its own message instead of a syntax
        // error.
        QTest::newRow("number overflow")
            << (head + js("'selections': [{'x': 1e400}]}")) << QStringLiteral("JSON 中有数值超出范围");
        // 40 nested arrays pass the 32-level limit. The depth message wins over the not-an-object
        // message the array would otherwise give.
        QTest::newRow("too deep") << (QByteArray(40, '[') + QByteArray(40, ']'))
                                  << QStringLiteral("嵌套超过 32 层");
        QTest::newRow("array") << QByteArray("[1, 2]") << QStringLiteral("文件内容不是 JSON 对象");
        QTest::newRow("no format") << QByteArray(js("{'version': 1}")) << QStringLiteral("format 缺失");
        QTest::newRow("format number")
            << QByteArray(js("{'format': 1}")) << QStringLiteral("format 不是文本");
        QTest::newRow("other format") << QByteArray(js("{'format': 'quillane-config', 'version': 1}"))
                                      << QStringLiteral("format 必须是 \"quillane-layout\"");
        QTest::newRow("no version") << QByteArray(js("{'format': 'quillane-layout'}"))
                                    << QStringLiteral("version 缺失");
        // Version 2 is read: what it lacks is named as in version 1.
        QTest::newRow("version 2") << QByteArray(js("{'format': 'quillane-layout', 'version': 2}"))
                                   << QStringLiteral("image 缺失");
        QTest::newRow("version 3") << QByteArray(js("{'format': 'quillane-layout', 'version': 3}"))
                                   << QStringLiteral("version 必须是 1 或 2 (文件为 3)");
        QTest::newRow("version 0") << QByteArray(js("{'format': 'quillane-layout', 'version': 0}"))
                                   << QStringLiteral("version 必须是 1 或 2 (文件为 0)");
        QTest::newRow("version text") << QByteArray(js("{'format': 'quillane-layout', 'version': '1'}"))
                                      << QStringLiteral("version 必须是 1 或 2 (文件为 \"1\")");
        // 1.0 is refused although it equals 1. The message echoes the value as written.
        QTest::newRow("version 1.0") << QByteArray(js("{'format': 'quillane-layout', 'version': 1.0}"))
                                     << QStringLiteral("version 必须是 1 或 2 (文件为 1.0)");
        // 18446744073709551617 does not fit in 64 bits, so it is echoed as a double. One below
        // 2^64, in the next row, is echoed as an integer.
        QTest::newRow("version huge")
            << QByteArray(js("{'format': 'quillane-layout', 'version': 18446744073709551617}"))
            << QStringLiteral("version 必须是 1 或 2 (文件为 1.8446744073709552e+19)");
        QTest::newRow("version 2^64 - 1")
            << QByteArray(js("{'format': 'quillane-layout', 'version': 18446744073709551615}"))
            << QStringLiteral("version 必须是 1 或 2 (文件为 18446744073709551615)");
        QTest::newRow("no image") << QByteArray(
            js("{'format': 'quillane-layout', 'version': 1, 'selections': []}"))
                                  << QStringLiteral("image 缺失");
        QTest::newRow("image array") << QByteArray(
            js("{'format': 'quillane-layout', 'version': 1, 'image': [], 'selections': []}"))
                                     << QStringLiteral("image 不是对象");
        QTest::newRow("image width zero")
            << QByteArray(
                   js("{'format': 'quillane-layout', 'version': 1, 'image': {'width': 0, 'height': 8}}"))
            << QStringLiteral("image 的 width 必须是 1 到 1073741824 之间的整数");
        QTest::newRow("image height fraction")
            << QByteArray(
                   js("{'format': 'quillane-layout', 'version': 1, 'image': {'width': 10, 'height': 8.5}}"))
            << QStringLiteral("image 的 height 必须是 1 到 1073741824 之间的整数");
        QTest::newRow("image height missing")
            << QByteArray(js("{'format': 'quillane-layout', 'version': 1, 'image': {'width': 10}}"))
            << QStringLiteral("image 的 height 缺失");
        // Each side is within 1..1073741824, but the two together are refused as too large.
        QTest::newRow("image too large") << QByteArray(
            js("{'format': 'quillane-layout', 'version': 1, 'image': {'width': 100000, 'height': 100000}}"))
                                         << QStringLiteral("image 尺寸过大 (100000x100000)");
        // chopped(2) removes the trailing ", " of head, so the object closes right after image.
        QTest::newRow("no selections") << (head.chopped(2) + "}") << QStringLiteral("selections 缺失");
        QTest::newRow("selections object")
            << (head + js("'selections': {}}")) << QStringLiteral("selections 不是数组");
        QTest::newRow("selection number")
            << (head + js("'selections': [3]}")) << QStringLiteral("第 1 个选区不是对象");
        QTest::newRow("type missing")
            << layout_with("type", QByteArray()) << QStringLiteral("第 2 个选区的 type 缺失");
        QTest::newRow("type unknown")
            << layout_with("type", "\"hexagon\"")
            << QStringLiteral("第 2 个选区的 type 必须是 square、rectangle 或 circle");
        QTest::newRow("type chinese")
            << layout_with("type", "\"矩形\"")
            << QStringLiteral("第 2 个选区的 type 必须是 square、rectangle 或 circle");
        // layout_with keeps width 3 and height 4, so declaring it a square breaks the equal-sides
        // rule.
        QTest::newRow("square not square") << layout_with("type", "\"square\"")
                                           << QStringLiteral("第 2 个选区是 square，width 与 height 必须相等");
        QTest::newRow("type number") << layout_with("type", "1")
                                     << QStringLiteral("第 2 个选区的 type 不是文本");
        QTest::newRow("x text") << layout_with("x", "\"1\"") << QStringLiteral("第 2 个选区的 x 不是数字");
        QTest::newRow("x bool") << layout_with("x", "true") << QStringLiteral("第 2 个选区的 x 不是数字");
        QTest::newRow("x null") << layout_with("x", "null") << QStringLiteral("第 2 个选区的 x 不是数字");
        // 1e300 is a valid double but lies far past the coordinate limit.
        QTest::newRow("y absurd") << layout_with("y", "1e300")
                                  << QStringLiteral("第 2 个选区的 y 必须在 -1073741824 到 1073741824 之间");
        QTest::newRow("width zero") << layout_with("width", "0")
                                    << QStringLiteral("第 2 个选区的 width 必须在 1 到 1073741824 之间");
        QTest::newRow("width negative") << layout_with("width", "-5")
                                        << QStringLiteral("第 2 个选区的 width 必须在 1 到 1073741824 之间");
        // 0.5 is positive but below one pixel, so it gets the same range message as 0.
        QTest::newRow("width below a pixel")
            << layout_with("width", "0.5")
            << QStringLiteral("第 2 个选区的 width 必须在 1 到 1073741824 之间");
        QTest::newRow("height absurd") << layout_with("height", "2000000000")
                                       << QStringLiteral("第 2 个选区的 height 必须在 1 到 1073741824 之间");
        QTest::newRow("height missing")
            << layout_with("height", QByteArray()) << QStringLiteral("第 2 个选区的 height 缺失");
        QTest::newRow("radius negative")
            << layout_with("corner_radius", "-1")
            << QStringLiteral("第 2 个选区的 corner_radius 必须是 0 到 1073741824 之间的整数");
        QTest::newRow("radius fraction")
            << layout_with("corner_radius", "2.5")
            << QStringLiteral("第 2 个选区的 corner_radius 必须是 0 到 1073741824 之间的整数");
        // 2^64 - 1 is too large for the radius range, and it gets the integer-range message.
        QTest::newRow("radius huge") << layout_with("corner_radius", "18446744073709551615")
                                     << QStringLiteral(
                                            "第 2 个选区的 corner_radius 必须是 0 到 1073741824 之间的整数");
        QTest::newRow("name number") << v2_with("name", "5") << QStringLiteral("第 2 个选区的 name 不是文本");
        QTest::newRow("name null") << v2_with("name", "null") << QStringLiteral("第 2 个选区的 name 不是文本");
        QTest::newRow("name slash") << v2_with("name", "\"签名/日期\"")
                                    << QStringLiteral("第 2 个选区的 name 含有 /");
        QTest::newRow("name tab") << v2_with("name", "\"a\\tb\"")
                                  << QStringLiteral("第 2 个选区的 name 含有控制字符 U+0009");
        QTest::newRow("name C1 control") << v2_with("name", "\"a\\u0085b\"")
                                         << QStringLiteral("第 2 个选区的 name 含有控制字符 U+0085");
        QTest::newRow("name 256 bytes") << v2_with("name", "\"" + QByteArray(256, 'a') + "\"")
                                        << QStringLiteral("第 2 个选区的 name 过长 (256 字节，最多 255 字节)");
        // 100 characters of 3 bytes each make 300 bytes, and the message counts bytes, not
        // characters.
        QTest::newRow("name 300 bytes") << v2_with("name", "\"" + QString(100, QChar(0x8868)).toUtf8() + "\"")
                                        << QStringLiteral("第 2 个选区的 name 过长 (300 字节，最多 255 字节)");
        QTest::newRow("name spaces") << v2_with("name", "\"   \"") << QStringLiteral("第 2 个选区的 name 只有空格");
        // The ideographic space and the no-break space count as spaces, so a name made only of
        // them is refused.
        QTest::newRow("name ideographic space")
            << v2_with("name", "\"\\u3000 \\u00a0\"") << QStringLiteral("第 2 个选区的 name 只有空格");
        QTest::newRow("angle 46") << v2_with("angle", "46")
                                  << QStringLiteral("第 2 个选区的 angle 必须在 -45 到 45 之间");
        // The bound is inclusive: -45 itself is accepted in version_2_members_data, and the
        // smallest step below it is refused.
        QTest::newRow("angle just below -45") << v2_with("angle", "-45.000000000001")
                                              << QStringLiteral("第 2 个选区的 angle 必须在 -45 到 45 之间");
        QTest::newRow("angle text") << v2_with("angle", "\"1\"") << QStringLiteral("第 2 个选区的 angle 不是数字");
        QTest::newRow("angle bool") << v2_with("angle", "true") << QStringLiteral("第 2 个选区的 angle 不是数字");
        QTest::newRow("angle null") << v2_with("angle", "null") << QStringLiteral("第 2 个选区的 angle 不是数字");
        QTest::newRow("angle overflow") << v2_with("angle", "1e400") << QStringLiteral("JSON 中有数值超出范围");
        QByteArray many = head + "\"selections\": [";
        // The loop runs MAX_LAYOUT_SELECTIONS + 1 times, so there is one selection more than the
        // limit.
        for (int i = 0; i <= MAX_LAYOUT_SELECTIONS; ++i)
            many += QByteArray(i ? "," : "")
                    + js("{'type': 'circle', 'x': 0, 'y': 0, 'width': 5, 'height': 5, 'corner_radius': 0}");
        many += "]}";
        QTest::newRow("10001 selections") << many << QStringLiteral("selections 有 10001 个，最多 10000 个");
    }

    // Each bad input is checked twice. parse_layout must throw the bare message. read_layout_file
    // must throw the same message prefixed with 无法载入布局 and the path.
    void bad_layouts()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, message);
        try {
            parse_layout(bytes);
            QFAIL("the layout was accepted");
        } catch (const AppError& e) {
            QCOMPARE(e.text(), message);
        }
        // From a file, the message names the file.
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("bad.json"));
        QVERIFY(write_file_bytes(path, bytes));
        try {
            read_layout_file(path);
            QFAIL("the layout file was accepted");
        } catch (const AppError& e) {
            QCOMPARE(e.text(), QStringLiteral("无法载入布局 %1: %2").arg(path, message));
        }
    }

    void ten_thousand_selections_are_accepted()
    {
        Layout layout;
        layout.image_size = QSize(100, 100);
        // Exactly MAX_LAYOUT_SELECTIONS unit squares, spread over a 100 x 100 grid, must survive a
        // round trip.
        for (int i = 0; i < MAX_LAYOUT_SELECTIONS; ++i)
            layout.selections.append(make_selection(SHAPE_SQUARE, i % 100, i / 100, 1, 1));
        QCOMPARE(parse_layout(serialize_layout(layout)).selections.size(), MAX_LAYOUT_SELECTIONS);
    }

    void bad_files_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("reason");
        // A folder and /dev/zero are both refused as not regular files. large.json is valid JSON
        // one byte over MAX_LAYOUT_FILE_BYTES.
        QTest::newRow("missing") << QStringLiteral("none.json") << QStringLiteral("文件不存在");
        QTest::newRow("folder") << QStringLiteral("folder") << QStringLiteral("不是普通文件");
        QTest::newRow("too large") << QStringLiteral("large.json")
                                   << QStringLiteral("文件过大 (16777217 字节，最多 16777216 字节)");
        QTest::newRow("device") << QStringLiteral("/dev/zero") << QStringLiteral("不是普通文件");
    }

    void bad_files()
    {
        QFETCH(QString, name);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("folder")));
        if (name == QLatin1String("large.json")) {
            // Valid JSON that is one byte too long: the size alone refuses it.
            QByteArray large = js("{'format': 'quillane-layout', 'version': 1, 'image': {'width': 1, "
                                  "'height': 1}, 'selections': [], 'pad': '");
            // The header, then the x padding, then the two closing bytes "} make
            // MAX_LAYOUT_FILE_BYTES + 1 bytes in all. The next line checks that sum.
            large += QByteArray(int(MAX_LAYOUT_FILE_BYTES) - large.size() - 1, 'x') + "\"}";
            QCOMPARE(large.size(), int(MAX_LAYOUT_FILE_BYTES) + 1);
            QVERIFY(write_file_bytes(dir.filePath(name), large));
        }

        // Absolute names such as /dev/zero are used as they are. The others go inside the
        // temporary folder.
        const QString path = name.startsWith(QLatin1Char('/')) ? name : dir.filePath(name);
        try {
            read_layout_file(path);
            QFAIL("accepted");
        } catch (const AppError& e) {
            QCOMPARE(e.text(), QStringLiteral("无法载入布局 %1: %2").arg(path, reason));
        }
    }

    void largest_file_is_read()
    {
        QTemporaryDir dir;
        QByteArray bytes = js("{'format': 'quillane-layout', 'version': 1, 'image': {'width': 1, 'height': "
                              "1}, 'selections': [], 'pad': '");
        // Subtracting 2 for the closing bytes makes the file exactly MAX_LAYOUT_FILE_BYTES, the
        // largest size accepted.
        bytes += QByteArray(int(MAX_LAYOUT_FILE_BYTES) - bytes.size() - 2, 'x') + "\"}";
        QCOMPARE(bytes.size(), int(MAX_LAYOUT_FILE_BYTES));
        const QString path = dir.filePath(QStringLiteral("max.json"));
        QVERIFY(write_file_bytes(path, bytes));
        QCOMPARE(read_layout_file(path).image_size, QSize(1, 1));
    }

    void failed_save_keeps_the_earlier_file()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("layout.json"));
        Layout small;
        small.image_size = QSize(10, 10);
        small.selections = {make_selection(SHAPE_RECT, 1, 1, 2, 2)};
        write_layout_file(path, small);
        const QByteArray before = read_file_bytes(path);

        // A larger layout under a file-size limit smaller than it.
        const int status = run_with_file_size_limit(before.size() + 100, [&] {
            Layout big = awkward_layout();
            try {
                write_layout_file(path, big);
                return 1;
            } catch (const AppError& e) {
                const bool named = e.text().startsWith(QStringLiteral("无法保存布局 %1: ").arg(path));
                return named ? 0 : 2;
            }
        });
        QCOMPARE(status, 0);
        // The earlier file keeps its bytes, and no temporary file is left beside it.
        QCOMPARE(read_file_bytes(path), before);
        QCOMPARE(files_under(dir.path()), QStringList{QStringLiteral("layout.json")});
    }

    void save_into_missing_folder_fails()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("missing/layout.json"));
        try {
            write_layout_file(path, awkward_layout());
            QFAIL("saved");
        } catch (const AppError& e) {
            QVERIFY2(e.text().startsWith(QStringLiteral("无法保存布局 %1: ").arg(path)),
                     qPrintable(e.text()));
        }
        // A failed save creates nothing, not even the missing folder.
        QVERIFY(files_under(dir.path()).isEmpty());
    }

    void unsaveable_layout_is_refused()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("layout.json"));
        Layout layout = awkward_layout();
        // A NaN width is refused at save time, with a message naming selection 2's width, and no
        // file appears.
        layout.selections[1].width = std::numeric_limits<double>::quiet_NaN();
        try {
            write_layout_file(path, layout);
            QFAIL("saved");
        } catch (const AppError& e) {
            QCOMPARE(e.text(), QStringLiteral("无法保存布局 %1: 第 2 个选区的 width 不是数字").arg(path));
        }
        QVERIFY(!QFileInfo::exists(path));
    }

    // The region a selection exports, through a layout and back, cuts the
    // same pixels as the selection itself, also after a resize from the left
    // or top side moved its rectangle off (0, 0).
    void layout_cut_equals_selection_cut_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QPointF>("pos");
        QTest::addColumn<QRectF>("rect");
        QTest::addColumn<int>("radius");
        QTest::newRow("plain") << SHAPE_RECT << QPointF(10.6, 20.2) << QRectF(0, 0, 99.9, 50.5) << 0;
        QTest::newRow("resized from the left")
            << SHAPE_RECT << QPointF(30.25, 4.5) << QRectF(-12.75, 3.5, 40.7, 20.1) << 4;
        QTest::newRow("negative") << SHAPE_SQUARE << QPointF(-2.7, -0.3) << QRectF(-1.2, 0, 33.3, 33.3) << 9;
        QTest::newRow("circle past the edge")
            << SHAPE_CIRCLE << QPointF(100, 60) << QRectF(1.5, -2.5, 50, 50) << 0;
        QTest::newRow("thirds") << SHAPE_RECT << QPointF(1.0 / 3, 2.0 / 3)
                                << QRectF(1.0 / 3, 0.1, 25.0 / 3, 9.7) << 2;
    }

    // Cuts made from a selection loaded back from a layout must match cuts made from the item's
    // own box. crop_box joins the position with the item's rectangle, and make_selection rebuilds
    // a selection from that integer box. The raster's channel values follow (x * 7 + y * 3) % 256,
    // so any offset between the two cuts shows in the pixels.
    void layout_cut_equals_selection_cut()
    {
        QFETCH(QString, type);
        QFETCH(QPointF, pos);
        QFETCH(QRectF, rect);
        QFETCH(int, radius);
        const QImage raster = pattern_image(120, 80, [](int x, int y) { return (x * 7 + y * 3) % 256; });
        const Selection original = selection_at(pos, rect, type, radius);
        Layout layout;
        layout.image_size = raster.size();
        layout.selections = {original};
        const Layout loaded = parse_layout(serialize_layout(layout));
        // The box the item itself is cut from: its position plus its rectangle.
        const QRect box = crop_box(pos, rect);
        const QImage expected = cut_selection(raster, make_selection(type, box.x(), box.y(), box.width(), box.height(), radius));
        QVERIFY(same_pixels(cut_selection(raster, loaded.selections.at(0)), expected));
    }

    void size_policies_data()
    {
        // Each row gives the source image size, the policy, whether a selection is produced, and
        // the part of the source the cut must show.
        QTest::addColumn<QSize>("source");
        QTest::addColumn<SizePolicy>("policy");
        QTest::addColumn<bool>("cut");
        QTest::addColumn<QRect>("box"); // what the cut shows of the source; parts outside are transparent
        // The layout's image is 8 x 6; the region is (2, 1) 4 x 2.
        QTest::newRow("same size, place") << QSize(8, 6) << SizePolicy::Place << true << QRect(2, 1, 4, 2);
        QTest::newRow("same size, scale") << QSize(8, 6) << SizePolicy::Scale << true << QRect(2, 1, 4, 2);
        QTest::newRow("same size, skip") << QSize(8, 6) << SizePolicy::Skip << true << QRect(2, 1, 4, 2);
        QTest::newRow("double, place") << QSize(16, 12) << SizePolicy::Place << true << QRect(2, 1, 4, 2);
        // Scale multiplies by 16/8 and 12/6, so the region (2, 1) 4 x 2 becomes (4, 2) 8 x 4. In
        // "wider", the factors 3 and 1 give (6, 1) 12 x 2.
        QTest::newRow("double, scale") << QSize(16, 12) << SizePolicy::Scale << true << QRect(4, 2, 8, 4);
        // Skip produces no selection when the size differs, so nothing is cut.
        QTest::newRow("double, skip") << QSize(16, 12) << SizePolicy::Skip << false << QRect();
        QTest::newRow("wider, scale") << QSize(24, 6) << SizePolicy::Scale << true << QRect(6, 1, 12, 2);
        // Place keeps the region as it is, so in a 4 x 3 image it reaches past the edges, and the
        // cut is transparent there.
        QTest::newRow("smaller, place") << QSize(4, 3) << SizePolicy::Place << true << QRect(2, 1, 4, 2);
        // Scaling by one half gives x 1, width 2, height 1 and y 0.5. The expected box starts at
        // row 0.
        QTest::newRow("half, scale") << QSize(4, 3) << SizePolicy::Scale << true << QRect(1, 0, 2, 1);
    }

    void size_policies()
    {
        QFETCH(QSize, source);
        QFETCH(SizePolicy, policy);
        QFETCH(bool, cut);
        QFETCH(QRect, box);
        Layout layout;
        layout.image_size = QSize(8, 6);
        layout.selections = {make_selection(SHAPE_RECT, 2, 1, 4, 2)};
        const auto fitted = fit_layout(layout, source, policy);
        QCOMPARE(fitted.has_value(), cut);
        if (!cut)
            return;
        const QImage raster = pattern_image(source.width(), source.height());
        const QImage piece = cut_selection(raster, fitted->at(0));
        QCOMPARE(piece.size(), box.size());
        // Every pixel of the piece is compared with the source at the box offset, or with
        // transparent black outside the source.
        for (int y = 0; y < box.height(); ++y) {
            for (int x = 0; x < box.width(); ++x) {
                const QPoint at(box.x() + x, box.y() + y);
                const QRgb expected = raster.rect().contains(at) ? raster.pixel(at) : qRgba(0, 0, 0, 0);
                QCOMPARE(piece.pixel(x, y), expected);
            }
        }
    }

    // Example for the square row: the factors are 3 and 2, and the smaller one, 2, keeps it square
    // at 40 x 40. Its centre (20, 15) moves to (60, 30), so x is 60 - 20 = 40 and y is 30 - 20 =
    // 10.
    void scaled_regions_data()
    {
        QTest::addColumn<Selection>("selection");
        QTest::addColumn<QSize>("to");
        QTest::addColumn<Selection>("expected");
        // From a 100 x 50 image.
        QTest::newRow("rectangle follows both axes")
            << make_selection(SHAPE_RECT, 10, 5, 20, 10, 0) << QSize(300, 100)
            << make_selection(SHAPE_RECT, 30, 10, 60, 20, 0);
        QTest::newRow("square keeps its aspect and centre")
            << make_selection(SHAPE_SQUARE, 10, 5, 20, 20, 0) << QSize(300, 100)
            << make_selection(SHAPE_SQUARE, 40, 10, 40, 40, 0);
        // Factors 1 and 4, and the smaller one keeps 20 x 20. The centre (50, 20) moves to (50,
        // 80), so y is 70, and the radius stays 5.
        QTest::newRow("circle keeps its aspect and centre")
            << make_selection(SHAPE_CIRCLE, 40, 10, 20, 20, 5) << QSize(100, 200)
            << make_selection(SHAPE_CIRCLE, 40, 70, 20, 20, 5);
        QTest::newRow("square, same aspect") << make_selection(SHAPE_SQUARE, 1.5, 2.5, 10, 10, 4) << QSize(300, 150)
                                             << make_selection(SHAPE_SQUARE, 4.5, 7.5, 30, 30, 12);
        // Factors 1.5 and 1.3 give 75 x 26. The radius uses the smaller factor, 5 * 1.3 = 6.5,
        // rounded to 7.
        QTest::newRow("radius by the smaller factor, rounded")
            << make_selection(SHAPE_RECT, 0, 0, 50, 20, 5) << QSize(150, 65) << make_selection(SHAPE_RECT, 0, 0, 75, 26, 7);
        // Factor 0.1 would make the radius 0.1, which rounds to 0. A radius that was non-zero
        // stays at 1.
        QTest::newRow("rounded corner stays rounded")
            << make_selection(SHAPE_RECT, 0, 0, 50, 20, 1) << QSize(10, 5) << make_selection(SHAPE_RECT, 0, 0, 5, 2, 1);
        // 2 x 3 at factor 0.1 would be 0.2 x 0.3. Both sides are raised to 1, and the position
        // scales to (5, 2.5).
        QTest::newRow("never below one pixel")
            << make_selection(SHAPE_RECT, 50, 25, 2, 3, 0) << QSize(10, 5) << make_selection(SHAPE_RECT, 5, 2.5, 1, 1, 0);
    }

    void scaled_regions()
    {
        QFETCH(Selection, selection);
        QFETCH(QSize, to);
        QFETCH(Selection, expected);
        const Selection scaled = scale_layout_selection(selection, QSize(100, 50), to);
        QCOMPARE(scaled.shape_type, expected.shape_type);
        QCOMPARE(scaled.x, expected.x);
        QCOMPARE(scaled.y, expected.y);
        QCOMPARE(scaled.width, expected.width);
        QCOMPARE(scaled.height, expected.height);
        QCOMPARE(scaled.corner_radius, expected.corner_radius);
    }

    void type_names_data()
    {
        QTest::addColumn<QString>("shape_type");
        QTest::addColumn<QString>("name");
        QTest::newRow("square") << SHAPE_SQUARE << QStringLiteral("square");
        QTest::newRow("rectangle") << SHAPE_RECT << QStringLiteral("rectangle");
        QTest::newRow("circle") << SHAPE_CIRCLE << QStringLiteral("circle");
    }

    void type_names()
    {
        QFETCH(QString, shape_type);
        QFETCH(QString, name);
        QCOMPARE(shape_name(shape_type), name);
        QCOMPARE(shape_type_from_name(name), shape_type);
        // Names are lower-case English only. The upper-case form maps to an empty type.
        QVERIFY(shape_type_from_name(name.toUpper()).isEmpty());
    }
};

QTEST_MAIN(TestLayout)
#include "tst_layout.moc"
