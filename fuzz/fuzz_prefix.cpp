// Feeds arbitrary UTF-16 (lone surrogates and all) through the prefix filter
// that both prefix fields use, and through the blank-prefix fallback, checking
// that what comes out can always stand at the start of a file name.

#include "file_names.h"

#include <QString>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "fuzz_prefix: %s\n", what);
    std::abort();
}

void expect(bool condition, const char* what)
{
    if (!condition)
        fail(what);
}

QString utf16_of(const uint8_t* data, size_t size)
{
    QString text(static_cast<int>(size / 2), Qt::Uninitialized);
    std::memcpy(text.data(), data, 2 * static_cast<size_t>(text.size()));
    return text;
}

bool is_trimmed(const QString& text)
{
    return text.isEmpty() || (!text.front().isSpace() && !text.back().isSpace());
}

void check_filter(const QString& typed)
{
    const QString cleaned = remove_forbidden_prefix_chars(typed);
    expect(!has_forbidden_prefix_chars(cleaned), "a forbidden character is left");
    expect(remove_forbidden_prefix_chars(cleaned) == cleaned, "the filter is not idempotent");
    expect(has_forbidden_prefix_chars(typed) == (cleaned != typed), "the filter changed a clean text");
    // Exactly the allowed characters survive, in their order.
    QString expected;
    for (QChar c : typed) {
        if (!is_forbidden_prefix_char(c))
            expected.append(c);
    }
    expect(cleaned == expected, "the filter dropped or reordered an allowed character");
}

void check_prefix_in_use(const QString& typed)
{
    const QString prefix = prefix_in_use(typed);
    expect(!prefix.isEmpty(), "the prefix in use is empty");
    expect(is_trimmed(prefix), "the prefix in use is not trimmed");
    expect(prefix_in_use(prefix) == prefix, "the fallback is not idempotent");
    const bool blank = std::all_of(typed.begin(), typed.end(), [](QChar c) { return c.isSpace(); });
    expect(blank == (prefix == DEFAULT_FILE_PREFIX && typed.trimmed() != DEFAULT_FILE_PREFIX),
           "the default stands in for a text that is not blank");
    if (!blank)
        expect(typed.contains(prefix), "the prefix in use is not part of the text typed");
    // What the fields hand on after filtering is always a usable prefix.
    expect(!has_forbidden_prefix_chars(prefix_in_use(remove_forbidden_prefix_chars(typed))),
           "the filtered prefix in use holds a forbidden character");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString typed = utf16_of(data, size);
    check_filter(typed);
    check_prefix_in_use(typed);
    return 0;
}
