// The image a desktop's "open with" names on the command line.

#include "open_argument.h"

#include <QDir>
#include <QtTest>

class TestOpenArgument : public QObject
{
    Q_OBJECT

private slots:
    void image_to_open_data();
    void image_to_open();
};

void TestOpenArgument::image_to_open_data()
{
    QTest::addColumn<QStringList>("arguments");
    // Relative to the working directory when it does not start with '/'.
    QTest::addColumn<QString>("expected");

    QTest::newRow("no arguments at all") << QStringList{} << "";
    QTest::newRow("the program alone") << QStringList{"quillane"} << "";
    QTest::newRow("relative file") << QStringList{"quillane", "photo.png"} << "photo.png";
    QTest::newRow("absolute file") << QStringList{"quillane", "/pictures/a.png"} << "/pictures/a.png";
    QTest::newRow("first of several files")
        << QStringList{"quillane", "/pictures/a.png", "/pictures/b.png"} << "/pictures/a.png";
    QTest::newRow("options before the file")
        << QStringList{"quillane", "--verbose", "-x", "/pictures/a.png"} << "/pictures/a.png";
    QTest::newRow("only options") << QStringList{"quillane", "--verbose", "-x"} << "";
    QTest::newRow("after --, a dash starts a file name")
        << QStringList{"quillane", "--", "-a.png"} << "-a.png";
    QTest::newRow("-- alone names no file") << QStringList{"quillane", "--"} << "";
    QTest::newRow("a second -- is a file name") << QStringList{"quillane", "--", "--"} << "--";
    QTest::newRow("a lone dash is no file")
        << QStringList{"quillane", "-", "/pictures/a.png"} << "/pictures/a.png";
    QTest::newRow("empty argument skipped")
        << QStringList{"quillane", "", "/pictures/a.png"} << "/pictures/a.png";
    QTest::newRow("Chinese name with a blank") << QStringList{"quillane", "照片 1.png"} << "照片 1.png";
    QTest::newRow("dots cleaned") << QStringList{"quillane", "../a/./b.png"} << "../a/b.png";
    QTest::newRow("file URL, percent-encoded")
        << QStringList{"quillane", "file:///pictures/%E5%9B%BE%20%231.png"} << "/pictures/图 #1.png";
    QTest::newRow("file URL without a path skipped")
        << QStringList{"quillane", "file:", "/pictures/a.png"} << "/pictures/a.png";
}

void TestOpenArgument::image_to_open()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, expected);
    const QString absolute = expected.isEmpty() || expected.startsWith(QLatin1Char('/'))
                                 ? expected
                                 : QDir::cleanPath(QDir::currentPath() + QLatin1Char('/') + expected);
    QCOMPARE(::image_to_open(arguments), absolute);
}

QTEST_GUILESS_MAIN(TestOpenArgument)
#include "tst_open_argument.moc"
