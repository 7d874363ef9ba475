// Cuts one selection of arbitrary geometry, type and corner radius out of a
// small raster and checks what every exported file relies on: the size is
// the truncated box, pixels outside the raster are transparent black, colours
// are kept as stored, and a mask only ever clears alpha, in a shape that is
// mirror-symmetric and one run of pixels per row.

#include "cut.h"
#include "cut_input.h"
#include "errors.h"
#include "image_size.h"
#include "selection.h"
#include "shapes.h"

#include <QImage>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>

namespace {

// A selection as its item holds it: a position and a rectangle that may
// have left (0, 0) after a resize from the left or top.
struct SelectionCut
{
    QPointF pos;
    QRectF rect;
    QString shape_type;
    int corner_radius = 0;

    Selection selection() const { return selection_at(pos, rect, shape_type, corner_radius); }
};

// Boxes above this many pixels are only checked for being refused or
// accepted: cutting them is correct but would slow the search a thousandfold.
constexpr qint64 MAX_CHECKED_PIXELS = qint64(1) << 14;

[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "fuzz_cut: %s\n", what);
    std::abort();
}

void expect(bool condition, const char* what)
{
    if (!condition)
        fail(what);
}

QImage make_raster(const cut_input::CutCase& c)
{
    QImage raster(c.raster_width, c.raster_height, QImage::Format_RGBA8888);
    for (int y = 0; y < raster.height(); ++y) {
        uchar* row = raster.scanLine(y);
        for (int x = 0; x < raster.width(); ++x) {
            row[4 * x + 0] = static_cast<uchar>(x * 16 + 1);
            row[4 * x + 1] = static_cast<uchar>(y * 16 + 2);
            row[4 * x + 2] = static_cast<uchar>(x + y + 3);
            row[4 * x + 3] = c.raster_alpha == 0   ? 255
                             : c.raster_alpha == 1 ? static_cast<uchar>(x * 20 + y * 3)
                                                   : 0;
        }
    }
    return raster;
}

QString shape_type_of(const cut_input::CutCase& c)
{
    switch (c.type_choice) {
    case cut_input::Square:
        return SHAPE_SQUARE;
    case cut_input::Rect:
        return SHAPE_RECT;
    case cut_input::Circle:
        return SHAPE_CIRCLE;
    case cut_input::Empty:
        return QString();
    default:
        return QString::fromLatin1(c.other_type);
    }
}

bool is_whole_coordinate(double value)
{
    return std::isfinite(value) && std::abs(value) <= MAX_SELECTION_COORDINATE;
}

// The box an independent reading of the rule gives: truncation toward zero
// of position + rectangle, refused when out of range or empty.
bool expected_box(const QPointF& pos, const QRectF& rect, QRect& box)
{
    const double values[4] = {pos.x() + rect.left(), pos.y() + rect.top(), rect.width(), rect.height()};
    for (double v : values) {
        if (!is_whole_coordinate(v))
            return false;
    }
    const auto whole = [](double v) { return static_cast<int>(std::trunc(v)); };
    if (whole(values[2]) <= 0 || whole(values[3]) <= 0)
        return false;
    // Corners, not a size: QRect(x, y, w, h) computes x + w in int, which
    // overflows at the far end of the range, although x + w - 1 fits.
    const qint64 x = whole(values[0]);
    const qint64 y = whole(values[1]);
    box = QRect(QPoint(int(x), int(y)), QPoint(int(x + whole(values[2]) - 1), int(y + whole(values[3]) - 1)));
    return true;
}

bool throws_app_error(const std::function<void()>& fn)
{
    try {
        fn();
    } catch (const AppError& e) {
        expect(!e.text().isEmpty(), "an error without a text");
        return true;
    }
    return false;
}

// The mask's alpha for an opaque box of this size, from the same functions
// the cut uses; its shape is what the checks below look at.
QImage mask_of(const Selection& cut, QSize size)
{
    QImage mask(size, QImage::Format_RGBA8888);
    mask.fill(Qt::white);
    if (cut.shape_type == SHAPE_CIRCLE)
        apply_ellipse_mask(mask);
    else if (cut.corner_radius > 0)
        apply_rounded_mask(mask, cut.corner_radius);
    return mask;
}

bool inside(const QImage& mask, int x, int y)
{
    return mask.constScanLine(y)[4 * x + 3] != 0;
}

void check_mask_shape(const QImage& mask)
{
    const int w = mask.width();
    const int h = mask.height();
    expect(inside(mask, (w - 1) / 2, (h - 1) / 2), "the mask leaves out the centre");
    int previous_run = -1;
    for (int y = 0; y < h; ++y) {
        int first = -1;
        int last = -1;
        for (int x = 0; x < w; ++x) {
            expect(inside(mask, x, y) == inside(mask, w - 1 - x, y), "mask not symmetric left to right");
            expect(inside(mask, x, y) == inside(mask, x, h - 1 - y), "mask not symmetric top to bottom");
            if (inside(mask, x, y)) {
                expect(last == -1 || last == x - 1, "a mask row is not one run");
                first = first == -1 ? x : first;
                last = x;
            }
        }
        // Runs widen toward the middle row and narrow after it.
        const int run = first == -1 ? 0 : last - first + 1;
        if (2 * y < h)
            expect(run >= previous_run, "mask rows narrow toward the middle");
        previous_run = run;
    }
}

void check_pixels(const QImage& raster, const Selection& cut, const QRect& box, const QImage& piece)
{
    expect(piece.format() == QImage::Format_RGBA8888, "the cut is not RGBA8888");
    expect(piece.size() == box.size(), "the cut's size is not the box's");
    const bool masked = cut.shape_type == SHAPE_CIRCLE || cut.corner_radius > 0;
    const QImage mask = mask_of(cut, box.size());
    if (masked)
        check_mask_shape(mask);
    for (int y = 0; y < piece.height(); ++y) {
        const uchar* out = piece.constScanLine(y);
        for (int x = 0; x < piece.width(); ++x) {
            const QPoint source(box.x() + x, box.y() + y);
            const uchar* px = out + 4 * x;
            if (!raster.rect().contains(source)) {
                expect(px[0] == 0 && px[1] == 0 && px[2] == 0 && px[3] == 0,
                       "a pixel outside the raster is not transparent black");
                continue;
            }
            const uchar* in = raster.constScanLine(source.y()) + 4 * source.x();
            expect(px[0] == in[0] && px[1] == in[1] && px[2] == in[2], "a colour changed");
            const uchar expected_alpha = inside(mask, x, y) ? in[3] : 0;
            expect(px[3] == expected_alpha, "alpha is not min(source alpha, mask)");
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const cut_input::CutCase c = cut_input::read_case(data, size);
    const QImage raster = make_raster(c);
    // An item's position and rectangle, and the selection value the export takes of it.
    const QPointF pos(c.values[0], c.values[1]);
    const QRectF rect(c.values[2], c.values[3], c.values[4], c.values[5]);
    const Selection cut = selection_at(pos, rect, shape_type_of(c), c.corner_radius);

    QRect expected;
    const bool valid = expected_box(pos, rect, expected);
    QRect box;
    const bool refused = throws_app_error([&] { box = crop_box(pos, rect); });
    expect(refused == !valid, "crop_box accepts or refuses against the rule");
    if (!valid) {
        expect(throws_app_error([&] { cut_selection(raster, cut.selection()); }), "cut_selection accepts an invalid box");
        return 0;
    }
    expect(box == expected, "crop_box is not the truncated box");
    const qint64 pixels = qint64(box.width()) * box.height();
    if (pixels > MAX_IMAGE_PIXELS) {
        expect(throws_app_error([&] { cut_selection(raster, cut.selection()); }), "cut_selection accepts a huge box");
        return 0;
    }
    if (pixels > MAX_CHECKED_PIXELS)
        return 0;
    QImage piece;
    expect(!throws_app_error([&] { piece = cut_selection(raster, cut.selection()); }),
           "cut_selection refuses a valid box");
    check_pixels(raster, cut, box, piece);
    return 0;
}
