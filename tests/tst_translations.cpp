// Qt's own texts in Chinese: the translation is installed from Qt's folder,
// and a missing or damaged file leaves Qt's English texts with a warning.
// The cases run in order: the successful installation comes last.
#include "test_support.h"
#include "translations.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The OK and Cancel texts of one message box, so that one call yields both buttons for a
// comparison.
struct ButtonTexts
{
    QString ok;
    QString cancel;
};

// Each call builds a new message box, so the texts it returns follow whichever Qt translation is
// installed at the moment of the call.
ButtonTexts message_box_buttons()
{
    QMessageBox box(QMessageBox::Warning, QStringLiteral("错误"), QStringLiteral("x"),
                    QMessageBox::Ok | QMessageBox::Cancel);
    return {box.button(QMessageBox::Ok)->text(), box.button(QMessageBox::Cancel)->text()};
}

// The texts of Qt's own (not the desktop's) open-file dialog.
QStringList file_dialog_texts()
{
    QFileDialog dialog;
    // Without this option the desktop's own dialog could be used, and its texts and widgets are
    // not Qt's, so the translation under test would not show.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFile);
    QStringList texts;
    // Collects the text of every label and push button among the dialog's children; the order does
    // not matter because the checks only ask whether a text is present.
    for (const QLabel* label : dialog.findChildren<QLabel*>())
        texts << label->text();
    for (const QPushButton* button : dialog.findChildren<QPushButton*>())
        texts << button->text();
    return texts;
}

// True only if the file opened for writing and every byte was written; an empty array writes zero
// bytes and still counts as success, which the "empty" row relies on.
bool write_file(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

class TestTranslations : public QObject
{
    Q_OBJECT

private slots:
    // Runs first, before any translator is installed; contains() rather than equality, so extra
    // marks around the English word do not fail it.
    void english_without_translation()
    {
        const ButtonTexts texts = message_box_buttons();
        QVERIFY2(texts.ok.contains(QStringLiteral("OK")), qPrintable(texts.ok));
        QVERIFY2(texts.cancel.contains(QStringLiteral("Cancel")), qPrintable(texts.cancel));
    }

    void unusable_file_keeps_english_data()
    {
        QTest::addColumn<QString>("what");
        QTest::newRow("missing") << "missing";
        QTest::newRow("not a translation") << "text";
        QTest::newRow("empty file") << "empty";
        QTest::newRow("a folder by that name") << "folder";
    }

    void unusable_file_keeps_english()
    {
        QFETCH(QString, what);
        // Each row gets its own temporary folder, so no row sees another's file; for "missing"
        // nothing is created at path.
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("qtbase_zh_CN.qm"));
        if (what == QLatin1String("text"))
            QVERIFY(write_file(path, "this is not a .qm file\n"));
        else if (what == QLatin1String("empty"))
            QVERIFY(write_file(path, QByteArray()));
        else if (what == QLatin1String("folder"))
            QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("qtbase_zh_CN.qm")));

        LogCapture log;
        // The folder argument points the installation at the temporary folder instead of Qt's, and
        // it must report failure.
        QVERIFY(!install_qt_translations(qApp, dir.path()));
        // The warning must name the full path of the file it tried, such as the .qm path built
        // above.
        QVERIFY(log.has(qlog::Level::Warning, QStringLiteral("Qt 界面翻译加载失败: %1").arg(path)));
        QVERIFY(message_box_buttons().ok.contains(QStringLiteral("OK")));
        // A failed load must leave no QTranslator on the application; otherwise the next row and
        // the Chinese case would start from an unknown state.
        QVERIFY(qApp->findChildren<QTranslator*>().isEmpty());
    }

    void chinese_once_installed()
    {
        LogCapture log;
        // Called without a folder, so the default location is used; success must come with no log
        // lines at all, not even a warning.
        QVERIFY(install_qt_translations(qApp));
        QVERIFY(log.lines.isEmpty());
        const ButtonTexts texts = message_box_buttons();
        QCOMPARE(texts.ok, QStringLiteral("确定"));
        QCOMPARE(texts.cancel, QStringLiteral("取消"));
        QDialogButtonBox box(QDialogButtonBox::Save | QDialogButtonBox::Close);
        QCOMPARE(box.button(QDialogButtonBox::Save)->text(), QStringLiteral("保存"));
        QCOMPARE(box.button(QDialogButtonBox::Close)->text(), QStringLiteral("关闭"));
        // The open-file dialog of "打开图片": "Look in" and "Open" in Chinese.
        const QStringList dialog = file_dialog_texts();
        // The failure message joins every text found with '|', so a wrong translation shows what
        // the dialog held.
        QVERIFY2(dialog.contains(QStringLiteral("查找范围：")), qPrintable(dialog.join(QLatin1Char('|'))));
        QVERIFY2(dialog.contains(QStringLiteral("打开(&O)")), qPrintable(dialog.join(QLatin1Char('|'))));
        QVERIFY(!dialog.contains(QStringLiteral("Look in:")));
    }
};

QTEST_MAIN(TestTranslations)
#include "tst_translations.moc"
