#include "region_boxes.h"

#include <algorithm>
#include <tuple>

namespace {

constexpr int MIN_CELL_SIZE = 16;
// Farther than any two pixels of a loaded image are apart, and far enough from
// int's end that a box's reach cannot overflow.
constexpr int MAX_DISTANCE = 1 << 29;
// Enough cells to keep them small on any image the program loads, few enough
// that the empty grid stays a few megabytes.
constexpr qint64 MAX_CELLS = qint64(1) << 18;
// Every box already compared with the rest may lend its reach to the skipped
// cells; the kept box and a few more are enough.
constexpr int MAX_SKIPPED_RANGES = 4;

qint64 cell_count(const QRect& box, const QRect& domain, int cell_size)
{
    const QRect clipped = box & domain;
    return clipped.isEmpty() ? 0
                             : qint64(clipped.width() + cell_size - 1) / cell_size
                                   * ((clipped.height() + cell_size - 1) / cell_size);
}

} // namespace

bool boxes_near(const QRect& a, const QRect& b, int distance)
{
    // In 64 bits, so that boxes at the ends of int's range cannot overflow.
    const qint64 d = qint64(distance) + 1;
    return qint64(b.left()) <= qint64(a.right()) + d && qint64(a.left()) <= qint64(b.right()) + d
           && qint64(b.top()) <= qint64(a.bottom()) + d && qint64(a.top()) <= qint64(b.bottom()) + d;
}

BoxMerger::BoxMerger(const QRect& domain, int distance)
    : domain_(domain)
    , distance_(std::clamp(distance, 0, MAX_DISTANCE))
{
    // Boxes that stay apart are more than distance apart, so cells about that
    // size hold only a few of them each.
    cell_size_ = std::max(MIN_CELL_SIZE, std::min(distance_ + 1, 1 << 20));
    while (qint64((domain_.width() + cell_size_ - 1) / cell_size_)
               * ((domain_.height() + cell_size_ - 1) / cell_size_)
           > MAX_CELLS)
        cell_size_ *= 2;
    columns_ = domain_.isEmpty() ? 0 : (domain_.width() + cell_size_ - 1) / cell_size_;
    rows_ = domain_.isEmpty() ? 0 : (domain_.height() + cell_size_ - 1) / cell_size_;
    cells_.resize(size_t(columns_) * size_t(rows_));
}

BoxMerger::CellRange BoxMerger::cells_touching(const QRect& area) const
{
    const QRect clipped = area & domain_;
    if (clipped.isEmpty())
        return {};
    return {(clipped.left() - domain_.left()) / cell_size_, (clipped.top() - domain_.top()) / cell_size_,
            (clipped.right() - domain_.left()) / cell_size_, (clipped.bottom() - domain_.top()) / cell_size_};
}

BoxMerger::CellRange BoxMerger::cells_inside(const QRect& area) const
{
    // A cell counts with the part of it inside the domain (the last column
    // and row may be cut short by the domain's edge).
    const auto first = [this](int lo, int origin) {
        return lo <= origin ? 0 : (lo - origin + cell_size_ - 1) / cell_size_;
    };
    const auto last = [this](int hi, int origin, int domain_last, int count) {
        return hi >= domain_last ? count - 1 : (hi - origin + 1) / cell_size_ - 1;
    };
    if (area.isEmpty())
        return {};
    return {first(area.left(), domain_.left()), first(area.top(), domain_.top()),
            last(area.right(), domain_.left(), domain_.right(), columns_),
            last(area.bottom(), domain_.top(), domain_.bottom(), rows_)};
}

QRect BoxMerger::reach(const QRect& box) const
{
    const int d = distance_ + 1;
    return box.adjusted(-d, -d, d, d);
}

void BoxMerger::file(int id, const CellRange& range, const CellRange& already)
{
    for (int y = range.y0; y <= range.y1; ++y) {
        for (int x = range.x0; x <= range.x1; ++x) {
            if (!already.contains(x, y))
                cells_[size_t(y) * size_t(columns_) + size_t(x)].push_back(id);
        }
    }
}

void BoxMerger::unfile(int id)
{
    const CellRange range = cells_touching(entries_[size_t(id)].box);
    for (int y = range.y0; y <= range.y1; ++y) {
        for (int x = range.x0; x <= range.x1; ++x) {
            auto& cell = cells_[size_t(y) * size_t(columns_) + size_t(x)];
            const auto at = std::find(cell.begin(), cell.end(), id);
            if (at != cell.end()) {
                *at = cell.back();
                cell.pop_back();
            }
        }
    }
}

void BoxMerger::scan(const QRect& box, int self, std::vector<int>& found)
{
    ++scan_;
    found.clear();
    const CellRange range = cells_touching(reach(box));
    for (int y = range.y0; y <= range.y1; ++y) {
        for (int x = range.x0; x <= range.x1; ++x) {
            // Jump over a skipped stretch of the row at once: on a large box
            // only the ring its last growth added is left to look at.
            const auto skip = std::find_if(skipped_.begin(), skipped_.end(),
                                           [x, y](const CellRange& r) { return r.contains(x, y); });
            if (skip != skipped_.end()) {
                x = skip->x1;
                continue;
            }
            for (int id : cells_[size_t(y) * size_t(columns_) + size_t(x)]) {
                Entry& entry = entries_[size_t(id)];
                if (id == self || entry.found == scan_ || !boxes_near(box, entry.box, distance_))
                    continue;
                entry.found = scan_;
                found.push_back(id);
            }
        }
    }
}

int BoxMerger::new_entry(const QRect& box)
{
    int id = 0;
    if (!free_.empty()) {
        id = free_.back();
        free_.pop_back();
    } else {
        id = int(entries_.size());
        entries_.emplace_back();
    }
    entries_[size_t(id)].box = box;
    entries_[size_t(id)].live = true;
    entries_[size_t(id)].found = 0;
    ++live_;
    return id;
}

void BoxMerger::insert(const QRect& box)
{
    QRect current = box;
    int host = -1;
    // Cells whose boxes are known not to be near the growing box: those wholly
    // inside the reach of a box that was already compared with everything.
    skipped_.clear();
    for (;;) {
        scan(current, host, found_);
        if (found_.empty())
            break;
        // The largest box keeps its filing; the others leave the grid.
        int keep = host;
        for (int id : found_) {
            if (keep < 0
                || cell_count(entries_[size_t(id)].box, domain_, cell_size_)
                       > cell_count(entries_[size_t(keep)].box, domain_, cell_size_))
                keep = id;
        }
        skipped_.clear();
        skipped_.push_back(cells_inside(reach(current)));
        skipped_.push_back(cells_inside(reach(entries_[size_t(keep)].box)));
        if (host >= 0 && host != keep)
            found_.push_back(host);
        for (int id : found_) {
            current |= entries_[size_t(id)].box;
            if (id == keep)
                continue;
            if (skipped_.size() < MAX_SKIPPED_RANGES)
                skipped_.push_back(cells_inside(reach(entries_[size_t(id)].box)));
            unfile(id);
            entries_[size_t(id)].live = false;
            free_.push_back(id);
            --live_;
        }
        const QRect kept = entries_[size_t(keep)].box;
        host = keep;
        if (current == kept)
            break; // it took the others in without growing: nothing new can be near
        entries_[size_t(keep)].box = current;
        file(keep, cells_touching(current), cells_touching(kept));
    }
    if (host < 0) {
        const int id = new_entry(current);
        file(id, cells_touching(current), CellRange());
    }
}

QVector<QRect> BoxMerger::boxes() const
{
    QVector<QRect> out;
    out.reserve(live_);
    for (const Entry& entry : entries_) {
        if (entry.live)
            out.append(entry.box);
    }
    return out;
}

QVector<QRect> merge_boxes(const QVector<QRect>& boxes, int distance)
{
    QRect domain;
    for (const QRect& box : boxes)
        domain |= box;
    BoxMerger merger(domain, distance);
    for (const QRect& box : boxes) {
        if (!box.isEmpty())
            merger.insert(box);
    }
    return merger.boxes();
}

int automatic_row_tolerance(const QVector<QRect>& boxes)
{
    if (boxes.isEmpty())
        return 0;
    QVector<int> heights;
    heights.reserve(boxes.size());
    for (const QRect& box : boxes)
        heights.append(box.height());
    std::nth_element(heights.begin(), heights.begin() + heights.size() / 2, heights.end());
    return std::max(0, heights.at(heights.size() / 2) / 2);
}

QVector<int> reading_order_indices(const QVector<QRect>& boxes, int tolerance)
{
    if (tolerance < 0)
        tolerance = automatic_row_tolerance(boxes);
    const auto top_then_left = [&boxes](int i, int j) {
        const QRect& a = boxes.at(i);
        const QRect& b = boxes.at(j);
        return std::make_tuple(a.top(), a.left(), a.bottom(), a.right())
               < std::make_tuple(b.top(), b.left(), b.bottom(), b.right());
    };
    const auto left_then_top = [&boxes](int i, int j) {
        const QRect& a = boxes.at(i);
        const QRect& b = boxes.at(j);
        return std::make_tuple(a.left(), a.top(), a.right(), a.bottom())
               < std::make_tuple(b.left(), b.top(), b.right(), b.bottom());
    };
    QVector<int> order(boxes.size());
    for (int i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(), top_then_left);
    for (int start = 0; start < order.size();) {
        int end = start + 1;
        while (end < order.size()
               && qint64(boxes.at(order.at(end)).top()) - boxes.at(order.at(start)).top() <= tolerance)
            ++end;
        std::stable_sort(order.begin() + start, order.begin() + end, left_then_top);
        start = end;
    }
    return order;
}

QVector<QRect> reading_order(QVector<QRect> boxes, int tolerance)
{
    const QVector<int> order = reading_order_indices(boxes, tolerance);
    QVector<QRect> sorted;
    sorted.reserve(boxes.size());
    for (int i : order)
        sorted.append(boxes.at(i));
    return sorted;
}
