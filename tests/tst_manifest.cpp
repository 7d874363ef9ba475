// The manifest: RFC 4180 fields, numbers that read back exactly, the exact
// bytes of a small manifest, its name, and the atomic write.

#include "config.h"
#include "errors.h"
#include "manifest.h"
#include "test_support.h"
#include "shapes.h"

#include <QDateTime>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Fills a CutRecord field by field so each sample row can set every column; passing an empty QSize
// leaves both size columns blank when the record is written.
CutRecord record(const QString& source, QSize size, int n, const QString& type, double x, double y, double w,
                 double h, int radius, const QString& output, CutStatus status, const QString& reason)
{
    CutRecord r;
    r.source = source;
    r.source_size = size;
    r.n = n;
    r.region.shape_type = type;
    r.region.x = x;
    r.region.y = y;
    r.region.width = w;
    r.region.height = h;
    r.region.corner_radius = radius;
    r.output = output;
    r.status = status;
    r.reason = reason;
    return r;
}

// Three records shaped to exercise the writer. The first is a plain written row. The second is a
// skipped row whose paths hold a comma and double quotes, with x = 1/3 and a negative y. The third
// is a failed row with no source size and a two-line reason. manifest_bytes pins their exact text,
// and the other tests reuse them.
QList<CutRecord> sample_records()
{
    return {
        record(QStringLiteral("/in/a.png"), QSize(640, 480), 1, SHAPE_RECT, 10.6, 20.2, 99.9, 50.5, 0,
               QStringLiteral("/out/p_a_1.png"), CutStatus::Written, QString()),
        record(QStringLiteral("/in/照片, \"新\".jpg"), QSize(8, 6), 2, SHAPE_CIRCLE, 1.0 / 3, -2, 40, 40, 5,
               QStringLiteral("/out/p_照片, \"新\"_2.png"), CutStatus::Skipped, QStringLiteral("文件已存在")),
        record(QStringLiteral("/in/bad.png"), QSize(), 3, SHAPE_SQUARE, 0, 0, 12, 12, 3,
               QStringLiteral("/out/p_bad_3.png"), CutStatus::Failed,
               QStringLiteral("图片数据损坏:\nline two")),
    };
}

} // namespace

// Each slot checks one rule of the manifest's text form or its file, using the free functions
// declared in manifest.h. The slots share no state: each one builds its records, settings or
// temporary folder afresh.
class TestManifest : public QObject
{
    Q_OBJECT

private slots:
    // Pairs of text and the CSV field it must become. Only a comma, a double quote, an LF or a CR
    // forces quotes. Blanks at the ends and non-ASCII text stay bare, and an empty string gives an
    // empty field. Inside quotes each quote is doubled, so say "hi" becomes "say ""hi""" wrapped
    // in one more pair of quotes.
    void csv_fields_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("field");
        QTest::newRow("plain") << QStringLiteral("/a/b.png") << QStringLiteral("/a/b.png");
        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("chinese") << QStringLiteral("文件已存在") << QStringLiteral("文件已存在");
        QTest::newRow("blank kept") << QStringLiteral(" a ") << QStringLiteral(" a ");
        QTest::newRow("comma") << QStringLiteral("a,b") << QStringLiteral("\"a,b\"");
        QTest::newRow("quote") << QStringLiteral("say \"hi\"") << QStringLiteral("\"say \"\"hi\"\"\"");
        QTest::newRow("lf") << QStringLiteral("a\nb") << QStringLiteral("\"a\nb\"");
        QTest::newRow("cr") << QStringLiteral("a\rb") << QStringLiteral("\"a\rb\"");
    }

    void csv_fields()
    {
        QFETCH(QString, text);
        QFETCH(QString, field);
        // The writer's form must match the table exactly, not merely read back to the same text.
        QCOMPARE(csv_field(text), field);
        // And a reader gets the text back.
        const QVector<QStringList> rows = parse_csv(QStringLiteral("x,") + field + QStringLiteral(",y\r\n"));
        // The field is placed between x and y on one CRLF-ended row. The reader must then give
        // exactly three fields, so a quoted comma, CR or LF never opens a new field or row.
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.at(0), (QStringList{QStringLiteral("x"), text, QStringLiteral("y")}));
    }

    // Each value is paired with the shortest text that reads back to the same double. 0.1 + 0.2 is
    // not 0.3 in binary, so it needs seventeen significant digits, and 1/3 needs sixteen. Whole
    // values carry no ".0", and a very small value switches to exponent form with a two-digit
    // exponent.
    void shortest_decimals_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("whole") << 12.0 << QStringLiteral("12");
        QTest::newRow("half") << 10.5 << QStringLiteral("10.5");
        QTest::newRow("tenth") << 0.1 << QStringLiteral("0.1");
        QTest::newRow("sum") << 0.1 + 0.2 << QStringLiteral("0.30000000000000004");
        QTest::newRow("third") << 1.0 / 3 << QStringLiteral("0.3333333333333333");
        QTest::newRow("negative") << -2.7 << QStringLiteral("-2.7");
        QTest::newRow("tiny") << 1e-7 << QStringLiteral("1e-07");
        // 1 << 30 is 1073741824, a whole value that must print in full rather than in exponent
        // form.
        QTest::newRow("limit") << double(1 << 30) << QStringLiteral("1073741824");
    }

    void shortest_decimals()
    {
        QFETCH(double, value);
        QFETCH(QString, text);
        // The text must be exact in form.
        QCOMPARE(shortest_decimal(value), text);
        // Reading the text back must give the very same double, so an exact compare of a region
        // read from a manifest works.
        QCOMPARE(text.toDouble(), value);
    }

    void manifest_bytes()
    {
        // The header names thirteen columns in a fixed order, and every line ends in CRLF. An
        // empty QSize writes ",," for both sizes, and status is a lowercase word. A written row
        // has an empty reason, so its line ends in "written," just before the CRLF. Only the
        // second row's paths and the third row's reason are quoted.
        const QByteArray expected =
            QStringLiteral(
                "source,source_width,source_height,n,type,x,y,width,height,corner_radius,output,status,"
                "reason\r\n"
                "/in/a.png,640,480,1,rectangle,10.6,20.2,99.9,50.5,0,/out/p_a_1.png,written,\r\n"
                "\"/in/照片, \"\"新\"\".jpg\",8,6,2,circle,0.3333333333333333,-2,40,40,5,"
                "\"/out/p_照片, \"\"新\"\"_2.png\",skipped,文件已存在\r\n"
                "/in/bad.png,,,3,square,0,0,12,12,3,/out/p_bad_3.png,failed,\"图片数据损坏:\nline two\"\r\n")
                .toUtf8();
        // With no settings given, the header stops at reason and no option columns follow.
        QCOMPARE(serialize_manifest(sample_records()), expected);
    }

    // Every field of every record comes back from the text, so an output file
    // leads back to its source and region from the manifest alone.
    void manifest_reads_back()
    {
        // The text is parsed by the general CSV reader, not the manifest reader, so this checks
        // the bytes alone.
        const QList<CutRecord> records = sample_records();
        const QVector<QStringList> rows = parse_csv(QString::fromUtf8(serialize_manifest(records)));
        // One header row plus one row per record, and the header must equal manifest_columns().
        QCOMPARE(rows.size(), records.size() + 1);
        QCOMPARE(rows.at(0), manifest_columns());
        for (int i = 0; i < records.size(); ++i) {
            const CutRecord& r = records.at(i);
            const QStringList& row = rows.at(i + 1);
            // Every row has as many fields as the header, including the row whose two size columns
            // are empty.
            QCOMPARE(row.size(), manifest_columns().size());
            QCOMPARE(row.at(0), r.source);
            QCOMPARE(row.at(3).toInt(), r.n);
            // The type column holds a shape name, so shape_type_from_name maps it back to the
            // SHAPE_ constant it was written from.
            QCOMPARE(shape_type_from_name(row.at(4)), r.region.shape_type);
            // These exact double compares hold only because shortest_decimal writes text that
            // reads back to the same value, as in shortest_decimals.
            QCOMPARE(row.at(5).toDouble(), r.region.x);
            QCOMPARE(row.at(6).toDouble(), r.region.y);
            QCOMPARE(row.at(7).toDouble(), r.region.width);
            QCOMPARE(row.at(8).toDouble(), r.region.height);
            QCOMPARE(row.at(9).toInt(), r.region.corner_radius);
            QCOMPARE(row.at(10), r.output);
            QCOMPARE(row.at(11), cut_status_name(r.status));
            QCOMPARE(row.at(12), r.reason);
        }
    }

    // A column for each setting that differs from its default, and only
    // then: the defaults give the bytes above.
    void option_columns_data()
    {
        // An entry with '=' is applied as name and value. An entry without one is a switch,
        // applied with an empty value.
        QTest::addColumn<QStringList>("options"); // name=value, or a switch's name
        QTest::addColumn<QString>("trim");        // empty: none
        QTest::addColumn<QString>("name_template");
        QTest::addColumn<QString>("columns");     // after reason
        QTest::addColumn<QString>("values");      // after the reason of each row, as written
        // With nothing changed, no column is added and the bytes are those of manifest_bytes.
        QTest::newRow("defaults") << QStringList{} << "" << "" << "" << "";
        // Giving every option its default value still adds no column, so the columns follow how
        // settings differ from the defaults, not which options were given.
        QTest::newRow("default values given") << QStringList{"format=png", "quality=90", "matte=white", "depth=8",
                                                             "scale=1", "png-level=6"}
                                              << "" << "" << "" << "";
        QTest::newRow("format and quality") << QStringList{"format=jpeg", "quality=80"} << "" << ""
                                            << ",format,quality" << ",jpeg,80";
        // The options are applied in scrambled order, yet the columns come out in one fixed order.
        // A switch such as orient or lossless is written as "on".
        QTest::newRow("every output option")
            << QStringList{"orient", "png-level=9", "scale=long=512", "depth=source", "matte=#102030", "lossless",
                           "quality=50", "format=webp"}
            << "" << ""
            << ",format,quality,lossless,matte,depth,scale,png_level,orient"
            << ",webp,50,on,#102030,source,long=512,9,on";
        // The trim value holds commas, so it is quoted. It lists every trim part, with the ones
        // not given (background, tolerance, threshold) filled in from defaults. The name template
        // holds none of the quoting characters, so it stays bare.
        QTest::newRow("trim and template")
            << QStringList{"scale=0.5"} << "pad=4" << "{name}/{stem}_{n}"
            << ",scale,trim,name_template"
            << ",0.5,\"trim=on,pad=4,background=keep,tolerance=24,threshold=0\",{name}/{stem}_{n}";
    }

    void option_columns()
    {
        QFETCH(QStringList, options);
        QFETCH(QString, trim);
        QFETCH(QString, name_template);
        QFETCH(QString, columns);
        QFETCH(QString, values);
        OutputSettings settings;
        for (const QString& option : options) {
            // Splits at the first '=' only, so "scale=long=512" gives the name "scale" and the
            // value "long=512". With no '=' the whole entry is the name and the value is a null
            // QString. An empty return means the option was accepted.
            const int eq = option.indexOf('=');
            QCOMPARE(apply_output_option(settings.output, option.left(eq < 0 ? option.size() : eq),
                                         eq < 0 ? QString() : option.mid(eq + 1)),
                     QString());
        }
        // An empty trim column leaves the trim settings at their defaults.
        if (!trim.isEmpty())
            settings.trim = parse_trim_option(trim).settings;
        settings.name_template = name_template;
        // The expected text is the default bytes with the columns inserted after "reason" in the
        // header and the values after each row's reason. Each of the three rows ends in a distinct
        // text (the empty reason after "written,", the skipped row's reason, and the closing quote
        // after "line two"), so each replace hits exactly one line.
        QString expected = QString::fromUtf8(serialize_manifest(sample_records()));
        expected.replace(QStringLiteral("reason\r\n"), QStringLiteral("reason") + columns + QStringLiteral("\r\n"));
        // Each row ends in its reason: the values follow it.
        expected.replace(QStringLiteral("written,\r\n"), QStringLiteral("written,") + values + QStringLiteral("\r\n"));
        expected.replace(QStringLiteral("文件已存在\r\n"), QStringLiteral("文件已存在") + values + QStringLiteral("\r\n"));
        expected.replace(QStringLiteral("line two\"\r\n"), QStringLiteral("line two\"") + values + QStringLiteral("\r\n"));
        QCOMPARE(QString::fromUtf8(serialize_manifest(sample_records(), settings)), expected);
        // is_default must be true exactly when no column is expected. This ties the settings check
        // to the columns for every row, including the row that gives only default values.
        QCOMPARE(settings.is_default(), columns.isEmpty());
    }

    void empty_manifest_has_the_header()
    {
        // An empty list still gives the header line with its CRLF, so a run with no cuts leaves a
        // manifest the reader accepts.
        QCOMPARE(serialize_manifest({}), manifest_columns().join(QLatin1Char(',')).toUtf8() + "\r\n");
    }

    void file_name()
    {
        const QDateTime time(QDate(2026, 1, 31), QTime(9, 5, 7));
        // The name is "manifest-" followed by the local time as digits with no separators, each
        // part zero-padded. For example, a time of 9:05:07 contributes 090507, so the names sort
        // by time.
        QCOMPARE(manifest_file_name(time), QStringLiteral("manifest-20260131090507.csv"));
    }

    void written_atomically()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(manifest_file_name(QDateTime::currentDateTime()));
        // A file is already there, so the first write must replace it wholly rather than append to
        // it.
        QVERIFY(write_file_bytes(path, "old"));
        write_manifest(path, sample_records());
        QCOMPARE(read_file_bytes(path), serialize_manifest(sample_records()));

        // Refused by the disk half way: the earlier file stays.
        QVERIFY(write_file_bytes(path, "old"));
        // With files capped at 64 bytes, the longer manifest cannot be written in full. The lambda
        // returns 0 only for an AppError whose text starts with the manifest-write message for
        // this path. It returns 1 if nothing was thrown and 2 for any other message.
        const int status = run_with_file_size_limit(64, [&] {
            try {
                write_manifest(path, sample_records());
                return 1;
            } catch (const AppError& e) {
                return e.text().startsWith(QStringLiteral("无法写入清单 %1: ").arg(path)) ? 0 : 2;
            }
        });
        QCOMPARE(status, 0);
        // The earlier bytes survive the failed write untouched.
        QCOMPARE(read_file_bytes(path), QByteArray("old"));
        // The folder holds only the manifest, so the failed write left no partial or temporary
        // file beside it.
        QCOMPARE(files_under(dir.path()), QStringList{QFileInfo(path).fileName()});
    }

    void missing_folder_fails()
    {
        QTemporaryDir dir;
        // The folder "none" does not exist, so the write cannot create its file.
        const QString path = dir.filePath(QStringLiteral("none/manifest.csv"));
        try {
            write_manifest(path, sample_records());
            // Reaching this line means write_manifest returned normally instead of throwing, which
            // fails the test.
            QFAIL("written");
        } catch (const AppError& e) {
            // The refusal uses the same message prefix as the size-limited write, and the full
            // text is printed if the check fails.
            QVERIFY2(e.text().startsWith(QStringLiteral("无法写入清单 %1: ").arg(path)),
                     qPrintable(e.text()));
        }
    }
};

// QTEST_MAIN supplies main(). The .moc include is needed because the Q_OBJECT class is declared in
// this .cpp file.
QTEST_MAIN(TestManifest)
#include "tst_manifest.moc"
