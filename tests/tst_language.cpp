// The language of the program: --lang on the command line, the preference of
// 视图 ▸ 语言, loading the English translation (and refusing files that are
// not it), and the reasons of the layers below shown in English. The cases
// run in order: the English translation is installed by the last ones.
#include "language.h"
#include "reason_text.h"
#include "test_paths.h"
#include "test_support.h"
#include "translations.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTranslator>
#include <QtTest>

namespace {

// The folder where the build puts its compiled translations. The refusal test reads the real file
// from here, and english_once_installed installs from it.
const QString BUILT_TRANSLATIONS = QStringLiteral(QUILLANE_BUILD_DIR "/translations");

// True only when the file opened and every byte was written: a short write counts as a failure.
bool write_file(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

class TestLanguage : public QObject
{
    Q_OBJECT

private slots:
    // Codes match exactly: a change of case, a region suffix, a leading blank or the empty string
    // all give no language.
    void codes()
    {
        QCOMPARE(language_code(Language::Chinese), QStringLiteral("zh"));
        QCOMPARE(language_code(Language::English), QStringLiteral("en"));
        QCOMPARE(language_from_code(QStringLiteral("en")), std::optional<Language>(Language::English));
        QCOMPARE(language_from_code(QStringLiteral("zh")), std::optional<Language>(Language::Chinese));
        for (const char* other : {"", "EN", "zh_CN", "fr", " en"})
            QVERIFY2(!language_from_code(QString::fromLatin1(other)), other);
    }

    // Each row gives the arguments before the call, what remains once the option is taken out,
    // whether --lang appeared, its raw value and whether that value names a known language.
    // Example "the last counts": both pairs are removed, and value is "zh".
    void take_language_option_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("left");
        QTest::addColumn<bool>("given");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("known");
        const QString p = QStringLiteral("quillane");
        QTest::newRow("none") << QStringList{p, "a.png"} << QStringList{p, "a.png"} << false << "" << false;
        QTest::newRow("before the image") << QStringList{p, "--lang", "en", "a.png"} << QStringList{p, "a.png"}
                                          << true << "en" << true;
        QTest::newRow("with =") << QStringList{p, "--batch", "--lang=zh", "x"} << QStringList{p, "--batch", "x"}
                                << true << "zh" << true;
        QTest::newRow("the last counts") << QStringList{p, "--lang", "en", "--lang", "zh"} << QStringList{p}
                                         << true << "zh" << true;
        QTest::newRow("unknown value") << QStringList{p, "--lang", "fr"} << QStringList{p} << true << "fr" << false;
        QTest::newRow("no value at the end") << QStringList{p, "--lang"} << QStringList{p} << true << "" << false;
        // After --, the remaining arguments are file names, so a --lang there is left alone and
        // not counted as given.
        QTest::newRow("after --, a file") << QStringList{p, "--", "--lang", "en"}
                                          << QStringList{p, "--", "--lang", "en"} << false << "" << false;
        // The first argument is the program's name and is never read as an option, even when it
        // reads --lang.
        QTest::newRow("the program's own name") << QStringList{"--lang"} << QStringList{"--lang"} << false << ""
                                                << false;
    }

    // take_language_option removes the option from arguments in place, so the list itself is
    // compared with left afterwards.
    void take_language_option()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, left);
        QFETCH(bool, given);
        QFETCH(QString, value);
        QFETCH(bool, known);
        const LanguageOption option = ::take_language_option(arguments);
        QCOMPARE(arguments, left);
        QCOMPARE(option.given, given);
        QCOMPARE(option.value, value);
        QCOMPARE(option.language.has_value(), known);
    }

    void preference_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("language");
        QTest::addColumn<bool>("warned");
        // The language is carried as an int and compared through int casts on both sides.
        QTest::newRow("never chosen") << QString() << int(Language::Chinese) << false;
        QTest::newRow("zh") << "zh" << int(Language::Chinese) << false;
        QTest::newRow("en") << "en" << int(Language::English) << false;
        QTest::newRow("unknown") << "klingon" << int(Language::Chinese) << true;
    }

    // Each row gets a fresh preferences file in a temporary folder, so no row sees another row's
    // choice. Nothing stored falls back to Chinese silently; an unknown stored value also gives
    // Chinese but logs a warning that starts with the key name. LogCapture is made before
    // preferred_language runs, so that warning is captured.
    void preference()
    {
        QFETCH(QString, stored);
        QFETCH(int, language);
        QFETCH(bool, warned);
        QTemporaryDir dir;
        Preferences preferences(dir.filePath(QStringLiteral("preferences.ini")));
        if (!stored.isEmpty())
            preferences.set_language(stored);
        LogCapture log;
        QCOMPARE(int(preferred_language(preferences)), language);
        QCOMPARE(log.has_prefix(qlog::Level::Warning, QStringLiteral("偏好设置 view/language")), warned);
    }

    // ui_translations_folder is asked twice about the same bin folder. With no translations/
    // beside the program, it gives share/quillane/translations next to bin. Once bin/translations
    // exists, that folder wins. The portable folder must be created second, or the first check
    // would never see the installed tree alone.
    void translations_folder()
    {
        QTemporaryDir dir;
        const QString bin = dir.filePath(QStringLiteral("bin"));
        QVERIFY(QDir().mkpath(bin));
        // An installed tree: no res/ beside the program, the icons under share/.
        QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("share/quillane/res"))));
        QCOMPARE(QDir::cleanPath(ui_translations_folder(bin)),
                 QDir::cleanPath(dir.filePath(QStringLiteral("share/quillane/translations"))));
        // A portable folder: translations/ beside the program.
        QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("bin/translations"))));
        QCOMPARE(ui_translations_folder(bin), QDir(bin).filePath(QStringLiteral("translations")));
    }

    // Runs before english_once_installed. While Chinese is current, translated_reason returns a
    // reason as it is.
    void reasons_stay_chinese_in_chinese()
    {
        QCOMPARE(current_language(), Language::Chinese);
        QCOMPARE(translated_reason(QStringLiteral("文件不存在")), QStringLiteral("文件不存在"));
    }

    void unusable_translation_stays_chinese_data()
    {
        QTest::addColumn<QString>("what");
        QTest::newRow("missing") << "missing";
        QTest::newRow("not a translation") << "text";
        QTest::newRow("empty file") << "empty";
        QTest::newRow("a folder by that name") << "folder";
        QTest::newRow("a FIFO") << "fifo";
        QTest::newRow("cut short") << "truncated";
        QTest::newRow("another program's translation") << "foreign";
    }

    // Each row places something named quillane_en.qm in an empty folder: nothing ("missing"),
    // text, an empty file, a folder, a FIFO, half of the real file, or Qt's own German
    // translation. The real file is read first to prove the build made it and to supply the
    // truncated half.
    void unusable_translation_stays_chinese()
    {
        QFETCH(QString, what);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("quillane_en.qm"));
        const QByteArray real = read_file_bytes(QDir(BUILT_TRANSLATIONS).filePath(QStringLiteral("quillane_en.qm")));
        QVERIFY(real.size() > 1000);
        if (what == QLatin1String("text"))
            QVERIFY(write_file(path, "this is not a .qm file\n"));
        else if (what == QLatin1String("empty"))
            QVERIFY(write_file(path, QByteArray()));
        else if (what == QLatin1String("folder"))
            QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("quillane_en.qm")));
        else if (what == QLatin1String("fifo"))
            QVERIFY(make_fifo(path));
        else if (what == QLatin1String("truncated"))
            QVERIFY(write_file(path, real.left(real.size() / 2)));
        else if (what == QLatin1String("foreign"))
            QVERIFY(QFile::copy(QDir(qt_translations_folder()).filePath(QStringLiteral("qtbase_de.qm")), path));

        LogCapture log;
        // install_english must refuse and log exactly one warning naming the path. It must also
        // leave Chinese current, leave no QTranslator under the application object, and leave
        // translate returning its source text.
        QVERIFY(!install_english(QCoreApplication::instance(), dir.path()));
        QCOMPARE(log.lines.size(), 1);
        QVERIFY(log.has(qlog::Level::Warning, QStringLiteral("英文界面翻译加载失败，使用中文: %1").arg(path)));
        QCOMPARE(current_language(), Language::Chinese);
        QVERIFY(QCoreApplication::instance()->findChildren<QTranslator*>().isEmpty());
        QCOMPARE(QCoreApplication::translate("BackgroundWork", "取消"), QStringLiteral("取消"));
    }

    // Must run after every refusal case. It installs the English translation for the rest of the
    // run, and the reason tests below depend on it.
    void english_once_installed()
    {
        LogCapture log;
        QVERIFY(install_english(QCoreApplication::instance(), BUILT_TRANSLATIONS));
        QVERIFY(log.lines.isEmpty());
        QCOMPARE(current_language(), Language::English);
        QCOMPARE(QCoreApplication::translate("BackgroundWork", "取消"), QStringLiteral("Cancel"));
        // shape_type_text maps the known shape names and returns any other text unchanged.
        QCOMPARE(shape_type_text(QStringLiteral("圆形")), QStringLiteral("Circle"));
        // Not a shape type: as it is.
        QCOMPARE(shape_type_text(QStringLiteral("三角形")), QStringLiteral("三角形"));
    }

    // The rows cover a value after the colon kept verbatim, and a nested reason translated inside
    // an outer one. They also cover markers that come in a different order in English, and values
    // that look like markers or reasons and stay untouched. Unknown and empty text come back
    // unchanged. Example: in "nested", the path "/tmp/a b.json" passes through with its blank.
    void reasons_in_english_data()
    {
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("english");
        QTest::newRow("plain") << "文件不存在" << "file does not exist";
        QTest::newRow("with a value") << "无法读取文件: Permission denied" << "cannot read the file: Permission denied";
        QTest::newRow("nested") << "无法载入布局 /tmp/a b.json: 文件不存在"
                                << "cannot load layout /tmp/a b.json: file does not exist";
        QTest::newRow("composed place") << "无法载入布局 L.json: 第 2 个选区的 width 缺失"
                                        << "cannot load layout L.json: width of selection 2 is missing";
        QTest::newRow("range") << "第 1 个选区的 x 必须在 -1 到 5 之间" << "x of selection 1 must be between -1 and 5";
        QTest::newRow("place without a blank") << "第 3 个选区不是对象" << "selection 3 is not an object";
        QTest::newRow("markers in another order") << "图片尺寸 10x20 与布局的 30x40 不同"
                                                  << "image size 10x20 differs from the layout's 30x40";
        QTest::newRow("a value holding a marker") << "无法读取文件: %2 %1" << "cannot read the file: %2 %1";
        QTest::newRow("a path that looks like a reason") << "无法载入布局 /文件不存在: 不是文件"
                                                         << "cannot load layout /文件不存在: not a file";
        QTest::newRow("an encoder's limit") << "JPEG 编码失败: 图片过大 (70000x10，JPEG 每边最多 65535 像素)"
                                            << "JPEG encoding failed: image too large (70000x10; JPEG allows at most 65535 pixels a side)";
        QTest::newRow("a folder in the way") << "已存在且不是文件 (文件夹)" << "exists and is not a file (a folder)";
        QTest::newRow("unknown") << "完全陌生的原因" << "完全陌生的原因";
        QTest::newRow("empty") << "" << "";
    }

    void reasons_in_english()
    {
        QFETCH(QString, reason);
        QFETCH(QString, english);
        QCOMPARE(translated_reason(reason), english);
    }

    // The build fails when one has no translation; here each one is found
    // by the matcher as itself.
    void every_known_reason_is_translated()
    {
        // Collects each known reason that comes back unchanged. "Unknown error" is the one reason
        // allowed to come back as itself. The failure message lists the untranslated reasons, one
        // per line.
        QStringList untranslated;
        for (const QString& reason : known_reasons()) {
            const QString shown = translated_reason(reason);
            if (shown == reason && reason != QLatin1String("Unknown error"))
                untranslated << reason;
        }
        QVERIFY2(untranslated.isEmpty(), qPrintable(untranslated.join(QLatin1Char('\n'))));
    }
};

// Runs without a GUI. The language tests install their translators on this application instance.
QTEST_GUILESS_MAIN(TestLanguage)
#include "tst_language.moc"
