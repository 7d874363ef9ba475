/*
 * Checks OptionReader, which is given a label, the option text and the keys it may hold, and then
 * serves typed reads: a whole number in a range, a width-by-height pair or a single number, a word
 * from a list, and a number or one set word. Each read returns its default when the key is absent.
 * The text is split on commas. The first read that fails records an error made of the label, the
 * offending key=value and the form it should take. Later failing reads and fail() calls keep that
 * first error, and ok() tells whether any read failed. A last slot checks that the shape names and
 * shape types map to each other both ways.
 */
#include "config.h"
#include "option_text.h"
#include "shapes.h"

#include <QtTest>

// The reader's rules, on the reads the generator options make; the option
// tables of tst_grid and tst_region_detect check each option's keys.
class TestOptionText : public QObject
{
    Q_OBJECT

private slots:
    void reads_data();
    void reads();
    void first_problem_wins();
    void shape_names();
};

void TestOptionText::reads_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("got"); // what each read gave, or the error
    // Every error about a bad value starts with the label given to the constructor, followed by a
    // full-width colon.
    const QString bad = QStringLiteral("测试参数无效：");

    // "other" is an allowed key that none of the reads asks for, so it raises no error, and all
    // four reads return their defaults.
    QTest::newRow("all absent") << "other=1"
                                << "n=-7 p=-1x-1 w=fallback t=-9";
    // The set word "auto" makes whole_or_word return -1, the value passed for that word, not a
    // number parsed from the text.
    QTest::newRow("all present") << "n=5,p=3x4,w=two,t=auto"
                                 << "n=5 p=3x4 w=two t=-1";
    QTest::newRow("number for the word-or-number") << "t=10"
                                                   << "n=-7 p=-1x-1 w=fallback t=10";
    // A single number fills both sides of the pair, so "p=9" reads as 9x9.
    QTest::newRow("one number is a pair") << "p=9"
                                          << "n=-7 p=9x9 w=fallback t=-9";
    // Both range ends are allowed: 0 and 10 pass for n, and 10x0 passes for the pair.
    QTest::newRow("bounds included") << "n=0,p=10x0"
                                     << "n=0 p=10x0 w=fallback t=-9";
    QTest::newRow("below range") << "n=-1" << bad + "n=-1，应为 0 到 10 的整数";
    QTest::newRow("above range") << "n=11" << bad + "n=11，应为 0 到 10 的整数";
    // Only plain ASCII digits count, so a blank inside the number or a full-width digit fails the
    // read instead of being trimmed or converted.
    QTest::newRow("blank inside a number") << "n=1 0" << bad + "n=1 0，应为 0 到 10 的整数";
    QTest::newRow("full-width digit") << "n=５" << bad + "n=５，应为 0 到 10 的整数";
    QTest::newRow("pair out of range") << "p=11x1" << bad + "p=11x1，应为 宽x高 或一个整数，每个 0 到 10";
    QTest::newRow("pair with a sign") << "p=1x-1" << bad + "p=1x-1，应为 宽x高 或一个整数，每个 0 到 10";
    QTest::newRow("not a word") << "w=four" << bad + "w=four，应为 one|two 之一";
    QTest::newRow("word-or-number, other word") << "t=none" << bad + "t=none，应为 auto 或 0 到 10 的整数";
    // Empty text, or text that is only blanks and commas, gives its own error instead of letting
    // every read fall back to its default.
    QTest::newRow("empty") << ""
                           << "测试参数为空";
    QTest::newRow("only commas") << " , ,"
                                 << "测试参数为空";
}

void TestOptionText::reads()
{
    QFETCH(QString, text);
    QFETCH(QString, got);
    // The last argument lists the keys the text may contain.
    OptionReader reader(QStringLiteral("测试参数"), text,
                        {QStringLiteral("n"), QStringLiteral("p"), QStringLiteral("w"), QStringLiteral("t"),
                         QStringLiteral("other")});
    const int n = reader.whole(QStringLiteral("n"), 0, 10, -7);
    const QSize p = reader.pair(QStringLiteral("p"), 0, 10, QSize(-1, -1));
    const QString w = reader.word(QStringLiteral("w"), {QStringLiteral("one"), QStringLiteral("two")},
                                  QStringLiteral("fallback"));
    const int t = reader.whole_or_word(QStringLiteral("t"), QStringLiteral("auto"), -1, 0, 10, -9);
    const QString reads =
        QStringLiteral("n=%1 p=%2x%3 w=%4 t=%5").arg(n).arg(p.width()).arg(p.height()).arg(w).arg(t);
    // One column covers both outcomes: the joined reads are compared when every read succeeded,
    // and the recorded error otherwise.
    QCOMPARE(reader.ok() ? reads : reader.error(), got);
}

void TestOptionText::first_problem_wins()
{
    OptionReader reader(QStringLiteral("测试参数"), QStringLiteral("a=x,b=y"),
                        {QStringLiteral("a"), QStringLiteral("b")});
    // Both values fail to parse, and each failing read still returns its own default, 3 and then
    // 4, so a caller can keep going.
    QCOMPARE(reader.whole(QStringLiteral("a"), 0, 1, 3), 3);
    QCOMPARE(reader.whole(QStringLiteral("b"), 0, 1, 4), 4);
    reader.fail(QStringLiteral("later"));
    // The error names a=x: neither the second bad value nor the explicit fail("later") replaced
    // the first problem.
    QCOMPARE(reader.error(), QStringLiteral("测试参数无效：a=x，应为 0 到 1 的整数"));

    OptionReader sound(QStringLiteral("测试参数"), QStringLiteral("a=1"), {QStringLiteral("a")});
    // Failing with an empty message records nothing, so the reader stays ok.
    sound.fail(QString());
    QVERIFY(sound.ok());
}

void TestOptionText::shape_names()
{
    // The braced list is wrapped in parentheses so that its commas are not taken as separators
    // between QCOMPARE's arguments.
    QCOMPARE(SHAPE_NAMES, (QStringList{"square", "rectangle", "circle"}));
    // SHAPE_TYPES and SHAPE_NAMES are paired by index, so the i-th type and the i-th name must map
    // to each other in both directions.
    for (int i = 0; i < SHAPE_TYPES.size(); ++i) {
        QCOMPARE(shape_name(SHAPE_TYPES.at(i)), SHAPE_NAMES.at(i));
        QCOMPARE(shape_type_from_name(SHAPE_NAMES.at(i)), SHAPE_TYPES.at(i));
    }
    // An unknown name maps to an empty string, and the lookup is case-sensitive, so "Square" does
    // not match "square".
    QCOMPARE(shape_name(QStringLiteral("三角形")), QString());
    QCOMPARE(shape_type_from_name(QStringLiteral("Square")), QString());
}

// None of the reads needs an application object, so the test runs without one.
QTEST_APPLESS_MAIN(TestOptionText)
#include "tst_option_text.moc"
