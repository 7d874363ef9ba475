#include "region_detect.h"

#include "background_estimate.h"
#include "option_text.h"
#include "region_boxes.h"
#include "region_shapes.h"

#include <QHash>
#include <QtMath>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

// A horizontal run of foreground pixels [start, end) and its component.
struct Run
{
    int start = 0;
    int end = 0;
    int label = -1;
};

struct Component
{
    int parent = 0;
    qint64 area = 0;
    int left = 0, top = 0, right = 0, bottom = 0; // inclusive
    int seen_row = -1;                            // the last row with a run of this component
    int done_row = -1;                            // the last row at whose end it was looked at
    // Only when the tracker keeps hulls: this row's extent, and the hull so far.
    int row_left = 0, row_end = 0;
    int extent_row = -1;
    HullChains chains;
};

// 8-connected components over rows of runs, two rows at a time. A component
// is handed out as soon as a row passes without it, and its slot is used
// again, so the memory follows the width of the image, not the number of
// components. With hulls, each component also keeps its convex hull's
// chains, which stay the size of the hull.
class ComponentTracker
{
public:
    ComponentTracker(int width, bool hulls)
        : hulls_(hulls)
    {
        components_.reserve(size_t(width) + 2);
    }

    template <class Report>
    void add_row(std::vector<Run>& runs, int y, Report&& report)
    {
        created_.clear();
        size_t p = 0;
        for (Run& run : runs) {
            // Diagonal neighbours count: a run above touches this one when it
            // reaches one pixel to the left or the right of it.
            while (p < previous_.size() && previous_[p].end < run.start)
                ++p;
            int label = -1;
            for (size_t q = p; q < previous_.size() && previous_[q].start <= run.end; ++q)
                label = label < 0 ? find(previous_[q].label) : join(label, previous_[q].label);
            if (label < 0) {
                label = make(y);
                created_.push_back(label);
            }
            Component& c = components_[size_t(label)];
            c.area += run.end - run.start;
            c.left = std::min(c.left, run.start);
            c.right = std::max(c.right, run.end - 1);
            c.bottom = y;
            run.label = label;
        }
        for (Run& run : runs) {
            run.label = find(run.label);
            Component& c = components_[size_t(run.label)];
            c.seen_row = y;
            if (!hulls_)
                continue;
            if (c.extent_row != y) {
                c.extent_row = y;
                c.row_left = run.start;
            }
            c.row_end = run.end; // runs come left to right
        }
        if (hulls_) {
            for (const Run& run : runs) {
                Component& c = components_[size_t(run.label)];
                if (c.extent_row == y) {
                    c.chains.add_row(y, c.row_left, c.row_end);
                    c.extent_row = -1;
                }
            }
        }
        for (const Run& run : previous_)
            close(run.label, y, report);
        for (int label : created_)
            close(label, y, report);
        previous_.swap(runs);
    }

    template <class Report>
    void finish(int y, Report&& report)
    {
        std::vector<Run> none;
        add_row(none, y, report);
    }

private:
    int make(int y)
    {
        int label = 0;
        if (!free_.empty()) {
            label = free_.back();
            free_.pop_back();
        } else {
            label = int(components_.size());
            components_.emplace_back();
        }
        Component& c = components_[size_t(label)];
        // Field by field, so that the chains keep their memory for the next one.
        c.area = 0;
        c.seen_row = -1;
        c.done_row = -1;
        c.extent_row = -1;
        c.chains.clear();
        c.parent = label;
        c.left = INT_MAX;
        c.right = -1;
        c.top = y;
        c.bottom = y;
        return label;
    }

    int find(int label)
    {
        while (components_[size_t(label)].parent != label) {
            int& parent = components_[size_t(label)].parent;
            parent = components_[size_t(parent)].parent;
            label = parent;
        }
        return label;
    }

    int join(int a, int b)
    {
        a = find(a);
        b = find(b);
        if (a == b)
            return a;
        Component& keep = components_[size_t(a)];
        Component& gone = components_[size_t(b)];
        if (hulls_)
            keep.chains.absorb(gone.chains);
        keep.area += gone.area;
        keep.left = std::min(keep.left, gone.left);
        keep.top = std::min(keep.top, gone.top);
        keep.right = std::max(keep.right, gone.right);
        keep.bottom = std::max(keep.bottom, gone.bottom);
        components_[size_t(b)].parent = a;
        return a;
    }

    // At the end of row y: a label merged into another, or whose component
    // had no run in row y, is free again; the latter component is complete.
    template <class Report>
    void close(int label, int y, Report&& report)
    {
        Component& c = components_[size_t(label)];
        if (c.done_row == y)
            return;
        c.done_row = y;
        if (c.parent == label && c.seen_row == y)
            return;
        if (c.parent == label)
            report(c);
        free_.push_back(label);
    }

    bool hulls_ = false;
    std::vector<Component> components_;
    std::vector<int> free_;
    std::vector<Run> previous_;
    std::vector<int> created_;
};

quint32 pack(const uchar* p)
{
    return (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | quint32(p[3]);
}

// The foreground runs of one row, against one background colour
// (background_step 0) or against the colour under each pixel, given as the
// blend of the rows a and b with weight (BackgroundRows::blend_of).
struct RowBackground
{
    const uchar* a = nullptr;
    const uchar* b = nullptr;
    int weight = 0;
};

void row_mask(const uchar* row, int width, int threshold, int tolerance, const uchar* background,
              const RowBackground* blend, bool by_colour, std::vector<uchar>& mask, std::vector<uchar>& scratch)
{
    if (by_colour && !blend) {
        for (int x = 0; x < width; ++x) {
            const uchar* p = row + 4 * x;
            const uchar* b = background;
            const int d = std::max(std::max(std::abs(p[0] - b[0]), std::abs(p[1] - b[1])),
                                   std::max(std::abs(p[2] - b[2]), std::abs(p[3] - b[3])));
            mask[size_t(x)] = uchar((p[3] > threshold) & (d > tolerance));
        }
    } else if (by_colour) {
        // Two plain loops, which the compiler turns into vector code.
        const size_t bytes = 4 * size_t(width);
        uchar* __restrict d = scratch.data();
        const uchar* __restrict a = blend->a;
        const uchar* __restrict b = blend->b;
        const int weight = blend->weight;
        for (size_t i = 0; i < bytes; ++i) {
            const int colour = a[i] + (((b[i] - a[i]) * weight + 128) >> 8);
            const int difference = row[i] - colour;
            d[i] = uchar(difference < 0 ? -difference : difference);
        }
        for (int x = 0; x < width; ++x) {
            const uchar* q = d + 4 * x;
            const int most = std::max(std::max(q[0], q[1]), std::max(q[2], q[3]));
            mask[size_t(x)] = uchar((row[4 * x + 3] > threshold) & (most > tolerance));
        }
    } else {
        for (int x = 0; x < width; ++x)
            mask[size_t(x)] = uchar(row[4 * x + 3] > threshold);
    }
}

void mask_runs(const uchar* mask, int width, std::vector<Run>& runs)
{
    runs.clear();
    for (int x = 0; x < width;) {
        while (x < width && !mask[x])
            ++x;
        if (x == width)
            break;
        const int start = x;
        while (x < width && mask[x])
            ++x;
        runs.push_back({start, x, -1});
    }
}

// The 3 x 3 opening (erosion, then dilation) of a mask given row by row, two
// rows behind: hairs, thin lines and single pixels go, anything at least 3
// pixels thick stays as it was. Beyond the image the mask counts as set
// while eroding and as clear while dilating, so a region at the image's
// edge keeps its edge.
class Opening
{
public:
    explicit Opening(int width)
        : width_(width)
        , set_(size_t(width), 1)
        , clear_(size_t(width), 0)
        , column_(size_t(width) + 2)
        , out_(size_t(width))
    {
        for (int i = 0; i < 3; ++i) {
            raw_[i].resize(size_t(width));
            eroded_[i].resize(size_t(width));
        }
    }

    // Takes the next mask row; the opened row two above it, once there is one.
    const uchar* push(const uchar* row)
    {
        std::copy(row, row + width_, raw_[rows_ % 3].begin());
        ++rows_;
        return advance(rows_ - 1);
    }

    // After the last row: the rows still held, one a call, then nullptr.
    const uchar* finish()
    {
        if (finished_ == 2 || rows_ == 0)
            return nullptr;
        return advance(rows_ + finished_++);
    }

private:
    // Row y (or the edge beyond the last) has come: row y - 1 can be eroded,
    // and row y - 2 dilated.
    const uchar* advance(int y)
    {
        if (y - 1 >= 0 && y - 1 < rows_)
            erode(y - 1);
        if (y - 2 < 0 || y - 2 >= rows_)
            return nullptr;
        dilate(y - 2);
        return out_.data();
    }

    const uchar* raw(int y) const { return y < 0 || y >= rows_ ? set_.data() : raw_[y % 3].data(); }
    const uchar* eroded(int y) const { return y < 0 || y >= rows_ ? clear_.data() : eroded_[y % 3].data(); }

    // Plain loops over a column buffer padded by one on each side, which
    // the compiler turns into vector code.
    void erode(int y)
    {
        const uchar *a = raw(y - 1), *b = raw(y), *c = raw(y + 1);
        uchar* column = column_.data() + 1;
        column[-1] = column[width_] = 1;
        for (int x = 0; x < width_; ++x)
            column[x] = a[x] & b[x] & c[x];
        uchar* e = eroded_[y % 3].data();
        for (int x = 0; x < width_; ++x)
            e[x] = column[x - 1] & column[x] & column[x + 1];
    }

    void dilate(int y)
    {
        const uchar *a = eroded(y - 1), *b = eroded(y), *c = eroded(y + 1);
        uchar* column = column_.data() + 1;
        column[-1] = column[width_] = 0;
        for (int x = 0; x < width_; ++x)
            column[x] = a[x] | b[x] | c[x];
        for (int x = 0; x < width_; ++x)
            out_[size_t(x)] = column[x - 1] | column[x] | column[x + 1];
    }

    int width_;
    int rows_ = 0;
    int finished_ = 0;
    std::vector<uchar> raw_[3];
    std::vector<uchar> eroded_[3];
    std::vector<uchar> set_, clear_, column_, out_;
};

bool in_range(int value, int lo, int hi)
{
    return value >= lo && value <= hi;
}

const QStringList BACKGROUND_NAMES = {QStringLiteral("auto"), QStringLiteral("transparent"),
                                      QStringLiteral("border")};
const QStringList ROTATE_NAMES = {QStringLiteral("auto"), QStringLiteral("on"), QStringLiteral("off")};

} // namespace

bool DetectSettings::operator==(const DetectSettings& o) const
{
    return background == o.background && alpha_threshold == o.alpha_threshold && tolerance == o.tolerance
           && min_area == o.min_area && merge_distance == o.merge_distance && margin == o.margin
           && row_tolerance == o.row_tolerance && rotate == o.rotate;
}

QString detect_settings_problem(const DetectSettings& settings)
{
    if (!in_range(settings.alpha_threshold, 0, MAX_DETECT_LEVEL)
        || !in_range(settings.tolerance, 0, MAX_DETECT_LEVEL))
        return QStringLiteral("透明阈值和容差应为 0 到 %1").arg(MAX_DETECT_LEVEL);
    if (settings.min_area != AUTO_MIN_AREA && !in_range(settings.min_area, 1, MAX_DETECT_AREA))
        return QStringLiteral("最小面积应为 1 到 %1 像素").arg(MAX_DETECT_AREA);
    if (!in_range(settings.merge_distance, 0, MAX_DETECT_LENGTH) || !in_range(settings.margin, 0, MAX_DETECT_LENGTH))
        return QStringLiteral("合并距离和边距应为 0 到 %1 像素").arg(MAX_DETECT_LENGTH);
    if (!in_range(settings.row_tolerance, -1, MAX_DETECT_LENGTH))
        return QStringLiteral("行分组容差应为自动或 0 到 %1 像素").arg(MAX_DETECT_LENGTH);
    return QString();
}

BorderSample sample_border(const QImage& rgba, int alpha_threshold)
{
    BorderSample sample;
    const int w = rgba.width();
    const int h = rgba.height();
    if (w <= 0 || h <= 0)
        return sample;
    QHash<quint32, qint64> counts;
    const auto take = [&](int x, int y) {
        const uchar* p = rgba.constScanLine(y) + 4 * x;
        ++sample.pixels;
        if (p[3] <= alpha_threshold)
            ++sample.transparent;
        ++counts[pack(p)];
    };
    for (int x = 0; x < w; ++x) {
        take(x, 0);
        if (h > 1)
            take(x, h - 1);
    }
    for (int y = 1; y < h - 1; ++y) {
        take(0, y);
        if (w > 1)
            take(w - 1, y);
    }
    qint64 best = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > best || (it.value() == best && it.key() < sample.colour)) {
            best = it.value();
            sample.colour = it.key();
        }
    }
    return sample;
}

namespace {

// More kept regions than this are joined as plain boxes even with rotate
// Auto: merge_shapes() is quadratic, and a sheet of thousands of regions is
// no scan of photos.
constexpr int MAX_SHAPE_REGIONS = 5000;
// A print border: lighter than the background by at least this much (and by
// 2.5 times the background's spread), over at most this share of the
// region's shorter side.
constexpr float PRINT_BORDER_LIGHTER = 5;
constexpr double PRINT_BORDER_SHARE = 0.25;

struct Candidate
{
    QRect box;
    qint64 area = 0;
    Hull hull;
};

float luma_of(const uchar* p)
{
    return 0.299f * p[0] + 0.587f * p[1] + 0.114f * p[2];
}

// Moves each side of r out while the line of pixels just beyond it is
// lighter than the background there, and than the lid's usual colour
// (median over the line, its ends left out): a photo's white border, which
// is too close to a white lid to stand out pixel by pixel, but plain over a
// whole line.
void grow_over_print_border(const QImage& rgba, const BackgroundEstimate& background, TurnedRect& r)
{
    const double w0 = r.rect.width(), h0 = r.rect.height();
    if (std::min(w0, h0) < 2 * MIN_TURN_SIDE)
        return;
    const QPointF c = r.rect.center();
    const double radians = qDegreesToRadians(r.angle);
    const double cs = std::cos(radians), sn = std::sin(radians);
    const float lighter = std::max(PRINT_BORDER_LIGHTER, 2.5f * background.noise);
    // Paper is lighter than the lid at its lightest, not only than a shadow.
    const float lid = 0.299f * float(background.colour >> 24) + 0.587f * float((background.colour >> 16) & 0xFF)
                      + 0.114f * float((background.colour >> 8) & 0xFF);
    const int most = int(PRINT_BORDER_SHARE * std::min(w0, h0));
    // Extents in the region's frame: left, right, top, bottom.
    double extent[4] = {-w0 / 2, w0 / 2, -h0 / 2, h0 / 2};
    bool active[4] = {true, true, true, true};
    int grown[4] = {0, 0, 0, 0};
    std::vector<float> differences;
    const auto line_is_lighter = [&](int side) {
        const bool vertical = side < 2;
        const double offset = extent[side] + (side % 2 == 0 ? -0.5 : 0.5);
        const double from = vertical ? extent[2] : extent[0];
        const double to = vertical ? extent[3] : extent[1];
        const double trim = 0.1 * (to - from);
        differences.clear();
        for (double t = from + trim; t <= to - trim; t += 1) {
            const double u = vertical ? offset : t, v = vertical ? t : offset;
            const double x = c.x() + u * cs - v * sn, y = c.y() + u * sn + v * cs;
            const int px = int(std::floor(x)), py = int(std::floor(y));
            if (px < 0 || py < 0 || px >= rgba.width() || py >= rgba.height())
                continue;
            const auto b = background.at(px + 0.5, py + 0.5);
            const uchar* p = rgba.constScanLine(py) + 4 * px;
            differences.push_back(luma_of(p) - std::max(lid, 0.299f * b[0] + 0.587f * b[1] + 0.114f * b[2]));
        }
        if (differences.size() < 16)
            return false;
        const size_t mid = differences.size() / 2;
        std::nth_element(differences.begin(), differences.begin() + long(mid), differences.end());
        return differences[mid] >= lighter;
    };
    bool any = true;
    while (any) {
        any = false;
        for (int side = 0; side < 4; ++side) {
            if (!active[side])
                continue;
            if (!line_is_lighter(side)) {
                active[side] = false;
                continue;
            }
            extent[side] += side % 2 == 0 ? -1 : 1;
            if (++grown[side] > most) {
                // Too wide for a print border: something else; leave that side.
                extent[side] -= (side % 2 == 0 ? -1 : 1) * grown[side];
                active[side] = false;
                continue;
            }
            any = true;
        }
    }
    const double um = (extent[0] + extent[1]) / 2, vm = (extent[2] + extent[3]) / 2;
    const QPointF centre(c.x() + um * cs - vm * sn, c.y() + um * sn + vm * cs);
    const double w = extent[1] - extent[0], h = extent[3] - extent[2];
    r.rect = QRectF(centre.x() - w / 2, centre.y() - h / 2, w, h);
}

// The region a shape proposes before any margin: its box, or its fitted
// rectangle at the angle rounded to 0.1 degree.
TurnedRect raw_region(const RegionShape& shape)
{
    if (shape.turned) {
        const FittedRect fit = min_area_rect(shape.hull);
        const double angle = std::round(fit.angle * 10) / 10;
        if (angle != 0)
            return rect_at_angle(shape.hull, angle).turned();
    }
    return TurnedRect{QRectF(shape.box.left(), shape.box.top(), shape.box.width(), shape.box.height()), 0};
}

// Margin and whole pixels: a straight region is clipped to the image (as
// boxes always were), a turned one is not.
TurnedRect finished_region(TurnedRect r, int margin, const QRect& bounds, QRect* box)
{
    if (r.angle == 0) {
        const QRect whole(QPoint(int(std::floor(r.rect.left() + 1e-6)), int(std::floor(r.rect.top() + 1e-6))),
                          QPoint(int(std::ceil(r.rect.right() - 1e-6)) - 1,
                                 int(std::ceil(r.rect.bottom() - 1e-6)) - 1));
        *box = whole.adjusted(-margin, -margin, margin, margin) & bounds;
        return TurnedRect{QRectF(*box), 0};
    }
    const QPointF c = r.rect.center();
    const double w = std::ceil(r.rect.width() + 2 * margin - 1e-6);
    const double h = std::ceil(r.rect.height() + 2 * margin - 1e-6);
    r.rect = QRectF(std::round(c.x() - w / 2), std::round(c.y() - h / 2), w, h);
    const QRectF outer = turned_bounds(r);
    *box = QRect(QPoint(int(std::floor(outer.left())), int(std::floor(outer.top()))),
                 QPoint(int(std::ceil(outer.right())) - 1, int(std::ceil(outer.bottom())) - 1))
           & bounds;
    return r;
}

int automatic_min_area(bool transparent, qint64 pixels, qint64 largest)
{
    if (transparent)
        return AUTO_MIN_AREA_FLOOR;
    const double relative =
        std::min(AUTO_MIN_AREA_OF_IMAGE * double(pixels), AUTO_MIN_AREA_OF_LARGEST * double(largest));
    return int(std::max<double>(AUTO_MIN_AREA_FLOOR, std::ceil(relative)));
}

} // namespace

DetectResult detect_regions(const QImage& image, const DetectSettings& settings, const std::atomic<bool>* cancel)
{
    DetectResult result;
    if (image.isNull() || image.width() <= 0 || image.height() <= 0) {
        result.reason = QStringLiteral("没有图片");
        return result;
    }
    result.reason = detect_settings_problem(settings);
    if (!result.reason.isEmpty())
        return result;
    const QImage rgba =
        image.format() == QImage::Format_RGBA8888 ? image : image.convertToFormat(QImage::Format_RGBA8888);
    if (rgba.isNull()) {
        result.reason = QStringLiteral("内存不足");
        return result;
    }
    const int w = rgba.width();
    const int h = rgba.height();
    const auto cancelled = [&] {
        if (!cancel || !cancel->load(std::memory_order_relaxed))
            return false;
        result = DetectResult();
        result.cancelled = true;
        result.reason = QStringLiteral("已取消");
        return true;
    };
    if (cancelled())
        return result;

    const BorderSample border = sample_border(rgba, settings.alpha_threshold);
    result.background = settings.background;
    if (result.background == DetectBackground::Auto)
        result.background = border.transparent * 2 >= border.pixels ? DetectBackground::Transparent
                                                                    : DetectBackground::Border;
    result.border_colour = border.colour;
    const bool by_colour = result.background == DetectBackground::Border;
    BackgroundEstimate background;
    background.colour = border.colour;
    if (by_colour) {
        background = estimate_background(rgba, border.colour, cancel);
        if (cancelled())
            return result;
        result.textured = background.textured;
        result.border_colour = background.colour;
    }
    const uchar flat[4] = {uchar(border.colour >> 24), uchar(border.colour >> 16), uchar(border.colour >> 8),
                           uchar(border.colour)};
    BackgroundRows background_rows(background, w);
    std::vector<uchar> scratch(background.textured ? size_t(w) * 4 : 0);

    // Regions are either joined as they are found, when nothing about them
    // needs the whole picture first (today's boxes), or kept with their
    // hulls until the end: for turned rectangles, and for a minimum area
    // that depends on the largest region.
    const bool turning = settings.rotate == DetectRotate::On
                         || (settings.rotate == DetectRotate::Auto && background.textured);
    const bool known_min_area = settings.min_area != AUTO_MIN_AREA || !by_colour;
    const bool streaming = !turning && known_min_area;
    const int floor_area =
        settings.min_area != AUTO_MIN_AREA ? settings.min_area : automatic_min_area(!by_colour, 0, 0);

    BoxMerger merger(QRect(0, 0, w, h), settings.merge_distance);
    std::vector<Candidate> candidates;
    qint64 regions = 0;
    qint64 too_small = 0;
    qint64 largest = 0;
    const auto report = [&](Component& c) {
        ++regions;
        if (c.area < floor_area) {
            ++too_small;
            return;
        }
        const QRect box(QPoint(c.left, c.top), QPoint(c.right, c.bottom));
        if (streaming) {
            merger.insert(box);
            return;
        }
        largest = std::max(largest, c.area);
        candidates.push_back(Candidate{box, c.area, turning ? c.chains.hull() : Hull()});
    };

    ComponentTracker tracker(w, turning);
    // On a scan, hairs and the thinnest specks go before regions are formed,
    // so that a hair touching a photo does not stretch its rectangle.
    Opening opening(background.textured ? w : 0);
    int opened_rows = 0;
    std::vector<uchar> mask(size_t(w), 0);
    std::vector<Run> runs;
    runs.reserve(size_t(w) / 2 + 1);
    for (int y = 0; y < h; ++y) {
        if (cancelled())
            return result;
        RowBackground blend;
        if (background.textured)
            background_rows.blend_of(y, &blend.a, &blend.b, &blend.weight);
        row_mask(rgba.constScanLine(y), w, settings.alpha_threshold, settings.tolerance, flat,
                 background.textured ? &blend : nullptr, by_colour, mask, scratch);
        if (!background.textured) {
            mask_runs(mask.data(), w, runs);
            tracker.add_row(runs, y, report);
        } else if (const uchar* opened = opening.push(mask.data())) {
            mask_runs(opened, w, runs);
            tracker.add_row(runs, opened_rows++, report);
        }
        if (merger.count() > MAX_DETECT_CANDIDATES || candidates.size() > size_t(MAX_DETECT_CANDIDATES)) {
            result.reason = QStringLiteral("区域过多（超过 %1 个），请调大最小面积、容差或合并距离")
                                .arg(MAX_DETECT_CANDIDATES);
            return result;
        }
    }
    if (background.textured) {
        while (const uchar* opened = opening.finish()) {
            mask_runs(opened, w, runs);
            tracker.add_row(runs, opened_rows++, report);
        }
    }
    tracker.finish(h, report);

    const int min_area = settings.min_area != AUTO_MIN_AREA ? settings.min_area
                                                             : automatic_min_area(!by_colour, qint64(w) * h, largest);
    result.min_area = min_area;
    if (regions == 0) {
        result.reason = QStringLiteral("未找到区域：整张图片都是背景");
        return result;
    }

    std::vector<RegionShape> shapes;
    if (!streaming) {
        std::vector<Candidate> kept;
        for (Candidate& c : candidates) {
            if (c.area >= min_area)
                kept.push_back(std::move(c));
            else
                ++too_small;
        }
        candidates.clear();
        if (turning && kept.size() <= size_t(MAX_SHAPE_REGIONS)) {
            shapes.reserve(kept.size());
            for (Candidate& c : kept)
                shapes.push_back(make_shape(c.box, std::move(c.hull), c.area));
            shapes = merge_shapes(std::move(shapes), settings.merge_distance);
        } else {
            for (const Candidate& c : kept)
                merger.insert(c.box);
        }
    }
    if (shapes.empty()) {
        for (const QRect& box : merger.boxes()) {
            RegionShape shape;
            shape.box = box;
            shapes.push_back(shape);
        }
    }

    if (shapes.empty()) {
        result.reason =
            QStringLiteral("未找到区域：%1 个区域都小于最小面积 %2 像素").arg(too_small).arg(min_area);
        return result;
    }
    if (shapes.size() > size_t(MAX_DETECT_REGIONS)) {
        result.reason = QStringLiteral("找到 %1 个区域，超过上限 %2 个；请调大最小面积或合并距离")
                            .arg(shapes.size())
                            .arg(MAX_DETECT_REGIONS);
        return result;
    }

    const QRect bounds(0, 0, w, h);
    QVector<QRect> boxes;
    QVector<TurnedRect> proposed;
    boxes.reserve(int(shapes.size()));
    proposed.reserve(int(shapes.size()));
    for (const RegionShape& shape : shapes) {
        TurnedRect r = raw_region(shape);
        if (background.textured)
            grow_over_print_border(rgba, background, r);
        QRect box;
        proposed.append(finished_region(r, settings.margin, bounds, &box));
        boxes.append(box);
    }
    for (int i : reading_order_indices(boxes, settings.row_tolerance)) {
        result.boxes.append(boxes.at(i));
        result.regions.append(proposed.at(i));
    }
    return result;
}

DetectOption parse_detect_option(const QString& text)
{
    DetectOption out;
    if (text.trimmed().isEmpty())
        return out;
    DetectSettings& settings = out.settings;
    OptionReader reader(QStringLiteral("识别参数"), text,
                        {QStringLiteral("background"), QStringLiteral("threshold"),
                         QStringLiteral("tolerance"), QStringLiteral("min-area"), QStringLiteral("merge"),
                         QStringLiteral("margin"), QStringLiteral("row-tolerance"), QStringLiteral("rotate")});
    const QString background =
        reader.word(QStringLiteral("background"), BACKGROUND_NAMES, BACKGROUND_NAMES.at(0));
    settings.background = DetectBackground(std::max(0, BACKGROUND_NAMES.indexOf(background)));
    settings.alpha_threshold =
        reader.whole(QStringLiteral("threshold"), 0, MAX_DETECT_LEVEL, settings.alpha_threshold);
    settings.tolerance = reader.whole(QStringLiteral("tolerance"), 0, MAX_DETECT_LEVEL, settings.tolerance);
    // "auto" is the default; a wrong number is told its range as before.
    if (!reader.is(QStringLiteral("min-area"), QStringLiteral("auto")))
        settings.min_area = reader.whole(QStringLiteral("min-area"), 1, MAX_DETECT_AREA, settings.min_area);
    settings.merge_distance = reader.whole(QStringLiteral("merge"), 0, MAX_DETECT_LENGTH, settings.merge_distance);
    settings.margin = reader.whole(QStringLiteral("margin"), 0, MAX_DETECT_LENGTH, settings.margin);
    settings.row_tolerance = reader.whole_or_word(QStringLiteral("row-tolerance"), QStringLiteral("auto"), -1, 0,
                                              MAX_DETECT_LENGTH, settings.row_tolerance);
    const QString rotate = reader.word(QStringLiteral("rotate"), ROTATE_NAMES, ROTATE_NAMES.at(0));
    settings.rotate = DetectRotate(std::max(0, ROTATE_NAMES.indexOf(rotate)));
    out.error = reader.error();
    return out;
}

QString format_detect_option(const DetectSettings& settings)
{
    return QStringLiteral("background=%1,threshold=%2,tolerance=%3,min-area=%4,merge=%5,margin=%6,"
                          "row-tolerance=%7,rotate=%8")
        .arg(BACKGROUND_NAMES.at(int(settings.background)))
        .arg(settings.alpha_threshold)
        .arg(settings.tolerance)
        .arg(settings.min_area == AUTO_MIN_AREA ? QStringLiteral("auto") : QString::number(settings.min_area))
        .arg(settings.merge_distance)
        .arg(settings.margin)
        .arg(settings.row_tolerance < 0 ? QStringLiteral("auto") : QString::number(settings.row_tolerance))
        .arg(ROTATE_NAMES.at(int(settings.rotate)));
}
