// File names by their bytes: names that are not UTF-8 survive the round
// trip through a QString, valid ones read as Qt reads them, and messages
// show every such byte and every control character escaped on one line.
#include "native_names.h"

#include <QFile>
#include <QtTest>

class TestNativeNames : public QObject
{
    Q_OBJECT

private slots:
    void round_trips_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("valid"); // Qt decodes it without loss
        QTest::newRow("ascii") << QByteArray("/tmp/a b.png") << true;
        QTest::newRow("chinese") << QByteArray("/tmp/\xe7\x85\xa7\xe7\x89\x87.png") << true;
        QTest::newRow("outside the BMP") << QByteArray("\xf0\x9f\x93\xb7.png") << true;
        QTest::newRow("latin-1 byte") << QByteArray("latin1_\xe9.png") << false;
        QTest::newRow("sequence cut short") << QByteArray("a\xe7\x85.png") << false;
        QTest::newRow("overlong slash") << QByteArray("a\xc0\xaf" "b") << false;
        QTest::newRow("encoded surrogate") << QByteArray("\xed\xa0\x80x") << false;
        QTest::newRow("past U+10FFFF") << QByteArray("\xf4\x90\x80\x80") << false;
        QTest::newRow("lone continuation bytes") << QByteArray("\x80\xbf\xff") << false;
    }

    void round_trips()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, valid);
        const QString path = path_from_native(bytes);
        QCOMPARE(native_path(path), bytes);
        QCOMPARE(path == QFile::decodeName(bytes), valid);
        if (valid)
            QCOMPARE(native_path(QFile::decodeName(bytes)), QFile::encodeName(QFile::decodeName(bytes)));
    }

    void escaped_text_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("printable");
        QTest::addColumn<QString>("line");
        QTest::newRow("plain") << QStringLiteral("切图 a/b.png") << QStringLiteral("切图 a/b.png")
                               << QStringLiteral("切图 a/b.png");
        QTest::newRow("a kept byte") << path_from_native("x\xe9y") << QStringLiteral("x\\xE9y")
                                     << QStringLiteral("x\\xE9y");
        QTest::newRow("line break, tab, return")
            << QStringLiteral("a\nb\tc\rd") << QStringLiteral("a\nb\tc\rd") << QStringLiteral("a\\nb\\tc\\rd");
        QTest::newRow("escape sequence and DEL")
            << QStringLiteral("\x1b[31mred\x7f") << QStringLiteral("\x1b[31mred\x7f")
            << QStringLiteral("\\x1B[31mred\\x7F");
        QTest::newRow("C1 and line separators")
            << QString(QChar(0x85)) + QChar(0x2028) + QChar(0x2029) << QString(QChar(0x85)) + QChar(0x2028) + QChar(0x2029)
            << QStringLiteral("\\u0085\\u2028\\u2029");
        QTest::newRow("NUL") << QString(QChar(0)) << QString(QChar(0)) << QStringLiteral("\\x00");
    }

    void escaped_text()
    {
        QFETCH(QString, text);
        QFETCH(QString, printable);
        QFETCH(QString, line);
        QCOMPARE(printable_name(text), printable);
        QCOMPARE(one_line(text), line);
    }
};

QTEST_GUILESS_MAIN(TestNativeNames)
#include "tst_native_names.moc"
