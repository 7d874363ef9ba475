// Reading manifests back and the run file beside them: only the exact form
// Quillane writes is read, a run file of another version or a manifest that
// no longer matches its run file is refused, and the manifests of one run
// combine into one (shards side by side, a retry's rows in place of the rows
// it retried) while those of another run are refused.

#include "config.h"
#include "errors.h"
#include "manifest_read.h"
#include "manifest_run.h"
#include "selection.h"
#include "shapes.h"
#include "test_support.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Builds a record for one source and cut number. When n is 0, only source, status and reason are
// set, leaving the size, region and output empty. For n > 0, odd n gives a rectangle with radius 2
// and even n a circle with radius 0. x is n × 1.5, and y is 1/3 so reading back needs exact
// decimals. For example, "/in/a.png" with n = 1 gives the output "/out/a_1.png".
CutRecord record(const QString& source, int n, CutStatus status, const QString& reason = {})
{
    CutRecord r;
    r.source = source;
    r.n = n;
    if (n > 0) {
        r.source_size = QSize(64, 48);
        r.region = make_selection(n % 2 ? SHAPE_RECT : SHAPE_CIRCLE, n * 1.5, 1.0 / 3, 10, 10, n % 2 ? 2 : 0);
        r.output = QStringLiteral("/out/%1_%2.png").arg(QFileInfo(source).completeBaseName()).arg(n);
    }
    r.status = status;
    r.reason = reason;
    return r;
}

// Four records: two cuts of one source, a failed cut whose path has a comma and quotes and whose
// reason has a line end, and a failed row with n = 0 and no region.
QList<CutRecord> sample_records()
{
    return {record("/in/a.png", 1, CutStatus::Written), record("/in/a.png", 2, CutStatus::Skipped, "文件已存在"),
            record("/in/b, \"c\".png", 1, CutStatus::Failed, "图片数据损坏:\nline two"),
            record("/in/d.png", 0, CutStatus::Failed, "未找到区域")};
}

// The fractional x and y and the width of 10.5 carry non-integer numbers through the run file's
// JSON.
Layout sample_layout()
{
    Layout layout;
    layout.image_size = QSize(64, 48);
    layout.selections = {make_selection(SHAPE_RECT, 0.1, 0.2, 10.5, 20, 3), make_selection(SHAPE_CIRCLE, 4, 4, 9, 9)};
    return layout;
}

// Every field of the run is set, so every key is written and compared. Each hash is 64 copies of
// one lowercase hex letter, which has the length and form the reader demands. The stems map ties a
// source path to the stem it was given, and replaces names one earlier manifest.
ManifestRun sample_run()
{
    ManifestRun run;
    run.manifest_sha256 = QString(64, QLatin1Char('a'));
    run.layout = sample_layout();
    run.out_dir = QStringLiteral("/out");
    run.prefix = QStringLiteral("切");
    run.size_policy = SizePolicy::Scale;
    run.on_existing = ExistingPolicy::Overwrite;
    run.source_count = 22;
    run.source_list_sha256 = QString(64, QLatin1Char('b'));
    run.shard_count = 4;
    run.shards = {1};
    run.stems = {{QStringLiteral("/in/b/0.png"), QStringLiteral("0~2")}};
    run.replaces = QStringList{QString(64, QLatin1Char('c'))};
    return run;
}

// Every kind of setting changed: what a version 2 run file holds.
OutputSettings sample_settings()
{
    // Each option is applied as the command line would apply it, and each call must return an
    // empty error. QTest::qVerify reports a failure under the option's name; the QVERIFY macro
    // cannot be used here because its failure path is a bare return, which does not compile in a
    // function that returns a value. "orient" with an empty value is a switch.
    OutputSettings settings;
    for (const auto& [name, value] : {std::pair<const char*, const char*>{"format", "jpeg"},
                                      {"quality", "80"},
                                      {"matte", "black"},
                                      {"scale", "0.5"},
                                      {"png-level", "9"},
                                      {"orient", ""}})
        QTest::qVerify(apply_output_option(settings.output, QLatin1String(name), QLatin1String(value)).isEmpty(),
                       name, "", __FILE__, __LINE__);
    // Only the settings part of the parsed trim option is kept.
    settings.trim = parse_trim_option(QStringLiteral("trim=off,pad=2")).settings;
    settings.name_template = QStringLiteral("{stem}/{n:02}");
    return settings;
}

ManifestRun sample_run_with_settings()
{
    ManifestRun run = sample_run();
    run.settings = sample_settings();
    return run;
}

// Compares through the written bytes, so every column of every record is compared in one step.
bool same_records(const QList<CutRecord>& a, const QList<CutRecord>& b)
{
    return serialize_manifest(a) == serialize_manifest(b);
}

// Returns the refusal text, or "(read)" when parsing succeeds, so a single expected column covers
// both outcomes.
QString error_of_parse(const QByteArray& bytes)
{
    try {
        parse_manifest(bytes);
        return QStringLiteral("(read)");
    } catch (const AppError& e) {
        return e.text();
    }
}

// The refusal of a run file whose text `from` became `to`; "(read)" when it
// was read.
QString error_of_edited_run(const ManifestRun& run, const QByteArray& from, const QByteArray& to)
{
    // Only the first occurrence of `from` is replaced. When `from` is absent, the result says so,
    // so a data row whose text no longer appears in the file fails clearly instead of testing an
    // unedited file.
    QByteArray bytes = serialize_manifest_run(run);
    if (!bytes.contains(from))
        return QStringLiteral("(no %1 in the run file)").arg(QString::fromUtf8(from));
    bytes.replace(bytes.indexOf(from), from.size(), to);
    try {
        parse_manifest_run(bytes);
        return QStringLiteral("(read)");
    } catch (const AppError& e) {
        return e.text();
    }
}

// A manifest of records and its run file, written as the command line writes them.
QString write_pair(const QString& path, const QList<CutRecord>& records, ManifestRun run)
{
    // The manifest is written before its run file. When loaded, the run's manifest hash is that of
    // the written manifest, not the placeholder set in sample_run.
    write_manifest(path, records);
    write_manifest_run(path, run);
    return path;
}

// Returns the refusal text, or "(combined)" when combining succeeds.
QString combine_error(const QList<LoadedManifest>& manifests)
{
    try {
        combine_manifests(manifests);
        return QStringLiteral("(combined)");
    } catch (const AppError& e) {
        return e.text();
    }
}

} // namespace

// Each slot checks one rule of reading manifests, reading run files, or combining loaded
// manifests. Helpers above build the records, runs and settings fresh for each use, so no state
// carries between slots.
class TestManifestRun : public QObject
{
    Q_OBJECT

private slots:
    // Every field comes back, including the empty size, region and output of the n = 0 row.
    void manifest_reads_back()
    {
        const QList<CutRecord> records = sample_records();
        const QList<CutRecord> read = parse_manifest(serialize_manifest(records));
        QCOMPARE(read.size(), records.size());
        for (int i = 0; i < records.size(); ++i) {
            QCOMPARE(read.at(i).source, records.at(i).source);
            QCOMPARE(read.at(i).source_size, records.at(i).source_size);
            QCOMPARE(read.at(i).n, records.at(i).n);
            QCOMPARE(read.at(i).region, records.at(i).region);
            QCOMPARE(read.at(i).output, records.at(i).output);
            QCOMPARE(read.at(i).status, records.at(i).status);
            QCOMPARE(read.at(i).reason, records.at(i).reason);
        }
        // A header-only manifest reads as no records.
        QCOMPARE(parse_manifest(serialize_manifest({})).size(), 0);
    }

    void manifest_refused_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("error");
        // good holds the four sample records. row is the text of the first record, checked against
        // the writer so the hand-edited rows below start from the writer's real output.
        const QByteArray good = serialize_manifest(sample_records());
        const QByteArray header = serialize_manifest({});
        const QByteArray row = "/in/a.png,64,48,1,rectangle,1.5,0.3333333333333333,10,10,2,/out/a_1.png,written,\r\n";
        QCOMPARE(header + row, serialize_manifest({sample_records().first()}));
        // Any text whose first line is not the exact header is refused with the expected column
        // list.
        const QString not_header = QStringLiteral("第 1 行不是清单的表头 (%1)").arg(manifest_columns().join(','));
        QTest::newRow("empty") << QByteArray() << not_header;
        QTest::newRow("another csv") << QByteArray("name,size\r\na,1\r\n") << not_header;
        QTest::newRow("bom") << "\xEF\xBB\xBF" + good << QStringLiteral("文件以 UTF-8 BOM 开头");
        QTest::newRow("lf line ends") << QByteArray(good).replace("\r\n", "\n")
                                      << QStringLiteral("第 1 行: 行尾应为 CRLF");
        QTest::newRow("cut short") << good.left(good.size() - 2)
                                   << QStringLiteral("第 6 行: 最后一行不完整 (文件被截断?)");
        QTest::newRow("cut in a quote") << good.left(good.indexOf("line two"))
                                        << QStringLiteral("第 5 行: 引号未闭合");
        // An extra empty field after status makes fourteen fields against the header's thirteen.
        QTest::newRow("extra field") << header + QByteArray(row).replace(",written,", ",written,,")
                                     << QStringLiteral("第 2 行: 有 14 个字段，应为 13 个");
        QTest::newRow("status") << header + QByteArray(row).replace("written", "done")
                                << QStringLiteral("第 2 行: status 必须是 written、skipped 或 failed: \"done\"");
        QTest::newRow("n word") << header + QByteArray(row).replace(",1,rect", ",one,rect")
                                << QStringLiteral("第 2 行: n 必须是不小于 0 的整数: \"one\"");
        QTest::newRow("type") << header + QByteArray(row).replace("rectangle", "oval")
                              << QStringLiteral("第 2 行: type 必须是 square、rectangle 或 circle: \"oval\"");
        // "1.50" names the same number as "1.5" but is not the form the writer uses, so it is
        // refused as if it were not a number at all.
        QTest::newRow("number not as written") << header + QByteArray(row).replace(",1.5,", ",1.50,")
                                               << QStringLiteral("第 2 行: x 不是数字: \"1.50\"");
        QTest::newRow("nan") << header + QByteArray(row).replace(",1.5,", ",nan,")
                             << QStringLiteral("第 2 行: x 不是数字: \"nan\"");
        // The two size columns must be blank together or filled together.
        QTest::newRow("one size only") << header + QByteArray(row).replace(",64,48,", ",64,,")
                                       << QStringLiteral("第 2 行: source_width 与 source_height 应同时为空或同时给出");
        QTest::newRow("written with a reason") << header + QByteArray(row).replace(",written,", ",written,x")
                                               << QStringLiteral("第 2 行: written 的 reason 应为空");
        // A quote inside an unquoted field breaks RFC 4180.
        QTest::newRow("quote in a plain field") << header + QByteArray(row).replace("/in/a", "/in/\"a")
                                                << QStringLiteral("第 2 行: 未加引号的字段中有引号");
        // Quotes around a field that needs none are valid CSV but never written, so the manifest
        // is refused as not in the expected form.
        QTest::newRow("quoted without need") << header + QByteArray(row).replace("/in/a.png", "\"/in/a.png\"")
                                             << QStringLiteral("不是 Quillane 写出的清单格式");
        // The byte 0xFF never occurs in valid UTF-8.
        QTest::newRow("not utf-8") << header + QByteArray(row).replace("/in/a", "/in/\xff")
                                   << QStringLiteral("不是有效的 UTF-8 文本");
    }

    void manifest_refused()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, error);
        QCOMPARE(error_of_parse(bytes), error);
    }

    void run_file_reads_back_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("layout") << "layout";
        QTest::newRow("grid") << "grid";
        QTest::newRow("detect") << "detect";
    }

    // For grid and detect, the layout is cleared and the selection is given as text in the
    // matching field, so the three rows cover each kind the run file can hold. Writing what was
    // read must give the same bytes again.
    void run_file_reads_back()
    {
        QFETCH(QString, kind);
        ManifestRun run = sample_run();
        if (kind != QLatin1String("layout")) {
            run.layout.reset();
            (kind == QLatin1String("grid") ? run.grid : run.detect) = QStringLiteral("rows=2,cols=3");
        }
        const QByteArray bytes = serialize_manifest_run(run);
        const ManifestRun read = parse_manifest_run(bytes);
        QVERIFY(run_difference(run, read).isEmpty());
        QCOMPARE(read.manifest_sha256, run.manifest_sha256);
        QCOMPARE(read.layout.has_value(), run.layout.has_value());
        if (run.layout)
            QCOMPARE(*read.layout, *run.layout);
        QCOMPARE(read.grid, run.grid);
        QCOMPARE(read.detect, run.detect);
        QCOMPARE(read.shards, run.shards);
        QCOMPARE(read.stems, run.stems);
        QCOMPARE(read.replaces, run.replaces);
        QCOMPARE(serialize_manifest_run(read), bytes);
    }

    void run_file_refused_data()
    {
        QTest::addColumn<QByteArray>("from");
        QTest::addColumn<QByteArray>("to");
        QTest::addColumn<QString>("error");
        // Each row edits one piece of text in the written run file and expects one refusal. A
        // version given as a string is reported with its quotes.
        QTest::newRow("another version") << QByteArray("\"version\": 1") << QByteArray("\"version\": 2")
                                         << QStringLiteral("version 必须是 1 (文件为 2)");
        QTest::newRow("version as text") << QByteArray("\"version\": 1") << QByteArray("\"version\": \"1\"")
                                         << QStringLiteral("version 必须是 1 (文件为 \"1\")");
        QTest::newRow("another format") << QByteArray("quillane-manifest-run") << QByteArray("quillane-layout")
                                        << QStringLiteral("format 必须是 \"quillane-manifest-run\"");
        QTest::newRow("no hash") << QByteArray("\"manifest_sha256\"") << QByteArray("\"manifest_md5\"")
                                 << QStringLiteral("manifest_sha256 缺失");
        // The 64-letter hash ends in these eight letters and its closing quote. Replacing them
        // with a bare quote leaves 56 letters.
        QTest::newRow("short hash") << QByteArray("aaaaaaaa\"") << QByteArray("\"")
                                    << QStringLiteral("manifest_sha256 必须是 64 位小写十六进制的 SHA-256");
        // corner_radius 3 belongs to the first selection of sample_layout. The refusal names the
        // selection by its position counted from 1.
        QTest::newRow("layout damaged") << QByteArray("\"corner_radius\": 3") << QByteArray("\"corner_radius\": -3")
                                        << QStringLiteral("selections 的 layout: 第 1 个选区的 corner_radius "
                                                          "必须是 0 到 1073741824 之间的整数");
        // Adding a grid beside the layout gives selections two kinds at once.
        QTest::newRow("two kinds of selections")
            << QByteArray("\"selections\": {") << QByteArray("\"selections\": {\"grid\": \"rows=2\",")
            << QStringLiteral("selections 必须是只有 layout、grid 或 detect 一项的对象");
        QTest::newRow("relative out") << QByteArray("\"out\": \"/out\"") << QByteArray("\"out\": \"out\"")
                                      << QStringLiteral("out 必须是绝对路径");
        QTest::newRow("prefix with a slash") << QByteArray("\"prefix\": \"切\"") << QByteArray("\"prefix\": \"a/b\"")
                                             << QStringLiteral("prefix 含有文件名中不允许的字符");
        // The first quoted "scale" in this file is the size_mismatch value, as sample_run uses
        // SizePolicy::Scale and has no output settings.
        QTest::newRow("policy word") << QByteArray("\"scale\"") << QByteArray("\"stretch\"")
                                     << QStringLiteral("size_mismatch 必须是 place、scale 或 skip");
        // With shard_count 1, only shard 0 exists, so the stored shard 1 is out of range.
        QTest::newRow("shard beyond count") << QByteArray("\"shard_count\": 4") << QByteArray("\"shard_count\": 1")
                                            << QStringLiteral("shards 必须是 0 到 0 之间的整数");
        QTest::newRow("no source list") << QByteArray("\"source_list\"") << QByteArray("\"sources\"")
                                        << QStringLiteral("source_list 缺失");
        // A stem that reaches into a folder is refused, and the error names the source path it
        // belongs to.
        QTest::newRow("stem with a folder") << QByteArray("\"0~2\"") << QByteArray("\"../0\"")
                                            << QStringLiteral("stems 中有无效的项: \"/in/b/0.png\"");
        // Replacing the first "{" breaks the JSON. The error includes a byte offset, so only its
        // text before %1 is compared.
        QTest::newRow("not json") << QByteArray("{") << QByteArray("[")
                                  << QStringLiteral("JSON 语法错误 (第 %1 字节)");
    }

    void run_file_refused()
    {
        QFETCH(QByteArray, from);
        QFETCH(QByteArray, to);
        QFETCH(QString, error);
        const QString text = error_of_edited_run(sample_run(), from, to);
        // When the expected text holds %1, only the part before it must begin the refusal.
        if (error.contains(QLatin1String("%1")))
            QVERIFY2(text.startsWith(error.section(QLatin1String("%1"), 0, 0)), qPrintable(text));
        else
            QCOMPARE(text, error);
    }

    // Settings other than the defaults make a version 2 file that reads
    // back to the same settings; the defaults keep version 1 as it was.
    void settings_read_back()
    {
        // sample_run has default settings, so it is written as version 1 with no output key and
        // reads back as default.
        const QByteArray plain = serialize_manifest_run(sample_run());
        QVERIFY(plain.contains("\"version\": 1,"));
        QVERIFY(!plain.contains("\"output\""));
        QVERIFY(parse_manifest_run(plain).settings.is_default());

        const ManifestRun run = sample_run_with_settings();
        const QByteArray bytes = serialize_manifest_run(run);
        QVERIFY(bytes.contains("\"version\": 2,"));
        // The output text is normalized: options appear in a fixed order, matte=black is written
        // as #000000, and the switch orient stands bare.
        QVERIFY(bytes.contains("\"output\": \"format=jpeg quality=80 matte=#000000 scale=0.5 png-level=9 orient\""));
        const ManifestRun read = parse_manifest_run(bytes);
        QVERIFY(read.settings == run.settings);
        QCOMPARE(serialize_manifest_run(read), bytes);
        // Only the template set: no trim is null.
        ManifestRun named = sample_run();
        // Only the name template differs from the defaults, so trim is written as null, and the
        // settings still read back equal.
        named.settings.name_template = QStringLiteral("{n}");
        const QByteArray named_bytes = serialize_manifest_run(named);
        QVERIFY(named_bytes.contains("\"trim\": null"));
        QVERIFY(parse_manifest_run(named_bytes).settings == named.settings);
    }

    // A damaged setting is refused through the parser of its option.
    void settings_refused_data()
    {
        QTest::addColumn<QByteArray>("from");
        QTest::addColumn<QByteArray>("to");
        QTest::addColumn<QString>("error");
        // A damaged setting is refused with its option parser's own message behind the key's name.
        QTest::newRow("quality") << QByteArray("quality=80") << QByteArray("quality=0")
                                 << QStringLiteral("output 无效: --quality 的值无效: \"0\" (应为 1 到 100 的整数)");
        QTest::newRow("unknown option") << QByteArray("orient\"") << QByteArray("orient fast\"")
                                        << QStringLiteral("output 无效: 无效的输出选项: \"fast\"");
        // The edit keeps the JSON valid: output becomes a number and the rest of the old string
        // becomes the value of a new key "x".
        QTest::newRow("output not text") << QByteArray("\"output\": \"format=jpeg")
                                         << QByteArray("\"output\": 5, \"x\": \"")
                                         << QStringLiteral("output 不是文本");
        QTest::newRow("trim") << QByteArray("pad=2") << QByteArray("pad=-1")
                              << QStringLiteral("trim 无效: 裁边参数无效：pad=-1，应为 0 到 100000 的整数");
        QTest::newRow("trim not text") << QByteArray("\"trim\": \"") << QByteArray("\"trim\": 1, \"y\": \"")
                                       << QStringLiteral("trim 必须是文本或 null");
        QTest::newRow("no template") << QByteArray("\"name_template\"") << QByteArray("\"template\"")
                                     << QStringLiteral("name_template 缺失");
        QTest::newRow("template token") << QByteArray("{n:02}") << QByteArray("{count}")
                                        << QStringLiteral("name_template 无效: 命名模板中有未知的占位符 {count}");
        // A template that uses the run's date or time is refused, since a retry would make
        // different file names.
        QTest::newRow("template of the run's time")
            << QByteArray("{n:02}") << QByteArray("{n}_{time}")
            << QStringLiteral("name_template 无效: 含有 {date}、{time} 或 {timestamp}，重试无法写出相同的文件名");
        // A file with settings must say version 2, and 3 is no known version.
        QTest::newRow("version 1 with settings") << QByteArray("\"version\": 2") << QByteArray("\"version\": 1")
                                                 << QStringLiteral("version 必须是 2 (文件为 1)");
        QTest::newRow("unknown version") << QByteArray("\"version\": 2") << QByteArray("\"version\": 3")
                                         << QStringLiteral("version 必须是 1 或 2 (文件为 3)");
    }

    void settings_refused()
    {
        QFETCH(QByteArray, from);
        QFETCH(QByteArray, to);
        QFETCH(QString, error);
        // The run carries the sample settings, so every edit lands in a version 2 file.
        const QString text = error_of_edited_run(sample_run_with_settings(), from, to);
        // The template's refusal goes on with the tokens it knows.
        QVERIFY2(text.startsWith(error), qPrintable(text));
    }

    // The manifest of a run with settings has their columns; the run file
    // and the manifest must agree on them.
    void loads_settings_columns()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("m.csv");
        write_manifest(path, sample_records(), sample_settings());
        write_manifest_run(path, sample_run_with_settings());
        // Settings columns matching the run's settings load, and both the records and the settings
        // read back.
        const LoadedManifest loaded = load_manifest(path);
        QVERIFY(same_records(loaded.records, sample_records()));
        QVERIFY(loaded.run.settings == sample_settings());

        // Columns the run file does not name, or values it does not hold.
        write_manifest(path, sample_records());
        // The manifest is rewritten without settings columns while the run file still holds
        // settings, so its header does not match and it is refused.
        write_manifest_run(path, sample_run_with_settings());
        try {
            load_manifest(path);
            QFAIL("read");
        } catch (const AppError& e) {
            QVERIFY2(e.text().contains(QStringLiteral("第 1 行不是清单的表头 (source,")), qPrintable(e.text()));
        }
        // The columns are present, but quality 70 differs from the run's 80. The refusal points at
        // row 2, the first record, and quotes both values.
        OutputSettings other = sample_settings();
        other.output.quality = 70;
        write_manifest(path, sample_records(), other);
        write_manifest_run(path, sample_run_with_settings());
        try {
            load_manifest(path);
            QFAIL("read");
        } catch (const AppError& e) {
            QVERIFY2(e.text().endsWith(QStringLiteral("第 2 行: quality 应为 \"80\" (与运行记录相同): \"70\"")),
                     qPrintable(e.text()));
        }
    }

    void run_differences_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("difference");
        // Identical runs give an empty difference.
        QTest::newRow("same") << "" << "";
        QTest::newRow("layout") << "layout" << "布局不同";
        // A layout and a grid are described together, with the layout given by its selection
        // count.
        QTest::newRow("grid instead") << "grid" << "选区不同 (布局 (2 个选区) 与 --grid rows=2,cols=2)";
        QTest::newRow("out") << "out" << "输出文件夹不同 (/out 与 /elsewhere)";
        QTest::newRow("prefix") << "prefix" << "--prefix 不同 (\"切\" 与 \"\")";
        QTest::newRow("size policy") << "size" << "--size-mismatch 不同 (scale 与 place)";
        QTest::newRow("existing policy") << "existing" << "--on-existing 不同 (overwrite 与 skip)";
        // The source count differs, so the counts are named.
        QTest::newRow("source count") << "count" << "源图片列表不同 (22 个与 23 个源图片)";
        // With equal counts but different list hashes, the paths must differ.
        QTest::newRow("source list") << "list" << "源图片列表不同 (同为 22 个源图片，路径不同)";
        QTest::newRow("shard count") << "shards" << "--shard 的份数不同 (4 与 8)";
        // The defaults are described as "默认", and the other side lists its changed options, with
        // trim=off spelled out with the defaults of its other parts.
        QTest::newRow("output settings")
            << "settings" << "输出设置不同 (默认 与 --format webp --lossless --trim trim=off,pad=0,background=keep,tolerance=24,threshold=0)";
        // Which shards, stems and replaced manifests a manifest holds is no
        // difference of the run.
        QTest::newRow("shard index") << "index" << "";
    }

    void run_differences()
    {
        QFETCH(QString, field);
        QFETCH(QString, difference);
        const ManifestRun a = sample_run();
        ManifestRun b = a;
        // Moving one selection by half a pixel is enough for the layouts to differ.
        if (field == "layout")
            b.layout->selections.first().x += 0.5;
        if (field == "grid") {
            b.layout.reset();
            b.grid = QStringLiteral("rows=2,cols=2");
        }
        if (field == "out")
            b.out_dir = QStringLiteral("/elsewhere");
        if (field == "prefix")
            b.prefix.clear();
        if (field == "size")
            b.size_policy = SizePolicy::Place;
        if (field == "existing")
            b.on_existing = ExistingPolicy::Skip;
        if (field == "count")
            b.source_count = 23;
        if (field == "list")
            b.source_list_sha256 = QString(64, QLatin1Char('d'));
        if (field == "shards")
            b.shard_count = 8;
        if (field == "settings") {
            b.settings.output.format = OutputFormat::Webp;
            b.settings.output.webp_lossless = true;
            b.settings.trim = parse_trim_option(QStringLiteral("trim=off")).settings;
        }
        if (field == "index") {
            b.shards = {0, 2};
            b.stems.clear();
            b.replaces.clear();
        }
        // run_difference returns an empty string when the runs agree on every compared field.
        QCOMPARE(run_difference(a, b), difference);
    }

    void loads_what_was_written()
    {
        QTemporaryDir dir;
        const QString path = write_pair(dir.filePath("m.csv"), sample_records(), sample_run());
        // The run file is named by adding ".run.json" to the manifest's path.
        QVERIFY(QFileInfo::exists(dir.filePath("m.csv.run.json")));
        const LoadedManifest loaded = load_manifest(path);
        QVERIFY(same_records(loaded.records, sample_records()));
        QVERIFY(run_difference(loaded.run, sample_run()).isEmpty());
        // The hash is the written manifest's, whatever the run said before.
        QCOMPARE(loaded.run.manifest_sha256,
                 QString::fromLatin1(
                     QCryptographicHash::hash(read_file_bytes(path), QCryptographicHash::Sha256).toHex()));
    }

    void load_refused_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<QString>("error");
        // {m} stands for the manifest path and is filled in before the compare.
        QTest::newRow("no manifest") << "no manifest" << "无法读取清单 {m}: 文件不存在";
        QTest::newRow("a folder") << "folder" << "无法读取清单 {m}: 不是文件";
        QTest::newRow("no run file")
            << "no run file"
            << "无法读取清单 {m}: 没有可用的运行记录 {m}.run.json (文件不存在；只有命令行 --manifest 写出的清单带有运行记录)";
        QTest::newRow("run file of another version")
            << "version 2" << "无法读取清单 {m}: 运行记录 {m}.run.json 无效: version 必须是 1 (文件为 2)";
        QTest::newRow("manifest edited")
            << "edited" << "无法读取清单 {m}: 清单与运行记录 {m}.run.json 不符 (清单被改动、截断或换过)";
        QTest::newRow("manifest cut short")
            << "cut" << "无法读取清单 {m}: 清单与运行记录 {m}.run.json 不符 (清单被改动、截断或换过)";
        QTest::newRow("run file of another manifest")
            << "swapped" << "无法读取清单 {m}: 清单与运行记录 {m}.run.json 不符 (清单被改动、截断或换过)";
    }

    void load_refused()
    {
        QFETCH(QString, damage);
        QFETCH(QString, error);
        QTemporaryDir dir;
        // Every case starts from a good pair and damages exactly one thing.
        const QString path = write_pair(dir.filePath("m.csv"), sample_records(), sample_run());
        const QString run_path = manifest_run_path(path);
        if (damage == "no manifest")
            QVERIFY(QFile::remove(path));
        if (damage == "folder") {
            QVERIFY(QFile::remove(path));
            QVERIFY(QDir().mkdir(path));
        }
        if (damage == "no run file")
            QVERIFY(QFile::remove(run_path));
        if (damage == "version 2")
            QVERIFY(write_file_bytes(run_path, read_file_bytes(run_path).replace("\"version\": 1", "\"version\": 2")));
        if (damage == "edited")
            QVERIFY(write_file_bytes(path, read_file_bytes(path).replace("written", "skipped")));
        // chopped(10) removes the last ten bytes, so the hash no longer matches.
        if (damage == "cut")
            QVERIFY(write_file_bytes(path, read_file_bytes(path).chopped(10)));
        // The manifest is rewritten with the last three records, which is well-formed but not the
        // one the run file describes.
        if (damage == "swapped")
            write_manifest(path, sample_records().mid(1));
        error.replace(QStringLiteral("{m}"), path);
        try {
            load_manifest(path);
            QFAIL("loaded");
        } catch (const AppError& e) {
            QCOMPARE(e.text(), error);
        }
    }

    // Four shards, one of which had a failure, and a retry of it.
    void combines_shards_and_retries()
    {
        QTemporaryDir dir;
        ManifestRun run = sample_run();
        // The shards start with no replaces, so none claims to replace another.
        run.replaces.clear();
        QList<LoadedManifest> shards;
        for (int shard = 0; shard < 4; ++shard) {
            run.shards = {shard};
            const QString source = QStringLiteral("/in/s%1.png").arg(shard);
            // Only shard 2's second cut fails.
            const CutStatus second = shard == 2 ? CutStatus::Failed : CutStatus::Written;
            const QString path = write_pair(dir.filePath(QStringLiteral("m%1.csv").arg(shard)),
                                            {record(source, 1, CutStatus::Written), record(source, 2, second, second == CutStatus::Failed ? "磁盘已满" : "")},
                                            run);
            shards << load_manifest(path);
        }
        CombinedManifests whole = combine_manifests(shards);
        // Four manifests give eight records in shard order, with s2's two records at positions 4
        // and 5. The shard lists merge to 0 through 3, and replaces ends with four entries, as
        // many as the manifests combined.
        QCOMPARE(whole.manifests, 4);
        QCOMPARE(whole.records.size(), 8);
        QCOMPARE(whole.run.shards, (QList<int>{0, 1, 2, 3}));
        QCOMPARE(whole.records.at(4).source, QStringLiteral("/in/s2.png"));
        QCOMPARE(failed_sources(whole.records), QStringList{"/in/s2.png"});
        QCOMPARE(whole.run.replaces.size(), 4);

        // The retry holds s2 only, written now; it replaces all four.
        ManifestRun retry_run = whole.run;
        // The retry's run is copied from the combined run, so it carries the combined replaces.
        // Its rows for s2 take the place of shard 2's rows: position 4 becomes the skipped cut,
        // position 5 the written one, and no failure is left.
        const QString retry = write_pair(dir.filePath("retry.csv"),
                                         {record("/in/s2.png", 1, CutStatus::Skipped, "文件已存在"),
                                          record("/in/s2.png", 2, CutStatus::Written)},
                                         retry_run);
        // The result must not depend on whether the retry comes before or after the shards.
        for (const bool retry_first : {false, true}) {
            QList<LoadedManifest> all = shards;
            if (retry_first)
                all.prepend(load_manifest(retry));
            else
                all.append(load_manifest(retry));
            const CombinedManifests merged = combine_manifests(all);
            QCOMPARE(merged.records.size(), 8);
            QVERIFY(failed_sources(merged.records).isEmpty());
            QCOMPARE(merged.records.at(5).source, QStringLiteral("/in/s2.png"));
            QCOMPARE(merged.records.at(5).status, CutStatus::Written);
            QCOMPARE(merged.records.at(4).status, CutStatus::Skipped);
        }

        // The same manifest twice counts once; a shard given twice under two
        // names (a copy) too, as its bytes are the same.
        QVERIFY(QFile::copy(dir.filePath("m1.csv"), dir.filePath("copy.csv")));
        // The run file is copied too, since loading needs it beside the manifest.
        QVERIFY(QFile::copy(dir.filePath("m1.csv.run.json"), dir.filePath("copy.csv.run.json")));
        QList<LoadedManifest> twice = shards;
        // Shard 1 is given again, and also under a second name. Both extras are dropped because
        // their bytes are the same, leaving four manifests and eight records.
        twice << shards.at(1) << load_manifest(dir.filePath("copy.csv"));
        QCOMPARE(combine_manifests(twice).manifests, 4);
        QCOMPARE(combine_manifests(twice).records.size(), 8);
    }

    void combination_refused()
    {
        QTemporaryDir dir;
        ManifestRun run = sample_run();
        run.replaces.clear();
        run.shards = {0};
        // Shard 0 of a run with the sample's four shards, holding only x.
        const LoadedManifest a = load_manifest(write_pair(dir.filePath("a.csv"), {record("/in/x.png", 1, CutStatus::Written)}, run));
        // Another shard count over the same list: x is in both, and neither replaces the other.
        run.shards = {1};
        // Marked as shard 1 of the same run, it holds x as well. Neither manifest replaces the
        // other, so x has two records and the combination is refused, naming both paths.
        const LoadedManifest b = load_manifest(
            write_pair(dir.filePath("b.csv"), {record("/in/x.png", 1, CutStatus::Written), record("/in/y.png", 1, CutStatus::Written)}, run));
        QCOMPARE(combine_error({a, b}),
                 QStringLiteral("源图片 /in/x.png 在清单 %1 与 %2 中都有记录，且两份清单互不替代 (同一分份给了两次?)")
                     .arg(a.path, b.path));
        // A changed prefix makes c a different run. The message names c first and a second, the
        // reverse of the order given.
        run.prefix = QStringLiteral("other");
        const LoadedManifest c = load_manifest(write_pair(dir.filePath("c.csv"), {record("/in/z.png", 1, CutStatus::Written)}, run));
        QCOMPARE(combine_error({a, c}), QStringLiteral("清单 %1 与 %2 不是同一次运行: --prefix 不同 (\"切\" 与 \"other\")")
                                             .arg(c.path, a.path));
        // An empty list is refused.
        QCOMPARE(combine_error({}), QStringLiteral("没有清单"));
    }

    void stems_kept_for_retries()
    {
        // Two sources share the base name x. With Shard{0, 1} all three are planned, and
        // stem_exceptions keeps only the stem that differs from its file's base name: "/b/x.png"
        // becomes "x~2".
        const QList<PlannedSource> planned = plan_sources({"/a/x.png", "/b/x.png", "/b/y.png"}, Shard{0, 1});
        const QMap<QString, QString> stems = stem_exceptions(planned);
        QCOMPARE(stems, (QMap<QString, QString>{{"/b/x.png", "x~2"}}));
        ManifestRun run;
        run.stems = stems;
        // stem_of uses the stored exception when there is one.
        QCOMPARE(stem_of(run, "/b/x.png"), QStringLiteral("x~2"));
        // A source with no stored exception falls back to its base name.
        QCOMPARE(stem_of(run, "/a/x.png"), QStringLiteral("x"));
        // The fallback is QFileInfo's completeBaseName, which drops only the last suffix, so
        // "y.tar.png" gives "y.tar".
        QCOMPARE(stem_of(run, "/b/y.tar.png"), QStringLiteral("y.tar"));
    }

    void source_list_hash()
    {
        // The empty list has a fixed hash, so a change in how lists are hashed shows up even with
        // no sources.
        QCOMPARE(source_list_sha256({}),
                 QStringLiteral("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"));
        // A path with a line end is not two paths.
        QVERIFY(source_list_sha256({"/a", "/b"}) != source_list_sha256({"/a\n/b"}));
        // The same list always gives the same hash.
        QCOMPARE(source_list_sha256({"/a", "/b"}), source_list_sha256({"/a", "/b"}));
    }
};

// QTEST_MAIN supplies main(). The .moc include is needed because the Q_OBJECT class is declared in
// this .cpp file.
QTEST_MAIN(TestManifestRun)
#include "tst_manifest_run.moc"
