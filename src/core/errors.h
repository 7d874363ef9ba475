#pragma once

#include <QString>

#include <cstdlib>
#include <exception>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <typeinfo>
#include <utility>

#if defined(__GNUG__)
#include <cxxabi.h>
#endif

// A failure with a text meant for the user and the log. Qt reports failures
// as return values; the program turns them into AppError where they happen so
// that each command has one place that catches and reports.
class AppError : public std::runtime_error
{
public:
    explicit AppError(const QString& text)
        : std::runtime_error(text.toStdString())
        , text_(text)
    {
    }
    const QString& text() const { return text_; }

private:
    QString text_;
};

// A type's name as the source writes it ("AppError", "std::bad_alloc").
// GCC and Clang give typeid names mangled ("8AppError"); where no readable
// form can be had, the mangled one is better than none.
inline QString readable_type_name(const std::type_info& type)
{
#if defined(__GNUG__)
    int status = -1;
    const std::unique_ptr<char, void (*)(void*)> readable(
        abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
    if (status == 0 && readable)
        return QString::fromUtf8(readable.get());
#endif
    return QString::fromUtf8(type.name());
}

// The user-facing text of any caught exception; never empty, so that a
// failure can never read as success: an exception without a text of its own
// is told by its type.
inline QString error_text(const std::exception& e)
{
    if (auto app = dynamic_cast<const AppError*>(&e)) {
        if (!app->text().isEmpty())
            return app->text();
    } else if (dynamic_cast<const std::bad_alloc*>(&e)) {
        return QStringLiteral("内存不足");
    } else if (*e.what() != '\0') {
        return QString::fromUtf8(e.what());
    }
    return QStringLiteral("未知错误 (%1)").arg(readable_type_name(typeid(e)));
}

// The lines that follow an ERROR message that is logged "with its trace":
// where the failure was caught and the exception's type.
inline QString error_trace(const char* where, const std::exception& e)
{
    return QStringLiteral("\nTraceback: %1: %2").arg(QString::fromUtf8(where), readable_type_name(typeid(e)));
}

// Runs fn; any exception is turned into (text, trace) for on_error. Used by
// every handler so that no exception ever crosses Qt's event loop.
template <class Fn, class OnError>
void guarded(const char* where, Fn&& fn, OnError&& on_error)
{
    try {
        fn();
    } catch (const std::exception& e) {
        on_error(error_text(e), error_trace(where, e));
    } catch (...) {
        on_error(QStringLiteral("未知错误"), QStringLiteral("\nTraceback: %1: unknown").arg(QString::fromUtf8(where)));
    }
}

// A failure caught by failure_of(): the user's text (never empty) and the
// trace lines (see error_trace).
struct Failure
{
    QString text;
    QString trace;
};

// Runs fn; the failure it threw, or nothing when it threw none. For work
// that records a failure and goes on.
template <class Fn>
std::optional<Failure> failure_of(const char* where, Fn&& fn)
{
    std::optional<Failure> failure;
    guarded(where, std::forward<Fn>(fn),
            [&failure](const QString& text, const QString& trace) { failure = Failure{text, trace}; });
    return failure;
}
