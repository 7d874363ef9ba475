// The rules of 文件 ▸ 最近打开 and 最近的选区布局: the latest first, each path
// once, at most ten, and what the preferences file may hold.
#include "preferences.h"
#include "recent_files.h"
#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// count distinct absolute paths in index order, /pictures/0.png first, to fill the list up to its
// cap and past it.
QStringList numbered(int count)
{
    QStringList paths;
    for (int i = 0; i < count; ++i)
        paths << QStringLiteral("/pictures/%1.png").arg(i);
    return paths;
}

} // namespace

class TestRecentFiles : public QObject
{
    Q_OBJECT

private slots:
    // Each row gives the list before, the path opened and the list expected after: the opened path
    // goes to the front, a path already listed moves up rather than repeating, and the cap of ten
    // drops the tail.
    void after_use_data()
    {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QString>("used");
        QTest::addColumn<QStringList>("after");
        QTest::newRow("first") << QStringList() << "/a.png" << QStringList{"/a.png"};
        QTest::newRow("goes first") << QStringList{"/a.png", "/b.png"} << "/c.png"
                                    << QStringList{"/c.png", "/a.png", "/b.png"};
        QTest::newRow("used again moves up") << QStringList{"/a.png", "/b.png", "/c.png"} << "/c.png"
                                             << QStringList{"/c.png", "/a.png", "/b.png"};
        // /x/./y/../a.png cleans to /x/a.png, so it is the entry already listed and the list keeps
        // its single entry.
        QTest::newRow("the same file written otherwise") << QStringList{"/x/a.png"} << "/x/./y/../a.png"
                                                         << QStringList{"/x/a.png"};
        // Ten listed plus a new one: /pictures/9.png, the last and oldest, drops out.
        QTest::newRow("the eleventh drops the oldest") << numbered(10) << "/new.png"
                                                       << QStringList{"/new.png"} + numbered(9);
        QTest::newRow("empty path changes nothing") << QStringList{"/a.png"} << "" << QStringList{"/a.png"};
        // A relative path is resolved against the current directory when the test runs, so the
        // expected value is computed, not written out.
        QTest::newRow("relative made absolute")
            << QStringList() << "rel.png" << QStringList{QDir::current().absoluteFilePath(QStringLiteral("rel.png"))};
    }

    void after_use()
    {
        QFETCH(QStringList, before);
        QFETCH(QString, used);
        QFETCH(QStringList, after);
        QCOMPARE(recent_after_use(before, used), after);
    }

    // Removal also compares cleaned paths, so /x/../b.png removes /b.png; a path not listed, or an
    // empty one, leaves the list as it was.
    void without()
    {
        QCOMPARE(recent_without({"/a.png", "/b.png"}, "/a.png"), QStringList{"/b.png"});
        QCOMPARE(recent_without({"/a.png", "/b.png"}, "/x/../b.png"), QStringList{"/a.png"});
        QCOMPARE(recent_without({"/a.png"}, "/c.png"), QStringList{"/a.png"});
        QCOMPARE(recent_without({"/a.png"}, ""), QStringList{"/a.png"});
    }

    // What may come back from a preferences file: empty and relative entries dropped, repeats kept
    // once at their first place, only the first ten kept, and an overlong entry dropped while the
    // rest survive.
    void cleaned_data()
    {
        QTest::addColumn<QStringList>("stored");
        QTest::addColumn<QStringList>("kept");
        QTest::newRow("as written") << QStringList{"/a.png", "/b.png"} << QStringList{"/a.png", "/b.png"};
        QTest::newRow("empty and relative entries") << QStringList{"", "a.png", "/b.png"} << QStringList{"/b.png"};
        QTest::newRow("repeated") << QStringList{"/a.png", "/a.png"} << QStringList{"/a.png"};
        QTest::newRow("too many") << numbered(15) << numbered(10);
        // A slash and 5000 x's, 5001 characters, dropped on length alone.
        QTest::newRow("overlong") << QStringList{QStringLiteral("/") + QString(5000, QLatin1Char('x')), "/b.png"}
                                  << QStringList{"/b.png"};
    }

    void cleaned()
    {
        QFETCH(QStringList, stored);
        QFETCH(QStringList, kept);
        QCOMPARE(cleaned_recent_list(stored), kept);
    }

    // Stored in the preferences file, both lists apart, and read back checked.
    void stored_in_the_preferences()
    {
        // The inner block ends the first Preferences before the second opens the same path, so
        // what is read back comes from a fresh object.
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("preferences.ini"));
        {
            Preferences preferences(path);
            QVERIFY(preferences.recent_images().isEmpty());
            // Commas, equals signs and semicolons inside a path must not split it or change it on
            // the way back.
            preferences.set_recent_images({"/a, b.png", "/c=d;e.png"});
            preferences.set_recent_layouts({"/l.json"});
        }
        Preferences again(path);
        QCOMPARE(again.recent_images(), (QStringList{"/a, b.png", "/c=d;e.png"}));
        QCOMPARE(again.recent_layouts(), QStringList{"/l.json"});
        // Clearing the images leaves the layouts as they were, so each list is kept apart.
        again.set_recent_images({});
        QVERIFY(again.recent_images().isEmpty());
        QCOMPARE(again.recent_layouts(), QStringList{"/l.json"});
    }

    // Lines written by hand under a [recent] section: a single path reads as a list of one,
    // relative and empty entries are dropped, and the @Variant value and an empty value both read
    // as no entries.
    void damaged_values_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QStringList>("read");
        QTest::newRow("one path") << QByteArray("images=/one.png") << QStringList{"/one.png"};
        QTest::newRow("relative and empty") << QByteArray("images=a.png, , /b.png") << QStringList{"/b.png"};
        QTest::newRow("a number") << QByteArray("images=@Variant(\\0\\0\\0\\x2\\0\\0\\0\\x5)") << QStringList();
        QTest::newRow("nothing") << QByteArray("images=") << QStringList();
    }

    void damaged_values()
    {
        QFETCH(QByteArray, line);
        QFETCH(QStringList, read);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("preferences.ini"));
        // The file exists with only these two lines before any Preferences opens it.
        QVERIFY(write_file_bytes(path, "[recent]\n" + line + "\n"));
        Preferences preferences(path);
        QCOMPARE(preferences.recent_images(), read);
    }
};

QTEST_GUILESS_MAIN(TestRecentFiles)
#include "tst_recent_files.moc"
