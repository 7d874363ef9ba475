// The batch engine: which sources a run takes and in what order, the names
// its files get, the shards, and runs over a small folder of good and
// damaged images with existing outputs, size mismatches, a cancel in the
// middle and a refusing disk. Every file written is compared byte for byte
// with the single export of the same selection.

#include "batch_plan.h"
#include "batch_run.h"
#include "batch_sources.h"
#include "config.h"
#include "errors.h"
#include "batch_support.h"
#include "test_support.h"
#include "shapes.h"
#include "decode.h"
#include "image_formats.h"
#include "native_names.h"
#include "selection.h"

#include <QDir>
#include <QFileInfo>
#include <QImageWriter>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <future>
#include <stdexcept>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

Q_DECLARE_METATYPE(ExistingPolicy)
Q_DECLARE_METATYPE(SizePolicy)

namespace {

const QSize LAYOUT_SIZE(40, 30);

// A plain rectangle at fractional coordinates, a circle, and a rounded
// square reaching past the left edge.
Layout test_layout()
{
    Layout layout;
    layout.image_size = LAYOUT_SIZE;
    layout.selections = {
        make_selection(SHAPE_RECT, 1.5, 2.75, 20.9, 10.2),
        make_selection(SHAPE_CIRCLE, 18, 6, 16, 16),
        make_selection(SHAPE_SQUARE, -4.5, 12, 14, 14, 4),
    };
    return layout;
}

QImage source_image(int seed, QSize size = LAYOUT_SIZE)
{
    return pattern_image(size.width(), size.height(),
                         [seed](int x, int y) { return (x * 9 + y * 5 + seed * 40) % 256; });
}

bool save_image(const QString& path, const QImage& image, const char* format)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QImageWriter writer(path, format);
    return writer.write(image);
}

// in/ holds: a.png (with alpha), b.jpg, c.bmp, sub/a.png (another a.png),
// broken.png (a PNG cut in half: its header is fine), garbage.png (no image
// at all), notes.txt and .hidden.png (neither taken by a folder scan).
struct Fixture
{
    QTemporaryDir dir;
    QString in;
    QString out;

    Fixture()
    {
        in = dir.filePath(QStringLiteral("in"));
        out = dir.filePath(QStringLiteral("out"));
        QDir().mkpath(out);
        save_image(in + QStringLiteral("/a.png"), source_image(1), "png");
        save_image(in + QStringLiteral("/b.jpg"), source_image(2).convertToFormat(QImage::Format_RGB32),
                   "jpeg");
        save_image(in + QStringLiteral("/c.bmp"), source_image(3).convertToFormat(QImage::Format_RGB32),
                   "bmp");
        save_image(in + QStringLiteral("/sub/a.png"), source_image(4), "png");
        save_image(in + QStringLiteral("/broken.png"), source_image(5), "png");
        const QByteArray whole = read_file_bytes(in + QStringLiteral("/broken.png"));
        write_file_bytes(in + QStringLiteral("/broken.png"), whole.left(whole.size() / 2));
        write_file_bytes(in + QStringLiteral("/garbage.png"), "not an image at all");
        write_file_bytes(in + QStringLiteral("/notes.txt"), "notes");
        save_image(in + QStringLiteral("/.hidden.png"), source_image(6), "png");
    }

    QString input(const QString& name) const { return in + QLatin1Char('/') + name; }
    QString output(const QString& name) const { return out + QLatin1Char('/') + name; }

    BatchJob job(const QStringList& names) const
    {
        BatchJob job;
        for (const QString& name : names)
            job.sources << input(name);
        job.layout = test_layout();
        job.out_dir = out;
        job.jobs = 2;
        return job;
    }
};

// Runs the job on a thread of its own; false when it has not ended within a
// minute, after which a writer and a reader are given to fifo, so that a
// run blocked on it can end and the test fail instead of hang.
bool runs_to_the_end(const BatchJob& job, const QString& fifo, BatchSummary& summary)
{
    std::promise<BatchSummary> done;
    std::future<BatchSummary> result = done.get_future();
    std::thread runner([&] { done.set_value(run_batch(job)); });
    const bool finished = result.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    if (!finished) {
        for (int flags : {O_WRONLY | O_NONBLOCK, O_RDONLY | O_NONBLOCK}) {
            const int fd = ::open(QFile::encodeName(fifo).constData(), flags);
            if (fd >= 0)
                ::close(fd);
        }
    }
    runner.join();
    summary = result.get();
    return finished;
}

QString status_of(const BatchSummary& summary, const QString& output)
{
    for (const CutRecord& r : summary.records) {
        if (r.output == output)
            return cut_status_name(r.status) + (r.reason.isEmpty() ? QString() : QLatin1Char(':') + r.reason);
    }
    return QStringLiteral("none");
}

// Every written record's file holds exactly the single export's bytes for
// its region of its (decoded) source.
void verify_written_files(const BatchSummary& summary)
{
    for (const CutRecord& r : summary.records) {
        if (r.status != CutStatus::Written)
            continue;
        const QImage raster = decode_image_file(r.source);
        QCOMPARE(raster.size(), r.source_size);
        QVERIFY2(read_file_bytes(r.output) == single_export_bytes(raster, r.region), qPrintable(r.output));
    }
}

} // namespace

class TestBatch : public QObject
{
    Q_OBJECT

private slots:
    void sorted_sources_data()
    {
        QTest::addColumn<QStringList>("paths");
        QTest::addColumn<QStringList>("sorted");
        QTest::newRow("code units, not locale")
            << QStringList{"/x/b.png", "/x/B.png", "/x/a.png", "/x/é.png", "/x/z.png"}
            << QStringList{"/x/B.png", "/x/a.png", "/x/b.png", "/x/z.png", "/x/é.png"};
        QTest::newRow("each once, cleaned")
            << QStringList{"/x/./a.png", "/x/y/../a.png", "/x//a.png", "", "/x/a.png"}
            << QStringList{"/x/a.png"};
        QTest::newRow("separators compare as characters")
            << QStringList{"/x/a/b.png", "/x/a.png", "/x/a b.png"}
            << QStringList{"/x/a b.png", "/x/a.png", "/x/a/b.png"};
    }

    void sorted_sources()
    {
        QFETCH(QStringList, paths);
        QFETCH(QStringList, sorted);
        QCOMPARE(::sorted_sources(paths), sorted);
    }

    void relative_sources_become_absolute()
    {
        QCOMPARE(::sorted_sources({QStringLiteral("a.png")}),
                 QStringList{QDir::cleanPath(QDir::current().absoluteFilePath(QStringLiteral("a.png")))});
    }

    void folder_scans()
    {
        Fixture f;
        const QStringList top = {f.input("a.png"), f.input("b.jpg"), f.input("broken.png"), f.input("c.bmp"),
                                 f.input("garbage.png")};
        QCOMPARE(collect_sources({f.in}, false).files, top);
        QStringList all = top;
        all << f.input("sub/a.png");
        QCOMPARE(collect_sources({f.in}, true).files, all);
        // A file named on its own is taken whatever its extension.
        const SourceCollection named = collect_sources({f.input("notes.txt"), f.in + "/sub"}, false);
        QCOMPARE(named.files, (QStringList{f.input("notes.txt"), f.input("sub/a.png")}));
        QVERIFY(named.errors.isEmpty());

        // A scan counts what it finds, and a cancelled one gives nothing at all.
        std::atomic<bool> cancel{false};
        std::atomic<int> found{0};
        const SourceCollection counted = collect_sources({f.in}, true, {&cancel, &found});
        QCOMPARE(counted.files, all);
        QVERIFY(!counted.cancelled);
        QCOMPARE(found.load(), all.size());
        cancel = true;
        const SourceCollection stopped = collect_sources({f.input("notes.txt"), f.in}, true, {&cancel, &found});
        QVERIFY(stopped.cancelled);
        QVERIFY(stopped.files.isEmpty());
    }

    void upper_case_extensions_are_scanned()
    {
        QTemporaryDir dir;
        QVERIFY(save_image(dir.filePath("X.PNG"), source_image(1), "png"));
        QVERIFY(save_image(dir.filePath("y.Jpeg"), source_image(1), "jpeg"));
        QCOMPARE(scan_folder(dir.path(), false).size(), 2);
    }

    // Scanned by a user who may not list the folder (a forked child that
    // gives up root).
    void unreadable_folder_is_reported()
    {
        QTemporaryDir dir;
        QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                              | QFileDevice::ExeOwner | QFileDevice::ReadOther
                                              | QFileDevice::ExeOther);
        const QString locked = dir.filePath("locked");
        QVERIFY(QDir().mkpath(locked));
        QVERIFY(save_image(locked + "/a.png", source_image(1), "png"));
        QFile::setPermissions(locked,
                              QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ExeOther);
        const int status = run_with_file_size_limit(1LL << 40, [&] {
            if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
                return 3;
            const SourceCollection collection = collect_sources({locked}, false);
            if (!collection.files.isEmpty())
                return 1;
            return collection.errors == QStringList{QStringLiteral("无法读取文件夹: %1").arg(locked)} ? 0 : 2;
        });
        QFile::setPermissions(locked,
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QCOMPARE(status, 0);
    }

    void scanning_a_file_fails()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath("a.png");
        QVERIFY(save_image(file, source_image(1), "png"));
        for (const QString& path : {file, dir.filePath("none")}) {
            try {
                scan_folder(path, true);
                QFAIL("scanned");
            } catch (const AppError& e) {
                QCOMPARE(e.text(), QStringLiteral("不是文件夹: %1").arg(path));
            }
        }
    }

    void source_lists_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("paths");
        QTest::newRow("lines") << QByteArray("a.png\nb/c.jpg\n") << QStringList{"a.png", "b/c.jpg"};
        QTest::newRow("crlf, no final end") << QByteArray("a.png\r\nb.png") << QStringList{"a.png", "b.png"};
        QTest::newRow("blank lines") << QByteArray("\n\na.png\n  \n\r\n") << QStringList{"a.png"};
        QTest::newRow("blanks kept") << QByteArray(" a b.png \n") << QStringList{" a b.png "};
        QTest::newRow("utf-8") << QByteArray("照片.png\n") << QStringList{QStringLiteral("照片.png")};
        QTest::newRow("empty") << QByteArray() << QStringList{};
        QTest::newRow("bytes that are not utf-8 kept")
            << QByteArray("latin1_\xe9.png\n") << QStringList{path_from_native("latin1_\xe9.png")};
    }

    void source_lists()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, paths);
        QCOMPARE(parse_source_list(bytes), paths);
    }

    void source_list_files()
    {
        QTemporaryDir dir;
        const QString list = dir.filePath("list.txt");
        QVERIFY(write_file_bytes(list, "x.png\ny.png\n"));
        QCOMPARE(read_source_list(list), (QStringList{"x.png", "y.png"}));
        // At the limits, and just past them.
        QCOMPARE(read_source_list(list, {12, 2}), (QStringList{"x.png", "y.png"}));
        const QString unended = dir.filePath("unended.txt");
        QVERIFY(write_file_bytes(unended, "x.png\ny.png\nz.png"));
        const struct
        {
            QString path;
            SourceListLimits limits;
            QString reason;
        } bad[] = {
            {dir.filePath("none.txt"), {}, QStringLiteral("文件不存在")},
            {dir.path(), {}, QStringLiteral("是文件夹")},
            // A device that never ends is refused before it is read.
            {QStringLiteral("/dev/zero"), {}, QStringLiteral("不是文件")},
            {list, {11, 2}, QStringLiteral("列表过大 (超过 11 字节)")},
            {unended, {100, 2}, QStringLiteral("列表过长 (最多 2 行)")},
        };
        for (const auto& row : bad) {
            try {
                read_source_list(row.path, row.limits);
                QFAIL(qPrintable(row.path));
            } catch (const AppError& e) {
                QCOMPARE(e.text(), QStringLiteral("无法读取列表 %1: %2").arg(row.path, row.reason));
            }
        }

        // A named pipe is read as a list, as `--files-from <(find ...)` needs.
        const QString pipe = dir.filePath("pipe");
        QVERIFY(make_fifo(pipe));
        std::thread writer([&] { write_file_bytes(pipe, "p.png\nq.png\n"); });
        const QStringList from_pipe = read_source_list(pipe);
        writer.join();
        QCOMPARE(from_pipe, (QStringList{"p.png", "q.png"}));
    }

    void output_stems_data()
    {
        QTest::addColumn<QStringList>("sources");
        QTest::addColumn<QStringList>("stems");
        QTest::newRow("distinct") << QStringList{"/a/x.png", "/a/y.png"} << QStringList{"x", "y"};
        QTest::newRow("same name, two folders")
            << QStringList{"/a/x.png", "/b/x.png"} << QStringList{"x", "x~2"};
        QTest::newRow("same stem, two formats")
            << QStringList{"/a/x.jpg", "/a/x.png", "/b/x.png"} << QStringList{"x", "x~2", "x~3"};
        QTest::newRow("letter case") << QStringList{"/a/X.png", "/b/x.png"} << QStringList{"X", "x~2"};
        QTest::newRow("generated name taken by a source")
            << QStringList{"/a/x.png", "/a/x~2.png", "/b/x.png"} << QStringList{"x", "x~2", "x~3"};
        QTest::newRow("taken by a later source")
            << QStringList{"/a/x.png", "/b/x.png", "/c/X~2.png"} << QStringList{"x", "x~3", "X~2"};
        QTest::newRow("last extension only")
            << QStringList{"/a/x.tar.png", "/a/.png"} << QStringList{"x.tar", ""};
    }

    void output_stems()
    {
        QFETCH(QStringList, sources);
        QFETCH(QStringList, stems);
        QCOMPARE(::output_stems(sources), stems);
    }

    void output_file_names_data()
    {
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QString>("stem");
        QTest::addColumn<int>("n");
        QTest::addColumn<QString>("name");
        QTest::newRow("prefix") << QStringLiteral("Zentrobel") << QStringLiteral("photo") << 3
                                << QStringLiteral("Zentrobel_photo_3.png");
        QTest::newRow("no prefix") << QString() << QStringLiteral("photo") << 12
                                   << QStringLiteral("photo_12.png");
        QTest::newRow("chinese, suffix")
            << QStringLiteral("切图") << QStringLiteral("照片~2") << 1 << QStringLiteral("切图_照片~2_1.png");
    }

    void output_file_names()
    {
        QFETCH(QString, prefix);
        QFETCH(QString, stem);
        QFETCH(int, n);
        QFETCH(QString, name);
        QCOMPARE(output_file_name(prefix, stem, n), name);
    }

    void shards_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("count");
        QTest::newRow("0/1") << QStringLiteral("0/1") << 0 << 1;
        QTest::newRow("3/4") << QStringLiteral("3/4") << 3 << 4;
        QTest::newRow("leading zero") << QStringLiteral("07/10") << 7 << 10;
        QTest::newRow("I = N") << QStringLiteral("4/4") << -1 << -1;
        QTest::newRow("N = 0") << QStringLiteral("0/0") << -1 << -1;
        QTest::newRow("negative") << QStringLiteral("-1/4") << -1 << -1;
        QTest::newRow("no count") << QStringLiteral("1") << -1 << -1;
        QTest::newRow("blank") << QStringLiteral("1 /4") << -1 << -1;
        QTest::newRow("words") << QStringLiteral("a/b") << -1 << -1;
        QTest::newRow("huge") << QStringLiteral("1/99999999999") << -1 << -1;
    }

    void shards()
    {
        QFETCH(QString, text);
        QFETCH(int, index);
        QFETCH(int, count);
        try {
            const Shard shard = parse_shard(text);
            QCOMPARE(shard.index, index);
            QCOMPARE(shard.count, count);
        } catch (const AppError& e) {
            QCOMPARE(index, -1);
            QCOMPARE(e.text(), QStringLiteral("--shard 的值无效: \"%1\" (应为 I/N，0 <= I < N)").arg(text));
        }
    }

    // The shards of a split are disjoint, take every source, and name each
    // file as the unsharded run does.
    void shards_partition()
    {
        QStringList sources;
        for (int i = 0; i < 13; ++i)
            sources << QStringLiteral("/d%1/%2.png").arg(i % 3).arg(i % 5);
        const QList<PlannedSource> whole = plan_sources(sources, Shard{});
        QCOMPARE(whole.size(), sources.size());
        for (int count = 1; count <= 5; ++count) {
            QList<PlannedSource> joined;
            for (int index = 0; index < count; ++index)
                joined << plan_sources(sources, Shard{index, count});
            QCOMPARE(joined.size(), whole.size());
            std::sort(joined.begin(), joined.end(),
                      [](const PlannedSource& a, const PlannedSource& b) { return a.position < b.position; });
            for (int i = 0; i < whole.size(); ++i) {
                QCOMPARE(joined.at(i).position, i);
                QCOMPARE(joined.at(i).path, whole.at(i).path);
                QCOMPARE(joined.at(i).stem, whole.at(i).stem);
            }
        }
    }

    // Good images, a damaged one, one with no image at all, two sources
    // named a.png: every good cut written as the single export writes it,
    // the damaged ones reported with their reasons, the run complete.
    void folder_batch()
    {
        Fixture f;
        BatchJob job;
        job.sources = collect_sources({f.in}, true).files;
        job.layout = test_layout();
        job.out_dir = f.out;
        job.prefix = QStringLiteral("切");
        job.jobs = 3;
        job.manifest_path = f.output("manifest.csv");
        const BatchSummary summary = run_batch(job);

        QCOMPARE(summary.sources_total, 6);
        QCOMPARE(summary.sources_done, 6);
        QCOMPARE(summary.sources_failed, 2);
        QCOMPARE(summary.written, 12);
        QCOMPARE(summary.skipped, 0);
        QCOMPARE(summary.failed, 6);
        QVERIFY(!summary.cancelled);
        QVERIFY(!summary.stopped);
        QVERIFY(summary.manifest_error.isEmpty());
        QCOMPARE(summary.records.size(), 18);

        QStringList expected_files = {"manifest.csv"};
        for (const char* stem : {"a", "a~2", "b", "c"}) {
            for (int n = 1; n <= 3; ++n)
                expected_files << QStringLiteral("切_%1_%2.png").arg(stem).arg(n);
        }
        std::sort(expected_files.begin(), expected_files.end());
        QCOMPARE(files_under(f.out), expected_files);
        verify_written_files(summary);

        // The second a.png (sub/) is the one with "~2".
        QCOMPARE(
            read_file_bytes(f.output("切_a~2_1.png")),
            single_export_bytes(decode_image_file(f.input("sub/a.png")), test_layout().selections.at(0)));
        // Damaged sources: all their selections failed, with the decoder's reason.
        for (const CutRecord& r : summary.records) {
            if (r.source == f.input("broken.png") || r.source == f.input("garbage.png")) {
                QCOMPARE(r.status, CutStatus::Failed);
                QVERIFY(!r.reason.isEmpty());
                QVERIFY(!QFileInfo::exists(r.output));
            }
        }
        QVERIFY(status_of(summary, f.output("切_garbage_1.png")).startsWith("failed:无法识别的图片格式"));
        QVERIFY(status_of(summary, f.output("切_broken_2.png")).startsWith("failed:"));

        // Records in source order, then selection order; the manifest is exactly them.
        for (int i = 0; i < summary.records.size(); ++i) {
            QCOMPARE(summary.records.at(i).source, job.sources.at(i / 3));
            QCOMPARE(summary.records.at(i).n, i % 3 + 1);
        }
        QCOMPARE(read_file_bytes(job.manifest_path), serialize_manifest(summary.records));

        // Each unreadable source once, in order, with the reason of its records.
        QCOMPARE(summary.failed_sources.size(), 2);
        QCOMPARE(summary.failed_sources.at(0).source, f.input("broken.png"));
        QCOMPARE(summary.failed_sources.at(1).source, f.input("garbage.png"));
        QCOMPARE(QStringLiteral("failed:") + summary.failed_sources.at(1).reason,
                 status_of(summary, f.output("切_garbage_1.png")));
        QCOMPARE(QStringLiteral("failed:") + summary.failed_sources.at(0).reason,
                 status_of(summary, f.output("切_broken_2.png")));
    }

    // A FIFO and a folder given as sources fail with their reason and never
    // block the run; the good source is cut all the same.
    void non_regular_sources_fail_without_blocking()
    {
        Fixture f;
        const QString fifo = f.input("pipe.png");
        QVERIFY(make_fifo(fifo));
        QVERIFY(QDir().mkpath(f.input("folder.png")));
        const BatchJob job = f.job({"pipe.png", "folder.png", "a.png"});

        std::promise<BatchSummary> done;
        std::future<BatchSummary> result = done.get_future();
        std::thread runner([&] { done.set_value(run_batch(job)); });
        const bool finished = result.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
        if (!finished) {
            // Give the blocked reader a writer, so that the run can end.
            const int fd = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0)
                ::close(fd);
        }
        runner.join();
        QVERIFY2(finished, "a FIFO among the sources blocked the run");

        const BatchSummary summary = result.get();
        QCOMPARE(summary.sources_done, 3);
        QCOMPARE(summary.sources_failed, 2);
        QCOMPARE(summary.written, 3);
        for (const char* name : {"pipe.png", "folder.png"}) {
            for (const CutRecord& r : summary.records) {
                if (r.source == f.input(name)) {
                    QCOMPARE(r.status, CutStatus::Failed);
                    QVERIFY2(r.reason.contains(QStringLiteral("不是文件")), qPrintable(r.reason));
                }
            }
        }
        verify_written_files(summary);
    }

    void existing_output_data()
    {
        QTest::addColumn<ExistingPolicy>("policy");
        QTest::newRow("skip") << ExistingPolicy::Skip;
        QTest::newRow("overwrite") << ExistingPolicy::Overwrite;
        QTest::newRow("fail") << ExistingPolicy::Fail;
    }

    void existing_output()
    {
        QFETCH(ExistingPolicy, policy);
        Fixture f;
        QVERIFY(write_file_bytes(f.output("a_2.png"), "earlier file"));
        const FileStamp before = stamp(f.output("a_2.png"));
        BatchJob job = f.job({"a.png", "b.jpg", "c.bmp"});
        job.jobs = 1; // sources strictly in order, so a stop leaves the later ones alone
        job.on_existing = policy;
        const BatchSummary summary = run_batch(job);
        verify_written_files(summary);

        switch (policy) {
        case ExistingPolicy::Skip:
            QCOMPARE(read_file_bytes(f.output("a_2.png")), QByteArray("earlier file"));
            QVERIFY(stamp(f.output("a_2.png")) == before);
            QCOMPARE(status_of(summary, f.output("a_2.png")), QStringLiteral("skipped:文件已存在"));
            QCOMPARE(summary.written, 8);
            QCOMPARE(summary.skipped, 1);
            QVERIFY(summary.all_done());
            break;
        case ExistingPolicy::Overwrite:
            QCOMPARE(status_of(summary, f.output("a_2.png")), QStringLiteral("written"));
            QCOMPARE(summary.written, 9);
            QVERIFY(summary.all_done());
            break;
        case ExistingPolicy::Fail:
            QCOMPARE(read_file_bytes(f.output("a_2.png")), QByteArray("earlier file"));
            QCOMPARE(status_of(summary, f.output("a_2.png")), QStringLiteral("failed:文件已存在"));
            QVERIFY(summary.stopped);
            QVERIFY(!summary.all_done());
            QCOMPARE(summary.written, 0);
            QCOMPARE(summary.failed, 1);
            QCOMPARE(summary.records.size(), 1);
            QCOMPARE(files_under(f.out), QStringList{"a_2.png"});
            break;
        }
    }

    // A rerun that finds every file of a source decodes nothing: even a
    // source that has since become unreadable is only skipped.
    void complete_sources_are_not_decoded()
    {
        Fixture f;
        BatchJob job = f.job({"a.png"});
        QCOMPARE(run_batch(job).written, 3);
        QVERIFY(write_file_bytes(f.input("a.png"), "damaged since"));
        const BatchSummary again = run_batch(job);
        QCOMPARE(again.skipped, 3);
        QCOMPARE(again.failed, 0);
        QCOMPARE(again.sources_failed, 0);
    }

    void size_mismatch_data()
    {
        QTest::addColumn<SizePolicy>("policy");
        QTest::addColumn<QString>("status");
        QTest::newRow("place") << SizePolicy::Place << QStringLiteral("written");
        QTest::newRow("scale") << SizePolicy::Scale << QStringLiteral("written");
        QTest::newRow("skip") << SizePolicy::Skip
                              << QStringLiteral("skipped:图片尺寸 80x60 与布局的 40x30 不同");
    }

    void size_mismatch()
    {
        QFETCH(SizePolicy, policy);
        QFETCH(QString, status);
        Fixture f;
        QVERIFY(save_image(f.input("big.png"), source_image(7, QSize(80, 60)), "png"));
        BatchJob job = f.job({"big.png", "a.png"});
        job.size_policy = policy;
        const BatchSummary summary = run_batch(job);
        verify_written_files(summary);
        for (int n = 1; n <= 3; ++n) {
            QCOMPARE(status_of(summary, f.output(QStringLiteral("big_%1.png").arg(n))), status);
            QCOMPARE(status_of(summary, f.output(QStringLiteral("a_%1.png").arg(n))),
                     QStringLiteral("written"));
        }
        // The regions recorded are those cut: doubled under scale.
        const auto found =
            std::find_if(summary.records.cbegin(), summary.records.cend(),
                         [&](const CutRecord& r) { return r.output == f.output("big_1.png"); });
        QVERIFY(found != summary.records.cend());
        const CutRecord& first = *found;
        QCOMPARE(first.source_size, QSize(80, 60));
        const Selection saved = test_layout().selections.at(0);
        QCOMPARE(first.region.x, policy == SizePolicy::Scale ? 2 * saved.x : saved.x);
        QCOMPARE(first.region.width, policy == SizePolicy::Scale ? 2 * saved.width : saved.width);
    }

    // Cancelled after the fifth record: the files on disk are exactly the
    // written records, each complete; no temporary file; the summary and the
    // manifest say exactly that.
    void cancel_midway()
    {
        Fixture f;
        for (int i = 0; i < 12; ++i)
            QVERIFY(save_image(f.input(QStringLiteral("many/%1.png").arg(i)), source_image(i), "png"));
        BatchJob job;
        job.sources = collect_sources({f.input("many")}, false).files;
        job.layout = test_layout();
        job.out_dir = f.out;
        job.jobs = 2;
        job.manifest_path = f.dir.filePath("manifest.csv");
        std::atomic<bool> cancel{false};
        int records_seen = 0;
        int sources_reported = 0;
        BatchCallbacks callbacks;
        callbacks.on_record = [&](const CutRecord&) {
            if (++records_seen == 5)
                cancel.store(true);
        };
        callbacks.on_source_done = [&](const QString&, const QString&, const BatchProgress&) {
            ++sources_reported;
        };
        const BatchSummary summary = run_batch(job, callbacks, &cancel);

        QVERIFY(summary.cancelled);
        QVERIFY(!summary.all_done());
        QVERIFY(summary.sources_done < summary.sources_total);
        QCOMPARE(summary.sources_done, sources_reported);
        QCOMPARE(summary.records.size(), records_seen);
        // Files in progress when the flag turned are finished, no new one is started.
        QVERIFY2(summary.written >= 5 && summary.written <= 5 + job.jobs,
                 qPrintable(QString::number(summary.written)));
        QStringList written;
        for (const CutRecord& r : summary.records) {
            QCOMPARE(r.status, CutStatus::Written);
            written << QFileInfo(r.output).fileName();
        }
        std::sort(written.begin(), written.end());
        QCOMPARE(files_under(f.out), written);
        verify_written_files(summary);
        QCOMPARE(read_file_bytes(job.manifest_path), serialize_manifest(summary.records));
        QCOMPARE(parse_csv(QString::fromUtf8(read_file_bytes(job.manifest_path))).size(),
                 summary.written + 1);
    }

    // The callbacks never run at the same time, and the last progress equals the summary.
    void callbacks_are_serialized()
    {
        Fixture f;
        for (int i = 0; i < 16; ++i)
            QVERIFY(save_image(f.input(QStringLiteral("many/%1.png").arg(i)), source_image(i), "png"));
        BatchJob job;
        job.sources = collect_sources({f.input("many")}, false).files;
        job.layout = test_layout();
        job.out_dir = f.out;
        job.jobs = 4;
        std::atomic<int> inside{0};
        std::atomic<bool> overlapped{false};
        BatchProgress last;
        const auto enter = [&] {
            if (inside.fetch_add(1) != 0)
                overlapped.store(true);
            QThread::usleep(200);
            inside.fetch_sub(1);
        };
        BatchCallbacks callbacks;
        callbacks.on_record = [&](const CutRecord&) { enter(); };
        callbacks.on_source_done = [&](const QString&, const QString&, const BatchProgress& progress) {
            enter();
            last = progress;
        };
        const BatchSummary summary = run_batch(job, callbacks);
        QVERIFY(!overlapped.load());
        QCOMPARE(last.sources_done, 16);
        QCOMPARE(last.sources_total, 16);
        QCOMPARE(last.written, summary.written);
        QCOMPARE(summary.written, 48);
    }

    // Without a manifest the records need not be kept; the counts still are.
    void records_not_kept()
    {
        Fixture f;
        BatchJob job = f.job({"a.png", "b.jpg", "garbage.png"});
        job.keep_records = false;
        int reported = 0;
        BatchCallbacks callbacks;
        callbacks.on_record = [&](const CutRecord&) { ++reported; };
        const BatchSummary summary = run_batch(job, callbacks);
        QVERIFY(summary.records.isEmpty());
        QCOMPARE(reported, 9);
        QCOMPARE(summary.written, 6);
        QCOMPARE(summary.failed, 3);
        QCOMPARE(summary.sources_done, 3);

        job.manifest_path = f.dir.filePath("m.csv");
        const BatchSummary again = run_batch(job);
        QCOMPARE(again.records.size(), 9);
        QCOMPARE(parse_csv(QString::fromUtf8(read_file_bytes(job.manifest_path))).size(), 10);
    }

    void missing_output_folder()
    {
        Fixture f;
        BatchJob job = f.job({"a.png"});
        job.out_dir = f.dir.filePath("none");
        try {
            run_batch(job);
            QFAIL("ran");
        } catch (const AppError& e) {
            QCOMPARE(e.text(), QStringLiteral("输出文件夹不存在: %1").arg(job.out_dir));
        }
        QVERIFY(!QFileInfo::exists(job.out_dir));
    }

    void worker_counts_data()
    {
        QTest::addColumn<int>("jobs");
        QTest::addColumn<int>("sources");
        QTest::addColumn<int>("workers");
        QTest::newRow("as asked") << 3 << 10 << 3;
        QTest::newRow("no more than sources") << 8 << 2 << 2;
        QTest::newRow("at least one") << 4 << 0 << 1;
        QTest::newRow("machine") << 0 << 1000 << std::max(1, QThread::idealThreadCount());
    }

    void worker_counts()
    {
        QFETCH(int, jobs);
        QFETCH(int, sources);
        QFETCH(int, workers);
        QCOMPARE(batch_worker_count(jobs, sources), workers);
    }

    // SVGs among the sources, one whose image is itself (Qt's reader
    // recursed until the stack overflowed) and one whose image is a FIFO (the
    // worker blocked in open()), also under a .png name: each is refused by
    // its content before anything reads more of it, the run neither crashes
    // nor blocks, and the good source is cut.
    void svg_sources_are_refused_unread()
    {
        Fixture f;
        QVERIFY(make_fifo(f.input("pipe")));
        for (const char* name : {"self.svg", "self.png"})
            QVERIFY(write_file_bytes(f.input(name), svg_showing(QString::fromLatin1(name))));
        for (const char* name : {"fifo.svg", "fifo.png"})
            QVERIFY(write_file_bytes(f.input(name), svg_showing(QStringLiteral("pipe"))));
        const BatchJob job = f.job({"self.svg", "self.png", "fifo.svg", "fifo.png", "a.png"});

        BatchSummary summary;
        QVERIFY2(runs_to_the_end(job, f.input("pipe"), summary), "an SVG among the sources blocked the run");
        QCOMPARE(summary.sources_done, 5);
        QCOMPARE(summary.sources_failed, 4);
        QCOMPARE(summary.written, 3);
        QCOMPARE(summary.failed_sources.size(), 4);
        for (const SourceFailure& failure : summary.failed_sources)
            QCOMPARE(failure.reason, QStringLiteral("不支持的图片格式 (svg)"));
        verify_written_files(summary);
    }

    // A folder scan takes the formats the decoder opens and nothing else:
    // no TIFF, ICO, TGA or SVG, which it would only refuse.
    void scans_take_exactly_the_opened_formats()
    {
        QTemporaryDir dir;
        for (const char* name : {"a.png", "b.JPG", "c.jpeg", "d.webp", "e.tif", "f.tiff", "g.ico", "h.tga",
                                 "i.svg", "j.gif"})
            QVERIFY(write_file_bytes(dir.filePath(QString::fromLatin1(name)), "x"));
        QStringList names;
        for (const QString& path : scan_folder(dir.path(), false))
            names << QFileInfo(path).fileName();
        names.sort();
        QCOMPARE(names, (QStringList{"a.png", "b.JPG", "c.jpeg", "d.webp", "j.gif"}));
        for (const QString& extension : source_extensions())
            QVERIFY2(is_opened_format(extension.toLatin1()), qPrintable(extension));
    }

    // Something other than a regular file at an output name: never written
    // through, never counted as done, whatever the policy; that file fails
    // with the reason and the others are written.
    void occupied_output_names_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<ExistingPolicy>("policy");
        QTest::addColumn<QString>("reason");
        const QString link = QStringLiteral("已存在且不是文件 (符号链接)");
        QTest::newRow("link to a file, overwrite") << "link" << ExistingPolicy::Overwrite << link;
        QTest::newRow("link to a file, skip") << "link" << ExistingPolicy::Skip << link;
        QTest::newRow("link to a file, fail") << "link" << ExistingPolicy::Fail << link;
        QTest::newRow("dangling link, skip") << "dangling" << ExistingPolicy::Skip << link;
        QTest::newRow("dangling link, overwrite") << "dangling" << ExistingPolicy::Overwrite << link;
        QTest::newRow("folder, skip") << "folder" << ExistingPolicy::Skip
                                      << QStringLiteral("已存在且不是文件 (文件夹)");
        QTest::newRow("fifo, overwrite") << "fifo" << ExistingPolicy::Overwrite
                                         << QStringLiteral("已存在且不是文件 (特殊文件");
    }

    void occupied_output_names()
    {
        QFETCH(QString, kind);
        QFETCH(ExistingPolicy, policy);
        QFETCH(QString, reason);
        Fixture f;
        const QString victim = f.dir.filePath("victim.txt");
        const QString outside = f.dir.filePath("created.txt");
        QVERIFY(write_file_bytes(victim, "keep me"));
        const QString name = f.output("a_1.png");
        if (kind == "link")
            QVERIFY(QFile::link(QStringLiteral("../victim.txt"), name));
        else if (kind == "dangling")
            QVERIFY(QFile::link(QStringLiteral("../created.txt"), name));
        else if (kind == "folder")
            QVERIFY(QDir().mkpath(name));
        else
            QVERIFY(make_fifo(name));
        BatchJob job = f.job({"a.png"});
        job.on_existing = policy;

        BatchSummary summary;
        QVERIFY(runs_to_the_end(job, name, summary));
        const QString status = status_of(summary, name);
        QVERIFY2(status.startsWith(QStringLiteral("failed:无法写入文件 %1: ").arg(name)) && status.contains(reason),
                 qPrintable(status));
        QCOMPARE(status_of(summary, f.output("a_2.png")), QStringLiteral("written"));
        QCOMPARE(status_of(summary, f.output("a_3.png")), QStringLiteral("written"));
        QVERIFY(summary.all_done());
        verify_written_files(summary);
        // Left as it was, and nothing made through it.
        QCOMPARE(read_file_bytes(victim), QByteArray("keep me"));
        QVERIFY(!QFileInfo::exists(outside));
        const QFileInfo after(name);
        QCOMPARE(after.isSymLink(), kind == "link" || kind == "dangling");
        QCOMPARE(after.isDir(), kind == "folder");
        QCOMPARE(files_under(f.dir.path()).filter(QStringLiteral(".quillane-")), QStringList());
    }

    // The window's single export goes through the same writer: a link at
    // its output name fails that file and its target stays as it was.
    void single_export_never_writes_through_a_link()
    {
        Fixture f;
        const QString victim = f.dir.filePath("victim.txt");
        QVERIFY(write_file_bytes(victim, "keep me"));
        QVERIFY(QFile::link(victim, f.output("P_2.png")));
        const QList<Selection> cuts = test_layout().selections;
        QCOMPARE(export_cuts(source_image(1), cuts, f.out, "P", NAMING_PREFIX_ONLY), 2);
        QCOMPARE(read_file_bytes(victim), QByteArray("keep me"));
        QVERIFY(QFileInfo(f.output("P_2.png")).isSymLink());
        QCOMPARE(read_file_bytes(f.output("P_1.png")), single_export_bytes(source_image(1), cuts.at(0)));
    }

    // A file whose name is not UTF-8 in a scanned folder is found and cut
    // (its outputs keep its bytes), and the manifest shows the bytes escaped.
    void names_that_are_not_utf8()
    {
        Fixture f;
        const QByteArray folder = QFile::encodeName(f.dir.filePath("raw"));
        QVERIFY(QDir().mkpath(f.dir.filePath("raw")));
        QVERIFY(write_native_file(folder + "/latin1_\xe9.png", encoded(source_image(1), "png")));
        QVERIFY(write_native_file(folder + "/good.png", encoded(source_image(2), "png")));
        const QString raw_source = path_from_native(folder + "/latin1_\xe9.png");

        const SourceCollection collection = collect_sources({f.dir.filePath("raw")}, false);
        QCOMPARE(collection.files, (QStringList{path_from_native(folder + "/good.png"), raw_source}));
        BatchJob job;
        job.sources = collection.files;
        job.layout = test_layout();
        job.out_dir = f.out;
        job.manifest_path = f.dir.filePath("manifest.csv");
        const BatchSummary summary = run_batch(job);
        QCOMPARE(summary.written, 6);
        QCOMPARE(summary.failed, 0);

        const QByteArray out = QFile::encodeName(f.out);
        QCOMPARE(native_names_in(out), (QList<QByteArray>{"good_1.png", "good_2.png", "good_3.png",
                                                          "latin1_\xe9_1.png", "latin1_\xe9_2.png",
                                                          "latin1_\xe9_3.png"}));
        const QImage raster = decode_image_file(raw_source);
        QCOMPARE(raster.size(), LAYOUT_SIZE);
        QCOMPARE(read_native_file(out + "/latin1_\xe9_2.png"), single_export_bytes(raster, test_layout().selections.at(1)));
        const QString manifest = QString::fromUtf8(read_file_bytes(job.manifest_path));
        QVERIFY2(manifest.contains(QStringLiteral("/raw/latin1_\\xE9.png,40,30,1,")), qPrintable(manifest));
        remove_unnamable_files(folder);
        remove_unnamable_files(out);
    }

    // The manifest of a run with output settings (the window's batch dialog
    // and the command line alike write it here) has a column for each; a
    // folder holding such a manifest is not scanned either.
    void manifest_has_the_option_columns()
    {
        Fixture f;
        BatchJob job = f.job({"a.png", "c.bmp"});
        job.output.format = OutputFormat::Jpeg;
        job.trim = parse_trim_option(QStringLiteral("trim=off,pad=1")).settings;
        job.name_template = QStringLiteral("{stem}-{n}");
        job.manifest_path = f.output("m.csv");
        const BatchSummary summary = run_batch(job);
        QCOMPARE(summary.written, 6);
        QVERIFY(QFileInfo::exists(f.output("a-1.jpg")));
        const QByteArray manifest = read_file_bytes(job.manifest_path);
        QCOMPARE(manifest, serialize_manifest(summary.records, output_settings_of(job)));
        QVERIFY2(manifest.startsWith(manifest_columns().join(',').toUtf8() + ",format,trim,name_template\r\n"),
                 manifest.left(200).constData());
        QVERIFY(manifest.contains(",jpeg,\"trim=off,pad=1,background=keep,tolerance=24,threshold=0\",{stem}-{n}\r\n"));

        const QString tree = f.dir.filePath("tree");
        QVERIFY(save_image(tree + "/x.png", source_image(1), "png"));
        QVERIFY(QFile::copy(job.manifest_path, tree + "/m.csv"));
        const SourceCollection collection = collect_sources({tree}, true, ScanControl());
        QVERIFY(collection.files.isEmpty());
        QCOMPARE(collection.skipped.size(), 1);
    }

    // The run's output folder and any folder holding a manifest are not
    // scanned, so that a rerun never cuts the files of the run before.
    void output_and_manifest_folders_are_not_scanned()
    {
        Fixture f;
        const QString tree = f.dir.filePath("tree");
        QVERIFY(save_image(tree + "/a.png", source_image(1), "png"));
        QVERIFY(save_image(tree + "/keep/b.png", source_image(2), "png"));
        QVERIFY(save_image(tree + "/earlier/c.png", source_image(3), "png"));
        QVERIFY(write_file_bytes(tree + "/earlier/run.csv", serialize_manifest({})));
        QVERIFY(write_file_bytes(tree + "/keep/table.csv", "source,size\r\n"));
        const QString out = tree + "/out";
        QVERIFY(QDir().mkpath(out));

        BatchJob job;
        job.layout = test_layout();
        job.out_dir = out;
        ScanControl scan;
        scan.skip_folders << out;
        for (int run = 0; run < 2; ++run) {
            const SourceCollection collection = collect_sources({tree}, true, scan);
            QCOMPARE(collection.files, (QStringList{tree + "/a.png", tree + "/keep/b.png"}));
            QCOMPARE(collection.skipped.size(), 2);
            QVERIFY(collection.skipped.filter(tree + "/earlier").size() == 1);
            QVERIFY(collection.skipped.filter(out).size() == 1);
            job.sources = collection.files;
            const BatchSummary summary = run_batch(job);
            QCOMPARE(summary.sources_total, 2);
            QCOMPARE(summary.written + summary.skipped, 6);
        }
        // Named itself, the output folder is skipped all the same.
        const SourceCollection itself = collect_sources({out}, false, scan);
        QVERIFY(itself.files.isEmpty());
        QCOMPARE(itself.skipped.size(), 1);
        QVERIFY(itself.errors.isEmpty());
    }

    void output_pixel_bounds_data()
    {
        QTest::addColumn<QSize>("source");
        QTest::addColumn<qint64>("bound");
        QTest::newRow("tiny source: the floor") << QSize(4, 3) << MIN_OUTPUT_PIXEL_BOUND;
        QTest::newRow("at the floor") << QSize(2048, 2048) << (qint64(1) << 26);
        QTest::newRow("large source: 16 times") << QSize(10000, 5000) << qint64(800000000);
        QTest::newRow("no size") << QSize() << MIN_OUTPUT_PIXEL_BOUND;
    }

    void output_pixel_bounds()
    {
        QFETCH(QSize, source);
        QFETCH(qint64, bound);
        QCOMPARE(output_pixel_bound(source), bound);
    }

    // A few hundred bytes of layout asking for gigapixels out of a 4 x 3
    // source: refused whole with the reason before anything is cut, and a
    // source whose cuts stay within the bound is cut as always.
    void costly_cuts_of_a_tiny_source_are_refused()
    {
        Fixture f;
        QVERIFY(save_image(f.input("tiny.png"), source_image(1, QSize(4, 3)), "png"));
        BatchJob job = f.job({"tiny.png"});
        job.layout.image_size = QSize(4, 3);
        job.layout.selections = {make_selection(SHAPE_RECT, 0, 0, 16384, 16384),
                                 make_selection(SHAPE_CIRCLE, -8000, 0, 16384, 16384)};
        job.manifest_path = f.dir.filePath("m.csv");
        const BatchSummary summary = run_batch(job);
        const QString reason =
            QStringLiteral("选区共 536870912 像素，超过每个源图片的上限 67108864 像素 (源图片像素数的 16 倍，至少 67108864)");
        QCOMPARE(summary.failed, 2);
        QCOMPARE(summary.written, 0);
        QCOMPARE(summary.sources_failed, 0); // it could be read
        QCOMPARE(summary.failed_sources.size(), 1);
        QCOMPARE(summary.failed_sources.at(0).source, f.input("tiny.png"));
        QCOMPARE(summary.failed_sources.at(0).reason, reason);
        QCOMPARE(status_of(summary, f.output("tiny_2.png")), QStringLiteral("failed:") + reason);
        QCOMPARE(files_under(f.out), QStringList());

        job.layout.selections = {make_selection(SHAPE_RECT, -100, -100, 200, 200)};
        const BatchSummary within = run_batch(job);
        QCOMPARE(within.written, 1);
        verify_written_files(within);
    }

    // An exception out of a callback on any thread, the calling one
    // included, ends the run: every worker is stopped and joined (a joinable
    // thread left behind would end the process) and the exception comes out
    // of run_batch; every file on disk is whole.
    void an_exception_in_a_callback_ends_the_run()
    {
        Fixture f;
        BatchJob job = f.job({"a.png", "b.jpg", "c.bmp"});
        job.jobs = 3;
        std::atomic<int> calls{0};
        BatchCallbacks callbacks;
        callbacks.on_record = [&](const CutRecord&) {
            ++calls;
            throw std::runtime_error("callback failed");
        };
        try {
            run_batch(job, callbacks);
            QFAIL("the exception was lost");
        } catch (const std::runtime_error& e) {
            QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("callback failed"));
        }
        QVERIFY(calls.load() >= 1 && calls.load() <= 3);
        for (const QString& name : files_under(f.out)) {
            QVERIFY2(name.endsWith(".png"), qPrintable(name));
            QVERIFY2(QImage(f.output(name)).size().isValid(), qPrintable(name));
        }
    }

    // A disk that refuses the large cut but takes the small ones: that file
    // fails with the system's reason, leaves nothing behind, and the rest is written.
    void refused_write()
    {
        Fixture f;
        BatchJob job = f.job({"a.png"});
        job.layout.selections = {make_selection(SHAPE_RECT, 0, 0, 2, 2), make_selection(SHAPE_RECT, 0, 0, 40, 30),
                                 make_selection(SHAPE_RECT, 3, 3, 2, 2)};
        const QString big = f.output("a_2.png");
        const int status = run_with_file_size_limit(150, [&] {
            const BatchSummary summary = run_batch(job);
            if (summary.written != 2 || summary.failed != 1)
                return 1;
            const QString s = status_of(summary, big);
            return s.startsWith(QStringLiteral("failed:写入文件失败 %1: ").arg(big))
                           && s.contains("File too large")
                       ? 0
                       : 2;
        });
        QCOMPARE(status, 0);
        QCOMPARE(files_under(f.out), (QStringList{"a_1.png", "a_3.png"}));
    }
};

QTEST_MAIN(TestBatch)
#include "tst_batch.moc"
