// Reads arbitrary bytes as a layout file, and as the option texts of --grid
// and --detect. Checks:
//   - a layout is either refused with an AppError that says why, or comes
//     out whole and sound: a valid image size, at most MAX_LAYOUT_SELECTIONS
//     selections of a known type, finite places, sizes of at least one
//     pixel, squares and circles square, radii in range;
//   - whatever was read writes back and reads back unchanged;
//   - fitted to other image sizes under each size policy, every region
//     stays finite, at least one pixel wide and high, and square where it
//     must be;
//   - an option text is either refused with a reason, or gives settings that
//     pass their own check and survive being written and read back.

#include "errors.h"
#include "grid.h"
#include "layout.h"
#include "region_detect.h"
#include "selection.h"
#include "shapes.h"

#include <QByteArray>
#include <QSize>
#include <QString>

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "fuzz_layout: %s\n", what);
    std::abort();
}

void expect(bool condition, const char* what)
{
    if (!condition)
        fail(what);
}

bool is_shape_type(const QString& type)
{
    return type == SHAPE_SQUARE || type == SHAPE_RECT || type == SHAPE_CIRCLE;
}

void check_region(const Selection& s, const char* where)
{
    expect(is_shape_type(s.shape_type), where);
    expect(std::isfinite(s.x) && std::isfinite(s.y), where);
    expect(std::isfinite(s.width) && std::isfinite(s.height), where);
    expect(s.width >= MIN_SHAPE_SIZE && s.height >= MIN_SHAPE_SIZE, where);
    expect(!is_square_like(s.shape_type) || s.width == s.height, where);
    expect(s.corner_radius >= 0 && s.corner_radius <= MAX_LAYOUT_CORNER_RADIUS, where);
}

void check_layout(const QByteArray& bytes)
{
    Layout layout;
    try {
        layout = parse_layout(bytes);
    } catch (const AppError& e) {
        expect(!e.text().isEmpty(), "a refused layout says why");
        return;
    }
    expect(layout.image_size.width() > 0 && layout.image_size.height() > 0, "image size");
    expect(layout.selections.size() <= MAX_LAYOUT_SELECTIONS, "selection count");
    for (const Selection& s : layout.selections)
        check_region(s, "a selection as read");

    try {
        expect(parse_layout(serialize_layout(layout)) == layout, "round trip");
    } catch (const AppError&) {
        fail("what was read cannot be read back");
    }

    const QSize sizes[] = {layout.image_size, QSize(1, 1), QSize(7, 3000),
                           QSize(layout.image_size.height(), layout.image_size.width())};
    for (const QSize& size : sizes) {
        for (SizePolicy policy : {SizePolicy::Place, SizePolicy::Scale, SizePolicy::Skip}) {
            const auto fitted = fit_layout(layout, size, policy);
            if (!fitted) {
                expect(policy == SizePolicy::Skip && size != layout.image_size, "only skip drops a source");
                continue;
            }
            expect(fitted->size() == layout.selections.size(), "fitted count");
            for (const Selection& s : *fitted)
                check_region(s, "a fitted selection");
        }
    }
}

void check_grid_option(const QString& text)
{
    const GridOption option = parse_grid_option(text);
    if (!option.error.isEmpty())
        return;
    expect(grid_settings_problem(option.settings).isEmpty(), "grid settings accepted");
    const GridOption again = parse_grid_option(format_grid_option(option.settings));
    expect(again.error.isEmpty() && again.settings == option.settings, "grid option round trip");
}

void check_detect_option(const QString& text)
{
    const DetectOption option = parse_detect_option(text);
    if (!option.error.isEmpty())
        return;
    expect(detect_settings_problem(option.settings).isEmpty(), "detect settings accepted");
    const DetectOption again = parse_detect_option(format_detect_option(option.settings));
    expect(again.error.isEmpty() && again.settings == option.settings, "detect option round trip");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<int>(size));
    check_layout(bytes);
    const QString text = QString::fromUtf8(bytes);
    check_grid_option(text);
    check_detect_option(text);
    return 0;
}
