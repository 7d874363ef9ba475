// Naming templates, selection names and the generators' name patterns:
// every token, zero padding, subfolders, the refusals of a template and of a
// cut's name (each with its message), the run-wide clash check, and the
// default templates giving exactly the names the window and the batch give
// without a template.

#include "batch_plan.h"
#include "errors.h"
#include "file_names.h"
#include "grid.h"
#include "name_template.h"
#include "selection_name.h"
#include "shapes.h"

#include <QtTest>

#include <algorithm>
#include <limits>

namespace {

// A fixed run time, so every {date}, {time} and {timestamp} renders the same text on each run. Its
// hour, minute and second are below ten, so the rows below also check that the time text keeps its
// leading zeros.
const QDateTime RUN_TIME(QDate(2026, 1, 31), QTime(9, 5, 7));

// One cut's values, shared by most tests. The stem holds a blank and Chinese, and the box has a
// negative y. The padded-box row relies on that: {y:04} of -3 gives "-003", because the sign
// counts toward the width.
NameValues sample_values()
{
    NameValues values;
    values.prefix = QStringLiteral("Zentrobel");
    values.stem = QStringLiteral("扫描 01");
    values.n = 7;
    values.name = QStringLiteral("签名");
    values.shape = QStringLiteral("rectangle");
    values.box = QRect(12, -3, 640, 48);
    // The time texts come from run_time_of on the same RUN_TIME, so the expected strings in the
    // rows depend only on that constant.
    values.time = run_time_of(RUN_TIME);
    return values;
}

// The message of the AppError fn throws; empty when it throws none.
template <class Fn>
QString refusal(Fn&& fn)
{
    // Only AppError is caught. Any other exception escapes and fails the test. A normal return
    // gives an empty string, so rows expecting "" assert that the call was accepted.
    try {
        fn();
    } catch (const AppError& e) {
        return e.text();
    }
    return QString();
}

// Each Latin-1 letter is one UTF-8 byte, so the character count equals the byte count. By
// contrast, QChar(0x8868), used below, takes three UTF-8 bytes, so 85 of them make 255 bytes.
QString utf8_of_bytes(int bytes, char c = 'a')
{
    return QString(bytes, QLatin1Char(c));
}

// An absolute folder path of 4267 bytes: 17 folders of 250 bytes.
QString deep_folder()
{
    // Each pass adds "/" plus 250 bytes, which is 251 bytes. Seventeen passes give 4267 bytes,
    // already past the path limit before any file name is added.
    QString folder;
    for (int i = 0; i < 17; ++i)
        folder += QLatin1Char('/') + utf8_of_bytes(250, 'd');
    return folder;
}

} // namespace

class TestNameTemplate : public QObject
{
    Q_OBJECT

private slots:
    void tokens_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("prefix") << "{prefix}" << "Zentrobel";
        QTest::newRow("stem") << "{stem}" << "扫描 01";
        QTest::newRow("n") << "{n}" << "7";
        // The width is a minimum, not a cap: {n:01} of 7 stays "7", and {n:09} pads to nine
        // digits.
        QTest::newRow("n:03") << "{n:03}" << "007";
        QTest::newRow("n:01") << "{n:01}" << "7";
        QTest::newRow("n:09") << "{n:09}" << "000000007";
        QTest::newRow("name") << "{name}" << "签名";
        QTest::newRow("shape") << "{shape}" << "rectangle";
        QTest::newRow("box") << "{x}_{y}_{w}x{h}" << "12_-3_640x48";
        QTest::newRow("padded box, the sign counted") << "{x:04}_{y:04}_{w:02}" << "0012_-003_640";
        QTest::newRow("date") << "{date}" << "20260131";
        QTest::newRow("time") << "{time}" << "090507";
        QTest::newRow("timestamp") << "{timestamp}" << "20260131090507";
        QTest::newRow("date and time") << "{date}{time}" << "20260131090507";
        // "{{" is a literal "{", then {n} renders 7, then "}}" is a literal "}", which gives
        // "{7}".
        QTest::newRow("literal braces") << "{{{n}}}" << "{7}";
        // The doubled braces are escapes whatever their order, so a "}}" before any "{" is not
        // treated as a stray closing brace.
        QTest::newRow("closing before opening") << "a}}b{{c" << "a}b{c";
        QTest::newRow("one folder per name") << "{name}/{stem}" << "签名/扫描 01";
        QTest::newRow("nested folders") << "out/{shape}/{name}/{stem}_{n:03}" << "out/rectangle/签名/扫描 01_007";
        QTest::newRow("chinese literal") << "标签-{n}" << "标签-7";
        // Dots are refused only when a whole segment is "." or ".."; "..7", "a..b" and ".签名" are
        // ordinary segment text.
        QTest::newRow("dots inside a segment") << "..{n}/a..b/.{name}" << "..7/a..b/.签名";
        QTest::newRow("everything") << "{prefix}_{stem}_{n}_{name}_{shape}_{x}_{y}_{w}_{h}_{date}_{time}_{timestamp}"
                                    << "Zentrobel_扫描 01_7_签名_rectangle_12_-3_640_48_20260131_090507_20260131090507";
    }

    void tokens()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        // parse keeps the text as written. output_path adds "." plus the extension to the rendered
        // text and changes nothing else for these rows.
        const NameTemplate name_template = NameTemplate::parse(text);
        QCOMPARE(name_template.text(), text);
        QCOMPARE(name_template.render(sample_values()), expected);
        QCOMPARE(name_template.output_path(sample_values(), QStringLiteral("png")), expected + QStringLiteral(".png"));
        QCOMPARE(name_template.output_path(sample_values(), QStringLiteral("webp")), expected + QStringLiteral(".webp"));
    }

    void uses_tokens()
    {
        // "{{stem}}" is an escaped literal, so uses() must report stem as absent even though its
        // letters appear in the text.
        const NameTemplate name_template = NameTemplate::parse(QStringLiteral("{name}/{n:03}_{{stem}}"));
        QVERIFY(name_template.uses(QStringLiteral("name")));
        QVERIFY(name_template.uses(QStringLiteral("n")));
        QVERIFY(!name_template.uses(QStringLiteral("stem")));
    }

    void refused_templates_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        // The list of available tokens ends every unknown-token message. It shows the padded form
        // only as {n:03}.
        const QString known = QStringLiteral(
            "(可用: {prefix} {stem} {n} {n:03} {name} {shape} {x} {y} {w} {h} {date} {time} {timestamp})");
        QTest::newRow("empty") << "" << "命名模板为空";
        QTest::newRow("unknown token") << "{stem}_{foo}" << "命名模板中有未知的占位符 {foo} " + known;
        // Token names are compared exactly. Case, an empty name and blanks around the name all
        // make a token unknown rather than being trimmed or folded.
        QTest::newRow("tokens are case-sensitive") << "{N}" << "命名模板中有未知的占位符 {N} " + known;
        QTest::newRow("empty braces") << "a{}" << "命名模板中有未知的占位符 {} " + known;
        QTest::newRow("blank inside") << "{ n }" << "命名模板中有未知的占位符 { n } " + known;
        // Positions are counted from 1. In "a{n{stem}}" the brace blamed is the first one, at
        // position 2, because another "{" opens before any "}" closes it.
        QTest::newRow("unclosed") << "{n"
                                  << "命名模板中第 1 个字符 \"{\" 没有配对的 \"}\" (花括号本身写作 {{ 和 }})";
        QTest::newRow("nested") << "a{n{stem}}"
                                << "命名模板中第 2 个字符 \"{\" 没有配对的 \"}\" (花括号本身写作 {{ 和 }})";
        QTest::newRow("lone closing") << "n}_x"
                                      << "命名模板中第 2 个字符 \"}\" 没有配对的 \"{\" (花括号本身写作 {{ 和 }})";
        // In "{n}}}}" the token closes at character 3, and characters 4 and 5 form the "}}"
        // escape. That leaves the "}" at character 6 unmatched.
        QTest::newRow("triple closing") << "{n}}}}"
                                        << "命名模板中第 6 个字符 \"}\" 没有配对的 \"{\" (花括号本身写作 {{ 和 }})";
        // A width must start with a zero and lie from 1 to 9. So "3" lacks the zero, "010" is 10,
        // "00" is 0 and an empty width is refused. The hint uses the token's own name, as in
        // {x:03}.
        QTest::newRow("width without zero") << "{n:3}" << "命名模板中的占位符 {n:3} 无效: 补零写作 {n:03}，宽度 1 到 9";
        QTest::newRow("width 10") << "{n:010}" << "命名模板中的占位符 {n:010} 无效: 补零写作 {n:03}，宽度 1 到 9";
        QTest::newRow("width 0") << "{x:00}" << "命名模板中的占位符 {x:00} 无效: 补零写作 {x:03}，宽度 1 到 9";
        QTest::newRow("empty width") << "{n:}" << "命名模板中的占位符 {n:} 无效: 补零写作 {n:03}，宽度 1 到 9";
        // Padding is refused on text tokens. An unknown token with a width is reported as unknown,
        // not as an invalid width.
        QTest::newRow("padded text") << "{stem:03}"
                                     << "命名模板中的占位符 {stem:03} 无效: 只有 {n} {x} {y} {w} {h} 可以补零";
        QTest::newRow("unknown padded") << "{m:03}" << "命名模板中有未知的占位符 {m:03} " + known;
        // The template text is checked for paths that leave the output folder, for empty segments,
        // for backslashes, for the characters Windows refuses and for control characters, which
        // are reported by their U+ code.
        QTest::newRow("absolute") << "/out/{n}" << "命名模板不能以 / 开头 (绝对路径会离开输出文件夹)";
        QTest::newRow("parent") << "../{n}" << "命名模板中不能有 \"..\" 一段 (会离开输出文件夹)";
        QTest::newRow("parent inside") << "a/../{n}" << "命名模板中不能有 \"..\" 一段 (会离开输出文件夹)";
        QTest::newRow("parent at the end") << "{n}/.." << "命名模板中不能有 \"..\" 一段 (会离开输出文件夹)";
        QTest::newRow("current") << "./{n}" << "命名模板中不能有 \".\" 一段 (会离开输出文件夹)";
        QTest::newRow("double slash") << "a//{n}" << "命名模板中有空的一段 (连续的 / 或以 / 结尾)";
        QTest::newRow("trailing slash") << "{name}/" << "命名模板中有空的一段 (连续的 / 或以 / 结尾)";
        QTest::newRow("backslash") << "a\\{n}" << "命名模板中不能有字符 \"\\\" (文件夹用 / 分隔)";
        // The colon is refused in the template text, yet the accepted_cuts rows let a prefix value
        // carry one. The template's own text is held to a stricter rule than the values put into
        // it.
        QTest::newRow("colon") << "C:{n}" << "命名模板中不能有字符 \":\"";
        QTest::newRow("star") << "{n}*" << "命名模板中不能有字符 \"*\"";
        QTest::newRow("question mark") << "{n}?" << "命名模板中不能有字符 \"?\"";
        QTest::newRow("quote") << "\"{n}\"" << "命名模板中不能有字符 \"\"\"";
        QTest::newRow("less than") << "<{n}" << "命名模板中不能有字符 \"<\"";
        QTest::newRow("greater than") << "{n}>" << "命名模板中不能有字符 \">\"";
        QTest::newRow("bar") << "{n}|" << "命名模板中不能有字符 \"|\"";
        QTest::newRow("tab") << "{n}\tx" << "命名模板中不能有字符 U+0009";
        QTest::newRow("line end") << "{n}\n" << "命名模板中不能有字符 U+000A";
        QTest::newRow("delete") << QStringLiteral("{n}\x7f") << "命名模板中不能有字符 U+007F";
    }

    void refused_templates()
    {
        QFETCH(QString, text);
        QFETCH(QString, message);
        QCOMPARE(refusal([&] { NameTemplate::parse(text); }), message);
    }

    // Values the window and the batch have always written as they are.
    void accepted_cuts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("expected");
        QTest::newRow("prefix with a colon") << "{prefix}_{n}" << "prefix" << "a:b" << "a:b_7.png";
        QTest::newRow("prefix with blanks") << "{prefix}_{n}" << "prefix" << " a " << " a _7.png";
        QTest::newRow("empty prefix") << "{prefix}_{n}" << "prefix" << "" << "_7.png";
        QTest::newRow("stem with a tab") << "{stem}_{n}" << "stem" << "a\tb" << "a\tb_7.png";
        QTest::newRow("stem with a question mark") << "{stem}_{n}" << "stem" << "a?" << "a?_7.png";
        QTest::newRow("stem of dots") << "{stem}/{n}" << "stem" << "..." << ".../7.png";
        QTest::newRow("name of 255 bytes") << "{name}/{n}" << "name" << QString(85, QChar(0x8868))
                                           << QString(85, QChar(0x8868)) + "/7.png";
        QTest::newRow("name with a tilde") << "{name}" << "name" << "~签名~" << "~签名~.png";
        // 251 bytes plus ".png" is a 255-byte file name, exactly at the limit. The refused row
        // below uses 252 bytes.
        QTest::newRow("file name of 255 bytes") << "{stem}" << "stem" << utf8_of_bytes(251) << utf8_of_bytes(251) + ".png";
    }

    void accepted_cuts()
    {
        QFETCH(QString, text);
        QFETCH(QString, field);
        QFETCH(QString, value);
        QFETCH(QString, expected);
        NameValues values = sample_values();
        (field == "prefix" ? values.prefix : field == "stem" ? values.stem : values.name) = value;
        QCOMPARE(NameTemplate::parse(text).output_path(values, QStringLiteral("png")), expected);
    }

    // Messages start with the source path when one is set, then the cut number (7, from
    // sample_values). The selection's name follows in quotes when it is not empty.
    void refused_cuts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("out_dir");
        QTest::addColumn<QString>("message");
        // An empty name that fills a whole segment is blamed on the name. The message says folder
        // or file according to where that segment sits in the path.
        QTest::newRow("no name, folder")
            << "{name}/{stem}" << "name" << "" << "" << ""
            << "第 7 个选区没有名称，命名模板 \"{name}/{stem}\" 会得到空的文件夹名";
        QTest::newRow("no name, file") << "out/{name}" << "name" << "" << "" << ""
                                       << "第 7 个选区没有名称，命名模板 \"out/{name}\" 会得到空的文件名";
        QTest::newRow("no name, in a batch")
            << "{name}/{stem}" << "name" << "" << "/p/a.png" << ""
            << "/p/a.png 的第 7 个选区没有名称，命名模板 \"{name}/{stem}\" 会得到空的文件夹名";
        // An empty stem is not blamed on the name. The message quotes the rendered path, "/7",
        // with no extension, whereas the dot-segment rows below quote it with ".png".
        QTest::newRow("no stem in the window")
            << "{stem}/{n}" << "stem" << "" << "" << ""
            << "第 7 个选区 \"签名\" 的文件名 \"/7\" 中有空的文件夹名";
        QTest::newRow("name ..") << "{name}/{n}" << "name" << ".." << "" << ""
                                 << "第 7 个选区 \"..\" 的文件名 \"../7.png\" 中有 \"..\" 一段，会离开输出文件夹";
        QTest::newRow("name .") << "{name}/{n}" << "name" << "." << "" << ""
                                << "第 7 个选区 \".\" 的文件名 \"./7.png\" 中有 \".\" 一段，会离开输出文件夹";
        // The name is refused for ":" and "\" in output_path, even though selection_name_problem
        // accepts those characters (see the selection_names rows). A prefix with a colon is also
        // accepted.
        QTest::newRow("name with a colon")
            << "{name}_{n}" << "name" << "a:b" << "" << ""
            << "第 7 个选区 \"a:b\" 的名称含有字符 \":\"，不能用在文件名中";
        QTest::newRow("name with a backslash")
            << "{name}" << "name" << "a\\b" << "/p/x.png" << ""
            << "/p/x.png 的第 7 个选区 \"a\\b\" 的名称含有字符 \"\\\"，不能用在文件名中";
        // A slash in any token's value is refused, naming the token and the value. Rendering it
        // would otherwise create an extra folder.
        QTest::newRow("name with a slash")
            << "{name}" << "name" << "a/b" << "" << ""
            << "第 7 个选区 \"a/b\" 的 {name} 的值 \"a/b\" 含有 /，不能用在文件名中";
        QTest::newRow("prefix with a slash")
            << "{prefix}_{n:03}" << "prefix" << "a/b" << "" << ""
            << "第 7 个选区 \"签名\" 的 {prefix} 的值 \"a/b\" 含有 /，不能用在文件名中";
        QTest::newRow("prefix with NUL")
            << "{prefix}_{n}" << "prefix" << QString(QChar(0)) << "" << ""
            << "第 7 个选区 \"签名\" 的 {prefix} 的值 \"" + QString(QChar(0)) + "\" 含有 NUL，不能用在文件名中";
        // 252 bytes plus ".png" is 256 bytes. The message quotes only the first 40 characters of
        // the segment, followed by an ellipsis.
        QTest::newRow("file name of 256 bytes")
            << "{stem}" << "stem" << utf8_of_bytes(252) << "" << ""
            << "第 7 个选区 \"签名\" 的文件名中 \"" + utf8_of_bytes(40) + "…\" 一段有 256 字节，最多 255 字节";
        // 85 three-byte characters plus "a" make 256 bytes in the folder segment, one more than
        // the accepted 255-byte name above.
        QTest::newRow("folder of 256 bytes")
            << "{name}/{n}" << "name" << QString(85, QChar(0x8868)) + "a" << "" << ""
            << "第 7 个选区 \"" + QString(85, QChar(0x8868)) + "a\" 的文件名中 \"" + QString(40, QChar(0x8868))
                   + "…\" 一段有 256 字节，最多 255 字节";
        // The whole path is measured with the output folder: 4267 bytes of folder, one byte for
        // "/" and 7 for "abc.png" make 4275.
        const QString deep = deep_folder();
        QTest::newRow("path too long with the output folder")
            << "{stem}" << "stem" << "abc" << "" << deep
            << QStringLiteral("第 7 个选区 \"签名\" 的文件路径连同输出文件夹有 %1 字节，最多 4095 字节")
                   .arg(deep.size() + 1 + 7);
    }

    void refused_cuts()
    {
        QFETCH(QString, text);
        QFETCH(QString, field);
        QFETCH(QString, value);
        QFETCH(QString, source);
        QFETCH(QString, out_dir);
        QFETCH(QString, message);
        NameValues values = sample_values();
        (field == "prefix" ? values.prefix : field == "stem" ? values.stem : values.name) = value;
        // The source is set only here, because the message gains a source path prefix when it is
        // non-empty.
        values.source = source;
        QCOMPARE(refusal([&] { NameTemplate::parse(text).output_path(values, QStringLiteral("png"), out_dir); }),
                 message);
    }

    // The missing name is blamed only for the part it empties.
    void empty_part_without_the_name()
    {
        NameValues values = sample_values();
        values.name.clear();
        values.stem.clear();
        QCOMPARE(refusal([&] {
                     NameTemplate::parse(QStringLiteral("{name}_{n}/{stem}")).output_path(values, QStringLiteral("png"));
                 }),
                 QStringLiteral("第 7 个选区的文件名 \"_7/\" 中有空的文件名"));
        QCOMPARE(refusal([&] {
                     NameTemplate::parse(QStringLiteral("{stem}/{name}")).output_path(values, QStringLiteral("png"));
                 }),
                 QStringLiteral("第 7 个选区的文件名 \"/\" 中有空的文件夹名"));
    }

    // The folder is trimmed so that it plus "/" plus "abc.png" (8 bytes) is exactly at
    // MAX_OUTPUT_PATH_BYTES. One more byte of folder must be refused.
    void path_at_the_limit_is_accepted()
    {
        NameValues values = sample_values();
        values.stem = QStringLiteral("abc");
        const QString folder = deep_folder();
        // folder + "/" + "abc.png" is exactly the limit once the folder is trimmed to fit.
        const QString out_dir = folder.left(MAX_OUTPUT_PATH_BYTES - 8);
        // The returned path stays relative. The output folder is only measured, never prepended.
        QCOMPARE(NameTemplate::parse(QStringLiteral("{stem}")).output_path(values, QStringLiteral("png"), out_dir),
                 QStringLiteral("abc.png"));
        QVERIFY(!refusal([&] {
                     NameTemplate::parse(QStringLiteral("{stem}"))
                         .output_path(values, QStringLiteral("png"), out_dir + QStringLiteral("d"));
                 }).isEmpty());
    }

    // The window's single export: "{prefix}_{timestamp}_{n}" or, in the
    // prefix-only mode, "{prefix}_{n}", exactly as export_file_name() names it.
    void window_default_data()
    {
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QString>("mode");
        // The unknown mode string checks that the default template and export_file_name make the
        // same choice for a mode neither of them names.
        for (const QString& mode : {NAMING_WITH_DATETIME, NAMING_PREFIX_ONLY, QStringLiteral("something else")}) {
            // The prefixes include "{n}" and "100%" to show that a value is inserted as text and
            // never read as a token. The "." prefix is not refused as a dot segment because "_"
            // follows it in the same segment.
            for (const QString& prefix : {DEFAULT_FILE_PREFIX, QStringLiteral("中文 前缀"), QStringLiteral("a:b"),
                                          QStringLiteral(" x "), QStringLiteral("{n}"), QStringLiteral("100%"),
                                          QStringLiteral(".")})
                QTest::newRow(qPrintable(mode + " / " + prefix)) << prefix << mode;
        }
    }

    void window_default()
    {
        QFETCH(QString, prefix);
        QFETCH(QString, mode);
        const NameTemplate name_template = NameTemplate::parse(default_window_template(mode));
        QList<NameValues> cuts;
        QStringList expected;
        // Numbers up to 10000 check that the default template adds no zero padding that
        // export_file_name would not.
        for (int n : {1, 2, 12, 10000}) {
            NameValues values;
            values.prefix = prefix;
            values.n = n;
            values.shape = QStringLiteral("circle");
            values.time = run_time_of(RUN_TIME);
            cuts << values;
            // export_file_name receives the same run time, through export_timestamp, so both sides
            // see one timestamp.
            expected << export_file_name(prefix, export_timestamp(RUN_TIME), n, mode);
        }
        QCOMPARE(plan_output_paths(name_template, cuts, QStringLiteral("png"), QStringLiteral("/out")), expected);
    }

    // The batch: "{prefix}_{stem}_{n}", or "{stem}_{n}" without a prefix,
    // exactly as output_file_name() names it, same-name sources included.
    void batch_default_data()
    {
        QTest::addColumn<QString>("prefix");
        QTest::newRow("no prefix") << QString();
        QTest::newRow("prefix") << DEFAULT_FILE_PREFIX;
        QTest::newRow("prefix with a colon") << QStringLiteral("a:b");
    }

    void batch_default()
    {
        QFETCH(QString, prefix);
        // The sources include stems that repeat across folders, differ only in case, have several
        // dots, are hidden, have an empty base name, or look like numbered names ("a_1", "x~2").
        // output_stems decides what each stem becomes; the test only requires the template to
        // match output_file_name for those stems.
        QStringList sources = {QStringLiteral("/a/扫描.png"), QStringLiteral("/b/扫描.PNG"), QStringLiteral("/c/scan.tar.gz"),
                               QStringLiteral("/d/.hidden.png"), QStringLiteral("/e/a:b.jpg"), QStringLiteral("/f/a\tb.png"),
                               QStringLiteral("/g/x~2.png"), QStringLiteral("/h/X.png"), QStringLiteral("/i/x.png"),
                               QStringLiteral("/j/.png"), QStringLiteral("/k/a_1.png"), QStringLiteral("/l/a.png")};
        // Sorting fixes the order of the sources passed to output_stems, so each stem pairs with
        // the same source on every run.
        std::sort(sources.begin(), sources.end());
        const QStringList stems = output_stems(sources);
        const NameTemplate name_template = NameTemplate::parse(default_batch_template(prefix));
        QList<NameValues> cuts;
        QStringList expected;
        for (int i = 0; i < sources.size(); ++i) {
            for (int n = 1; n <= 12; ++n) {
                NameValues values;
                values.prefix = prefix;
                values.stem = stems.at(i);
                values.n = n;
                // Every other cut has a name. The default batch template has no {name}, so the
                // name must not change any file name.
                values.name = n % 2 ? QStringLiteral("签名") : QString();
                values.source = sources.at(i);
                values.time = run_time_of(RUN_TIME);
                cuts << values;
                expected << output_file_name(prefix, stems.at(i), n);
            }
        }
        // No output folder is passed here, unlike window_default, so the returned names are
        // checked on their own.
        QCOMPARE(plan_output_paths(name_template, cuts, QStringLiteral("png")), expected);
    }

    // The case: a layout naming three selections, "{name}/{stem}",
    // gives three folders with one file per source each.
    void one_folder_per_name()
    {
        const NameTemplate name_template = NameTemplate::parse(QStringLiteral("{name}/{stem}"));
        QList<NameValues> cuts;
        for (const QString& stem : {QStringLiteral("表1"), QStringLiteral("表2")}) {
            // n restarts for each source, so n repeats across sources. The paths still do not
            // clash because each name and stem pair is distinct.
            int n = 0;
            for (const QString& name : {QStringLiteral("签名"), QStringLiteral("日期"), QStringLiteral("印章")}) {
                NameValues values = sample_values();
                values.stem = stem;
                values.n = ++n;
                values.name = name;
                values.source = "/in/" + stem + ".png";
                cuts << values;
            }
        }
        QCOMPARE(plan_output_paths(name_template, cuts, QStringLiteral("png")),
                 (QStringList{"签名/表1.png", "日期/表1.png", "印章/表1.png", "签名/表2.png", "日期/表2.png",
                              "印章/表2.png"}));
    }

    void clashes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("sources");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("message");
        // With empty sources there is no source prefix. Cuts 1 and 5 share both the name and the
        // sample stem, so they render the same path. The hint about {n} is added because the
        // template lacks it.
        QTest::newRow("one image, two selections of one name")
            << "{name}/{stem}" << QStringList{"", "", "", "", ""}
            << QStringList{"签名", "日期", "x", "y", "签名"}
            << "第 1 个选区 \"签名\" 与第 5 个选区 \"签名\" 的文件名相同: 签名/扫描 01.png (命名模板中没有 {n})";
        QTest::newRow("two sources, no stem")
            << "{name}" << QStringList{"/p/a.png", "/p/b.png"} << QStringList{"签名", "签名"}
            << "/p/a.png 的第 1 个选区 \"签名\" 与 /p/b.png 的第 2 个选区 \"签名\" 的文件名相同: 签名.png "
               "(命名模板中没有 {n})";
        // Names differing only in letter case are refused with their own message that quotes both
        // file names, because the files would collide where case is ignored.
        QTest::newRow("letter case")
            << "{name}" << QStringList{"", ""} << QStringList{"Sig", "sIG"}
            << "第 1 个选区 \"Sig\" 的文件名 \"Sig.png\" 与第 2 个选区 \"sIG\" 的文件名 \"sIG.png\" 只有大小写不同 "
               "(命名模板中没有 {n})";
        QTest::newRow("fixed text") << "signature" << QStringList{"", ""} << QStringList{"", ""}
                                    << "第 1 个选区与第 2 个选区的文件名相同: signature.png (命名模板中没有 {n})";
        // {n} makes every path distinct, so an empty message asserts that plan_output_paths
        // accepts the cuts.
        QTest::newRow("with {n}, the hint is not given")
            << "{n:01}{shape}" << QStringList{"", ""} << QStringList{"", ""} << "";
    }

    void clashes()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, sources);
        QFETCH(QStringList, names);
        QFETCH(QString, message);
        QList<NameValues> cuts;
        // n is set to the cut's position plus one, so the numbers in the messages are 1-based
        // positions in the list.
        for (int i = 0; i < names.size(); ++i) {
            NameValues values = sample_values();
            values.n = i + 1;
            values.name = names.at(i);
            values.source = sources.at(i);
            cuts << values;
        }
        QCOMPARE(refusal([&] { plan_output_paths(NameTemplate::parse(text), cuts, QStringLiteral("png")); }),
                 message);
    }

    void numbers_that_only_look_alike_do_not_clash()
    {
        // {n}{shape}: 1 + "1circle" would clash with 11 + "circle" only if
        // the shape could hold digits; and "{n:01}" never merges numbers.
        NameValues a = sample_values();
        a.n = 1;
        NameValues b = sample_values();
        b.n = 11;
        const QStringList paths =
            plan_output_paths(NameTemplate::parse(QStringLiteral("{n}_{shape}")), {a, b}, QStringLiteral("png"));
        // The "_" separates the number from the shape, so 1 and 11 render to distinct paths.
        QCOMPARE(paths, (QStringList{"1_rectangle.png", "11_rectangle.png"}));
    }

    void file_and_folder_of_one_name()
    {
        const NameTemplate name_template = NameTemplate::parse(QStringLiteral("{name}/{n}"));
        NameValues first = sample_values();
        first.n = 1;
        NameValues second = sample_values();
        second.n = 2;
        {
            // RunNames records both the files and the folders each added path needs. A file name
            // that matches a folder already in use, compared without case, is refused, and so is
            // the reverse.
            RunNames names(name_template);
            names.add(QStringLiteral("签名.png/1.png"), first);
            // "签名.png/1.png" needs the folder "签名.png". The later file "签名.PNG" matches it when
            // case is ignored, so it is refused and the earlier cut is named.
            QCOMPARE(refusal([&] { names.add(QStringLiteral("签名.PNG"), second); }),
                     QStringLiteral("第 2 个选区 \"签名\" 的文件 \"签名.PNG\" 与第 1 个选区 \"签名\" 要用的文件夹同名"));
        }
        {
            RunNames names(name_template);
            names.add(QStringLiteral("a/b.png"), first);
            QCOMPARE(refusal([&] { names.add(QStringLiteral("a/b.png/c/2.png"), second); }),
                     QStringLiteral("第 2 个选区 \"签名\" 要用的文件夹 \"a/b.png\" 与第 1 个选区 \"签名\" 的文件同名"));
            // The refused add recorded nothing. Two files sharing folder "a" are accepted, and
            // size() counts only the two accepted paths.
            names.add(QStringLiteral("a/c.png"), second);
            QCOMPARE(names.size(), 2);
        }
    }

    void run_time_texts()
    {
        // The date is year, month and day as eight digits, and the time is hours, minutes and
        // seconds as six. The timestamp is the date followed by the time, with no separator.
        const RunTime time = run_time_of(QDateTime(QDate(1999, 12, 31), QTime(23, 59, 58)));
        QCOMPARE(time.date, QStringLiteral("19991231"));
        QCOMPARE(time.time, QStringLiteral("235958"));
        QCOMPARE(time.timestamp, QStringLiteral("19991231235958"));
    }

    void padded_numbers_data()
    {
        QTest::addColumn<qint64>("value");
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << qint64(7) << 0 << "7";
        QTest::newRow("padded") << qint64(7) << 3 << "007";
        QTest::newRow("wider than the width") << qint64(12345) << 3 << "12345";
        // Zero is padded like any other number. With width 3, -5 gives "-05" because the sign
        // takes one of the three places. With width 1 the number is left as "-5".
        QTest::newRow("zero") << qint64(0) << 2 << "00";
        QTest::newRow("negative") << qint64(-5) << 3 << "-05";
        QTest::newRow("negative, no room") << qint64(-5) << 1 << "-5";
        // The smallest qint64 has no positive qint64 of the same size, so this row checks that it
        // still renders all its digits with the sign.
        QTest::newRow("smallest") << std::numeric_limits<qint64>::min() << 0 << "-9223372036854775808";
    }

    void padded_numbers()
    {
        QFETCH(qint64, value);
        QFETCH(int, width);
        QFETCH(QString, expected);
        QCOMPARE(padded_number(value, width), expected);
    }

    // An empty problem means the name is accepted. Windows characters and ".." pass here; they are
    // refused only when used in a path, in the refused_cuts rows.
    void selection_names_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("problem");
        QTest::newRow("empty is none") << "" << "";
        QTest::newRow("chinese") << "签名" << "";
        QTest::newRow("blanks around") << " a " << "";
        QTest::newRow("windows characters") << "a:b*c?\"<>|\\" << "";
        QTest::newRow("dots") << ".." << "";
        QTest::newRow("255 bytes") << QString(85, QChar(0x8868)) << "";
        QTest::newRow("slash") << "日期/签名" << "含有 /";
        QTest::newRow("line end") << "a\nb" << "含有控制字符 U+000A";
        QTest::newRow("tab only") << "\t" << "含有控制字符 U+0009";
        QTest::newRow("delete") << QStringLiteral("a\x7f") << "含有控制字符 U+007F";
        // U+0085 is a C1 control, reported like the C0 controls and DEL by its U+ code.
        QTest::newRow("C1 control") << QString(QChar(0x85)) << "含有控制字符 U+0085";
        QTest::newRow("256 bytes") << utf8_of_bytes(256) << "过长 (256 字节，最多 255 字节)";
        // 100 three-byte characters are 300 bytes. The message gives the actual byte count, not
        // the character count.
        QTest::newRow("300 bytes") << QString(100, QChar(0x8868)) << "过长 (300 字节，最多 255 字节)";
        QTest::newRow("blanks") << "   " << "只有空格";
        // Ideographic and no-break spaces count as blanks, so a name made only of them is refused
        // like one made of ASCII spaces.
        QTest::newRow("ideographic and no-break spaces") << QStringLiteral("\u3000\u00a0") << "只有空格";
    }

    void selection_names()
    {
        QFETCH(QString, text);
        QFETCH(QString, problem);
        QCOMPARE(selection_name_problem(text), problem);
        // selection_name_error puts the given selection number in front of the same problem text,
        // and gives an empty string when there is no problem.
        QCOMPARE(selection_name_error(text, 3), problem.isEmpty() ? QString() : "第 3 个选区的名称" + problem);
    }

    void name_patterns_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("grid");
        QTest::addColumn<QString>("expected"); // for n 12, row 2, column 3
        QTest::newRow("grid example") << GRID_NAME_PATTERN_EXAMPLE << true << "cell_2_3";
        QTest::newRow("region example") << REGION_NAME_PATTERN_EXAMPLE << false << "region_12";
        // {row} and {col} take widths like {n}. Row 2 and column 3 pad to "02" and "03", and n 12
        // to "0012".
        QTest::newRow("padded") << "cell_{row:02}_{col:02}_{n:04}" << true << "cell_02_03_0012";
        QTest::newRow("region padded") << "{n:03}" << false << "012";
        QTest::newRow("no tokens") << "签名" << true << "签名";
        QTest::newRow("empty") << "" << true << "";
        QTest::newRow("braces") << "{{{n}}}" << false << "{12}";
        // Windows characters pass in a pattern because a rendered name is checked only by
        // selection_name_problem, which allows them.
        QTest::newRow("windows characters") << "a:{n}?" << false << "a:12?";
    }

    void name_patterns()
    {
        QFETCH(QString, text);
        QFETCH(bool, grid);
        QFETCH(QString, expected);
        const NamePattern pattern = NamePattern::parse(text, grid ? NamePatternKind::Grid : NamePatternKind::Regions);
        QCOMPARE(pattern.text(), text);
        QCOMPARE(pattern.is_empty(), text.isEmpty());
        const QString name = pattern.render(12, 2, 3);
        QCOMPARE(name, expected);
        // Every pattern that parse accepts must render a name that selection_name_problem accepts.
        QCOMPARE(selection_name_problem(name), QString());
    }

    void refused_name_patterns_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("grid");
        QTest::addColumn<QString>("message");
        // Region patterns know only {n}, while grid patterns add {row} and {col}. Each message
        // lists the tokens of its kind.
        QTest::newRow("row in detection") << "region_{row}" << false
                                          << "名称模式中有未知的占位符 {row} (可用: {n} {n:03})";
        QTest::newRow("unknown in the grid") << "{name}" << true
                                             << "名称模式中有未知的占位符 {name} (可用: {row} {col} {n} {n:03})";
        QTest::newRow("slash") << "cell/{n}" << true << "名称模式含有 /";
        QTest::newRow("control") << "a\t{n}" << false << "名称模式含有控制字符 U+0009";
        QTest::newRow("blanks") << "   " << true << "名称模式只有空格";
        QTest::newRow("brace") << "cell_{row" << true
                               << "名称模式中第 6 个字符 \"{\" 没有配对的 \"}\" (花括号本身写作 {{ 和 }})";
        // The length check counts each token at its widest. 250 bytes plus 11 for {n} (an int can
        // render as "-2147483648", 11 characters) gives 261.
        QTest::newRow("too long") << utf8_of_bytes(250) + "{n}" << false
                                  << "名称模式过长 (生成的名称可达 261 字节，最多 255 字节)";
        QTest::newRow("padded width") << "{row:3}" << true
                                       << "名称模式中的占位符 {row:3} 无效: 补零写作 {row:03}，宽度 1 到 9";
    }

    void refused_name_patterns()
    {
        QFETCH(QString, text);
        QFETCH(bool, grid);
        QFETCH(QString, message);
        QCOMPARE(refusal([&] {
                     NamePattern::parse(text, grid ? NamePatternKind::Grid : NamePatternKind::Regions);
                 }),
                 message);
    }

    // The longest pattern parse accepts renders names within the limit for
    // the widest numbers.
    void longest_pattern_fits()
    {
        // 33 bytes are left for three tokens of up to 11 bytes each. Rendering all three with the
        // smallest int therefore reaches the 255-byte limit exactly, without going over.
        const QString text = utf8_of_bytes(MAX_SELECTION_NAME_BYTES - 33) + "{row}{col}{n}";
        const NamePattern pattern = NamePattern::parse(text, NamePatternKind::Grid);
        const int most = std::numeric_limits<int>::min();
        QCOMPARE(selection_name_problem(pattern.render(most, most, most)), QString());
    }

    void grid_positions_data()
    {
        QTest::addColumn<QString>("option");
        QTest::addColumn<QSize>("image");
        QTest::addColumn<int>("columns");
        QTest::addColumn<int>("rows");
        // The expected column and row counts give the grid's shape. The check below compares each
        // cell's position to those counts.
        QTest::newRow("rows and columns") << "rows=3,cols=4" << QSize(100, 60) << 4 << 3;
        QTest::newRow("circles centred in their cells") << "rows=2,cols=5,shape=circle" << QSize(100, 61) << 5 << 2;
        QTest::newRow("stretched last row") << "rows=3,cols=2,remainder=stretch,shape=square" << QSize(50, 71) << 2 << 3;
        QTest::newRow("cell size") << "cell=30x20,gap=2" << QSize(100, 70) << 3 << 3;
        QTest::newRow("one cell") << "rows=1,cols=1" << QSize(10, 10) << 1 << 1;
    }

    void grid_positions()
    {
        QFETCH(QString, option);
        QFETCH(QSize, image);
        QFETCH(int, columns);
        QFETCH(int, rows);
        const GridOption parsed = parse_grid_option(option);
        // QVERIFY2 prints the parse error text if the option is refused.
        QVERIFY2(parsed.error.isEmpty(), qPrintable(parsed.error));
        const GridCells cells = grid_cells(parsed.settings, image);
        QCOMPARE(cells.cells.size(), rows * columns);
        const QVector<QPoint> positions = grid_cell_positions(cells.cells);
        QCOMPARE(positions.size(), cells.cells.size());
        // Positions run row by row and are 1-based. With 4 columns, cell 5 (index 4) is column 1
        // of row 2.
        for (int i = 0; i < positions.size(); ++i)
            QCOMPARE(positions.at(i), QPoint(i % columns + 1, i / columns + 1));
    }
};

QTEST_MAIN(TestNameTemplate)
#include "tst_name_template.moc"
