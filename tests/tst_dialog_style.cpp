// The shared look of the number fields: the spin box arrows come from our
// pictures, whatever the folder's name, in the colour of the state.
#include "dialog_style.h"
#include "test_paths.h"
#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const char* const ARROW_FILES[] = {"spin_up.png",        "spin_down.png",       "spin_up_off.png",
                                   "spin_down_off.png",  "spin_up@2x.png",      "spin_down@2x.png",
                                   "spin_up_off@2x.png", "spin_down_off@2x.png"};

// The arrow pictures of the source tree copied into folder.
bool copy_arrows(const QString& folder)
{
    const QDir res(QStringLiteral(QUILLANE_SOURCE_DIR "/res"));
    for (const char* name : ARROW_FILES) {
        const QString file = QString::fromLatin1(name);
        if (!QFile::copy(res.filePath(file), QDir(folder).filePath(file)))
            return false;
    }
    return true;
}

struct ArrowCounts
{
    int up_on = 0;
    int up_off = 0;
    int down_on = 0;
    int down_off = 0;
};

// The arrow pixels in the right-hand button column of a spin box, top half
// and bottom half, inside its border (which has the arrow colour while the
// field has the focus).
ArrowCounts arrows_of(QSpinBox& spin)
{
    const QImage shown = spin.grab().toImage();
    const QRect inside = shown.rect().adjusted(2, 2, -2, -2);
    const int column = 22;
    const QRect up(inside.right() - column + 1, inside.top(), column, inside.height() / 2);
    const QRect down(up.left(), up.bottom() + 1, column, inside.bottom() - up.bottom());
    return {count_pixels(shown, up, ARROW_ON_COLOUR), count_pixels(shown, up, ARROW_OFF_COLOUR),
            count_pixels(shown, down, ARROW_ON_COLOUR), count_pixels(shown, down, ARROW_OFF_COLOUR)};
}

} // namespace

class TestDialogStyle : public QObject
{
    Q_OBJECT

private slots:
    void style_sheet_urls_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("url");
        QTest::newRow("plain") << "/opt/quillane/res/spin_up.png"
                               << "url(\"/opt/quillane/res/spin_up.png\")";
        QTest::newRow("blanks and brackets") << "/home/a b/(1)/x.png"
                                             << "url(\"/home/a b/(1)/x.png\")";
        QTest::newRow("quote") << "/tmp/say \"hi\"/x.png"
                               << "url(\"/tmp/say \\\"hi\\\"/x.png\")";
        QTest::newRow("backslash in a name") << "/tmp/a\\b/x.png"
                                             << "url(\"/tmp/a\\\\b/x.png\")";
        QTest::newRow("chinese") << "/数据/图标/x.png"
                                 << "url(\"/数据/图标/x.png\")";
    }

    void style_sheet_urls()
    {
        QFETCH(QString, path);
        QFETCH(QString, url);
        QCOMPARE(style_sheet_url(path), url);
    }

    // Each arrow is drawn whole (every pixel of its 1x picture, no
    // smoothing) and in the colour that says whether it can step.
    void arrows_follow_the_state_data()
    {
        QTest::addColumn<int>("value");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("up_on");
        QTest::addColumn<bool>("down_on");
        QTest::newRow("middle") << 50 << true << true << true;
        QTest::newRow("at the maximum") << 100 << true << false << true;
        QTest::newRow("at the minimum") << 0 << true << true << false;
        QTest::newRow("disabled") << 50 << false << false << false;
    }

    void arrows_follow_the_state()
    {
        QFETCH(int, value);
        QFETCH(bool, enabled);
        QFETCH(bool, up_on);
        QFETCH(bool, down_on);
        QTemporaryDir dir;
        // A folder name that a style sheet url could trip over.
        const QString folder = dir.filePath(QStringLiteral("图标 \"(1)\""));
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(copy_arrows(folder));

        QSpinBox spin;
        spin.setStyleSheet(SPIN_BOX_STYLE + spin_arrow_style(folder));
        spin.setRange(0, 100);
        spin.setValue(value);
        spin.setSuffix(QStringLiteral(" px"));
        spin.setEnabled(enabled);
        spin.resize(spin.sizeHint());
        spin.show();
        QVERIFY(QTest::qWaitForWindowExposed(&spin));

        const ArrowCounts counts = arrows_of(spin);
        QCOMPARE(counts.up_on, up_on ? ARROW_PIXELS_1X : 0);
        QCOMPARE(counts.up_off, up_on ? 0 : ARROW_PIXELS_1X);
        QCOMPARE(counts.down_on, down_on ? ARROW_PIXELS_1X : 0);
        QCOMPARE(counts.down_off, down_on ? 0 : ARROW_PIXELS_1X);
    }

    // The arrows leave the number room: the field with the buttons is no
    // narrower than the text it shows at its widest.
    void number_keeps_its_room()
    {
        QTemporaryDir dir;
        QVERIFY(copy_arrows(dir.path()));
        QSpinBox spin;
        spin.setStyleSheet(SPIN_BOX_STYLE + spin_arrow_style(dir.path()));
        spin.setRange(1, 99999);
        spin.setValue(99999);
        spin.setSuffix(QStringLiteral(" px"));
        spin.resize(spin.sizeHint());
        spin.show();
        QVERIFY(QTest::qWaitForWindowExposed(&spin));
        auto* field = spin.findChild<QLineEdit*>();
        QVERIFY(field);
        QVERIFY2(field->fontMetrics().horizontalAdvance(field->text()) <= field->width(),
                 qPrintable(QStringLiteral("%1 in %2").arg(field->text()).arg(field->width())));
        QCOMPARE(arrows_of(spin).down_on, ARROW_PIXELS_1X);
    }

    // Without the pictures the field still works and shows no arrows.
    void missing_pictures_show_no_arrows()
    {
        QTemporaryDir dir;
        QSpinBox spin;
        spin.setStyleSheet(SPIN_BOX_STYLE + spin_arrow_style(dir.filePath(QStringLiteral("gone"))));
        spin.setRange(0, 100);
        spin.setValue(50);
        spin.resize(spin.sizeHint());
        spin.show();
        QVERIFY(QTest::qWaitForWindowExposed(&spin));
        const ArrowCounts counts = arrows_of(spin);
        QCOMPARE(counts.up_on + counts.up_off + counts.down_on + counts.down_off, 0);
        spin.stepUp();
        QCOMPARE(spin.value(), 51);
    }
};

QTEST_MAIN(TestDialogStyle)
#include "tst_dialog_style.moc"
