// Naming templates in the cutting engine: the batch and the window's single
// export file their cuts by the template, into subfolders made in the output
// folder and never through a link; a name the template refuses stops the
// run before any file is written, naming the selection or the token.

#include "batch_run.h"
#include "batch_support.h"
#include "errors.h"
#include "export.h"
#include "layout.h"
#include "output_naming.h"
#include "selection.h"
#include "shapes.h"
#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Copies the shape and box from make_selection and only overrides the name, so the test that fills
// in a generated layout can give two cuts the same name.
Selection named(const QString& type, double x, double y, double w, double h, const QString& name)
{
    Selection s = make_selection(type, x, y, w, h);
    s.name = name;
    return s;
}

// Builds a 40x30 layout from a fixed rectangle, circle and square, naming them in that order; the
// number of names sets the number of selections. For example, two names give just the rectangle
// and the circle, and a fourth name is dropped.
Layout form_layout(const QStringList& names)
{
    Layout layout;
    layout.image_size = QSize(40, 30);
    const QList<Selection> boxes = {make_selection(SHAPE_RECT, 1, 2, 10, 8), make_selection(SHAPE_CIRCLE, 12, 4, 12, 12),
                                    make_selection(SHAPE_SQUARE, 25, 10, 9, 9)};
    // Stops at the shorter of the two lists, so a name with no box to go with it is ignored rather
    // than indexing past the three boxes.
    for (int i = 0; i < names.size() && i < boxes.size(); ++i) {
        Selection s = boxes.at(i);
        s.name = names.at(i);
        layout.selections << s;
    }
    return layout;
}

// The seed shifts every pixel, so each source holds different bytes and a cut written from the
// wrong source fails the byte comparison. For example, pixel (1, 2) with seed 1 is 5 + 6 + 40 =
// 51.
QImage source_raster(int seed)
{
    return pattern_image(40, 30, [seed](int x, int y) { return (x * 5 + y * 3 + seed * 40) % 256; });
}

// Sources form1.png, form2.png in dir/in.
QStringList write_sources(const QTemporaryDir& dir, int count)
{
    // Creates the in folder first so each save has a folder to write into.
    QDir().mkpath(dir.filePath(QStringLiteral("in")));
    QStringList paths;
    for (int i = 1; i <= count; ++i) {
        const QString path = dir.filePath(QStringLiteral("in/form%1.png").arg(i));
        source_raster(i).save(path, "png");
        paths << path;
    }
    return paths;
}

BatchJob job_of(const QStringList& sources, const Layout& layout, const QString& out, const QString& name_template)
{
    BatchJob job;
    job.sources = sources;
    job.layout = layout;
    job.out_dir = out;
    job.name_template = name_template;
    // Every test shares this fixed value, so the jobs setting varies across none of them.
    job.jobs = 2;
    return job;
}

} // namespace

class TestBatchNames : public QObject
{
    Q_OBJECT

private slots:
    // {name}/{stem}: one folder per name, one file per source in each, and
    // each file the single export's bytes of its selection.
    void a_folder_per_name()
    {
        QTemporaryDir dir;
        const QStringList sources = write_sources(dir, 2);
        const Layout layout = form_layout({"签名", "stamp", "date"});
        const QString out = dir.filePath(QStringLiteral("out"));
        QVERIFY(QDir().mkpath(out));
        // Two sources times three named selections give the six cuts that are counted next.
        const BatchSummary summary = run_batch(job_of(sources, layout, out, QStringLiteral("{name}/{stem}")));
        QCOMPARE(summary.written, 6);
        QCOMPARE(summary.failed, 0);
        // This is an exact list comparison, so the order matters as well as the set: the ASCII
        // folder names come before the CJK one.
        QCOMPARE(files_under(out),
                 (QStringList{"date/form1.png", "date/form2.png", "stamp/form1.png", "stamp/form2.png",
                              "签名/form1.png", "签名/form2.png"}));
        // Checks each source against each selection, so a cut filed under the wrong name or source
        // shows up as different bytes.
        for (int s = 0; s < 2; ++s) {
            for (const Selection& selection : layout.selections)
                QCOMPARE(read_file_bytes(QDir(out).filePath(selection.name + QStringLiteral("/form%1.png").arg(s + 1))),
                         single_export_bytes(source_raster(s + 1), selection));
        }
    }

    // The tokens of one cut as the engine fills them.
    void tokens_data()
    {
        QTest::addColumn<QString>("name_template");
        QTest::addColumn<QString>("file");
        // A null template falls back to the batch default, which gives the same file as spelling
        // out {stem}_{n}. The second selection, n = 2, of form1 becomes form1_2.
        QTest::newRow("default of the batch") << QString() << QStringLiteral("form1_2.png");
        QTest::newRow("default spelled out") << QStringLiteral("{stem}_{n}") << QStringLiteral("form1_2.png");
        // tokens() sets the prefix to P only for this row, and the :03 pads n = 2 to 002.
        QTest::newRow("prefix and padding") << QStringLiteral("{prefix}-{n:03}") << QStringLiteral("P-002.png");
        // The second selection is the circle at (12, 4), sized 12x12, which gives the folder and
        // the box numbers here.
        QTest::newRow("shape and box") << QStringLiteral("{shape}/{x}_{y}_{w}x{h}")
                                       << QStringLiteral("circle/12_4_12x12.png");
        QTest::newRow("two levels") << QStringLiteral("{stem}/{name}/{n}") << QStringLiteral("form1/stamp/2.png");
    }

    void tokens()
    {
        QFETCH(QString, name_template);
        QFETCH(QString, file);
        QTemporaryDir dir;
        const QStringList sources = write_sources(dir, 1);
        Layout layout = form_layout({"签名", "stamp"});
        const QString out = dir.filePath(QStringLiteral("out"));
        QVERIFY(QDir().mkpath(out));
        BatchJob job = job_of(sources, layout, out, name_template);
        // Other rows leave the prefix unset, so a template without {prefix} shows that the prefix
        // does not leak into the name.
        if (name_template.contains(QLatin1String("prefix")))
            job.prefix = QStringLiteral("P");
        const BatchSummary summary = run_batch(job);
        // Two names give two cuts from the single source.
        QCOMPARE(summary.written, 2);
        // On failure the message lists every file written, so a misnamed file can be seen.
        QVERIFY2(files_under(out).contains(file), qPrintable(files_under(out).join(' ')));
        // Record 1 is the second cut, the one each expected file describes, and its path uses the
        // platform's native separators.
        QCOMPARE(summary.records.at(1).output, QDir::toNativeSeparators(QDir(out).filePath(file)));
    }

    // Refused before anything is written: the run throws, naming the
    // selection or the token, and the output folder stays empty.
    void refusals_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<int>("sources");
        QTest::addColumn<QString>("name_template");
        QTest::addColumn<QString>("message");
        QTest::newRow("unknown token") << QStringList{"a", "b"} << 1 << QStringLiteral("{name}/{nme}")
                                       << QStringLiteral("{nme}");
        QTest::newRow("unbalanced brace") << QStringList{"a", "b"} << 1 << QStringLiteral("{name/{stem}")
                                          << QStringLiteral("没有配对");
        QTest::newRow("leaves the folder") << QStringList{"a", "b"} << 1 << QStringLiteral("../{name}")
                                           << QStringLiteral("\"..\"");
        QTest::newRow("absolute") << QStringList{"a", "b"} << 1 << QStringLiteral("/tmp/{name}")
                                  << QStringLiteral("不能以 / 开头");
        // Two selections with the same name and no {n} would map to one file, so the message names
        // the first of the pair.
        QTest::newRow("same name without {n}")
            << QStringList{"签名", "签名"} << 1 << QStringLiteral("{name}/{stem}")
            << QStringLiteral("第 1 个选区 \"签名\" 与");
        // The second selection has an empty name under {name}, and the message counts selections
        // from 1.
        QTest::newRow("no name under {name}") << QStringList{"a", ""} << 1 << QStringLiteral("{name}/{stem}")
                                              << QStringLiteral("第 2 个选区没有名称");
        // Without {stem}, form1 and form2 would both write a.png and b.png, so the sources clash
        // with each other.
        QTest::newRow("sources without {stem}") << QStringList{"a", "b"} << 2 << QStringLiteral("{name}")
                                                << QStringLiteral("文件名相同");
        // Two hundred copies of one CJK character as a name push the file name past the limit that
        // the message quotes.
        QTest::newRow("over-long") << QStringList{QString(200, QChar(0x540D)), "b"} << 1
                                   << QStringLiteral("{name}_{stem}") << QStringLiteral("最多 255 字节");
        QTest::newRow("a name Windows refuses") << QStringList{"a:b", "b"} << 1 << QStringLiteral("{name}/{stem}")
                                                << QStringLiteral("\":\"");
    }

    void refusals()
    {
        QFETCH(QStringList, names);
        QFETCH(int, sources);
        QFETCH(QString, name_template);
        QFETCH(QString, message);
        QTemporaryDir dir;
        const QString out = dir.filePath(QStringLiteral("out"));
        QVERIFY(QDir().mkpath(out));
        const BatchJob job = job_of(write_sources(dir, sources), form_layout(names), out, name_template);
        QString thrown;
        try {
            // The check is called on its own to capture the refusal text. If it does not throw,
            // thrown stays empty and the contains check below fails, because every row expects a
            // non-empty message.
            check_batch_names(job);
        } catch (const AppError& e) {
            thrown = e.text();
        }
        QVERIFY2(thrown.contains(message), qPrintable(thrown));
        try {
            // The full run must throw the same text as the check, which shows the refusal happens
            // before any cut is written.
            run_batch(job);
            QFAIL("the run was not refused");
        } catch (const AppError& e) {
            QCOMPARE(e.text(), thrown);
        }
        QCOMPARE(files_under(out), QStringList());
        // The window's export refuses the same names of one image alike.
        if (sources == 1) {
            ExportOptions options;
            options.name_template = name_template;
            options.stem = QStringLiteral("form1");
            QVERIFY_EXCEPTION_THROWN(run_export(source_raster(1), form_layout(names).selections, out, QStringLiteral("P"),
                                                QString(), options),
                                     AppError);
            QCOMPARE(files_under(out), QStringList());
        }
    }

    // A link where a subfolder goes is never written through: the cuts that
    // need it fail with the reason, the others are written.
    void subfolder_link_is_refused()
    {
        QTemporaryDir dir;
        const QStringList sources = write_sources(dir, 1);
        const QString out = dir.filePath(QStringLiteral("out"));
        const QString elsewhere = dir.filePath(QStringLiteral("elsewhere"));
        QVERIFY(QDir().mkpath(out));
        QVERIFY(QDir().mkpath(elsewhere));
        // Places a link named stamp that points outside out, and a plain file named date, where
        // the {name} subfolders would go.
        QVERIFY(QFile::link(elsewhere, QDir(out).filePath(QStringLiteral("stamp"))));
        QVERIFY(write_file_bytes(QDir(out).filePath(QStringLiteral("date")), "a file"));
        const BatchSummary summary =
            run_batch(job_of(sources, form_layout({"签名", "stamp", "date"}), out, QStringLiteral("{name}/{stem}")));
        // Only the first selection's folder can be made; records follow selection order, so index
        // 1 is stamp and index 2 is date.
        QCOMPARE(summary.written, 1);
        QCOMPARE(summary.failed, 2);
        QVERIFY2(summary.records.at(1).reason.contains(QStringLiteral("符号链接")), qPrintable(summary.records.at(1).reason));
        QVERIFY2(summary.records.at(2).reason.contains(QStringLiteral("已有文件")), qPrintable(summary.records.at(2).reason));
        // An empty elsewhere shows that nothing was written through the link.
        QCOMPARE(files_under(elsewhere), QStringList());
        QVERIFY(QFileInfo(QDir(out).filePath(QStringLiteral("签名/form1.png"))).isFile());
    }

    // A generated layout's names are known per source: two cuts with one
    // name fail with the reason instead of overwriting each other.
    void generated_clash_fails_the_cut()
    {
        QTemporaryDir dir;
        const QStringList sources = write_sources(dir, 1);
        const QString out = dir.filePath(QStringLiteral("out"));
        QVERIFY(QDir().mkpath(out));
        BatchJob job = job_of(sources, Layout(), out, QStringLiteral("{name}"));
        // The generator ignores the image and returns two rectangles both named x, with the second
        // member of Generated left empty.
        job.generate = [](const QImage&) {
            return BatchJob::Generated{{named(SHAPE_RECT, 0, 0, 5, 5, "x"), named(SHAPE_RECT, 5, 5, 5, 5, "x")}, {}};
        };
        const BatchSummary summary = run_batch(job);
        // The first cut named x is written, and the second fails instead of replacing it.
        QCOMPARE(summary.written, 1);
        QCOMPARE(summary.failed, 1);
        QVERIFY2(summary.records.at(1).reason.contains(QStringLiteral("文件名相同")), qPrintable(summary.records.at(1).reason));
        QCOMPARE(files_under(out), QStringList{"x.png"});
    }

    // The window's export with {name}/{stem}: the image's stem, the folder made.
    void window_export_files_by_name()
    {
        QTemporaryDir dir;
        ExportOptions options;
        // Here {n} counts the selections from 1, so each cut gets its own number under its name
        // folder.
        options.name_template = QStringLiteral("{name}/{stem}_{n}");
        options.stem = QStringLiteral("scan");
        const QList<Selection> cuts = form_layout({"签名", "stamp"}).selections;
        const ExportReport report = run_export(source_raster(1), cuts, dir.path(), QStringLiteral("P"),
                                               QString(), options);
        QCOMPARE(report.written, 2);
        // stamp is the second selection, so its file is scan_2. The list is compared in order,
        // with stamp before the CJK folder.
        QCOMPARE(files_under(dir.path()), (QStringList{"stamp/scan_2.png", "签名/scan_1.png"}));
        // The first cut's file must hold the same bytes as a single export of that selection.
        QCOMPARE(read_file_bytes(dir.filePath(QStringLiteral("签名/scan_1.png"))),
                 single_export_bytes(source_raster(1), cuts.first()));
    }
};

// The moc include below it is needed because the Q_OBJECT test class is declared in this source
// file.
QTEST_MAIN(TestBatchNames)
#include "tst_batch_names.moc"
