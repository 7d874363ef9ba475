// The batch export dialog and its progress dialog on a real display: the
// arithmetic they show, collecting sources (files, folders with and without
// subfolders, a drop onto the list, removal), the checks before a run, and
// whole runs over a real window: sources added, options chosen, the run
// started with the mouse, the window kept responsive, the summary read and
// the output folder opened; and a run cancelled from the dialog.

#include "batch_dialog.h"
#include "batch_progress_dialog.h"
#include "failed_sources_view.h"
#include "batch_sources.h"
#include "config.h"
#include "batch_support.h"
#include "test_support.h"
#include "shapes.h"
#include "decode.h"
#include "selection.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QImageWriter>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <QtTest>

#include <sys/stat.h>

#include <atomic>
#include <memory>

#include <functional>

// Runs the batch export dialog, its progress dialog and the helpers behind them against the real
// widgets on a live display. Each slot builds its own sources in a temporary folder with
// save_source, drives the widgets with QTest clicks, keys and posted drag events, and reads back
// the values, summaries and files. A dialog that runs its own event loop blocks the test, so the
// steps inside it are queued first with later() or answer_message_box and run once that loop
// starts. The Watchdog in the longer runs cancels and closes a dialog left open, so a failed step
// ends the test instead of hanging it.
Q_DECLARE_METATYPE(BatchDialogValues)

namespace {

// Three selections sized for a 60 by 40 image, the same default size save_source writes, so each
// source matches the layout unless a test asks otherwise; the square starts at x -6, partly left
// of the image.
Layout test_layout(QSize size = QSize(60, 40))
{
    Layout layout;
    layout.image_size = size;
    layout.selections = {make_selection(SHAPE_RECT, 3.5, 2.5, 30.2, 20.7), make_selection(SHAPE_CIRCLE, 30, 10, 24, 24),
                         make_selection(SHAPE_SQUARE, -6, 20, 20, 20, 5)};
    return layout;
}

// Creates the parent folders first, so nested source paths work without any setup. The seed shifts
// every pixel value, so sources written with different seeds hold different bytes. Returns false
// when the writer fails, and callers wrap it in QVERIFY.
bool save_source(const QString& path, int seed, QSize size = QSize(60, 40))
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QImageWriter writer(path);
    return writer.write(pattern_image(size.width(), size.height(),
                                      [seed](int x, int y) { return (x + y * 3 + seed * 50) % 256; }));
}

// Runs fn once the event loop of a modal dialog is running.
void later(int ms, std::function<void()> fn)
{
    // With qApp as the context, fn runs on the main thread from whatever event loop is spinning
    // next, including the nested loop of exec() that the caller is about to enter.
    QTimer::singleShot(ms, qApp, std::move(fn));
}

// Closes the next message box and hands back its text.
void answer_message_box(QString* text)
{
    // The box may not be open yet when the timer fires, so each miss schedules another try 50 ms
    // later until a QMessageBox is the active modal widget. The caller's string must outlive that
    // wait, because only its pointer is kept.
    later(50, [text] {
        auto box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) {
            answer_message_box(text);
            return;
        }
        *text = box->text();
        box->accept();
    });
}

// Waits, processing events, until done() or the timeout.
bool wait_until(const std::function<bool()>& done, int timeout_ms = 60000)
{
    // QTest::qWait processes events between checks, so signals and queued work keep being
    // delivered while this polls every 10 ms.
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeout_ms)
            return false;
        QTest::qWait(10);
    }
    return true;
}

// Ends a modal dialog that a failed step left open, so that a broken test
// fails instead of hanging: a running batch is cancelled first.
class Watchdog
{
public:
    // The timer repeats at the given interval and stops when the Watchdog goes out of scope. Each
    // tick cancels a running progress dialog first, so the batch can wind down, and then rejects
    // any modal QDialog.
    explicit Watchdog(int ms)
    {
        timer_.setInterval(ms);
        QObject::connect(&timer_, &QTimer::timeout, [] {
            QWidget* modal = QApplication::activeModalWidget();
            if (auto progress = qobject_cast<BatchProgressDialog*>(modal))
                progress->cancel();
            if (auto dialog = qobject_cast<QDialog*>(modal)) {
                QWARN("a dialog was left open");
                dialog->done(QDialog::Rejected);
            }
        });
        timer_.start();
    }

private:
    QTimer timer_;
};

} // namespace

// Stands in for the desktop: records the URLs it is asked to open.
class UrlProbe : public QObject
{
    Q_OBJECT
public:
    // Filled by open(), which QDesktopServices calls by name once this object is registered as the
    // handler for a URL scheme.
    QList<QUrl> opened;
public slots:
    void open(const QUrl& url) { opened << url; }
};

class TestBatchDialog : public QObject
{
    Q_OBJECT

private slots:
    // Cases are in milliseconds. 725000 ms is 725 s, which is 12 min 5 s, giving "12:05". 3723000
    // ms is 1 h 2 min 3 s, and the hour is shown only when it is non-zero. 999 ms truncates to
    // "00:00", and a negative value shows as zero.
    void duration_texts_data()
    {
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << qint64(0) << QStringLiteral("00:00");
        QTest::newRow("under a second") << qint64(999) << QStringLiteral("00:00");
        QTest::newRow("seconds") << qint64(42500) << QStringLiteral("00:42");
        QTest::newRow("minutes") << qint64(725000) << QStringLiteral("12:05");
        QTest::newRow("hours") << qint64(3723000) << QStringLiteral("1:02:03");
        QTest::newRow("negative") << qint64(-5) << QStringLiteral("00:00");
    }

    void duration_texts()
    {
        QFETCH(qint64, ms);
        QFETCH(QString, text);
        QCOMPARE(duration_text(ms), text);
    }

    // The remaining time is the elapsed time per finished source times the sources left. For the
    // quarter case, 3000 ms / 1 × (4 − 1) = 9000. The large case needs a 64-bit product, 3600000 ×
    // 999999. Nothing done, or more done than the total, gives −1.
    void remaining_times_data()
    {
        QTest::addColumn<qint64>("elapsed");
        QTest::addColumn<int>("done");
        QTest::addColumn<int>("total");
        QTest::addColumn<qint64>("remaining");
        QTest::newRow("nothing done") << qint64(5000) << 0 << 10 << qint64(-1);
        QTest::newRow("a quarter") << qint64(3000) << 1 << 4 << qint64(9000);
        QTest::newRow("all done") << qint64(3000) << 4 << 4 << qint64(0);
        QTest::newRow("large") << qint64(3600000) << 1 << 1000000 << qint64(3600000) * 999999;
        QTest::newRow("inconsistent") << qint64(10) << 5 << 4 << qint64(-1);
    }

    void remaining_times()
    {
        QFETCH(qint64, elapsed);
        QFETCH(int, done);
        QFETCH(int, total);
        QFETCH(qint64, remaining);
        QCOMPARE(remaining_ms(elapsed, done, total), remaining);
    }

    // A set manifest_error takes the place of the manifest line. The cancelled and stopped flags
    // each select their own first line.
    void summary_texts()
    {
        BatchSummary s;
        s.sources_total = 10;
        s.sources_done = 4;
        s.sources_failed = 1;
        s.written = 9;
        s.skipped = 2;
        s.failed = 3;
        s.cancelled = true;
        QCOMPARE(
            batch_summary_text(s, QStringLiteral("/o/m.csv")),
            QStringLiteral(
                "已取消，正在处理的文件已完成。\n源图片: 完成 4 / 10 个 (无法读取 1 个)\n写入: 9 个文件\n"
                "跳过: 2 个\n失败: 3 个\n清单: /o/m.csv"));
        s.cancelled = false;
        s.stopped = true;
        s.manifest_error = QStringLiteral("无法写入清单 /o/m.csv: 磁盘已满");
        QCOMPARE(batch_summary_text(s, QStringLiteral("/o/m.csv")),
                 QStringLiteral(
                     "已停止：输出文件已存在。\n源图片: 完成 4 / 10 个 (无法读取 1 个)\n写入: 9 个文件\n"
                     "跳过: 2 个\n失败: 3 个\n无法写入清单 /o/m.csv: 磁盘已满"));
    }

    // Past the first few, the list says how many more and 显示全部 shows
    // every one of them.
    void failed_sources_list()
    {
        // SHOWN + 2 failures. The button's "(7)" then shows SHOWN is 5 and that the count covers
        // every failure, not just the hidden ones.
        QList<SourceFailure> failures;
        for (int i = 1; i <= FailedSourcesView::SHOWN + 2; ++i)
            failures << SourceFailure{QStringLiteral("/in/s%1.png").arg(i), QStringLiteral("无法读取图片")};
        FailedSourcesView view;
        view.set_failures(failures.mid(0, 1));
        QVERIFY(!view.isHidden());
        QVERIFY(view.show_all_button->isHidden());
        view.set_failures(failures);
        QVERIFY(!view.show_all_button->isHidden());
        QCOMPARE(view.show_all_button->text(), QStringLiteral("显示全部 (7)"));
        const QStringList lines = view.list_label->text().split(QLatin1Char('\n'));
        // A header line, the first SHOWN failures, then one line giving how many more there are.
        QCOMPARE(lines.size(), 1 + FailedSourcesView::SHOWN + 1);
        QCOMPARE(lines.at(1), QStringLiteral("/in/s1.png: 无法读取图片"));
        QCOMPARE(lines.last(), QStringLiteral("… 另有 2 个"));
        QString shown;
        // Clicking show-all opens a window with its own loop, so this queued step reads the full
        // text and closes that window before mouseClick returns.
        later(0, [&] {
            auto text = view.findChild<QPlainTextEdit*>();
            QVERIFY(text);
            shown = text->toPlainText();
            text->window()->close();
        });
        QTest::mouseClick(view.show_all_button, Qt::LeftButton);
        QCOMPARE(shown.split(QLatin1Char('\n')).size(), failures.size());
        QVERIFY(shown.endsWith(QStringLiteral("/in/s7.png: 无法读取图片")));
        view.set_failures({});
        QVERIFY(view.isHidden());
    }

    // Each row starts from the complete values and changes one thing. Blank text, such as spaces,
    // counts as missing for the layout file and the output folder. The layout file is only
    // required once use_current_selections is off.
    void value_problems_data()
    {
        QTest::addColumn<BatchDialogValues>("values");
        QTest::addColumn<QString>("problem");
        BatchDialogValues good;
        good.sources = QStringList{"/in/a.png"};
        good.out_dir = "/out";
        QTest::newRow("complete") << good << QString();
        BatchDialogValues v = good;
        v.sources.clear();
        QTest::newRow("no sources") << v << QStringLiteral("请添加源图片");
        v = good;
        v.use_current_selections = false;
        QTest::newRow("no layout file") << v << QStringLiteral("请选择布局文件");
        v.layout_file = "  ";
        QTest::newRow("blank layout file") << v << QStringLiteral("请选择布局文件");
        v.layout_file = "/l.json";
        QTest::newRow("layout file") << v << QString();
        v = good;
        v.out_dir = " ";
        QTest::newRow("no output folder") << v << QStringLiteral("请选择输出文件夹");
        v = good;
        v.trim_text = "pad=4,background=transparent";
        QTest::newRow("trim") << v << QString();
        v.trim_text = "pad=-1";
        QTest::newRow("bad trim") << v << QStringLiteral("裁边参数无效：pad=-1，应为 0 到 100000 的整数");
    }

    void value_problems()
    {
        QFETCH(BatchDialogValues, values);
        QFETCH(QString, problem);
        QCOMPARE(batch_values_problem(values), problem);
    }

    // The manifest name is the output folder plus the given time written as digits from year to
    // second. jobs 0 and a shard count of 1 are what make_batch_job gives when the values set
    // nothing else.
    void job_from_values()
    {
        BatchDialogValues v;
        v.sources = QStringList{"/in/a.png", "/in/b.png"};
        v.out_dir = "/out";
        v.size_policy = SizePolicy::Scale;
        v.on_existing = ExistingPolicy::Overwrite;
        const BatchJob job =
            make_batch_job(v, test_layout(), "Zentrobel", QDateTime(QDate(2026, 1, 31), QTime(9, 5, 7)));
        QCOMPARE(job.sources, v.sources);
        QVERIFY(job.layout == test_layout());
        QCOMPARE(job.out_dir, QStringLiteral("/out"));
        QCOMPARE(job.prefix, QStringLiteral("Zentrobel"));
        QCOMPARE(job.size_policy, SizePolicy::Scale);
        QCOMPARE(job.on_existing, ExistingPolicy::Overwrite);
        QCOMPARE(job.manifest_path, QStringLiteral("/out/manifest-20260131090507.csv"));
        QCOMPARE(job.jobs, 0);
        QCOMPARE(job.shard.count, 1);
        QVERIFY(!job.trim);
        // Trim settings are parsed only when trim_text is non-empty. The empty text above left
        // job.trim unset.
        v.trim_text = QStringLiteral("trim=off,pad=3");
        const BatchJob trimmed =
            make_batch_job(v, test_layout(), "Zentrobel", QDateTime(QDate(2026, 1, 31), QTime(9, 5, 7)));
        QVERIFY(trimmed.trim);
        QCOMPARE(trimmed.trim->pad, 3);
        QVERIFY(!trimmed.trim->trim);
    }

    // The second argument is the number of current selections. With none, the current-selection
    // choice is disabled and the file layout is forced. With some, it is the default and the file
    // input is disabled.
    void layout_choice_follows_the_selections()
    {
        BatchDialog none(QStringLiteral("/save"), 0, nullptr);
        QVERIFY(!none.current_layout_radio->isEnabled());
        QVERIFY(none.file_layout_radio->isChecked());
        QVERIFY(none.layout_input->isEnabled());
        QCOMPARE(none.out_input->text(), QStringLiteral("/save"));

        BatchDialog some(QStringLiteral("/save"), 3, nullptr);
        QVERIFY(some.current_layout_radio->isChecked());
        QCOMPARE(some.current_layout_radio->text(), QStringLiteral("当前选区 (3 个)"));
        QVERIFY(!some.layout_input->isEnabled());
        const BatchDialogValues v = some.values();
        QVERIFY(v.use_current_selections);
        QCOMPARE(v.size_policy, SizePolicy::Place);
        QCOMPARE(v.on_existing, ExistingPolicy::Skip);
    }

    void collecting_sources()
    {
        QTemporaryDir dir;
        // One folder per case: a holds a non-image and a subfolder, while b and c each hold one
        // image for the file and drop steps.
        for (const char* name : {"a/1.png", "a/2.jpg", "a/notes.txt", "a/deep/3.bmp", "b/4.png", "c/5.png"})
            QVERIFY(name == QByteArray("a/notes.txt") ? write_file_bytes(dir.filePath(name), "x")
                                                      : save_source(dir.filePath(name), 1));
        BatchDialog dialog(dir.path(), 1, nullptr);
        dialog.choose_folder = [&](QWidget*, const QString&, const QString&) { return dir.filePath("a"); };
        dialog.add_folder_button->click();
        // Without subfolders only the two images directly in a are taken: notes.txt is skipped by
        // type and deep/3.bmp by depth.
        QCOMPARE(dialog.values().sources, (QStringList{dir.filePath("a/1.png"), dir.filePath("a/2.jpg")}));
        dialog.subfolders_check->setChecked(true);
        dialog.add_folder_button->click();
        // Adding the same folder again with subfolders on brings in only deep/3.bmp; the two files
        // already listed are not repeated.
        QCOMPARE(dialog.values().sources.size(), 3);
        QCOMPARE(dialog.source_count_label->text(), QStringLiteral("共 3 个"));

        // A file named by the user is taken whatever its extension; twice is once.
        dialog.choose_files = [&](QWidget*, const QString&) {
            // Two new files out of three names gives 3 + 2 = 5.
            return QStringList{dir.filePath("b/4.png"), dir.filePath("a/notes.txt"), dir.filePath("b/4.png")};
        };
        dialog.add_files_button->click();
        QCOMPARE(dialog.values().sources.size(), 5);

        // Dropped onto the list: a file and a folder (with subfolders, as checked).
        dialog.subfolders_check->setChecked(false);
        QMimeData mime;
        // A local folder and a remote URL. Only the folder adds anything, which takes the count
        // from 5 to 6.
        mime.setUrls(
            {QUrl::fromLocalFile(dir.filePath("c")), QUrl(QStringLiteral("https://example.com/x.png"))});
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(dialog.source_list->viewport(), &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(dialog.source_list->viewport(), &drop);
        QVERIFY(drop.isAccepted());
        // The drop is not checked right away; the count is polled for up to two seconds.
        QVERIFY(wait_until([&] { return dialog.values().sources.size() == 6; }, 2000));
        QVERIFY(dialog.values().sources.contains(dir.filePath("c/5.png")));

        // Data with no URLs must be refused at drag-enter, so the list never offers a drop for it.
        QMimeData text_only;
        text_only.setText(QStringLiteral("shape:矩形"));
        QDragEnterEvent refused(QPoint(5, 5), Qt::CopyAction, &text_only, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(dialog.source_list->viewport(), &refused);
        QVERIFY(!refused.isAccepted());

        // Remove two selected rows.
        dialog.source_list->item(0)->setSelected(true);
        dialog.source_list->item(2)->setSelected(true);
        const QStringList before = dialog.values().sources;
        dialog.remove_button->click();
        QCOMPARE(dialog.values().sources,
                 (QStringList{before.at(1), before.at(3), before.at(4), before.at(5)}));
        QCOMPARE(dialog.source_list->count(), 4);
        QCOMPARE(dialog.source_list->item(0)->text(), QDir::toNativeSeparators(before.at(1)));
    }

    // 开始导出 with nothing to do says why and keeps the dialog open; the
    // window's check (a bad layout file) does the same.
    void checks_before_a_run()
    {
        QTemporaryDir dir;
        QVERIFY(save_source(dir.filePath("1.png"), 1));
        BatchDialog dialog(dir.path(), 0, nullptr);
        // While the dialog stays open after a refused Ok, result() keeps its Rejected value; only
        // the final, accepted click changes it.
        dialog.show();
        QString shown;
        // Each click on Ok below opens a modal box, so the answer is queued before the click that
        // blocks.
        answer_message_box(&shown);
        dialog.button_box->button(QDialogButtonBox::Ok)->click();
        QCOMPARE(shown, QStringLiteral("请添加源图片"));
        QVERIFY(dialog.isVisible());
        QCOMPARE(dialog.result(), int(QDialog::Rejected));

        dialog.add_sources({dir.filePath("1.png")});
        answer_message_box(&shown);
        dialog.button_box->button(QDialogButtonBox::Ok)->click();
        QCOMPARE(shown, QStringLiteral("请选择布局文件"));

        // The folder chooser is replaced by a lambda, so the run needs no file dialog. The name,
        // markup characters included, must come back unchanged in the values and in the message.
        dialog.choose_layout_file = [&](QWidget*) { return dir.filePath("<b>layout</b>.json"); };
        dialog.layout_browse_button->click();
        QCOMPARE(dialog.values().layout_file, dir.filePath("<b>layout</b>.json"));
        BatchDialogValues seen;
        // before_accept is the window's own check, run after the dialog's checks pass. Any
        // non-empty text it returns is shown and keeps the dialog open, and it receives the full
        // values.
        dialog.before_accept = [&](const BatchDialogValues& v) {
            seen = v;
            return QStringLiteral("无法载入布局 %1: 文件不存在").arg(v.layout_file);
        };
        answer_message_box(&shown);
        dialog.button_box->button(QDialogButtonBox::Ok)->click();
        QCOMPARE(shown,
                 QStringLiteral("无法载入布局 %1: 文件不存在").arg(dir.filePath("<b>layout</b>.json")));
        QVERIFY(dialog.isVisible());
        QCOMPARE(seen.sources, QStringList{dir.filePath("1.png")});

        dialog.before_accept = [](const BatchDialogValues&) { return QString(); };
        dialog.button_box->button(QDialogButtonBox::Ok)->click();
        QVERIFY(!dialog.isVisible());
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
    }

    // The whole road over a real window: the dialog opened over it, sources
    // added, options chosen with the mouse and the keyboard, the run started;
    // the window's event loop keeps running while files are written; the
    // summary tells the truth, opens the output folder and closes.
    void run_from_a_real_window()
    {
        QTemporaryDir dir;
        // i % 2 picks folder a or b and i / 2 gives 0 to 3, so the eight images sit in eight
        // subfolders and are found only with subfolders checked.
        for (int i = 0; i < 8; ++i)
            QVERIFY(save_source(
                dir.filePath(QStringLiteral("in/%1%2/shot.png").arg(i % 2 ? "b" : "a").arg(i / 2)), i));
        // With big.png and damaged.png directly in in, the folder yields 10 sources.
        QVERIFY(save_source(dir.filePath("in/big.png"), 9, QSize(120, 80)));
        QVERIFY(write_file_bytes(dir.filePath("in/damaged.png"), "\x89PNG\r\n\x1a\nno"));
        const QString out = dir.filePath("out");
        QVERIFY(QDir().mkpath(out));

        const Watchdog watchdog(60000);
        QMainWindow window;
        window.resize(900, 700);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        BatchDialog dialog(out, 3, &window);
        dialog.choose_folder = [&](QWidget*, const QString&, const QString&) { return dir.filePath("in"); };
        BatchDialogValues accepted;
        dialog.before_accept = [&](const BatchDialogValues& v) {
            accepted = v;
            return QString();
        };
        // Queued before exec() so the clicks happen inside the dialog's loop. Key_Down moves the
        // size policy one entry from its default Place to Scale.
        later(0, [&] {
            QTest::mouseClick(dialog.subfolders_check, Qt::LeftButton);
            QTest::mouseClick(dialog.add_folder_button, Qt::LeftButton);
            dialog.size_policy_combo->setFocus();
            QTest::keyClick(dialog.size_policy_combo, Qt::Key_Down); // 按比例缩放选区
            QTest::mouseClick(dialog.button_box->button(QDialogButtonBox::Ok), Qt::LeftButton);
        });
        QCOMPARE(dialog.exec(), int(QDialog::Accepted));
        QCOMPARE(accepted.sources.size(), 10);
        QVERIFY(accepted.use_current_selections);
        QCOMPARE(accepted.size_policy, SizePolicy::Scale);
        QCOMPARE(accepted.on_existing, ExistingPolicy::Skip);
        QCOMPARE(accepted.out_dir, out);

        // What the window does with the values.
        const BatchJob job = make_batch_job(accepted, test_layout(), QStringLiteral("Zentrobel"),
                                            QDateTime::currentDateTime());
        // Opening the output folder goes to probe instead of the desktop, so the test can check
        // the URL without launching anything.
        UrlProbe probe;
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &probe, "open");
        // A 5 ms timer counts ticks while the batch runs; any tick shows the window's event loop
        // was not blocked.
        int ticks = 0;
        QTimer ticker;
        connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
        ticker.start(5);
        QString summary_text;
        QString failed_text;
        QString title;
        // Runs inside the progress dialog's loop: waits for the close button, which appears when
        // the run ends, reads what was shown, then opens the folder and closes.
        later(0, [&] {
            auto progress = window.findChild<BatchProgressDialog*>();
            QVERIFY(progress);
            QVERIFY(progress->isModal());
            QCOMPARE(progress->windowModality(), Qt::WindowModal);
            QVERIFY(wait_until([&] { return progress->close_button->isVisible(); }));
            summary_text = progress->summary_label->text();
            failed_text = progress->failed_sources->isVisible() ? progress->failed_sources->list_label->text()
                                                                 : QString();
            title = progress->windowTitle();
            QTest::mouseClick(progress->open_folder_button, Qt::LeftButton);
            QTest::mouseClick(progress->close_button, Qt::LeftButton);
        });
        const BatchSummary summary = run_batch_with_progress(&window, job);
        ticker.stop();
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));

        QCOMPARE(summary.sources_total, 10);
        QCOMPARE(summary.sources_done, 10);
        QCOMPARE(summary.sources_failed, 1);
        // 10 sources × 3 selections = 30 cuts. The 9 readable sources write 27, and the unreadable
        // source's 3 cuts are counted as failed.
        QCOMPARE(summary.written, 27);
        QCOMPARE(summary.failed, 3);
        QCOMPARE(title, QStringLiteral("批量导出完成"));
        QCOMPARE(summary_text, batch_summary_text(summary, job.manifest_path));
        QVERIFY(summary_text.contains(QStringLiteral("写入: 27 个文件")));
        // "无法读取 1 个" says how many; the list under it says which and why.
        QCOMPARE(summary.failed_sources.size(), 1);
        QCOMPARE(failed_text, QStringLiteral("失败的源图片:\n%1: %2")
                                  .arg(summary.failed_sources.at(0).source, summary.failed_sources.at(0).reason));
        QVERIFY(!summary.failed_sources.at(0).reason.isEmpty());
        QCOMPARE(probe.opened, QList<QUrl>{QUrl::fromLocalFile(out)});
        QVERIFY2(ticks > 0, "the window's event loop did not run during the batch");

        // The 27 images plus the manifest.
        QCOMPARE(files_under(out).size(), 27 + 1);
        QVERIFY(QFileInfo::exists(job.manifest_path));
        // Each written file must hold the same bytes a single export of that region from the
        // decoded source would give.
        for (const CutRecord& r : summary.records) {
            if (r.status == CutStatus::Written)
                QCOMPARE(read_file_bytes(r.output),
                         single_export_bytes(decode_image_file(r.source), r.region));
        }
        // big.png is twice the layout's size: its regions were scaled.
        QVERIFY(QFileInfo::exists(QDir(out).filePath("Zentrobel_big_1.png")));
        // big.png is 120 by 80, twice the 60 by 40 layout, so the first rectangle scales from 30.2
        // by 20.7 to 60.4 by 41.4 and is written as 60 by 41.
        QCOMPARE(QImage(QDir(out).filePath("Zentrobel_big_1.png")).size(), QSize(60, 41));
    }

    // Through the window's batch: an SVG that shows itself, SVG bytes named
    // .png that show a FIFO, and a link planted at an output name. The run
    // ends (no crash, no hang), both SVGs fail with their format, and the
    // link's target is neither replaced nor created.
    void hostile_sources_and_links()
    {
        QTemporaryDir dir;
        QVERIFY(save_source(dir.filePath("in/good.png"), 1));
        // The FIFO has no writer, so a reader that opened it would block; the SVG saved as
        // fifo.png points its image at it.
        QVERIFY(::mkfifo(QFile::encodeName(dir.filePath("in/pipe")).constData(), 0600) == 0);
        QVERIFY(write_file_bytes(dir.filePath("in/self.svg"),
                                 "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
                                 "width=\"9\" height=\"9\"><image xlink:href=\"self.svg\" width=\"9\" height=\"9\"/></svg>"));
        QVERIFY(write_file_bytes(dir.filePath("in/fifo.png"),
                                 "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
                                 "width=\"9\" height=\"9\"><image xlink:href=\"pipe\" width=\"9\" height=\"9\"/></svg>"));
        const QString out = dir.filePath("out");
        QVERIFY(QDir().mkpath(out));
        QVERIFY(write_file_bytes(dir.filePath("victim.txt"), "keep me"));
        // One link points at an existing file and the other at a path that does not exist. Both
        // names are outputs that good.png's first two selections would write.
        QVERIFY(QFile::link(dir.filePath("victim.txt"), QDir(out).filePath("Zentrobel_good_1.png")));
        QVERIFY(QFile::link(dir.filePath("created.txt"), QDir(out).filePath("Zentrobel_good_2.png")));

        const Watchdog watchdog(60000);
        QMainWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        BatchDialogValues values;
        values.sources = QStringList{dir.filePath("in/fifo.png"), dir.filePath("in/good.png"),
                                     dir.filePath("in/self.svg")};
        values.out_dir = out;
        // Overwrite makes the run try to replace existing outputs, so it does reach the two links.
        values.on_existing = ExistingPolicy::Overwrite;
        const BatchJob job = make_batch_job(values, test_layout(), QStringLiteral("Zentrobel"),
                                            QDateTime::currentDateTime());
        // Only waits for the end and closes; the checks come from the returned summary and the
        // files on disk.
        later(0, [&] {
            auto progress = window.findChild<BatchProgressDialog*>();
            QVERIFY(progress);
            QVERIFY(wait_until([&] { return progress->close_button->isVisible(); }));
            QTest::mouseClick(progress->close_button, Qt::LeftButton);
        });
        const BatchSummary summary = run_batch_with_progress(&window, job);

        QVERIFY(summary.all_done());
        QCOMPARE(summary.sources_failed, 2);
        // Both SVG sources, under either extension, fail on their detected format, so neither
        // reference is followed.
        for (const SourceFailure& failure : summary.failed_sources)
            QVERIFY2(failure.reason.contains(QStringLiteral("不支持的图片格式 (svg)")), qPrintable(failure.reason));
        QCOMPARE(read_file_bytes(dir.filePath("victim.txt")), QByteArray("keep me"));
        QVERIFY(!QFileInfo::exists(dir.filePath("created.txt")));
        // The link itself is left in place, not replaced by a regular file.
        QVERIFY(QFileInfo(QDir(out).filePath("Zentrobel_good_1.png")).isSymLink());
        int link_failures = 0;
        for (const CutRecord& r : summary.records) {
            if (r.output.endsWith(QLatin1String("good_1.png")) || r.output.endsWith(QLatin1String("good_2.png"))) {
                QCOMPARE(r.status, CutStatus::Failed);
                ++link_failures;
            }
        }
        QCOMPARE(link_failures, 2);
    }

    // 取消 stops after the files in progress; closing the dialog while it
    // runs cancels rather than closes; the summary says what was written.
    void cancel_from_the_dialog()
    {
        QTemporaryDir dir;
        QStringList sources;
        // Forty 400 by 300 sources and twelve selections each, with one worker, make the run long
        // enough for a cancel to land part way through.
        for (int i = 0; i < 40; ++i) {
            sources << dir.filePath(QStringLiteral("in/%1.bmp").arg(i));
            QVERIFY(save_source(sources.last(), i, QSize(400, 300)));
        }
        Layout layout = test_layout(QSize(400, 300));
        for (int i = 0; i < 9; ++i)
            layout.selections << make_selection(SHAPE_RECT, i * 20.5, i * 10, 200, 150);
        BatchJob job;
        job.sources = sources;
        job.layout = layout;
        job.out_dir = dir.filePath("out");
        job.jobs = 1;
        job.manifest_path = dir.filePath("manifest.csv");
        QVERIFY(QDir().mkpath(job.out_dir));

        const Watchdog watchdog(60000);
        QMainWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QString title;
        QString bar_text;
        int bar_value = -1;
        bool stayed_open = false;
        later(0, [&] {
            auto progress = window.findChild<BatchProgressDialog*>();
            QVERIFY(progress);
            // Escape on the running dialog cancels instead of closing it. The button is then
            // disabled and reads as cancelling until the run ends.
            QTest::keyClick(progress, Qt::Key_Escape);
            stayed_open = progress->isVisible();
            QVERIFY(!progress->cancel_button->isEnabled());
            QCOMPARE(progress->cancel_button->text(), QStringLiteral("正在取消…"));
            QVERIFY(wait_until([&] { return progress->close_button->isVisible(); }));
            title = progress->windowTitle();
            bar_text = progress->progress_bar->text();
            bar_value = progress->progress_bar->value();
            QTest::mouseClick(progress->close_button, Qt::LeftButton);
        });
        const BatchSummary summary = run_batch_with_progress(&window, job);
        // The bar tells how the run ended, not a share as if it still ran.
        QCOMPARE(bar_text, QStringLiteral("已取消：完成 %1 / %2").arg(summary.sources_done).arg(sources.size()));
        QCOMPARE(bar_value, summary.sources_done);
        QVERIFY(stayed_open);
        QCOMPARE(title, QStringLiteral("批量导出已取消"));
        QVERIFY(summary.cancelled);
        QVERIFY(summary.sources_done < 40);
        QStringList written;
        // Every record of a cancelled run is Written: the sources in progress were finished, not
        // cut short.
        for (const CutRecord& r : summary.records) {
            QCOMPARE(r.status, CutStatus::Written);
            written << QFileInfo(r.output).fileName();
        }
        std::sort(written.begin(), written.end());
        // The manifest lives outside out_dir, so the folder holds only the written images,
        // compared here as sorted names.
        QCOMPARE(files_under(job.out_dir), written);
        QCOMPARE(read_file_bytes(job.manifest_path), serialize_manifest(summary.records));
    }

    // A run that does not stop after 取消 (here, making a source's selections
    // never returns, as a read that blocks) offers 立即停止 after its grace
    // period, which closes the run at once; nothing partial is left.
    void stop_now_after_the_grace_period()
    {
        QTemporaryDir dir;
        QStringList sources;
        for (int i = 0; i < 3; ++i) {
            sources << dir.filePath(QStringLiteral("in/%1.png").arg(i));
            QVERIFY(save_source(sources.last(), i));
        }
        // Shared and atomic because the generate function keeps running on a pool thread after
        // this test returns, so it must not capture anything on the stack.
        auto release = std::make_shared<std::atomic<bool>>(false);
        auto entered = std::make_shared<std::atomic<bool>>(false);
        BatchJob job;
        job.sources = sources;
        job.layout = test_layout();
        job.out_dir = dir.filePath("out");
        job.jobs = 1;
        // Blocks a worker inside its first source until release is set; entered tells the test the
        // worker is there.
        job.generate = [release, entered](const QImage&) {
            entered->store(true);
            while (!release->load())
                QThread::msleep(5);
            return BatchJob::Generated{{make_selection(SHAPE_RECT, 0, 0, 10, 10)}, {}};
        };
        QVERIFY(QDir().mkpath(job.out_dir));

        const Watchdog watchdog(60000);
        QMainWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QString offered;
        QString title;
        QString summary_text;
        later(0, [&] {
            auto progress = window.findChild<BatchProgressDialog*>();
            QVERIFY(progress);
            // Shortens the wait after cancel before the button is enabled again as the immediate
            // stop.
            progress->stop_grace_ms = 50;
            QVERIFY(wait_until([&] { return entered->load(); }));
            QTest::mouseClick(progress->cancel_button, Qt::LeftButton);
            QCOMPARE(progress->cancel_button->text(), QStringLiteral("正在取消…"));
            // The button is enabled again only once the grace period passes with the run still
            // going.
            QVERIFY(wait_until([&] { return progress->cancel_button->isEnabled(); }));
            offered = progress->cancel_button->text();
            QTest::mouseClick(progress->cancel_button, Qt::LeftButton);
            QVERIFY(wait_until([&] { return progress->close_button->isVisible(); }));
            title = progress->windowTitle();
            summary_text = progress->summary_label->text();
            QTest::mouseClick(progress->close_button, Qt::LeftButton);
        });
        const BatchSummary summary = run_batch_with_progress(&window, job);
        QCOMPARE(offered, QStringLiteral("立即停止"));
        QCOMPARE(title, QStringLiteral("批量导出已立即停止"));
        QVERIFY(summary_text.startsWith(QStringLiteral("已立即停止")));
        QVERIFY(summary.cancelled);
        // An immediate stop ends the run at once with nothing written, even though the worker is
        // still blocked.
        QCOMPARE(summary.written, 0);
        QVERIFY(files_under(job.out_dir).isEmpty());
        // The abandoned run ends once it is let go; whatever it still wrote
        // is whole.
        release->store(true);
        QTRY_VERIFY_WITH_TIMEOUT(long_work_pool()->activeThreadCount() == 0, 30000);
        for (const QString& name : files_under(job.out_dir)) {
            QVERIFY2(name.endsWith(QStringLiteral(".png")), qPrintable(name));
            QVERIFY(!QImage(QDir(job.out_dir).filePath(name)).isNull());
        }
    }
};

QTEST_MAIN(TestBatchDialog)
#include "tst_batch_dialog_x11.moc"
