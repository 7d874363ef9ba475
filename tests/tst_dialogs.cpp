/*
 * Qt Test suite that drives the settings dialog, the help, manual and easter-egg dialogs, and the
 * selection properties dialog, along with the free functions behind them. One test object owns a
 * temporary directory for config paths and a UrlProbe that initTestCase installs as the http and
 * https handler, so link buttons record URLs instead of opening a browser. init clears that record
 * before every test function and data row. Data-driven tests pair a _data function, which adds
 * columns and rows, with a function that QFETCHes the same columns. Settings tests replace the
 * dialog's before_accept and choose_folder callbacks to observe the values it would accept and to
 * avoid a native folder picker.
 */
#include "config.h"
#include "errors.h"
#include "help_dialog.h"
#include "properties_dialog.h"
#include "settings_dialog.h"
#include "test_paths.h"
#include "test_support.h"
#include "shapes.h"
#include "file_names.h"

#include <QApplication>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QSpinBox>
#include <QClipboard>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextList>
#include <QTextTable>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>

// Registers HelpView with the meta-type system; addColumn<HelpView> and QFETCH(HelpView, …) need
// it, so removing it breaks the help and easter-egg data tests at compile time.
Q_DECLARE_METATYPE(HelpView)

// Receives the URLs the program asks the desktop to open, so no browser starts.
class UrlProbe : public QObject
{
    Q_OBJECT
public:
    // Filled in call order and cleared by init, so each test compares only the URLs it caused
    // itself.
    QList<QUrl> urls;
public slots:
    // The slot is found by the name "open" given to setUrlHandler, so renaming it silently stops
    // the routing and the program's URLs would go to the real desktop handler.
    void open(const QUrl& url) { urls << url; }
};

namespace {

// Reports whether the title-bar "?" button flag is set; the dialog tests require it to be off.
bool has_context_help(const QWidget& w)
{
    return w.windowFlags().testFlag(Qt::WindowContextHelpButtonHint);
}

// Looks only at the block's first fragment, so a block whose bold text starts later counts as not
// bold.
bool is_bold_at(const QTextBlock& block)
{
    return block.begin().fragment().charFormat().fontWeight() == QFont::Bold;
}

// The text of a block's leading bold run.
QString bold_prefix(const QTextBlock& block)
{
    // Collects fragments until the first non-bold one; a block that opens with plain text gives an
    // empty string, which manual_document expects for its last four tips.
    QString bold;
    for (auto it = block.begin(); !it.atEnd() && it.fragment().charFormat().fontWeight() == QFont::Bold; ++it)
        bold += it.fragment().text();
    return bold;
}

QTextTable* first_table(const QTextDocument& doc)
{
    // Searches only direct children of the root frame, so a table nested in another frame is not
    // found; returns nullptr when there is none, which callers check with QVERIFY.
    for (QTextFrame* frame : doc.rootFrame()->childFrames()) {
        if (auto table = qobject_cast<QTextTable*>(frame))
            return table;
    }
    return nullptr;
}

QString cell_text(QTextTable* table, int row, int column)
{
    // Reads only the first block of the cell, so text after a paragraph break in the same cell is
    // ignored; the table must be non-null and the coordinates in range.
    return table->cellAt(row, column).firstCursorPosition().block().text();
}

} // namespace

// A single instance serves every test function, so dir and probe persist across them and only what
// init resets starts fresh.
class TestDialogs : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    // Must stay alive while registered as a URL handler; cleanupTestCase unregisters it before the
    // object is destroyed.
    UrlProbe probe;

    // Points the config file and output folder into the temporary directory so no test reads or
    // writes real user settings; select_path_data relies on the save path being that output
    // folder. The three parameters cover the fields the settings tests vary, defaulting to the
    // program's own defaults.
    Config make_config(const QString& prefix = DEFAULT_FILE_PREFIX,
                       const QString& mode = DEFAULT_NAMING_MODE, bool show = true)
    {
        Config config(dir.filePath("config.json"), dir.filePath("output"));
        config.file_prefix = prefix;
        config.naming_mode = mode;
        config.show_custom_text = show;
        return config;
    }

private slots:
    void initTestCase()
    {
        // Every Config made later uses paths inside dir, so a failed temporary directory would
        // make all later results meaningless.
        QVERIFY(dir.isValid());
        // Both schemes are redirected because either may appear in the URLs the easter-egg buttons
        // open.
        QDesktopServices::setUrlHandler("https", &probe, "open");
        QDesktopServices::setUrlHandler("http", &probe, "open");
    }
    void cleanupTestCase()
    {
        // Unset here so QDesktopServices holds no pointer to the probe after the test object goes
        // away.
        QDesktopServices::unsetUrlHandler("https");
        QDesktopServices::unsetUrlHandler("http");
    }
    // Runs before each test function and each data row, so URL checks like probe.urls.isEmpty()
    // see only the current case.
    void init() { probe.urls.clear(); }

    void settings_layout()
    {
        const Config config = make_config();
        SettingsDialog dialog(config, nullptr);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("设置"));
        // Equal minimum and maximum sizes mean the dialog cannot be resized.
        QCOMPARE(dialog.minimumSize(), QSize(500, 380));
        QCOMPARE(dialog.maximumSize(), QSize(500, 380));
        QVERIFY(!has_context_help(dialog));
        QCOMPARE(dialog.layout()->contentsMargins(), QMargins(15, 10, 15, 10));
        QCOMPARE(dialog.layout()->spacing(), 10);

        // findChildren returns children in creation order, so this indexing depends on the basic
        // box being created before the export box.
        const auto boxes = dialog.findChildren<QGroupBox*>();
        QCOMPARE(boxes.size(), 2);
        QCOMPARE(boxes[0]->title(), QStringLiteral("基础设置"));
        QCOMPARE(boxes[1]->title(), QStringLiteral("导出设置"));
        auto form = qobject_cast<QFormLayout*>(boxes[0]->layout());
        QVERIFY(form);
        QCOMPARE(form->spacing(), 8);
        QCOMPARE(form->contentsMargins(), QMargins(15, 15, 15, 15));
        QCOMPARE(form->rowCount(), 3);
        // itemAt returns nullptr for an empty role, so the lambda checks the item before asking
        // for its widget; a row without a QLabel gives an empty string.
        auto label_of_row = [form](int row) {
            auto label = qobject_cast<QLabel*>(form->itemAt(row, QFormLayout::LabelRole)
                                                   ? form->itemAt(row, QFormLayout::LabelRole)->widget()
                                                   : nullptr);
            return label ? label->text() : QString();
        };
        QCOMPARE(label_of_row(0), QStringLiteral("文件名前缀:"));
        QCOMPARE(label_of_row(1), QStringLiteral("保存路径:"));
        // The checkbox row has no label, so the lookup yields an empty string rather than failing.
        QCOMPARE(label_of_row(2), QString());
        QCOMPARE(form->itemAt(0, QFormLayout::FieldRole)->widget(), dialog.prefix_input);
        QCOMPARE(form->itemAt(2, QFormLayout::FieldRole)->widget(), dialog.custom_text_check);
        QCOMPARE(boxes[1]->layout()->spacing(), 5);
        QCOMPARE(boxes[1]->layout()->contentsMargins(), QMargins(15, 15, 15, 15));

        QCOMPARE(dialog.prefix_input->placeholderText(), QStringLiteral("输入文件名前缀"));
        QVERIFY(dialog.path_input->isReadOnly());
        QCOMPARE(dialog.path_input->text(), config.save_path);
        QCOMPARE(dialog.browse_button->text(), QStringLiteral("浏览"));
        QCOMPARE(dialog.browse_button->minimumWidth(), 60);
        QCOMPARE(dialog.browse_button->maximumWidth(), 60);
        QCOMPARE(dialog.custom_text_check->text(), QStringLiteral("显示 Zentrobel"));
        QCOMPARE(dialog.prefix_only_radio->text(), QStringLiteral("仅前缀：前缀_序号.png"));
        QCOMPARE(dialog.datetime_radio->text(), QStringLiteral("前缀+时间：前缀_时间_序号.png"));
        QCOMPARE(dialog.button_box->standardButtons(), QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
        QCOMPARE(dialog.button_box->button(QDialogButtonBox::Ok)->text(), QStringLiteral("确定"));
        QCOMPARE(dialog.button_box->button(QDialogButtonBox::Cancel)->text(), QStringLiteral("取消"));
        // A default folder-chooser callback must already be set, so the browse button works
        // without a test injecting one.
        QVERIFY(dialog.choose_folder);
    }

    void settings_ok_cancel_data()
    {
        QTest::addColumn<QString>("cfg_prefix");
        QTest::addColumn<QString>("cfg_mode");
        QTest::addColumn<bool>("cfg_show");
        QTest::addColumn<bool>("edit_prefix");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("toggle_check");
        // Empty leaves the radios untouched; "first" clicks the prefix-only radio and "second" the
        // datetime radio.
        QTest::addColumn<QString>("pick_mode"); // "", "first" or "second"
        QTest::addColumn<QString>("close_by");  // ok, cancel, esc or close
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("exp_prefix");
        QTest::addColumn<bool>("exp_show");
        QTest::addColumn<QString>("exp_mode");

        // z is the program default prefix, dt and po the two naming-mode strings the dialog
        // reports back.
        const QString z = DEFAULT_FILE_PREFIX;
        const QString dt = QStringLiteral("prefix_with_datetime");
        const QString po = QStringLiteral("prefix_only");
        QTest::newRow("unchanged") << z << dt << true << false << "" << false << "" << "ok" << true << z << true << dt;
        // Both an empty and an all-blank typed prefix fall back to the default prefix on OK
        // instead of being saved empty.
        QTest::newRow("empty prefix") << z << dt << true << true << "" << false << "" << "ok" << true << z << true << dt;
        QTest::newRow("blank prefix") << z << dt << true << true << "   " << false << "" << "ok" << true << z << true << dt;
        // Trimming removes only outer whitespace: "  截图 一  " becomes "截图 一" with the inner space
        // kept.
        QTest::newRow("outer blanks trimmed, inner kept")
            << z << dt << true << true << "  截图 一  " << false << "" << "ok" << true << "截图 一" << true << dt;
        QTest::newRow("ideographic space trimmed")
            << z << dt << true << true << "\u3000截图\u3000" << false << "" << "ok" << true << "截图" << true << dt;
        // A forbidden character already in the stored prefix survives when nothing is typed; only
        // the outer blanks go, so " a/b " is accepted as "a/b".
        QTest::newRow("stored forbidden prefix kept, outer blanks trimmed")
            << " a/b " << dt << true << false << "" << false << "" << "ok" << true << "a/b" << true << dt;
        // Any mode other than prefix_only checks the datetime radio, so the unknown "abc" is saved
        // back as prefix_with_datetime.
        QTest::newRow("unknown mode shows the second choice")
            << z << "abc" << true << false << "" << false << "" << "ok" << true << z << true << dt;
        QTest::newRow("prefix_only kept") << z << po << false << false << "" << false << "" << "ok" << true << z << false << po;
        QTest::newRow("first choice picked") << z << dt << true << false << "" << false << "first" << "ok" << true << z << true << po;
        QTest::newRow("second choice picked") << z << po << true << false << "" << false << "second" << "ok" << true << z << true << dt;
        QTest::newRow("custom text unticked") << z << dt << true << false << "" << true << "" << "ok" << true << z << false << dt;
        // The rejected rows leave the expected values empty; the test returns before comparing
        // them.
        QTest::newRow("cancel after edits") << z << dt << true << true << "新" << true << "first" << "cancel" << false << "" << false << "";
        QTest::newRow("esc") << z << dt << true << true << "新" << false << "" << "esc" << false << "" << false << "";
        QTest::newRow("title bar close") << z << dt << true << false << "" << true << "" << "close" << false << "" << false << "";
    }

    void settings_ok_cancel()
    {
        QFETCH(QString, cfg_prefix);
        QFETCH(QString, cfg_mode);
        QFETCH(bool, cfg_show);
        QFETCH(bool, edit_prefix);
        QFETCH(QString, typed);
        QFETCH(bool, toggle_check);
        QFETCH(QString, pick_mode);
        QFETCH(QString, close_by);
        QFETCH(bool, accepted);
        QFETCH(QString, exp_prefix);
        QFETCH(bool, exp_show);
        QFETCH(QString, exp_mode);

        const Config config = make_config(cfg_prefix, cfg_mode, cfg_show);
        SettingsDialog dialog(config, nullptr);
        QList<SettingsValues> seen;
        // An empty return string lets the accept go ahead; settings_refused_by_window shows a
        // non-empty one keeping the dialog open.
        dialog.before_accept = [&seen](const SettingsValues& v) {
            seen << v;
            return QString();
        };
        // The widgets must reflect the config before show, with no trimming of the stored prefix
        // at load time.
        QCOMPARE(dialog.prefix_input->text(), cfg_prefix);
        QCOMPARE(dialog.custom_text_check->isChecked(), cfg_show);
        QCOMPARE(dialog.prefix_only_radio->isChecked(), cfg_mode == QLatin1String("prefix_only"));
        QCOMPARE(dialog.datetime_radio->isChecked(), cfg_mode != QLatin1String("prefix_only"));

        // Shown so that Escape and close act on a visible dialog and the later isVisible check
        // means something.
        dialog.show();
        if (edit_prefix)
            dialog.prefix_input->setText(typed);
        if (toggle_check)
            dialog.custom_text_check->click();
        if (pick_mode == QLatin1String("first"))
            dialog.prefix_only_radio->click();
        else if (pick_mode == QLatin1String("second"))
            dialog.datetime_radio->click();

        // Of the four ways to close, only OK leads to acceptance; Cancel, Escape and close must
        // all reject.
        if (close_by == QLatin1String("ok"))
            dialog.button_box->button(QDialogButtonBox::Ok)->click();
        else if (close_by == QLatin1String("cancel"))
            dialog.button_box->button(QDialogButtonBox::Cancel)->click();
        else if (close_by == QLatin1String("esc"))
            QTest::keyClick(&dialog, Qt::Key_Escape);
        else
            dialog.close();

        QVERIFY(!dialog.isVisible());
        QCOMPARE(dialog.result(), accepted ? int(QDialog::Accepted) : int(QDialog::Rejected));
        // A rejected dialog must never call before_accept, even after edits.
        if (!accepted) {
            QVERIFY(seen.isEmpty());
            return;
        }
        // One OK click produces exactly one callback; the save path stays as loaded because browse
        // was never used.
        QCOMPARE(seen.size(), 1);
        QCOMPARE(seen[0].file_prefix, exp_prefix);
        QCOMPARE(seen[0].save_path, config.save_path);
        QCOMPARE(seen[0].show_custom_text, exp_show);
        QCOMPARE(seen[0].naming_mode, exp_mode);
        // values() after acceptance reports the same normalized prefix and mode that the callback
        // received.
        QCOMPARE(dialog.values().file_prefix, exp_prefix);
        QCOMPARE(dialog.values().naming_mode, exp_mode);
    }

    void settings_refused_by_window_data()
    {
        // Covers both ways the window can refuse: returning error text or throwing AppError.
        QTest::addColumn<bool>("throws");
        QTest::newRow("error text") << false;
        QTest::newRow("exception") << true;
    }

    // The window refuses the first OK (the folder could not be made); the
    // dialog warns, keeps the user's edits, and the next OK goes through.
    void settings_refused_by_window()
    {
        QFETCH(bool, throws);
        // The text contains a tag-like "<b>", so the PlainText check below proves the message
        // shows it literally rather than rendering it.
        const QString error = QStringLiteral("保存目录创建失败: /tmp/<b>x: 已存在且不是文件夹");
        const Config config = make_config();
        SettingsDialog dialog(config, nullptr);
        QStringList prefixes;
        // Refuses only the first call; the second returns an empty string and lets the accept
        // through, and both calls record the prefix they saw.
        dialog.before_accept = [&](const SettingsValues& v) -> QString {
            prefixes << v.file_prefix;
            if (prefixes.size() > 1)
                return QString();
            if (throws)
                throw AppError(error);
            return error;
        };
        dialog.show();
        dialog.prefix_input->setText(QStringLiteral("新前缀"));
        dialog.custom_text_check->click();

        QString title, text;
        QWidget* box_parent = nullptr;
        Qt::TextFormat format = Qt::AutoText;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        // Queued before the click because the message box is modal and blocks inside click(); its
        // own event loop fires this timer, which records the box's properties and dismisses it
        // with done. If no modal box is active, the fields keep their defaults and the comparisons
        // below fail.
        QTimer::singleShot(0, [&] {
            auto box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            title = box->windowTitle();
            text = box->text();
            format = box->textFormat();
            icon = box->icon();
            box_parent = box->parentWidget();
            box->done(QMessageBox::Ok);
        });
        // Started before the click so it captures the log; only the thrown AppError must produce
        // the error line, the returned text must not.
        LogCapture log;
        dialog.button_box->button(QDialogButtonBox::Ok)->click();

        QCOMPARE(title, QStringLiteral("错误"));
        QCOMPARE(text, error);
        QCOMPARE(format, Qt::PlainText);
        QCOMPARE(icon, QMessageBox::Warning);
        QCOMPARE(box_parent, &dialog);
        QCOMPARE(log.has_prefix(qlog::Level::Error, QStringLiteral("设置保存失败: ") + error), throws);
        // After a refusal the dialog stays open and keeps the typed prefix and the unticked
        // checkbox, since show started as true and the box was clicked once.
        QVERIFY(dialog.isVisible());
        QVERIFY(dialog.result() != QDialog::Accepted);
        QCOMPARE(dialog.prefix_input->text(), QStringLiteral("新前缀"));
        QVERIFY(!dialog.custom_text_check->isChecked());

        // The second OK passes; the list shows the callback received the preserved prefix both
        // times.
        dialog.button_box->button(QDialogButtonBox::Ok)->click();
        QCOMPARE(prefixes, QStringList({"新前缀", "新前缀"}));
        QVERIFY(!dialog.isVisible());
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
    }

    void prefix_filter_data()
    {
        QTest::addColumn<QString>("initial");
        QTest::addColumn<int>("cursor");
        QTest::addColumn<QString>("input");
        QTest::addColumn<bool>("paste");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<int>("exp_cursor");
        QTest::addColumn<int>("exp_changes");
        QTest::addColumn<bool>("exp_undo");

        // A rejected character leaves "abcd" unchanged, yet the cursor ends at 4, the end, undo is
        // cleared, and textChanged fires once.
        QTest::newRow("slash typed mid-text") << "abcd" << 2 << "/" << false << "abcd" << 4 << 1 << false;
        QTest::newRow("colon typed") << "ab" << 1 << ":" << false << "ab" << 2 << 1 << false;
        // Only the tab is dropped from "x\ty", giving "axyb" with the cursor at its end, 4.
        QTest::newRow("pasted tab") << "ab" << 1 << "x\ty" << true << "axyb" << 4 << 1 << false;
        // Every listed character and the control characters are removed, so of this paste only "z"
        // remains.
        QTest::newRow("pasted forbidden set")
            << "" << 0 << "\\/:*?\"<>|\x01\x1fz" << true << "z" << 1 << 1 << false;
        // The literal is split so the hex escape stops at \x7f and does not swallow the hex digit
        // b. DEL is not filtered, so the paste is an ordinary edit: cursor 2 and undo available.
        QTest::newRow("DEL kept") << "ab" << 1 << "\x7f" << true << "a\x7f"
                                                                   "b"
                                  << 2 << 1 << true;
        // Typed as three key presses, so three textChanged signals; all three characters are
        // allowed and the cursor lands at 4.
        QTest::newRow("#%. kept") << "ab" << 1 << "#%." << false << "a#%.b" << 4 << 3 << true;
        // A stored "a/b" survives loading, but the first edit cleans it: typing "c" at position 3
        // yields "abc", with the cursor at 3.
        QTest::newRow("stored forbidden text cleaned at first edit")
            << "a/b" << 3 << "c" << false << "abc" << 3 << 1 << false;
    }

    void prefix_filter()
    {
        QFETCH(QString, initial);
        QFETCH(int, cursor);
        QFETCH(QString, input);
        QFETCH(bool, paste);
        QFETCH(QString, expected);
        QFETCH(int, exp_cursor);
        QFETCH(int, exp_changes);
        QFETCH(bool, exp_undo);

        const Config config = make_config(initial);
        SettingsDialog dialog(config, nullptr);
        QCOMPARE(dialog.prefix_input->text(), initial);
        dialog.prefix_input->setCursorPosition(cursor);
        // Counts textChanged to show that the filter's correction adds no extra emission beyond
        // exp_changes.
        QSignalSpy changes(dialog.prefix_input, &QLineEdit::textChanged);
        LogCapture log;
        if (paste) {
            // The paste path goes through the application clipboard; the other path types the
            // characters one key at a time.
            QApplication::clipboard()->setText(input);
            dialog.prefix_input->paste();
        } else {
            QTest::keyClicks(dialog.prefix_input, input);
        }
        QCOMPARE(dialog.prefix_input->text(), expected);
        QCOMPARE(dialog.prefix_input->cursorPosition(), exp_cursor);
        // The filter's own correction is not reported again.
        QCOMPARE(changes.count(), exp_changes);
        QCOMPARE(dialog.prefix_input->isUndoAvailable(), exp_undo);
        // The filter logs nothing, and the dialog never writes back into the const config it was
        // built from.
        QVERIFY(log.lines.isEmpty());
        QCOMPARE(config.file_prefix, initial);
    }

    void select_path_data()
    {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("expected");
        // The output folder inside dir, which make_config uses as the save path.
        const QString old = dir.filePath("output");
        QTest::newRow("folder chosen") << "/tmp/导出 目录" << "/tmp/导出 目录";
        // An empty string from the chooser means the user cancelled, so the path shown stays as it
        // was.
        QTest::newRow("cancelled") << "" << old;
    }

    void select_path()
    {
        QFETCH(QString, chosen);
        QFETCH(QString, expected);
        const Config config = make_config();
        SettingsDialog dialog(config, nullptr);
        QWidget* parent_seen = nullptr;
        QString start_seen;
        // Replaces the folder picker so no native dialog opens; it must receive the dialog as
        // parent and the current save path as the starting folder.
        dialog.choose_folder = [&](QWidget* parent, const QString& start) {
            parent_seen = parent;
            start_seen = start;
            return chosen;
        };
        dialog.browse_button->click();
        QCOMPARE(parent_seen, &dialog);
        QCOMPARE(start_seen, config.save_path);
        QCOMPARE(dialog.path_input->text(), expected);
        QCOMPARE(dialog.values().save_path, expected);
    }

    void help_view_for_use_data()
    {
        QTest::addColumn<int>("use");
        QTest::addColumn<HelpView>("view");
        QTest::addColumn<QString>("title");
        const QString manual = QStringLiteral("使用帮助");
        // Only uses 5 and 52 map to special views; the neighbours 4, 6, 51 and 53 show the match
        // is exact, not a threshold or a repeating cycle.
        QTest::newRow("1") << 1 << HelpView::Manual << manual;
        QTest::newRow("4") << 4 << HelpView::Manual << manual;
        QTest::newRow("5") << 5 << HelpView::FifthUse << "啊哦~";
        QTest::newRow("6") << 6 << HelpView::Manual << manual;
        QTest::newRow("51") << 51 << HelpView::Manual << manual;
        QTest::newRow("52") << 52 << HelpView::FiftySecondUse << "🎉 彩蛋解锁！";
        QTest::newRow("53") << 53 << HelpView::Manual << manual;
    }

    void help_view_for_use()
    {
        QFETCH(int, use);
        QFETCH(HelpView, view);
        QFETCH(QString, title);
        // The :: prefix is required because the member test function of the same name would
        // otherwise hide the free function.
        QCOMPARE(::help_view_for_use(use), view);
        // The returned dialog has no parent, so the unique_ptr deletes it at the end of the test.
        std::unique_ptr<QDialog> dialog(build_help_dialog(nullptr, view));
        QCOMPARE(dialog->windowTitle(), title);
    }

    void manual_document()
    {
        QTextDocument doc;
        // Parsing the HTML with QTextDocument checks the structure Qt will display, not the markup
        // text.
        doc.setHtml(manual_html());

        QStringList headings, items, bold_terms, paragraphs;
        QList<QPair<int, int>> lists; // style, item count
        QList<QTextList*> seen_lists;
        // Headings, list items and other non-empty blocks outside tables are sorted into separate
        // lists; table cells are blocks too and are left for the table checks below.
        for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
            // headingLevel is nonzero only for blocks parsed from h1 to h6.
            if (const int level = b.blockFormat().headingLevel()) {
                headings << QStringLiteral("h%1 %2").arg(level).arg(b.text());
            } else if (QTextList* list = b.textList()) {
                // Every item block points to the same QTextList, so each list is recorded once,
                // with its style and item count.
                if (!seen_lists.contains(list)) {
                    seen_lists << list;
                    lists << qMakePair(int(list->format().style()), list->count());
                }
                items << b.text();
                bold_terms << bold_prefix(b);
            } else if (!b.text().isEmpty() && !QTextCursor(b).currentTable()) {
                paragraphs << b.text();
            }
        }
        QCOMPARE(headings, QStringList({"h1 Quillane 使用手册", "h2 功能介绍", "h2 快速开始", "h2 形状使用说明",
                                        "h2 快捷键", "h2 设置说明", "h2 使用技巧"}));
        QCOMPARE(paragraphs, QStringList({"本工具可以快速在图片上添加选区形状，批量导出选区对应的图片文件，"
                                          "适用于批量截图、素材裁剪、标注导出等场景。"}));
        // One numbered list and three bulleted lists; 3 + 5 + 3 + 4 = 15 matches the 15 entries in
        // items and bold_terms.
        const QList<QPair<int, int>> expected_lists = {{QTextListFormat::ListDecimal, 3},
                                                       {QTextListFormat::ListDisc, 5},
                                                       {QTextListFormat::ListDisc, 3},
                                                       {QTextListFormat::ListDisc, 4}};
        QCOMPARE(lists, expected_lists);
        QCOMPARE(items, QStringList({
                            "打开图片：点击工具栏\"打开图片\"按钮，或直接将图片文件拖入窗口",
                            "添加选区：从左侧形状栏拖动你需要的形状到图片上，调整位置和大小",
                            "导出：点击\"全部导出\"按钮，所有选区会自动导出为单独的图片文件",
                            "正方形/圆形：可统一调整尺寸大小，勾选预览后直接拖动形状边缘即可缩放",
                            "矩形/圆角矩形：可分别调整宽度、高度，还能设置圆角大小，拖动边缘可自由调整",
                            "尺寸预览：勾选后画布会显示蓝色预览形状，默认处于选中状态，鼠标移到边缘直接拖动即可调整尺寸，"
                            "输入框会同步更新数值",
                            "形状调整：选中形状后可以拖动位置，拖动边缘/角落控制点可以调整大小，正方形/圆形会自动保持宽高比",
                            "吸附对齐：拖动形状时会自动吸附到图片边缘和其他形状边界，方便对齐排列",
                            "文件名前缀：导出的文件会以该前缀开头，自动编号，例如前缀\"截图\"会生成\"截图_1.png\"、"
                            "\"截图_2.png\"",
                            "导出格式：支持PNG（透明背景）、JPG、BMP等格式",
                            "导出路径：可自定义设置导出文件的保存目录",
                            "按住Shift键拖动形状可以保持水平/垂直方向移动",
                            "多个形状可以框选后一起拖动调整位置",
                            "相同尺寸的形状可以先设置好参数再拖动，无需重复调整",
                            "支持透明PNG图片的选区导出，会保留原图片的透明度",
                        }));
        // Each term is the item's leading bold run; the four tips have no bold opening, hence the
        // empty strings.
        QCOMPARE(bold_terms, QStringList({"打开图片", "添加选区", "导出", "正方形/圆形", "矩形/圆角矩形", "尺寸预览",
                                          "形状调整", "吸附对齐", "文件名前缀", "导出格式", "导出路径", "", "", "",
                                          ""}));

        QTextTable* table = first_table(doc);
        QVERIFY(table);
        // One header row plus nine shortcut rows.
        QCOMPARE(table->rows(), 1 + 9);
        QCOMPARE(table->columns(), 2);
        QCOMPARE(table->format().border(), 1.0);
        QCOMPARE(table->format().cellPadding(), 5.0);
        QCOMPARE(table->format().cellSpacing(), 0.0);
        QCOMPARE(cell_text(table, 0, 0), QStringLiteral("快捷键"));
        QCOMPARE(cell_text(table, 0, 1), QStringLiteral("功能"));
        // Header cells are bold, while body cells such as the first shortcut are not.
        QVERIFY(is_bold_at(table->cellAt(0, 0).firstCursorPosition().block()));
        QVERIFY(is_bold_at(table->cellAt(0, 1).firstCursorPosition().block()));
        QVERIFY(!is_bold_at(table->cellAt(1, 0).firstCursorPosition().block()));
        const QStringList rows = {"Ctrl + 滚轮|缩放画布",
                                  "Ctrl + 0|重置缩放",
                                  "Ctrl + S|导出所有选区",
                                  "Ctrl + Q|清除图片",
                                  "Ctrl + Z|撤销上一个添加的形状",
                                  "Delete|删除选中的形状",
                                  "Ctrl + C / Ctrl + V|复制粘贴选中的形状",
                                  "W / S / A / D|微调选中形状位置（上下左右）",
                                  "ESC|关闭程序"};
        // Each body row is compared as "key|function", so a mismatch shows both cells at once.
        for (int row = 1; row < table->rows(); ++row)
            QCOMPARE(cell_text(table, row, 0) + "|" + cell_text(table, row, 1), rows[row - 1]);
    }

    // The version sits beside OK, outside the manual's document, and is the
    // one CMake sets.
    void manual_dialog_shows_the_version()
    {
        // The exposed version must equal the build-provided macro and have three numeric parts;
        // "1.2.3" passes, "1.2" fails.
        QCOMPARE(APP_VERSION, QStringLiteral(QUILLANE_PROJECT_VERSION));
        QVERIFY2(QRegularExpression(QStringLiteral("^\\d+\\.\\d+\\.\\d+$")).match(APP_VERSION).hasMatch(),
                 qPrintable(APP_VERSION));
        QCOMPARE(manual_version_text(), QStringLiteral("版本 ") + APP_VERSION);
        // The version must appear only in the label, never in the manual's HTML.
        QVERIFY(!manual_html().contains(APP_VERSION));

        std::unique_ptr<QDialog> dialog(build_manual_dialog(nullptr));
        auto version = dialog->findChild<QLabel*>(QStringLiteral("version_label"));
        QVERIFY(version);
        QCOMPARE(version->text(), manual_version_text());
        QCOMPARE(version->textFormat(), Qt::PlainText);
        auto buttons = dialog->findChild<QDialogButtonBox*>();
        QVERIFY(buttons);
        dialog->show();
        // Waiting until the window is exposed lets the layout run, so the geometries compared
        // below are real.
        QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
        // One row: the label left of OK, below the manual.
        auto view = dialog->findChild<QTextBrowser*>();
        QVERIFY(view);
        const QRect label_box = version->geometry();
        const QRect buttons_box = buttons->geometry();
        // Together these place the label below the browser, left of the button box's midpoint, and
        // on the same row, with centres at most 2 pixels apart vertically.
        QVERIFY(label_box.top() >= view->geometry().bottom());
        QVERIFY(label_box.right() < buttons_box.left() + buttons_box.width() / 2);
        QVERIFY(qAbs(label_box.center().y() - buttons_box.center().y()) <= 2);
        QCOMPARE(dialog->windowTitle(), QStringLiteral("使用帮助"));
    }

    void manual_dialog()
    {
        std::unique_ptr<QDialog> dialog(build_manual_dialog(nullptr));
        QCOMPARE(dialog->windowTitle(), QStringLiteral("使用帮助"));
        // Opens at 700×600 but can grow beyond that size.
        QCOMPARE(dialog->size(), QSize(700, 600));
        QVERIFY(dialog->maximumWidth() > 700 && dialog->maximumHeight() > 600);
        QVERIFY(!has_context_help(*dialog));
        auto view = dialog->findChild<QTextBrowser*>();
        QVERIFY(view);
        QVERIFY(view->isReadOnly());
        QTextDocument manual;
        manual.setHtml(manual_html());
        // Compares plain text, so differences in how Qt serializes the HTML do not matter.
        QCOMPARE(view->toPlainText(), manual.toPlainText());
        auto buttons = dialog->findChild<QDialogButtonBox*>();
        QVERIFY(buttons);
        QCOMPARE(buttons->standardButtons(), QDialogButtonBox::Ok);
        // The OK text must match a stock button box, so the manual keeps the platform's default
        // label instead of a custom string.
        QDialogButtonBox stock(QDialogButtonBox::Ok);
        QCOMPARE(buttons->button(QDialogButtonBox::Ok)->text(), stock.button(QDialogButtonBox::Ok)->text());

        dialog->show();
        buttons->button(QDialogButtonBox::Ok)->click();
        QVERIFY(!dialog->isVisible());
        QCOMPARE(dialog->result(), int(QDialog::Accepted));
        // Closing the manual must not open any URL.
        QVERIFY(probe.urls.isEmpty());
    }

    void easter_egg_button_data()
    {
        QTest::addColumn<HelpView>("which");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QString>("label_html");
        QTest::addColumn<QString>("label_plain");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("url");
        // label_html is what the QLabel holds and label_plain is how it reads once parsed: each
        // <br> becomes a newline.
        QTest::newRow("fifth use") << HelpView::FifthUse << "啊哦~" << QSize(400, 180)
                                   << "帮助被猫猫叼走了<br>快去围住猫猫抢回帮助文档！"
                                   << "帮助被猫猫叼走了\n快去围住猫猫抢回帮助文档！" << "抓猫猫！"
                                   << FORUM_URL + "/404";
        QTest::newRow("52nd use") << HelpView::FiftySecondUse << "🎉 彩蛋解锁！" << QSize(450, 180)
                                  << "欢迎发现隐藏彩蛋！<br>Quorvath论坛：" + FORUM_URL.toHtmlEscaped()
                                  << "欢迎发现隐藏彩蛋！\nQuorvath论坛：" + FORUM_URL << "前往论坛" << FORUM_URL;
    }

    void easter_egg_button()
    {
        QFETCH(HelpView, which);
        QFETCH(QString, title);
        QFETCH(QSize, size);
        QFETCH(QString, label_html);
        QFETCH(QString, label_plain);
        QFETCH(QString, button);
        QFETCH(QString, url);

        std::unique_ptr<QDialog> dialog(build_easter_egg_dialog(nullptr, which));
        QCOMPARE(dialog->windowTitle(), title);
        QCOMPARE(dialog->size(), size);
        QVERIFY(dialog->maximumWidth() > size.width());
        QVERIFY(!has_context_help(*dialog));
        auto layout = qobject_cast<QVBoxLayout*>(dialog->layout());
        QVERIFY(layout);
        QCOMPARE(layout->contentsMargins(), QMargins(30, 30, 30, 30));
        QCOMPARE(layout->spacing(), 20);

        // The label shows the URL only as text with no anchor, and external links are off, so the
        // button is the only way to open it.
        auto label = dialog->findChild<QLabel*>();
        QVERIFY(label);
        QCOMPARE(label->text(), label_html);
        QCOMPARE(label->textFormat(), Qt::RichText);
        QCOMPARE(label->styleSheet(), QStringLiteral("font-size: 16px; color: #333;"));
        QVERIFY(label->alignment() & Qt::AlignHCenter);
        QVERIFY(!label->openExternalLinks());
        QTextDocument shown;
        shown.setHtml(label->text());
        QCOMPARE(shown.toPlainText(), label_plain);
        QVERIFY(!label->text().contains(QLatin1String("<a")));

        auto push = dialog->findChild<QPushButton*>();
        QVERIFY(push);
        QCOMPARE(push->text(), button);
        QCOMPARE(push->styleSheet(), QStringLiteral("padding: 8px 20px; font-size: 14px;"));
        // The button must be the layout's second item, centred.
        QCOMPARE(layout->itemAt(1)->widget(), push);
        QCOMPARE(layout->itemAt(1)->alignment(), Qt::AlignCenter);

        dialog->show();
        // A real mouse press and release goes through the button's click path, as a user's would.
        QTest::mouseClick(push, Qt::LeftButton);
        // The URL arrives through the QDesktopServices handler installed in initTestCase; exactly
        // one open, and the dialog then closes as accepted.
        QCOMPARE(probe.urls, QList<QUrl>({QUrl(url)}));
        QVERIFY(!dialog->isVisible());
        QCOMPARE(dialog->result(), int(QDialog::Accepted));
    }

    void easter_egg_closed_data()
    {
        QTest::addColumn<HelpView>("which");
        QTest::addColumn<bool>("by_escape");
        // Closing without the button, by title bar or Escape, must reject the dialog and open
        // nothing.
        QTest::newRow("fifth use, title bar") << HelpView::FifthUse << false;
        QTest::newRow("52nd use, Esc") << HelpView::FiftySecondUse << true;
    }

    void easter_egg_closed()
    {
        QFETCH(HelpView, which);
        QFETCH(bool, by_escape);
        std::unique_ptr<QDialog> dialog(build_easter_egg_dialog(nullptr, which));
        dialog->show();
        if (by_escape)
            QTest::keyClick(dialog.get(), Qt::Key_Escape);
        else
            dialog->close();
        QVERIFY(!dialog->isVisible());
        QCOMPARE(dialog->result(), int(QDialog::Rejected));
        QVERIFY(probe.urls.isEmpty());
    }

    // ------------------------------------------------------------ selection properties

    void property_limits_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QSize>("image");
        QTest::addColumn<qreal>("max_width");
        QTest::addColumn<qreal>("max_height");
        // A rectangle is limited to the image size; a square or circle to the shorter side, 600
        // for 800×600 and 300 for 300×900.
        QTest::newRow("rectangle within the image") << SHAPE_RECT << QSize(800, 600) << 800.0 << 600.0;
        QTest::newRow("square within the shorter side") << SHAPE_SQUARE << QSize(800, 600) << 600.0 << 600.0;
        QTest::newRow("circle, tall image") << SHAPE_CIRCLE << QSize(300, 900) << 300.0 << 300.0;
        // An invalid QSize, meaning no image, gives a cap of 99999 on both axes; a very wide image
        // is capped at 99999 in width while its height 5 still applies.
        QTest::newRow("no image") << SHAPE_RECT << QSize() << 99999.0 << 99999.0;
        QTest::newRow("huge image") << SHAPE_RECT << QSize(200000, 5) << 99999.0 << 5.0;
    }

    void property_limits()
    {
        QFETCH(QString, type);
        QFETCH(QSize, image);
        QFETCH(qreal, max_width);
        QFETCH(qreal, max_height);
        // Qualified with :: because the member test function of the same name would hide it.
        const PropertyLimits limits = ::property_limits(type, image);
        QCOMPARE(limits.max_width, max_width);
        QCOMPARE(limits.max_height, max_height);
    }

    void corner_radius_limit_data()
    {
        QTest::addColumn<qreal>("w");
        QTest::addColumn<qreal>("h");
        QTest::addColumn<int>("limit");
        // The limit is half the shorter side, truncated to an integer and capped at 100: 61×90
        // gives 30.5, so 30; 500×400 gives 200, so 100; 9.9×50 gives 4.95, so 4.
        QTest::newRow("half the shorter side") << 61.0 << 90.0 << 30;
        QTest::newRow("at most 100") << 500.0 << 400.0 << 100;
        QTest::newRow("fraction") << 9.9 << 50.0 << 4;
        // A negative width with a huge height must yield 0.
        QTest::newRow("nonsense") << -5.0 << 1e300 << 0;
    }

    void corner_radius_limit()
    {
        QFETCH(qreal, w);
        QFETCH(qreal, h);
        QFETCH(int, limit);
        QCOMPARE(::corner_radius_limit(w, h), limit);
    }

    // Fields left as shown give the exact values back; edits are held to the
    // limits; a square keeps its sides equal.
    void properties_dialog_values()
    {
        // The fields are x, y, width, height and corner radius, in the order read back through
        // values() below.
        const SelectionProperties now{10.25, -3.04, 120.66, 120.66, 7};
        SelectionPropertiesDialog square(SHAPE_SQUARE, now, QSize(400, 300), nullptr);
        // The spin box shows one decimal, so 10.25 displays as 10.3, yet values() still returns
        // the exact 10.25 because the field was not edited.
        QCOMPARE(square.x_spin->value(), 10.3);
        SelectionProperties v = square.values();
        QCOMPARE(v.x, 10.25);
        QCOMPARE(v.y, -3.04);
        QCOMPARE(v.width, 120.66);
        QCOMPARE(v.corner_radius, 7);
        // 5000 is held to 300, the shorter side of 400×300, and the height follows because a
        // square keeps its sides equal.
        square.width_spin->setValue(5000);
        QCOMPARE(square.height_spin->value(), 300.0);
        // A 100 radius is allowed at 300 wide: half is 150, capped at 100.
        square.corner_spin->setValue(100);
        v = square.values();
        QCOMPARE(v.width, 300.0);
        QCOMPARE(v.height, 300.0);
        QCOMPARE(v.corner_radius, 100);
        // Shrinking the width to 20 lowers the radius limit to 10, so the radius drops from 100 to
        // 10.
        square.width_spin->setValue(20);
        QCOMPARE(square.corner_spin->value(), 10);

        SelectionPropertiesDialog circle(SHAPE_CIRCLE, now, QSize(400, 300), nullptr);
        // A circle has no corner-radius field at all, and its type field is read-only.
        QVERIFY(!circle.corner_spin);
        QVERIFY(circle.type_field->isReadOnly());

        // A selection larger than the limits keeps its size until edited.
        const SelectionProperties big{0, 0, 900, 50, 0};
        SelectionPropertiesDialog rect(SHAPE_RECT, big, QSize(400, 300), nullptr);
        QCOMPARE(rect.values().width, 900.0);
        // Asking for 1000 still reports 900, so this request is not taken as a new width.
        rect.width_spin->setValue(1000);
        QCOMPARE(rect.values().width, 900.0);
    }
};

// QTEST_MAIN creates the QApplication the widget tests need; the moc include is required because
// Q_OBJECT classes are defined in this .cpp file.
QTEST_MAIN(TestDialogs)
#include "tst_dialogs.moc"
