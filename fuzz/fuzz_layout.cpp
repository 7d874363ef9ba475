// Reads arbitrary bytes as a layout file, and as the option texts of --grid
// and --detect, a naming template and a generators' name pattern. Checks:
//   - a layout is either refused with an AppError that says why, or comes
//     out whole and sound: a valid image size, at most MAX_LAYOUT_SELECTIONS
//     selections of a known type, finite places, sizes of at least one
//     pixel, squares and circles square, radii in range, names that pass
//     the name rules, angles in -45..45;
//   - whatever was read writes back and reads back unchanged, as version 1
//     exactly when no selection has a name or an angle;
//   - fitted to other image sizes under each size policy, every region
//     stays finite, at least one pixel wide and high, and square where it
//     must be, and keeps its name and angle;
//   - an option text is either refused with a reason, or gives settings that
//     pass their own check and survive being written and read back;
//   - a naming template is either refused with a reason, or every path it
//     gives a cut stays inside the output folder: relative, no empty, "." or
//     ".." part, no part over 255 bytes; a name pattern gives sound names.

#include "errors.h"
#include "grid.h"
#include "layout.h"
#include "name_template.h"
#include "region_detect.h"
#include "selection.h"
#include "selection_name.h"
#include "shapes.h"
#include "turned_region.h"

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
    expect(selection_name_problem(s.name).isEmpty(), where);
    expect(std::isfinite(s.angle) && s.angle >= -MAX_TURN_DEGREES && s.angle <= MAX_TURN_DEGREES, where);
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
        const QByteArray written = serialize_layout(layout);
        expect(parse_layout(written) == layout, "round trip");
        bool plain = true;
        for (const Selection& s : layout.selections)
            plain = plain && s.name.isEmpty() && s.angle == 0;
        expect(written.contains(plain ? "\"version\": 1," : "\"version\": 2,"), "the version written");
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
            for (int i = 0; i < fitted->size(); ++i) {
                check_region(fitted->at(i), "a fitted selection");
                expect(fitted->at(i).name == layout.selections.at(i).name, "a fitted name");
                expect(fitted->at(i).angle == layout.selections.at(i).angle, "a fitted angle");
            }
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

NameValues sample_cut(int n, const QString& name)
{
    NameValues values;
    values.prefix = QStringLiteral("Zentrobel");
    values.stem = QStringLiteral("scan");
    values.n = n;
    values.name = name;
    values.shape = QStringLiteral("rectangle");
    values.box = QRect(-3, 7, 100, 50);
    values.time = run_time_of(QDateTime(QDate(2026, 1, 31), QTime(9, 5, 7)));
    return values;
}

void check_name_template(const QString& text)
{
    NameTemplate name_template;
    try {
        name_template = NameTemplate::parse(text);
    } catch (const AppError& e) {
        expect(!e.text().isEmpty(), "a refused template says why");
        return;
    }
    for (const QString& name : {QString(), QStringLiteral("签名"), QStringLiteral(".."), QStringLiteral("a:b")}) {
        QString path;
        try {
            path = name_template.output_path(sample_cut(3, name), QStringLiteral("png"), QStringLiteral("/out"));
        } catch (const AppError& e) {
            expect(!e.text().isEmpty(), "a refused cut says why");
            continue;
        }
        expect(path.endsWith(QStringLiteral(".png")) && !path.startsWith(QLatin1Char('/')), "a relative file name");
        for (const QString& part : path.split(QLatin1Char('/'))) {
            expect(!part.isEmpty() && part != QLatin1String(".") && part != QLatin1String(".."), "a part inside");
            expect(part.toUtf8().size() <= MAX_NAME_SEGMENT_BYTES, "a part within the length");
            expect(!part.contains(QChar(0)), "no NUL");
        }
    }
}

void check_name_pattern(const QString& text)
{
    for (NamePatternKind kind : {NamePatternKind::Grid, NamePatternKind::Regions}) {
        try {
            const NamePattern pattern = NamePattern::parse(text, kind);
            for (int n : {1, 12, -2147483647 - 1})
                expect(selection_name_problem(pattern.render(n, n, n)).isEmpty(), "a sound generated name");
        } catch (const AppError& e) {
            expect(!e.text().isEmpty(), "a refused pattern says why");
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<int>(size));
    check_layout(bytes);
    const QString text = QString::fromUtf8(bytes);
    check_grid_option(text);
    check_detect_option(text);
    check_name_template(text);
    check_name_pattern(text);
    return 0;
}
