// The checked decoder on encoded bytes (as the clipboard gives them), and the
// capture of decoder warnings, which must see only its own thread's.
#include "errors.h"
#include "image_decoder.h"
#include "test_support.h"

#include <QBuffer>
#include <QImageWriter>
#include <QtTest>

#include <thread>

namespace {

QStringList passed_on;
QtMessageHandler qtest_handler = nullptr;

void recording_handler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    passed_on << message;
    qtest_handler(type, context, message);
}

} // namespace

class TestImageDecoder : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void decode_data();
    void decode();
    void warnings_of_this_thread_only();
    void warnings_nest();
    void warnings_go_on_to_the_previous_handler();
};

void TestImageDecoder::initTestCase()
{
    // Before the first capture, which puts its handler in front of this one.
    qtest_handler = qInstallMessageHandler(recording_handler);
}

void TestImageDecoder::decode_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QString>("error");

    const QImage picture = pattern_image(64, 48, [](int x, int y) { return (x + y) % 256; });
    const QByteArray jpeg = encoded(picture.convertToFormat(QImage::Format_RGB32), "jpeg", 100);
    const QByteArray gif = gif_file(QSize(9, 7), QSize(9, 7));
    const QString damaged = QStringLiteral("图片数据不完整或已损坏");

    QTest::newRow("png") << encoded(picture, "png") << QSize(64, 48) << QString();
    QTest::newRow("jpeg") << jpeg << QSize(64, 48) << QString();
    QTest::newRow("gif") << gif << QSize(9, 7) << QString();
    QTest::newRow("jpeg cut in its scan") << jpeg.left(jpeg.size() - 100) << QSize(64, 48) << damaged;
    QTest::newRow("gif cut in its frame") << gif.left(gif.size() - 3) << QSize(9, 7) << damaged;
    // Qt's reader reports 1 x 1, and would decode 20000 x 20000.
    QTest::newRow("gif of 1 x 1 on a screen of 20000 x 20000")
        << gif_file(QSize(20000, 20000), QSize(1, 1)) << QSize(20000, 20000) << damaged;
    // Found by fuzz_load_image: Qt reported 261 x -23, and left every pixel
    // as the memory happened to be.
    QTest::newRow("bmp stored top down, run-length coded, ending at once") << QByteArray::fromBase64(
        "Qk1QAAAAIAAAAD4AAAAoAAAABQEAAOn///8BAAgAAQAAAAAAAAAAAAAAAAD/RQIAAAAAAAAA//8QAAUAAAAAAQ==")
                                                                           << QSize(261, 23) << damaged;
    QTest::newRow("svg") << QByteArray("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"4\" height=\"4\"/>")
                         << QSize() << QStringLiteral("不支持的图片格式 (svg)");
    QTest::newRow("ico") << encoded(picture.scaled(16, 16), "ico") << QSize()
                         << QStringLiteral("不支持的图片格式 (ico)");
    QTest::newRow("text") << QByteArray("no picture here") << QSize() << QStringLiteral("无法识别的图片格式");
    QTest::newRow("nothing") << QByteArray() << QSize() << QStringLiteral("无法识别的图片格式");
}

// size: what the header claims, checked before reading; error: the text of
// the refusal, from the constructor when size is invalid, else from read().
void TestImageDecoder::decode()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QSize, size);
    QFETCH(QString, error);

    QBuffer device(&bytes);
    QVERIFY(device.open(QIODevice::ReadOnly));
    QString failure;
    QImage image;
    try {
        ImageDecoder decoder(&device);
        QCOMPARE(decoder.size(), size);
        image = decoder.read();
    } catch (const AppError& e) {
        failure = e.text();
    }
    QCOMPARE(failure, error);
    if (error.isEmpty())
        QCOMPARE(image.size(), size);
    else
        QVERIFY(image.isNull());
}

void TestImageDecoder::warnings_of_this_thread_only()
{
    QStringList other_thread_saw;
    DecoderWarnings here;
    std::thread other([&other_thread_saw] {
        DecoderWarnings there;
        qWarning("from the other thread");
        other_thread_saw = there.messages();
    });
    other.join();
    qWarning("from this thread");
    qDebug("not a warning");
    QCOMPARE(here.messages(), QStringList{QStringLiteral("from this thread")});
    QCOMPARE(other_thread_saw, QStringList{QStringLiteral("from the other thread")});

    // A thread without a capture of its own adds to nobody's.
    std::thread([] { qWarning("from a thread without a capture"); }).join();
    QCOMPARE(here.messages(), QStringList{QStringLiteral("from this thread")});
}

void TestImageDecoder::warnings_nest()
{
    DecoderWarnings outer;
    qWarning("first");
    {
        DecoderWarnings inner;
        qWarning("second");
        QCOMPARE(inner.messages(), QStringList{QStringLiteral("second")});
    }
    qWarning("third");
    QCOMPARE(outer.messages(), (QStringList{QStringLiteral("first"), QStringLiteral("third")}));
}

void TestImageDecoder::warnings_go_on_to_the_previous_handler()
{
    passed_on.clear();
    DecoderWarnings capture;
    qWarning("seen by both");
    QCOMPARE(capture.messages(), QStringList{QStringLiteral("seen by both")});
    QCOMPARE(passed_on, QStringList{QStringLiteral("seen by both")});
}

QTEST_MAIN(TestImageDecoder)
#include "tst_image_decoder.moc"
