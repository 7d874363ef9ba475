#include "background_estimate.h"

#include <QHash>

#include <algorithm>
#include <cmath>
#include <deque>

namespace {

// The estimate works on blocks of about this fraction of the longer side.
constexpr int BLOCKS_ALONG = 160;
constexpr int MIN_BLOCK = 8;
// How much darker than the edge a shadowed background may be, and how much
// lighter any background may be at most (levels of luma).
constexpr float SHADOW_DEPTH = 90;
constexpr float LIGHTER_AT_MOST = 8;
constexpr float LIGHTER_AT_LEAST = 5;
// A textured edge: most of it within this many levels of its median colour.
constexpr int TEXTURE_RANGE = 24;

float luma(float r, float g, float b)
{
    return 0.299f * r + 0.587f * g + 0.114f * b;
}

float median(std::vector<float> values)
{
    if (values.empty())
        return 0;
    const size_t mid = values.size() / 2;
    std::nth_element(values.begin(), values.begin() + long(mid), values.end());
    return values[mid];
}

struct BlockStats
{
    float mean[4] = {0, 0, 0, 0}; // of the samples kept (see block_stats)
    float spread = 0;             // sd of luma about its best plane, of the samples kept
    bool clipped = false;         // some samples were left out
};

struct Sample
{
    int x, y; // in the block
    uchar c[4];
};

struct BlockScratch
{
    std::vector<float> luma, residual;
    std::vector<char> kept;
};

// Samples further than this many times the spread from the block's plane
// are left out, again and again (three rounds), so long as no more than
// MAX_LEFT_OUT of them go.
constexpr float OUTLIER_SPREADS = 2.5f;
// The most a block with samples left out may differ in luma from the
// background block the search comes from.
constexpr float CLIPPED_JUMP = 12;
constexpr float MIN_OUTLIER_DISTANCE = 2;
constexpr double MAX_LEFT_OUT = 0.15;

// A block's colour and how much its luma strays from the plane that fits it
// best: a shadow's slope is smooth, however steep, while a photo's edge is a
// step. Samples far from the plane are left out round by round (a speck of
// dust stands far out alone); if that would take more than a few, the block
// holds a step, and its full spread stands.
BlockStats block_stats(const Sample* samples, size_t n, BlockScratch& scratch)
{
    BlockStats out;
    if (n == 0)
        return out;
    std::vector<float>& luma = scratch.luma;
    std::vector<float>& residual = scratch.residual;
    std::vector<char>& kept = scratch.kept;
    luma.resize(n);
    residual.resize(n);
    kept.assign(n, 1);
    for (size_t i = 0; i < n; ++i)
        luma[i] = 0.299f * samples[i].c[0] + 0.587f * samples[i].c[1] + 0.114f * samples[i].c[2];
    // Fits the plane to the kept samples; the spread of the kept about it.
    const auto fit = [&] {
        double m = 0, sx = 0, sy = 0, sl = 0, sxx = 0, syy = 0, sxy = 0, sxl = 0, syl = 0;
        for (size_t i = 0; i < n; ++i) {
            if (!kept[i])
                continue;
            const Sample& s = samples[i];
            const double l = luma[i];
            m += 1;
            sx += s.x;
            sy += s.y;
            sl += l;
            sxx += double(s.x) * s.x;
            syy += double(s.y) * s.y;
            sxy += double(s.x) * s.y;
            sxl += s.x * l;
            syl += s.y * l;
        }
        const double mx = sx / m, my = sy / m, ml = sl / m;
        const double cxx = sxx - m * mx * mx, cyy = syy - m * my * my, cxy = sxy - m * mx * my;
        const double cxl = sxl - m * mx * ml, cyl = syl - m * my * ml;
        const double det = cxx * cyy - cxy * cxy;
        double a = 0, b = 0;
        if (std::abs(det) > 1e-9) {
            a = (cxl * cyy - cyl * cxy) / det;
            b = (cyl * cxx - cxl * cxy) / det;
        }
        double squares = 0;
        for (size_t i = 0; i < n; ++i) {
            residual[i] = float(std::abs(luma[i] - (ml + a * (samples[i].x - mx) + b * (samples[i].y - my))));
            if (kept[i])
                squares += double(residual[i]) * residual[i];
        }
        return float(std::sqrt(squares / m));
    };
    const float whole = fit();
    float spread = whole;
    size_t left_out = 0;
    for (int round = 0; round < 3; ++round) {
        const float limit = std::max(MIN_OUTLIER_DISTANCE, OUTLIER_SPREADS * spread);
        left_out = 0;
        for (size_t i = 0; i < n; ++i) {
            kept[i] = residual[i] <= limit;
            left_out += !kept[i];
        }
        if (double(left_out) > MAX_LEFT_OUT * double(n))
            break;
        spread = fit();
    }
    if (double(left_out) > MAX_LEFT_OUT * double(n)) {
        kept.assign(n, 1);
        spread = whole;
    }
    double sum[4] = {0, 0, 0, 0};
    size_t count = 0;
    for (size_t i = 0; i < n; ++i) {
        if (!kept[i])
            continue;
        for (int c = 0; c < 4; ++c)
            sum[c] += samples[i].c[c];
        ++count;
    }
    for (int c = 0; c < 4; ++c)
        out.mean[c] = float(sum[c] / double(count));
    out.spread = spread;
    out.clipped = count < n;
    return out;
}

} // namespace

bool border_is_textured(const QImage& rgba)
{
    const int w = rgba.width(), h = rgba.height();
    if (w < 2 || h < 2)
        return false;
    // The four sides, corners counted once.
    std::vector<quint32> sides[4];
    const auto word = [&rgba](int x, int y) { return reinterpret_cast<const quint32*>(rgba.constScanLine(y))[x]; };
    for (int x = 0; x < w; ++x) {
        sides[0].push_back(word(x, 0));
        sides[1].push_back(word(x, h - 1));
    }
    for (int y = 1; y < h - 1; ++y) {
        sides[2].push_back(word(0, y));
        sides[3].push_back(word(w - 1, y));
    }
    QHash<quint32, qint64> counts;
    qint64 most = 0, pixels = 0;
    std::vector<float> channel[4];
    for (const auto& side : sides) {
        for (quint32 v : side) {
            most = std::max(most, ++counts[v]);
            ++pixels;
            const uchar* p = reinterpret_cast<const uchar*>(&v);
            for (int c = 0; c < 4; ++c)
                channel[c].push_back(p[c]);
        }
    }
    if (most * 2 >= pixels)
        return false;
    // Many values, but of one colour: within TEXTURE_RANGE of the median,
    // on all sides but perhaps one (which a shadow may darken).
    float middle[4];
    for (int c = 0; c < 4; ++c)
        middle[c] = median(channel[c]);
    int alike = 0;
    for (const auto& side : sides) {
        qint64 near = 0;
        for (quint32 v : side) {
            const uchar* p = reinterpret_cast<const uchar*>(&v);
            bool close = true;
            for (int c = 0; c < 4; ++c)
                close = close && std::abs(p[c] - middle[c]) <= TEXTURE_RANGE;
            near += close;
        }
        alike += !side.empty() && near * 10 >= qint64(side.size()) * 7;
    }
    return alike >= 3;
}

BackgroundEstimate estimate_background(const QImage& rgba, quint32 border_colour, const std::atomic<bool>* cancel)
{
    BackgroundEstimate estimate;
    estimate.colour = border_colour;
    const int w = rgba.width(), h = rgba.height();
    const int block = std::max(MIN_BLOCK, (std::max(w, h) + BLOCKS_ALONG - 1) / BLOCKS_ALONG);
    const int columns = (w + block - 1) / block, rows = (h + block - 1) / block;
    if (columns < 4 || rows < 4 || !border_is_textured(rgba))
        return estimate;

    // About 6 x 6 samples per block are plenty for its colour and spread.
    const int step = std::max(1, (block + 3) / 6);
    std::vector<BlockStats> stats(size_t(columns) * size_t(rows));
    // The samples of one row of blocks, a fixed stretch for each block.
    const int along = (block + step - 1) / step;
    const size_t per_block = size_t(along) * size_t(along);
    std::vector<Sample> samples(per_block * size_t(columns));
    std::vector<size_t> counts(static_cast<size_t>(columns));
    BlockScratch scratch;
    for (int by = 0; by < rows; ++by) {
        if (cancel && cancel->load(std::memory_order_relaxed))
            return estimate;
        std::fill(counts.begin(), counts.end(), 0);
        const int top = by * block;
        const int bottom = std::min(h, top + block);
        for (int y = top; y < bottom; y += step) {
            const uchar* line = rgba.constScanLine(y);
            for (int bx = 0; bx < columns; ++bx) {
                const int start = bx * block;
                const int end = std::min(w, start + block);
                Sample* into = &samples[size_t(bx) * per_block];
                size_t& count = counts[size_t(bx)];
                for (int x = start; x < end; x += step) {
                    const uchar* p = line + 4 * x;
                    into[count++] = Sample{x - start, y - top, {p[0], p[1], p[2], p[3]}};
                }
            }
        }
        for (int bx = 0; bx < columns; ++bx)
            stats[size_t(by) * size_t(columns) + size_t(bx)] =
                block_stats(&samples[size_t(bx) * per_block], counts[size_t(bx)], scratch);
    }

    const auto on_edge = [&](int bx, int by) { return bx == 0 || by == 0 || bx == columns - 1 || by == rows - 1; };
    std::vector<float> edge[5];
    for (int by = 0; by < rows; ++by) {
        for (int bx = 0; bx < columns; ++bx) {
            if (!on_edge(bx, by))
                continue;
            const BlockStats& s = stats[size_t(by) * size_t(columns) + size_t(bx)];
            for (int c = 0; c < 4; ++c)
                edge[c].push_back(s.mean[c]);
            edge[4].push_back(s.spread);
        }
    }
    float reference[4];
    for (int c = 0; c < 4; ++c)
        reference[c] = median(edge[c]);
    const float edge_spread = std::max(0.5f, median(edge[4]));
    const float reference_luma = std::max(1.0f, luma(reference[0], reference[1], reference[2]));
    const float lighter = std::min(LIGHTER_AT_MOST, std::max(LIGHTER_AT_LEAST, 2 * edge_spread + 3));

    const auto like_background = [&](const BlockStats& s) {
        if (s.spread > 2.5f * edge_spread + 3)
            return false;
        if (std::abs(s.mean[3] - reference[3]) > 8)
            return false;
        const float dl = luma(s.mean[0], s.mean[1], s.mean[2]) - reference_luma;
        if (dl > lighter || dl < -SHADOW_DEPTH)
            return false;
        // A shadow darkens every channel in proportion.
        const float hue_slack = 6 + 2 * edge_spread + 0.1f * std::abs(dl);
        for (int c = 0; c < 3; ++c) {
            if (std::abs(s.mean[c] - reference[c] * (1 + dl / reference_luma)) > hue_slack)
                return false;
        }
        return true;
    };

    // Background blocks: alike, and joined to the edge through alike blocks.
    const size_t count = stats.size();
    std::vector<char> known(count, 0);
    std::deque<int> queue;
    for (int by = 0; by < rows; ++by) {
        for (int bx = 0; bx < columns; ++bx) {
            const int i = by * columns + bx;
            if (on_edge(bx, by) && like_background(stats[size_t(i)])) {
                known[size_t(i)] = 1;
                queue.push_back(i);
            }
        }
    }
    const auto neighbours = [&](int i, auto&& visit) {
        const int bx = i % columns, by = i / columns;
        for (int dy = -1; dy <= 1; ++dy) {
            for (int dx = -1; dx <= 1; ++dx) {
                const int nx = bx + dx, ny = by + dy;
                if ((dx || dy) && nx >= 0 && ny >= 0 && nx < columns && ny < rows)
                    visit(ny * columns + nx);
            }
        }
    };
    while (!queue.empty()) {
        const int i = queue.front();
        queue.pop_front();
        neighbours(i, [&](int j) {
            if (known[size_t(j)] || !like_background(stats[size_t(j)]))
                return;
            // A block that had samples left out and jumps in colour from its
            // background neighbour is more likely a photo's edge, its lid
            // part left out, than dust: not through there.
            const BlockStats& a = stats[size_t(i)];
            const BlockStats& b = stats[size_t(j)];
            if (b.clipped
                && std::abs(luma(a.mean[0], a.mean[1], a.mean[2]) - luma(b.mean[0], b.mean[1], b.mean[2]))
                       > CLIPPED_JUMP)
                return;
            known[size_t(j)] = 1;
            queue.push_back(j);
        });
    }

    estimate.textured = true;
    estimate.block = block;
    estimate.columns = columns;
    estimate.rows = rows;
    estimate.map.assign(count * 4, 0);
    estimate.colour = (quint32(std::lround(reference[0])) << 24) | (quint32(std::lround(reference[1])) << 16)
                      | (quint32(std::lround(reference[2])) << 8) | quint32(std::lround(reference[3]));
    std::vector<float> spreads;
    std::vector<int> layer;
    for (size_t i = 0; i < count; ++i) {
        if (!known[i])
            continue;
        spreads.push_back(stats[i].spread);
        for (int c = 0; c < 4; ++c)
            estimate.map[4 * i + size_t(c)] = stats[i].mean[c];
        layer.push_back(int(i));
    }
    estimate.noise = median(spreads);
    if (layer.empty()) {
        // Nothing looks like background: the edge's colour everywhere.
        for (size_t i = 0; i < count; ++i)
            for (int c = 0; c < 4; ++c)
                estimate.map[4 * i + size_t(c)] = reference[c];
        estimate.noise = edge_spread;
        return estimate;
    }
    // The rest, layer by layer inward: each block the mean of its neighbours
    // known before its layer.
    std::vector<char> state(known.begin(), known.end()); // 1 known, 2 in the next layer
    while (!layer.empty()) {
        std::vector<int> next;
        for (int i : layer) {
            neighbours(i, [&](int j) {
                if (state[size_t(j)] == 0) {
                    state[size_t(j)] = 2;
                    next.push_back(j);
                }
            });
        }
        for (int j : next) {
            float total[4] = {0, 0, 0, 0};
            int n = 0;
            neighbours(j, [&](int k) {
                if (state[size_t(k)] == 1) {
                    for (int c = 0; c < 4; ++c)
                        total[c] += estimate.map[4 * size_t(k) + size_t(c)];
                    ++n;
                }
            });
            for (int c = 0; c < 4; ++c)
                estimate.map[4 * size_t(j) + size_t(c)] = total[c] / float(std::max(1, n));
        }
        for (int j : next)
            state[size_t(j)] = 1;
        layer.swap(next);
    }
    return estimate;
}

namespace {

// Block index and weight of the next block for a coordinate along one axis.
void blend_index(double v, int block, int count, int* i0, float* t)
{
    const double f = v / block - 0.5;
    if (f <= 0) {
        *i0 = 0;
        *t = 0;
        return;
    }
    const int i = int(f);
    if (i >= count - 1) {
        *i0 = count - 1;
        *t = 0;
        return;
    }
    *i0 = i;
    *t = float(f - i);
}

} // namespace

BackgroundRows::BackgroundRows(const BackgroundEstimate& estimate, int width)
    : estimate_(estimate)
    , width_(width)
{
}

const uchar* BackgroundRows::block_row(int j)
{
    for (int k = 0; k < 2; ++k) {
        if (cached_[k] == j)
            return lines_[k].data();
    }
    // Replace the row above the one asked for (rows go downward).
    const int k = cached_[0] < cached_[1] ? 0 : 1;
    cached_[k] = j;
    std::vector<uchar>& line = lines_[k];
    line.resize(size_t(width_) * 4);
    const BackgroundEstimate& e = estimate_;
    const float* blocks = &e.map[size_t(j) * size_t(e.columns) * 4];
    for (int x = 0; x < width_; ++x) {
        int i0 = 0;
        float t = 0;
        blend_index(x + 0.5, e.block, e.columns, &i0, &t);
        const int i1 = std::min(i0 + 1, e.columns - 1);
        for (int c = 0; c < 4; ++c) {
            const float a = blocks[size_t(i0) * 4 + size_t(c)], b = blocks[size_t(i1) * 4 + size_t(c)];
            line[size_t(x) * 4 + size_t(c)] = uchar(std::min(255.0f, std::max(0.0f, a + (b - a) * t + 0.5f)));
        }
    }
    return line.data();
}

void BackgroundRows::row(int y, uchar* out)
{
    const BackgroundEstimate& e = estimate_;
    const size_t n = size_t(width_) * 4;
    if (!e.textured) {
        const uchar c[4] = {uchar(e.colour >> 24), uchar(e.colour >> 16), uchar(e.colour >> 8), uchar(e.colour)};
        for (size_t i = 0; i < n; ++i)
            out[i] = c[i % 4];
        return;
    }
    const uchar* a = nullptr;
    const uchar* b = nullptr;
    int weight = 0;
    blend_of(y, &a, &b, &weight);
    for (size_t i = 0; i < n; ++i)
        out[i] = uchar(a[i] + (((int(b[i]) - int(a[i])) * weight + 128) >> 8));
}

void BackgroundRows::blend_of(int y, const uchar** a, const uchar** b, int* weight)
{
    const BackgroundEstimate& e = estimate_;
    int j0 = 0;
    float ty = 0;
    blend_index(y + 0.5, e.block, e.rows, &j0, &ty);
    *weight = int(ty * 256 + 0.5f);
    block_row(j0);
    *b = block_row(std::min(j0 + 1, e.rows - 1));
    *a = block_row(j0); // still kept: the two rows asked for are the two kept
}

std::array<float, 4> BackgroundEstimate::at(double x, double y) const
{
    if (!textured)
        return {float(colour >> 24), float((colour >> 16) & 0xFF), float((colour >> 8) & 0xFF),
                float(colour & 0xFF)};
    int i0 = 0, j0 = 0;
    float tx = 0, ty = 0;
    blend_index(x, block, columns, &i0, &tx);
    blend_index(y, block, rows, &j0, &ty);
    const int i1 = std::min(i0 + 1, columns - 1), j1 = std::min(j0 + 1, rows - 1);
    std::array<float, 4> out{};
    for (int c = 0; c < 4; ++c) {
        const auto m = [&](int i, int j) { return map[(size_t(j) * size_t(columns) + size_t(i)) * 4 + size_t(c)]; };
        const float top = m(i0, j0) + (m(i1, j0) - m(i0, j0)) * tx;
        const float bottom = m(i0, j1) + (m(i1, j1) - m(i0, j1)) * tx;
        out[size_t(c)] = top + (bottom - top) * ty;
    }
    return out;
}
