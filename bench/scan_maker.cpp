/*
 * Generates synthetic samples with known answers. make_sample dispatches by SampleKind to one of
 * three generators: flatbed scans of photo prints lying on a lid, sprite sheets that are either
 * kept transparent or flattened onto a ground colour, and document pages, optionally rescanned
 * with a tilt. Each generator takes every choice from one Random built from the seed, and
 * per-pixel noise from a Noise seeded by that Random. Each generator records the truth as
 * TurnedRects in step with what it draws. finish then encodes the pixels; for JPEG it decodes the
 * bytes again, so the stored image matches the file.
 */
#include "scan_maker.h"

#include <QBuffer>
#include <QImageWriter>
#include <QtMath>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace {

// Float channels let sums and blends go past 0..255; put clamps them only when writing.
struct Rgb
{
    float r = 0, g = 0, b = 0;
};

// Per-channel linear blend: t = 0 gives a, t = 1 gives b, and t = 0.25 gives three quarters a.
Rgb mix(const Rgb& a, const Rgb& b, float t)
{
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

// Rounds half up, then clamps; for example 254.6 gives 255 and -3 gives 0.
uchar clamp_byte(float v)
{
    return uchar(std::min(255.0f, std::max(0.0f, std::floor(v + 0.5f))));
}

// One source of every random choice of a sample; the pixel noise has its own
// fast generator seeded from it.
class Random
{
public:
    explicit Random(quint32 seed)
        : engine_(seed)
    {
    }
    double real(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(engine_); }
    int whole(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(engine_); }
    bool chance(double p) { return real(0, 1) < p; }
    // Joins two 32-bit draws into 64 bits, used only to seed Noise.
    quint64 bits() { return (quint64(engine_()) << 32) | engine_(); }
    Rgb colour(int lo = 0, int hi = 255)
    {
        return {float(whole(lo, hi)), float(whole(lo, hi)), float(whole(lo, hi))};
    }

private:
    // The only engine, so the order of all calls across a generator fixes every choice.
    std::mt19937 engine_;
};

// xorshift64*: Gaussian noise as the sum of four uniforms (close enough for
// grain and sensor noise, and fast over tens of millions of pixels).
class Noise
{
public:
    // Or-ing in 1 keeps the state non-zero, since xorshift from a zero state stays zero forever.
    explicit Noise(quint64 seed)
        : state_(seed | 1)
    {
    }
    quint64 next()
    {
        state_ ^= state_ >> 12;
        state_ ^= state_ << 25;
        state_ ^= state_ >> 27;
        return state_ * 0x2545F4914F6CDD1DULL;
    }
    float gauss()
    {
        const quint64 v = next();
        // Four 16-bit lanes, each uniform in 0..65535, give a sum in 0..262140 with mean 2 *
        // 65535. After centring and scaling the result lies within about ±3.46.
        const int sum = int(v & 0xFFFF) + int((v >> 16) & 0xFFFF) + int((v >> 32) & 0xFFFF) + int(v >> 48);
        return float(sum - 2 * 65535) / 37837.0f; // sd of the sum: 65536 * sqrt(4 / 12)
    }
    // The top 24 bits divided by 2^24 give a value in [0, 1).
    float uniform() { return float(next() >> 40) / float(1 << 24); }

private:
    quint64 state_;
};

// Smooth noise: random values on a coarse grid, interpolated.
class CoarseField
{
public:
    // Columns and rows get 3 extra cells, so at() can read index i + 1 for any x up to w; for
    // example w 2550 and cell 14 give 185 columns. Each grid value is uniform in [-amplitude,
    // amplitude].
    CoarseField(Random& random, int w, int h, double cell, double amplitude)
        : cell_(cell)
        , cols_(int(w / cell) + 3)
        , rows_(int(h / cell) + 3)
        , values_(size_t(cols_) * size_t(rows_))
    {
        for (float& v : values_)
            v = float(random.real(-amplitude, amplitude));
    }
    // x and y must be non-negative and within the size given to the constructor; int() truncates
    // and nothing checks bounds.
    float at(double x, double y) const
    {
        const double u = x / cell_, v = y / cell_;
        const int i = int(u), j = int(v);
        const float fx = float(u - i), fy = float(v - j);
        const auto g = [this](int a, int b) { return values_[size_t(b) * size_t(cols_) + size_t(a)]; };
        // Smoothstep weights hide the grid.
        const float sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
        // The result is a blend of the four grid values around the point, so it stays within
        // ±amplitude.
        return (g(i, j) * (1 - sx) + g(i + 1, j) * sx) * (1 - sy) + (g(i, j + 1) * (1 - sx) + g(i + 1, j + 1) * sx) * sy;
    }

private:
    double cell_;
    int cols_, rows_;
    std::vector<float> values_;
};

// Writes one RGBA8888 pixel with rounding and clamping, and alpha defaults to opaque. There is no
// bounds check, so callers must keep x and y inside the image.
void put(QImage& image, int x, int y, const Rgb& c, float alpha = 255)
{
    uchar* p = image.scanLine(y) + 4 * x;
    p[0] = clamp_byte(c.r);
    p[1] = clamp_byte(c.g);
    p[2] = clamp_byte(c.b);
    p[3] = clamp_byte(alpha);
}

Rgb get(const QImage& image, int x, int y)
{
    const uchar* p = image.constScanLine(y) + 4 * x;
    return {float(p[0]), float(p[1]), float(p[2])};
}

// Bilinear, clamped at the edges: how a scanner sees a photo's pixels.
Rgb sample_at(const QImage& image, double u, double v)
{
    // Subtracting 0.5 makes a pixel centre map exactly onto that pixel; for example u = 3.5 gives
    // i = 3 and fx = 0, which returns pixel 3 unblended. Capping i at width - 2 keeps i + 1 in
    // range, and i1 is capped again for images one pixel wide.
    u = std::min(std::max(u - 0.5, 0.0), image.width() - 1.0);
    v = std::min(std::max(v - 0.5, 0.0), image.height() - 1.0);
    const int i = std::min(int(u), image.width() - 2 < 0 ? 0 : image.width() - 2);
    const int j = std::min(int(v), image.height() - 2 < 0 ? 0 : image.height() - 2);
    const int i1 = std::min(i + 1, image.width() - 1), j1 = std::min(j + 1, image.height() - 1);
    const float fx = float(u - i), fy = float(v - j);
    return mix(mix(get(image, i, j), get(image, i1, j), fx), mix(get(image, i, j1), get(image, i1, j1), fx), fy);
}

QByteArray encode(const QImage& image, const char* format, int quality)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    // Quality -1 leaves the writer's default.
    if (quality >= 0)
        writer.setQuality(quality);
    // JPEG has no alpha, so the image is converted to RGB32 first.
    const bool opaque = qstrcmp(format, "jpeg") == 0;
    writer.write(opaque ? image.convertToFormat(QImage::Format_RGB32) : image);
    return bytes;
}

void finish(Sample& sample, const QImage& image, bool jpeg, int quality)
{
    sample.bytes = encode(image, jpeg ? "jpeg" : "png", jpeg ? quality : -1);
    sample.suffix = jpeg ? QStringLiteral("jpg") : QStringLiteral("png");
    // JPEG samples keep the decoded bytes, so the image carries the same compression artefacts as
    // the file; PNG keeps the source image.
    sample.image = jpeg ? QImage::fromData(sample.bytes, "JPEG").convertToFormat(QImage::Format_RGBA8888) : image;
}

// A photograph's picture: a gradient, soft blobs, sometimes a light sky,
// film grain.
QImage make_picture(Random& random, int w, int h)
{
    // max(1, ...) keeps the image size valid when a border leaves no room; the loops below still
    // run over w by h.
    QImage picture(std::max(1, w), std::max(1, h), QImage::Format_RGBA8888);
    const Rgb c1 = random.colour(20, 235), c2 = random.colour(20, 235);
    const double dir = random.real(0, 2 * M_PI);
    const double dx = std::cos(dir), dy = std::sin(dir);
    struct Blob
    {
        double cx, cy, rx, ry, c, s, soft;
        Rgb colour;
    };
    std::vector<Blob> blobs;
    const int count = random.whole(3, 12);
    for (int i = 0; i < count; ++i) {
        const double turn = random.real(0, M_PI);
        blobs.push_back({random.real(0, w), random.real(0, h), random.real(0.05, 0.4) * w,
                         random.real(0.05, 0.4) * h, std::cos(turn), std::sin(turn), random.real(2, 25),
                         random.colour(0, 255)});
    }
    const bool sky = random.chance(0.25);
    const double horizon = random.real(0.2, 0.45) * h;
    const Rgb sky_colour{float(random.whole(185, 235)), float(random.whole(205, 245)), float(random.whole(225, 255))};
    const float grain = float(random.real(2, 6));
    Noise noise(random.bits());
    // span is the image's extent along the gradient direction, so t runs from 0 to 1 corner to
    // corner; for example, with dir 0 and w 1000, x = 0 gives t 0 and x = 1000 gives t 1.
    const double span = std::abs(dx) * w + std::abs(dy) * h;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const double t = ((x - w / 2.0) * dx + (y - h / 2.0) * dy) / span + 0.5;
            Rgb c = mix(c1, c2, float(t));
            for (const Blob& b : blobs) {
                const double px = x - b.cx, py = y - b.cy;
                // Rotates the offset into the blob's axes and scales it by the radii, so the
                // length is 1 on the ellipse. d is then roughly the distance in pixels outside the
                // edge, negative inside. The blend weight is 0.85 inside and falls to 0 at soft
                // pixels out.
                const double u = (px * b.c + py * b.s) / b.rx, v = (-px * b.s + py * b.c) / b.ry;
                const double d = (std::sqrt(u * u + v * v) - 1) * std::min(b.rx, b.ry);
                if (d < b.soft) {
                    const double a = d <= 0 ? 1 : 1 - d / b.soft;
                    c = mix(c, b.colour, float(a * 0.85));
                }
            }
            if (sky && y < horizon) {
                const float t2 = float(y / horizon);
                // Cubing t2 keeps the sky strong near the top; at half the horizon height the
                // picture's weight is only 0.125.
                c = mix(sky_colour, c, t2 * t2 * t2);
            }
            const float n = grain * noise.gauss();
            // The same n goes into all three channels, so the grain is grey.
            put(picture, x, y, {c.r + n, c.g + n, c.b + n});
        }
    }
    return picture;
}

// A print lying on the glass at rect turned by angle; border: the width of
// its white print border (0 for none); shadow: how dark the thin shadow
// along its right and bottom edges is (0 for none).
struct Print
{
    TurnedRect place;
    int border = 0;
    Rgb paper;
    float shadow = 0;
    double shadow_turn = 0; // which sides: the shadow falls toward this direction
    QImage picture;
};

void draw_print(QImage& image, const Print& print, Noise& noise)
{
    const QRectF& r = print.place.rect;
    const QPointF c = r.center();
    const double a = qDegreesToRadians(print.place.angle);
    const double cs = std::cos(a), sn = std::sin(a);
    const double w = r.width(), h = r.height();
    // The turned bounds are grown by 6 pixels to reach the antialiased rim and the shadow, which
    // lies within 5 units of the print, and clipped to the image.
    const QRectF bounds = turned_bounds(print.place).adjusted(-6, -6, 6, 6).intersected(QRectF(image.rect()));
    const double sx = std::cos(print.shadow_turn), sy = std::sin(print.shadow_turn);
    const auto inside = [&](double x, double y, double* u_out, double* v_out) {
        const double px = x - c.x(), py = y - c.y();
        // Rotates the offset from the centre by the angle into the print's own axes, so u and v
        // run from 0 to w and 0 to h from the print's top-left corner.
        const double u = px * cs + py * sn + w / 2, v = -px * sn + py * cs + h / 2;
        if (u_out) {
            *u_out = u;
            *v_out = v;
        }
        return u >= 0 && u <= w && v >= 0 && v <= h;
    };
    for (int y = int(bounds.top()); y < int(std::ceil(bounds.bottom())); ++y) {
        for (int x = int(bounds.left()); x < int(std::ceil(bounds.right())); ++x) {
            double u = 0, v = 0;
            inside(x + 0.5, y + 0.5, &u, &v);
            // edge is the distance to the nearest side, negative outside. At 1 or more the pixel
            // is fully inside, and at -1.5 or less fully outside. Between these, 16 points on a 4
            // x 4 grid are tested; for example 10 hits give cover 0.625.
            const double edge = std::min(std::min(u, w - u), std::min(v, h - v));
            float cover = 0;
            if (edge >= 1) {
                cover = 1;
            } else if (edge > -1.5) {
                int n = 0;
                for (int k = 0; k < 16; ++k)
                    n += inside(x + (k % 4 + 0.5) / 4, y + (k / 4 + 0.5) / 4, nullptr, nullptr);
                cover = n / 16.0f;
            }
            Rgb out = get(image, x, y);
            if (cover < 1 && print.shadow > 0) {
                // Outside the print on the side away from the lamp.
                const double ou = u < 0 ? u : (u > w ? u - w : 0);
                const double ov = v < 0 ? v : (v > h ? v - h : 0);
                const double toward = ou * sx + ov * sy;
                const double dist = std::sqrt(ou * ou + ov * ov);
                // Darkens only on the side the shadow direction points to, within 5 units, fading
                // as exp(-dist / 1.3); at dist 1.3 the darkening is about 37% of shadow.
                if (toward > 0 && dist < 5) {
                    const float dark = print.shadow * float(std::exp(-dist / 1.3));
                    out = {out.r - dark, out.g - dark, out.b - dark};
                }
            }
            if (cover > 0) {
                Rgb p;
                const int b = print.border;
                // Pixels within b of any side are paper with slight grey noise. Inside that band,
                // the picture is sampled with u and v moved by b, so its top-left pixel starts at
                // the border's inner corner.
                if (b > 0 && (u < b || v < b || u > w - b || v > h - b)) {
                    const float n = 1.5f * noise.gauss();
                    p = {print.paper.r + n, print.paper.g + n, print.paper.b + n};
                } else {
                    p = sample_at(print.picture, u - b, v - b);
                }
                // Partial cover blends the print over the pixel below, including any shadow just
                // applied.
                out = mix(out, p, cover);
            }
            put(image, x, y, out);
        }
    }
}

bool overlaps_any(const TurnedRect& place, const QVector<TurnedRect>& others, double gap)
{
    TurnedRect grown = place;
    // Only this rectangle is grown, by gap on every side. An overlap area of exactly 0 counts as
    // free, so the grown shape may touch another print.
    grown.rect.adjust(-gap, -gap, gap, gap);
    const auto corners = turned_corners(grown);
    const std::vector<QPointF> a(corners.begin(), corners.end());
    for (const TurnedRect& o : others) {
        const auto oc = turned_corners(o);
        if (convex_overlap_area(a, std::vector<QPointF>(oc.begin(), oc.end())) > 0)
            return true;
    }
    return false;
}

void dust(QImage& image, Random& random, Noise& noise, double scale, int specks, int hairs)
{
    const int w = image.width(), h = image.height();
    for (int i = 0; i < specks; ++i) {
        const double cx = random.real(0, w), cy = random.real(0, h);
        const double radius = random.real(0.5, 3.2) * scale;
        const float dark = float(random.real(40, 150));
        const bool light = random.chance(0.15);
        // Specks are discs with a one-pixel antialiased rim (a = radius + 0.5 - d, clamped to
        // 0..1). 15% of them lighten at 0.6 of the strength instead of darkening, and pixels off
        // the image are skipped.
        for (int y = int(cy - radius - 1); y <= int(cy + radius + 1); ++y) {
            for (int x = int(cx - radius - 1); x <= int(cx + radius + 1); ++x) {
                if (x < 0 || y < 0 || x >= w || y >= h)
                    continue;
                const double d = std::hypot(x + 0.5 - cx, y + 0.5 - cy);
                const float a = float(std::min(1.0, std::max(0.0, radius + 0.5 - d)));
                if (a <= 0)
                    continue;
                const Rgb p = get(image, x, y);
                const float delta = (light ? 0.6f : -1.0f) * dark * a;
                put(image, x, y, {p.r + delta, p.g + delta, p.b + delta});
            }
        }
    }
    for (int i = 0; i < hairs; ++i) {
        double x = random.real(0, w), y = random.real(0, h);
        double dir = random.real(0, 2 * M_PI);
        // Hairs are random walks of unit steps, bending by up to 0.08 radians each step. Each step
        // stamps a soft disc at half strength, so overlapping stamps along the path darken
        // further.
        const int steps = int(random.real(40, 260) * scale);
        const double width = random.real(0.6, 1.4) * scale;
        const float dark = float(random.real(60, 140));
        for (int s = 0; s < steps; ++s) {
            dir += random.real(-0.08, 0.08);
            x += std::cos(dir);
            y += std::sin(dir);
            for (int yy = int(y - width - 1); yy <= int(y + width + 1); ++yy) {
                for (int xx = int(x - width - 1); xx <= int(x + width + 1); ++xx) {
                    if (xx < 0 || yy < 0 || xx >= w || yy >= h)
                        continue;
                    const double d = std::hypot(xx + 0.5 - x, yy + 0.5 - y);
                    const float a = float(std::min(1.0, std::max(0.0, width - d))) * 0.5f;
                    if (a <= 0)
                        continue;
                    const Rgb p = get(image, xx, yy);
                    put(image, xx, yy, {p.r - dark * a, p.g - dark * a, p.b - dark * a});
                }
            }
        }
    }
    (void)noise;
}

// The lid: a base colour, paper texture at two scales, sensor noise and a
// soft shadow along one side.
QImage make_lid(Random& random, Noise& noise, int w, int h, double scale, Rgb* base_out)
{
    const bool grey = random.chance(0.25);
    // A quarter of lids are mid-grey (150 to 195), the rest light (208 to 236). Each channel then
    // gets a small offset, with blue's range skewed downward.
    const float level = grey ? float(random.whole(150, 195)) : float(random.whole(208, 236));
    const Rgb base{level + float(random.real(-4, 4)), level + float(random.real(-4, 4)),
                   level + float(random.real(-6, 3))};
    *base_out = base;
    // Two fields at cell sizes 14 and 160 times scale give fine and broad paper texture; they are
    // summed per pixel.
    const CoarseField fine(random, w, h, 14 * scale, random.real(1.0, 3.0));
    const CoarseField broad(random, w, h, 160 * scale, random.real(1.0, 4.0));
    const float sigma = float(random.real(1.0, 3.0));
    const bool shadowed = random.chance(0.7);
    const int side = random.whole(0, 3);
    const double depth = random.real(18, 48);
    const double reach = random.real(25, 110) * scale;
    QImage image(w, h, QImage::Format_RGBA8888);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            float v = fine.at(x, y) + broad.at(x, y);
            if (shadowed) {
                // side picks the left, right, top or bottom edge. The shadow is depth at that edge
                // and depth * e^-1 at reach pixels in.
                const double d = side == 0 ? x : side == 1 ? w - 1 - x : side == 2 ? y : h - 1 - y;
                v -= float(depth * std::exp(-d / reach));
            }
            const float n = sigma * noise.gauss();
            // Green gets an extra independent noise term, so the channels are not identical.
            put(image, x, y, {base.r + v + n, base.g + v + n + 0.3f * noise.gauss(), base.b + v + n});
        }
    }
    return image;
}

Sample make_scan(quint32 seed, int dpi)
{
    Random random(seed);
    Noise noise(random.bits());
    const double scale = dpi / 300.0;
    const bool letter = random.chance(0.5);
    // Letter or A4 at 300 dpi (2550 x 3300 or 2480 x 3508), scaled to the requested dpi.
    const int w = int((letter ? 2550 : 2480) * scale), h = int((letter ? 3300 : 3508) * scale);
    Rgb lid;
    QImage image = make_lid(random, noise, w, h, scale, &lid);

    // Sizes of prints in inches at 300 dpi.
    const std::array<std::pair<double, double>, 8> sizes{
        {{6, 4}, {5, 3.5}, {4, 3}, {3.5, 2.5}, {3, 2}, {2.5, 2}, {5, 5}, {7, 5}}};
    const int wanted = random.whole(1, 6);
    QVector<TurnedRect> placed;
    std::vector<Print> prints;
    double shrink = wanted >= 5 ? 0.75 : 1.0;
    // Each print gets up to 400 tries, and shrink drops by 0.85 after every 100 failures and
    // carries over to later prints. For example, at try 300 it is 0.85^3 ≈ 0.61, times 0.75 when 5
    // or 6 prints are wanted. A print that never fits is dropped, so truth may hold fewer than
    // wanted.
    for (int n = 0; n < wanted; ++n) {
        bool done = false;
        for (int attempt = 0; attempt < 400 && !done; ++attempt) {
            if (attempt > 0 && attempt % 100 == 0)
                shrink *= 0.85;
            const auto size = sizes[size_t(random.whole(0, int(sizes.size()) - 1))];
            // Inches times 300 times scale gives pixels; for example a 6 x 4 print at 600 dpi is
            // 3600 x 2400 before shrink.
            double pw = size.first * 300 * scale * shrink, ph = size.second * 300 * scale * shrink;
            if (random.chance(0.5))
                std::swap(pw, ph);
            pw = std::round(pw);
            ph = std::round(ph);
            const double angle = random.chance(0.2) ? random.real(-1, 1) : random.real(-15, 15);
            const double cx = random.real(0, w), cy = random.real(0, h);
            const TurnedRect place{QRectF(cx - pw / 2, cy - ph / 2, pw, ph), angle};
            const QRectF bounds = turned_bounds(place);
            const double edge = 25 * scale;
            // The turned bounds must stay at least 25 * scale pixels inside the page.
            if (bounds.left() < edge || bounds.top() < edge || bounds.right() > w - edge
                || bounds.bottom() > h - edge)
                continue;
            if (overlaps_any(place, placed, 45 * scale))
                continue;
            // placed and prints are appended together, so the truth order matches the draw order.
            placed.append(place);
            Print print;
            print.place = place;
            if (random.chance(0.3)) {
                print.border = int(random.real(22, 60) * scale);
                const float white = float(random.whole(247, 253));
                print.paper = {white, white, white - float(random.real(0, 3))};
            }
            print.shadow = random.chance(0.5) ? float(random.real(12, 40)) : 0;
            print.shadow_turn = random.real(0, 2 * M_PI);
            // The picture fills only the area inside the border.
            print.picture = make_picture(random, int(pw) - 2 * print.border, int(ph) - 2 * print.border);
            prints.push_back(std::move(print));
            done = true;
        }
    }
    // Prints are drawn only after all placement is done, and dust comes last, so it lies over both
    // lid and prints.
    for (const Print& print : prints)
        draw_print(image, print, noise);
    dust(image, random, noise, scale, random.whole(20, 220), random.whole(0, 4));

    Sample sample;
    sample.kind = SampleKind::Scan;
    sample.truth = placed;
    // Three quarters of scans are JPEG, with quality 78 to 94; the rest are PNG.
    finish(sample, image, random.chance(0.75), random.whole(78, 94));
    return sample;
}

// Sprites: shapes drawn with 4 x 4 supersampling into a sheet; each sprite's
// truth is the box of the pixels it gave any alpha.
struct SpriteShape
{
    int kind = 0; // 0 block, 1 disc, 2 ring, 3 compound, 4 diamond
    QRect box;
    Rgb colour, edge;
    std::vector<QRectF> parts; // compound: ellipses (in the box)
    bool glow = false;
};

float shape_cover(const SpriteShape& s, double x, double y)
{
    const QRect& b = s.box;
    // Maps the point into -1..1 across the box; kinds 0, 1, 2 and the default test that square,
    // disc, ring or diamond.
    const double u = (x - b.left()) / b.width() * 2 - 1, v = (y - b.top()) / b.height() * 2 - 1;
    switch (s.kind) {
    case 0:
        return std::abs(u) <= 1 && std::abs(v) <= 1;
    case 1:
        return u * u + v * v <= 1;
    case 2: {
        const double d = u * u + v * v;
        // The ring keeps points between squared radius 0.35 and 1.
        return d <= 1 && d >= 0.35;
    }
    case 3:
        for (const QRectF& e : s.parts) {
            // Compound parts are ellipses in sheet pixels, tested directly rather than in the
            // box's -1..1 coordinates.
            const double eu = (x - e.center().x()) / (e.width() / 2), ev = (y - e.center().y()) / (e.height() / 2);
            if (eu * eu + ev * ev <= 1)
                return 1;
        }
        return 0;
    default:
        return std::abs(u) + std::abs(v) <= 1;
    }
}

// ground: the flat colour the sheet will be put on, if any; every sprite
// stands out from it by at least 80 levels in some channel, as sprites drawn
// for a key colour do.
QVector<QRect> draw_sprites(QImage& sheet, Random& random, bool transparent, const QColor& ground)
{
    const int w = sheet.width(), h = sheet.height();
    QVector<QRect> truth;
    const int cell = random.whole(56, 200);
    const int gap = random.whole(10, 24);
    const bool particles = transparent && random.chance(0.3);
    // Cells of size cell are laid out gap apart and 15% are left empty. Each sprite sits at a
    // random offset inside its own cell, so sprites from different cells never overlap.
    for (int top = gap; top + cell <= h - gap; top += cell + gap) {
        for (int left = gap; left + cell <= w - gap; left += cell + gap) {
            if (random.chance(0.15))
                continue;
            SpriteShape s;
            const bool tiny = particles && random.chance(0.2);
            // Tiny particles of 8 to 14 pixels occur only on transparent sheets where particles
            // was chosen.
            const int sw = tiny ? random.whole(8, 14) : random.whole(24, cell), sh = tiny ? random.whole(8, 14) : random.whole(24, cell);
            s.box = QRect(left + random.whole(0, cell - sw), top + random.whole(0, cell - sh), sw, sh);
            s.kind = random.whole(0, 4);
            // On flat sheets the colour is redrawn until some channel differs from the ground by
            // at least 80; transparent sheets keep the first draw.
            do {
                s.colour = random.colour(0, 255);
            } while (!transparent
                     && std::max({std::abs(s.colour.r - ground.red()), std::abs(s.colour.g - ground.green()),
                                  std::abs(s.colour.b - ground.blue())})
                            < 80);
            // Partly covered pixels use the half-bright edge colour, giving a dark antialiased
            // outline.
            s.edge = {s.colour.r * 0.5f, s.colour.g * 0.5f, s.colour.b * 0.5f};
            if (s.kind == 3) {
                const QPointF c = QRectF(s.box).center();
                // A central ellipse of 60% of the box, plus 1 to 3 pairs: one ellipse at a random
                // point and one halfway from it to the centre.
                s.parts.push_back(QRectF(c.x() - sw * 0.3, c.y() - sh * 0.3, sw * 0.6, sh * 0.6));
                for (int i = random.whole(1, 3); i > 0; --i) {
                    const double pw = random.real(0.25, 0.5) * sw, ph = random.real(0.25, 0.5) * sh;
                    const double px = random.real(s.box.left() + pw / 2, s.box.left() + sw - pw / 2);
                    const double py = random.real(s.box.top() + ph / 2, s.box.top() + sh - ph / 2);
                    // Reach toward the centre so that the parts stay joined.
                    const QPointF to = (QPointF(px, py) + c) / 2;
                    s.parts.push_back(QRectF(to.x() - pw / 2, to.y() - ph / 2, pw, ph));
                    s.parts.push_back(QRectF(px - pw / 2, py - ph / 2, pw, ph));
                }
            }
            // Glow needs the sprite to be more than 8 pixels smaller than the cell each way. The
            // box then shrinks by 3 per side and the halo reaches back out 3 pixels, so the
            // sprite's pixels stay within its original box.
            s.glow = transparent && !tiny && random.chance(0.15) && sw < cell - 8 && sh < cell - 8;
            const int reach = s.glow ? 3 : 0;
            if (s.glow)
                s.box.adjust(3, 3, -3, -3);
            QRect seen;
            for (int y = s.box.top() - reach; y <= s.box.bottom() + reach; ++y) {
                for (int x = s.box.left() - reach; x <= s.box.right() + reach; ++x) {
                    int n = 0;
                    for (int k = 0; k < 16; ++k)
                        n += shape_cover(s, x + (k % 4 + 0.5) / 4, y + (k / 4 + 0.5) / 4) > 0;
                    // Alpha is coverage times 255 over 16; for example 4 of 16 hits give 63.75,
                    // which put rounds to 64.
                    float alpha = n * 255.0f / 16;
                    Rgb c = s.colour;
                    if (n > 0 && n < 16)
                        c = s.edge;
                    if (n == 0 && s.glow) {
                        // A faint halo within 3 pixels of the shape.
                        bool near = false;
                        for (int dy = -3; dy <= 3 && !near; ++dy)
                            for (int dx = -3; dx <= 3 && !near; ++dx)
                                near = shape_cover(s, x + 0.5 + dx, y + 0.5 + dy) > 0;
                        if (near) {
                            alpha = 40;
                            c = {255, 255, 200};
                        }
                    }
                    if (alpha <= 0)
                        continue;
                    // A fixed 0 to 24 shade pattern in steps of 3 gives flat fills a slight
                    // texture.
                    const float shade = float(((x * 7 + y * 13) % 9) * 3);
                    c = {c.r + shade, c.g + shade, c.b + shade};
                    // seen grows to cover every pixel written, halo included; this box is the
                    // sprite's truth.
                    seen |= QRect(x, y, 1, 1);
                    put(sheet, x, y, c, alpha);
                }
            }
            if (!seen.isEmpty())
                truth.append(seen);
        }
    }
    return truth;
}

Sample make_sprites(quint32 seed, bool transparent)
{
    Random random(seed);
    const std::array<int, 5> sides{{512, 768, 1024, 1536, 2048}};
    // Width and height are chosen independently from five sides.
    const int w = sides[size_t(random.whole(0, 4))], h = sides[size_t(random.whole(0, 4))];
    QImage sheet(w, h, QImage::Format_RGBA8888);
    sheet.fill(QColor(0, 0, 0, 0));
    const std::array<QColor, 5> grounds{
        {QColor(255, 255, 255), QColor(255, 0, 255), QColor(200, 200, 200), QColor(20, 30, 80), QColor(0, 128, 128)}};
    const QColor ground = grounds[size_t(random.whole(0, 4))];
    const QVector<QRect> boxes = draw_sprites(sheet, random, transparent, ground);
    Sample sample;
    sample.kind = transparent ? SampleKind::SpritesTransparent : SampleKind::SpritesFlat;
    for (const QRect& box : boxes)
        sample.truth.append(TurnedRect{QRectF(box), 0});
    if (transparent) {
        finish(sample, sheet, false, -1);
        return sample;
    }
    // Composites each pixel over the ground by its alpha; for example alpha 0.5 over ground 0
    // turns 200 into 100.
    QImage flat(w, h, QImage::Format_RGBA8888);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const uchar* s = sheet.constScanLine(y) + 4 * x;
            const float a = s[3] / 255.0f;
            put(flat, x, y,
                {ground.red() + (s[0] - ground.red()) * a, ground.green() + (s[1] - ground.green()) * a,
                 ground.blue() + (s[2] - ground.blue()) * a});
        }
    }
    // The flattened sheet is always JPEG (quality 72 to 95), and its truth is the same as the
    // sheet's boxes.
    finish(sample, flat, true, random.whole(72, 95));
    return sample;
}

// Text: lines of glyph-like marks, each mark a few strokes, as body text
// looks at 10-12 points.
void draw_text_line(QImage& page, Random& random, int left, int right, int top, int line_height, const Rgb& ink)
{
    const int x_height = int(line_height * 0.42);
    const int stroke = std::max(1, line_height / 13);
    int x = left;
    // Each line stops short of right by up to a third of its width.
    const int end = right - random.whole(0, (right - left) / 3);
    while (x < end) {
        const int letters = random.whole(1, 9);
        for (int i = 0; i < letters && x < end; ++i) {
            const int gw = int(line_height * random.real(0.3, 0.55));
            const bool tall = random.chance(0.3);
            // Every mark has a stem from gt to the baseline; tall marks reach two thirds of the
            // x-height higher.
            const int gt = top + line_height - x_height - (tall ? x_height * 2 / 3 : 0);
            const int gb = top + line_height;
            const int kind = random.whole(0, 3);
            const auto bar = [&](int x0, int y0, int x1, int y1) {
                // Bars are clipped to the page, so marks near the edge are cut rather than written
                // out of range.
                for (int y = std::max(0, y0); y < std::min(page.height(), y1); ++y)
                    for (int xx = std::max(0, x0); xx < std::min(page.width(), x1); ++xx)
                        put(page, xx, y, ink);
            };
            bar(x, gt, x + stroke, gb);
            // Kinds 1 and 2 add a right stem, kinds 1 to 3 a bar at x-height, and kinds 2 and 3 a
            // bar on the baseline.
            if (kind == 1 || kind == 2)
                bar(x + gw - stroke, gb - x_height, x + gw, gb);
            if (kind >= 1)
                bar(x, gb - x_height, x + gw, gb - x_height + stroke);
            if (kind == 2 || kind == 3)
                bar(x, gb - stroke, x + gw, gb);
            // Marks are 2 to stroke + 4 pixels apart; words of 1 to 9 marks are separated by 0.3
            // to 0.45 line heights.
            x += gw + random.whole(std::max(2, stroke), stroke + 4);
        }
        x += int(line_height * random.real(0.3, 0.45));
    }
}

Sample make_document(quint32 seed, int dpi)
{
    Random random(seed);
    Noise noise(random.bits());
    const double scale = dpi / 300.0;
    const int w = int(2480 * scale), h = int(3508 * scale);
    const bool scanned = random.chance(0.5);
    // Scanned pages get an off-white paper; clean pages are pure white.
    const Rgb paper = scanned ? Rgb{float(random.whole(236, 250)), float(random.whole(236, 250)), float(random.whole(230, 246))}
                              : Rgb{255, 255, 255};
    QImage page(w, h, QImage::Format_RGBA8888);
    page.fill(QColor(int(paper.r), int(paper.g), int(paper.b)));
    const Rgb ink{float(random.whole(10, 50)), float(random.whole(10, 50)), float(random.whole(10, 60))};
    const int margin = int(random.real(180, 260) * scale);
    const bool two_columns = random.chance(0.4);
    const int column_gap = int(70 * scale);
    const int column_width = two_columns ? (w - 2 * margin - column_gap) / 2 : w - 2 * margin;
    const int line_height = int(random.real(40, 52) * scale);
    const int line_gap = int(line_height * random.real(0.35, 0.6));
    int figures_left = random.whole(1, 3);
    QVector<QRectF> figures;
    for (int column = 0; column < (two_columns ? 2 : 1); ++column) {
        const int left = margin + column * (column_width + column_gap);
        int y = margin;
        // Column 0 may open with a heading 1.5 lines tall across half the column.
        if (column == 0 && random.chance(0.5)) {
            draw_text_line(page, random, left, left + column_width / 2, y, int(line_height * 1.5), ink);
            y += int(line_height * 1.5) + 2 * line_gap;
        }
        while (y < h - margin) {
            const bool figure = figures_left > 0 && random.chance(two_columns ? 0.45 : 0.35);
            if (figure) {
                const int fw = int(column_width * random.real(0.45, 1.0));
                const int fh = int(fw * random.real(0.45, 0.8));
                const int gap = int(random.real(45, 80) * scale);
                // A figure is placed only if it, its gaps and two caption lines fit above the
                // bottom margin; otherwise the column ends.
                if (y + gap + fh + gap + 2 * (line_height + line_gap) > h - margin)
                    break;
                // Centred in the column horizontally.
                const int fx = left + (column_width - fw) / 2;
                const int fy = y + gap;
                const QRect box(fx, fy, fw, fh);
                if (random.chance(0.55)) {
                    // Copies only colour; put writes every figure pixel opaque.
                    const QImage picture = make_picture(random, fw, fh);
                    for (int yy = 0; yy < fh; ++yy)
                        for (int xx = 0; xx < fw; ++xx)
                            put(page, fx + xx, fy + yy, get(picture, xx, yy));
                } else {
                    // A chart: a frame, axes, bars.
                    const int t = std::max(2, int(3 * scale));
                    for (int yy = 0; yy < fh; ++yy) {
                        for (int xx = 0; xx < fw; ++xx) {
                            if (xx < t || yy < t || xx >= fw - t || yy >= fh - t)
                                put(page, fx + xx, fy + yy, ink);
                        }
                    }
                    const int bars = random.whole(3, 9);
                    const int base = fh - int(fh * 0.12);
                    const int ax = int(fw * 0.1);
                    for (int xx = ax; xx < fw - t * 4; ++xx)
                        for (int k = 0; k < t; ++k)
                            put(page, fx + xx, fy + base + k, ink);
                    // The frame is t thick and the baseline sits at 88% of the height. Bars share
                    // equal slots, each inset by a fifth of the slot on both sides; for example fw
                    // 1000, ax 100, t 6 and 4 bars give slots of 213.
                    const int slot = (fw - ax - t * 8) / bars;
                    for (int b = 0; b < bars; ++b) {
                        const Rgb colour = random.colour(30, 220);
                        const int bh = int((base - fh * 0.15) * random.real(0.2, 1.0));
                        for (int yy = base - bh; yy < base; ++yy)
                            for (int xx = ax + b * slot + slot / 5; xx < ax + (b + 1) * slot - slot / 5; ++xx)
                                put(page, fx + xx, fy + yy, colour);
                    }
                }
                // Truth covers the figure's box only, not its caption.
                figures.append(QRectF(box));
                --figures_left;
                y = fy + fh + int(random.real(25, 40) * scale);
                for (int i = random.whole(1, 2); i > 0; --i) {
                    draw_text_line(page, random, left + column_width / 8, left + column_width * 7 / 8, y,
                                   int(line_height * 0.85), ink);
                    y += int(line_height * 0.85) + line_gap;
                }
                y += gap;
                continue;
            }
            // Paragraphs of 3 to 10 lines stop before the bottom margin and are followed by a gap
            // of two line gaps.
            for (int i = random.whole(3, 10); i > 0 && y + line_height < h - margin; --i) {
                draw_text_line(page, random, left, left + column_width, y, line_height, ink);
                y += line_height + line_gap;
            }
            y += line_gap * 2;
        }
    }

    Sample sample;
    sample.kind = SampleKind::Document;
    // Clean pages are saved as PNG with the figures exactly where they were drawn.
    if (!scanned) {
        for (const QRectF& f : figures)
            sample.truth.append(TurnedRect{f, 0});
        finish(sample, page, false, -1);
        return sample;
    }
    // The page as a scanner sees it: turned a little, textured, noisy.
    const double tilt = random.real(-2, 2);
    const QPointF centre(w / 2.0, h / 2.0);
    const CoarseField texture(random, w, h, 12 * scale, 1.5);
    const float sigma = float(random.real(1.0, 2.5));
    QImage scan(w, h, QImage::Format_RGBA8888);
    const double a = qDegreesToRadians(-tilt);
    const double cs = std::cos(a), sn = std::sin(a);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const double px = x + 0.5 - centre.x(), py = y + 0.5 - centre.y();
            // Each output pixel rotates back about the page centre to find its source point, and
            // points off the page show plain paper.
            const double u = centre.x() + px * cs - py * sn, v = centre.y() + px * sn + py * cs;
            Rgb c = (u < 0 || v < 0 || u >= w || v >= h) ? paper : sample_at(page, u, v);
            // Grey noise and the paper texture are shared across channels.
            const float n = sigma * noise.gauss() + texture.at(x, y);
            put(scan, x, y, {c.r + n, c.g + n, c.b + n});
        }
    }
    for (const QRectF& f : figures) {
        const QPointF moved = turned_point(f.center(), centre, tilt);
        // Each figure keeps its size; its centre is moved by turned_point by tilt about the page
        // centre, and it is recorded with angle tilt.
        sample.truth.append(TurnedRect{f.translated(moved - f.center()), tilt});
    }
    // Scans get 10 to 80 specks and no hairs, then JPEG at quality 80 to 92.
    dust(scan, random, noise, scale, random.whole(10, 80), 0);
    finish(sample, scan, true, random.whole(80, 92));
    return sample;
}

} // namespace

QString kind_name(SampleKind kind)
{
    switch (kind) {
    case SampleKind::Scan:
        return QStringLiteral("scan");
    case SampleKind::SpritesTransparent:
        return QStringLiteral("sprites-transparent");
    case SampleKind::SpritesFlat:
        return QStringLiteral("sprites-flat-jpeg");
    case SampleKind::Document:
        return QStringLiteral("document");
    }
    // Reached only for a value outside the listed kinds.
    return QString();
}

Sample make_sample(SampleKind kind, quint32 seed, int dpi)
{
    Sample sample;
    // dpi is used only by scans and documents; sprite sheets pick their own size.
    switch (kind) {
    case SampleKind::Scan:
        sample = make_scan(seed, dpi);
        break;
    case SampleKind::SpritesTransparent:
        sample = make_sprites(seed, true);
        break;
    case SampleKind::SpritesFlat:
        sample = make_sprites(seed, false);
        break;
    case SampleKind::Document:
        sample = make_document(seed, dpi);
        break;
    }
    // The seed is padded to at least 4 digits, so seed 7 of a scan gives "scan-0007"; longer seeds
    // are not cut.
    sample.name = QStringLiteral("%1-%2").arg(kind_name(kind)).arg(seed, 4, 10, QLatin1Char('0'));
    return sample;
}
