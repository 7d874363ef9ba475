// Errors at the boundary: the user's text of an exception and the trace
// lines that name where it was caught and its type as the source writes it.
#include "errors.h"

#include <QtTest>

#include <functional>
#include <stdexcept>
#include <system_error>

namespace outer {
namespace inner {
// A std::runtime_error two namespaces deep, so the readable name must keep both levels; its text
// is disk.
struct DiskTrouble : std::runtime_error
{
    DiskTrouble()
        : std::runtime_error("disk")
    {
    }
};
} // namespace inner
// A template exception, for a readable name that keeps its template argument.
template <class T>
struct Wrapped : std::exception
{
};
} // namespace outer

// Lets each row carry the throwing code as a std::function column.
Q_DECLARE_METATYPE(std::function<void()>)

class TestErrors : public QObject
{
    Q_OBJECT

private slots:
    void readable_type_names_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        // The rows cover a type of the program, a standard one, nested namespaces, a template and
        // a built-in type.
        QTest::newRow("our error") << readable_type_name(typeid(AppError)) << "AppError";
        QTest::newRow("std") << readable_type_name(typeid(std::bad_alloc)) << "std::bad_alloc";
        QTest::newRow("nested namespaces")
            << readable_type_name(typeid(outer::inner::DiskTrouble)) << "outer::inner::DiskTrouble";
        QTest::newRow("template") << readable_type_name(typeid(outer::Wrapped<int>)) << "outer::Wrapped<int>";
        QTest::newRow("built-in") << readable_type_name(typeid(int)) << "int";
    }

    void readable_type_names()
    {
        QFETCH(QString, name);
        QFETCH(QString, expected);
        QCOMPARE(name, expected);
    }

    // What a handler logs after its message: where, then the dynamic type
    // of what was thrown, caught as std::exception.
    void traces_name_the_thrown_type_data()
    {
        QTest::addColumn<std::function<void()>>("fail");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("trace");
        // Each row gives what is thrown, the text the handler must receive, and the trace: a line
        // break, the place name passed to guarded, then the thrown type.
        QTest::newRow("AppError") << std::function<void()>([] {
            throw AppError(QStringLiteral("无法识别的图片格式"));
        }) << "无法识别的图片格式"
                                  << "\nTraceback: _load_image: AppError";
        QTest::newRow("bad_alloc") << std::function<void()>([] { throw std::bad_alloc(); }) << "内存不足"
                                   << "\nTraceback: _load_image: std::bad_alloc";
        QTest::newRow("derived from runtime_error")
            << std::function<void()>([] { throw outer::inner::DiskTrouble(); }) << "disk"
            << "\nTraceback: _load_image: outer::inner::DiskTrouble";
        QTest::newRow("system_error")
            << std::function<void()>([] {
                   // The expected text is taken from a system_error built the same way, since its
                   // what() comes from the library.
                   throw std::system_error(std::make_error_code(std::errc::no_space_on_device), "write");
               })
            << QString::fromUtf8(
                   std::system_error(std::make_error_code(std::errc::no_space_on_device), "write").what())
            << "\nTraceback: _load_image: std::system_error";
        // A thrown value not derived from std::exception gets a fixed text and the type unknown.
        QTest::newRow("not an exception") << std::function<void()>([] { throw 42; }) << "未知错误"
                                          << "\nTraceback: _load_image: unknown";
        // A failure whose own text is empty must not read as success.
        QTest::newRow("empty text") << std::function<void()>([] { throw std::runtime_error(""); })
                                    << "未知错误 (std::runtime_error)"
                                    << "\nTraceback: _load_image: std::runtime_error";
        QTest::newRow("empty AppError") << std::function<void()>([] { throw AppError(QString()); })
                                        << "未知错误 (AppError)"
                                        << "\nTraceback: _load_image: AppError";
    }

    void traces_name_the_thrown_type()
    {
        QFETCH(std::function<void()>, fail);
        QFETCH(QString, text);
        QFETCH(QString, trace);
        int calls = 0;
        QString got_text;
        QString got_trace;
        // guarded runs fail and, when it throws, hands the handler the text and the trace.
        guarded("_load_image", fail, [&](const QString& t, const QString& tr) {
            ++calls;
            got_text = t;
            got_trace = tr;
        });
        // The handler must run exactly once for a single failure.
        QCOMPARE(calls, 1);
        QCOMPARE(got_text, text);
        QCOMPARE(got_trace, trace);
    }

    // A failure is a value apart from its text: present exactly when
    // something was thrown, and then never with an empty text.
    void failure_of_tells_failure_from_success()
    {
        // A call that throws nothing gives an empty optional.
        QVERIFY(!failure_of("where", [] {}));
        // An empty what() is replaced by a generic text naming the type, so the failure still has
        // a text.
        const auto empty = failure_of("where", [] { throw std::logic_error(""); });
        QVERIFY(empty.has_value());
        QCOMPARE(empty->text, QStringLiteral("未知错误 (std::logic_error)"));
        QCOMPARE(empty->trace, QStringLiteral("\nTraceback: where: std::logic_error"));
        const auto app = failure_of("cut", [] { throw AppError(QStringLiteral("选区尺寸无效 (0x1)")); });
        QVERIFY(app.has_value());
        QCOMPARE(app->text, QStringLiteral("选区尺寸无效 (0x1)"));
    }

    void no_error_no_call()
    {
        int ran = 0;
        int errors = 0;
        // Without an exception the work runs once and the handler never does.
        guarded(
            "where", [&] { ++ran; }, [&](const QString&, const QString&) { ++errors; });
        QCOMPARE(ran, 1);
        QCOMPARE(errors, 0);
    }
};

QTEST_MAIN(TestErrors)
#include "tst_errors.moc"
