#include "region_detect.h"

#include "option_text.h"
#include "region_boxes.h"

#include <QHash>

#include <algorithm>
#include <climits>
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
};

// 8-connected components over rows of runs, two rows at a time. A component
// is handed out as soon as a row passes without it, and its slot is used
// again, so the memory follows the width of the image, not the number of
// components.
class ComponentTracker
{
public:
    explicit ComponentTracker(int width) { components_.reserve(size_t(width) + 2); }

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
            components_[size_t(run.label)].seen_row = y;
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
        c = Component();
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
        const Component& gone = components_[size_t(b)];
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

    std::vector<Component> components_;
    std::vector<int> free_;
    std::vector<Run> previous_;
    std::vector<int> created_;
};

quint32 pack(const uchar* p)
{
    return (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | quint32(p[3]);
}

// The foreground runs of one row.
void row_runs(const uchar* row, int width, int threshold, int tolerance, const uchar* background,
              bool by_colour, std::vector<uchar>& mask, std::vector<Run>& runs)
{
    if (by_colour) {
        for (int x = 0; x < width; ++x) {
            const uchar* p = row + 4 * x;
            const int d = std::max(std::max(std::abs(p[0] - background[0]), std::abs(p[1] - background[1])),
                                   std::max(std::abs(p[2] - background[2]), std::abs(p[3] - background[3])));
            mask[size_t(x)] = uchar((p[3] > threshold) & (d > tolerance));
        }
    } else {
        for (int x = 0; x < width; ++x)
            mask[size_t(x)] = uchar(row[4 * x + 3] > threshold);
    }
    runs.clear();
    for (int x = 0; x < width;) {
        while (x < width && !mask[size_t(x)])
            ++x;
        if (x == width)
            break;
        const int start = x;
        while (x < width && mask[size_t(x)])
            ++x;
        runs.push_back({start, x, -1});
    }
}

bool in_range(int value, int lo, int hi)
{
    return value >= lo && value <= hi;
}

const QStringList BACKGROUND_NAMES = {QStringLiteral("auto"), QStringLiteral("transparent"),
                                      QStringLiteral("border")};

} // namespace

bool DetectSettings::operator==(const DetectSettings& o) const
{
    return background == o.background && alpha_threshold == o.alpha_threshold && tolerance == o.tolerance
           && min_area == o.min_area && merge_distance == o.merge_distance && margin == o.margin
           && row_tolerance == o.row_tolerance;
}

QString detect_settings_problem(const DetectSettings& settings)
{
    if (!in_range(settings.alpha_threshold, 0, MAX_DETECT_LEVEL)
        || !in_range(settings.tolerance, 0, MAX_DETECT_LEVEL))
        return QStringLiteral("透明阈值和容差应为 0 到 %1").arg(MAX_DETECT_LEVEL);
    if (!in_range(settings.min_area, 1, MAX_DETECT_AREA))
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

    const BorderSample border = sample_border(rgba, settings.alpha_threshold);
    result.background = settings.background;
    if (result.background == DetectBackground::Auto)
        result.background = border.transparent * 2 >= border.pixels ? DetectBackground::Transparent
                                                                    : DetectBackground::Border;
    result.border_colour = border.colour;
    const bool by_colour = result.background == DetectBackground::Border;
    const uchar background[4] = {uchar(border.colour >> 24), uchar(border.colour >> 16),
                                 uchar(border.colour >> 8), uchar(border.colour)};

    BoxMerger merger(QRect(0, 0, w, h), settings.merge_distance);
    qint64 regions = 0;
    qint64 too_small = 0;
    const auto report = [&](const Component& c) {
        ++regions;
        if (c.area < settings.min_area) {
            ++too_small;
            return;
        }
        merger.insert(QRect(QPoint(c.left, c.top), QPoint(c.right, c.bottom)));
    };

    ComponentTracker tracker(w);
    std::vector<uchar> mask(size_t(w), 0);
    std::vector<Run> runs;
    runs.reserve(size_t(w) / 2 + 1);
    for (int y = 0; y < h; ++y) {
        if (cancel && cancel->load(std::memory_order_relaxed)) {
            result.cancelled = true;
            result.reason = QStringLiteral("已取消");
            return result;
        }
        row_runs(rgba.constScanLine(y), w, settings.alpha_threshold, settings.tolerance, background, by_colour, mask,
                 runs);
        tracker.add_row(runs, y, report);
        if (merger.count() > MAX_DETECT_CANDIDATES) {
            result.reason = QStringLiteral("区域过多（超过 %1 个），请调大最小面积、容差或合并距离")
                                .arg(MAX_DETECT_CANDIDATES);
            return result;
        }
    }
    tracker.finish(h, report);

    if (regions == 0) {
        result.reason = QStringLiteral("未找到区域：整张图片都是背景");
        return result;
    }
    if (merger.count() == 0) {
        result.reason =
            QStringLiteral("未找到区域：%1 个区域都小于最小面积 %2 像素").arg(too_small).arg(settings.min_area);
        return result;
    }
    if (merger.count() > MAX_DETECT_REGIONS) {
        result.reason = QStringLiteral("找到 %1 个区域，超过上限 %2 个；请调大最小面积或合并距离")
                            .arg(merger.count())
                            .arg(MAX_DETECT_REGIONS);
        return result;
    }
    QVector<QRect> boxes = merger.boxes();
    const QRect bounds(0, 0, w, h);
    for (QRect& box : boxes)
        box = box.adjusted(-settings.margin, -settings.margin, settings.margin, settings.margin) & bounds;
    result.boxes = reading_order(boxes, settings.row_tolerance);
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
                         QStringLiteral("margin"), QStringLiteral("row-tolerance")});
    const QString background =
        reader.word(QStringLiteral("background"), BACKGROUND_NAMES, BACKGROUND_NAMES.at(0));
    settings.background = DetectBackground(std::max(0, BACKGROUND_NAMES.indexOf(background)));
    settings.alpha_threshold =
        reader.whole(QStringLiteral("threshold"), 0, MAX_DETECT_LEVEL, settings.alpha_threshold);
    settings.tolerance = reader.whole(QStringLiteral("tolerance"), 0, MAX_DETECT_LEVEL, settings.tolerance);
    settings.min_area = reader.whole(QStringLiteral("min-area"), 1, MAX_DETECT_AREA, settings.min_area);
    settings.merge_distance = reader.whole(QStringLiteral("merge"), 0, MAX_DETECT_LENGTH, settings.merge_distance);
    settings.margin = reader.whole(QStringLiteral("margin"), 0, MAX_DETECT_LENGTH, settings.margin);
    settings.row_tolerance = reader.whole_or_word(QStringLiteral("row-tolerance"), QStringLiteral("auto"), -1, 0,
                                              MAX_DETECT_LENGTH, settings.row_tolerance);
    out.error = reader.error();
    return out;
}

QString format_detect_option(const DetectSettings& settings)
{
    return QStringLiteral(
               "background=%1,threshold=%2,tolerance=%3,min-area=%4,merge=%5,margin=%6,row-tolerance=%7")
        .arg(BACKGROUND_NAMES.at(int(settings.background)))
        .arg(settings.alpha_threshold)
        .arg(settings.tolerance)
        .arg(settings.min_area)
        .arg(settings.merge_distance)
        .arg(settings.margin)
        .arg(settings.row_tolerance < 0 ? QStringLiteral("auto") : QString::number(settings.row_tolerance));
}
