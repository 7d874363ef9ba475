/*
 * Builds deterministic benchmark inputs. photo() paints one RGBA image in four passes: a gradient
 * with a fine texture, then flat objects, then noise and alpha, then optional holes. regions()
 * returns a fixed list of Region boxes. Every random value comes from one mt19937 in a fixed
 * order, so the same seed gives the same pixels. Adding, removing or reordering a draw shifts
 * every value drawn after it.
 */
#pragma once

// The sources and regions of the batch benchmarks: photo-like 1920 x 1080
// images made from fixed seeds (smooth light, flat objects with hard edges,
// a fine texture and sensor noise; with alpha, a soft ramp and fully
// transparent holes), and twelve regions: 8 rectangles, 2 circles, 2
// rectangles rounded with r = 20, all inside the image.

#include <QImage>
#include <QRect>
#include <QVector>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>

namespace bench {

constexpr int WIDTH = 1920;
constexpr int HEIGHT = 1080;

// Draws an integer in [lo, hi] inclusive by taking the raw 32-bit output modulo the span; for
// example lo 40 and hi 500 give 461 possible values. hi must not be below lo.
inline int uniform(std::mt19937& random, int lo, int hi)
{
    return lo + int(random() % std::uint32_t(hi - lo + 1));
}

// Saturates to 0..255 before the narrowing cast, so noise or texture that pushes a sum below 0 or
// above 255 lands on the end; the fraction is truncated.
inline uchar clamp_byte(double v)
{
    return uchar(std::clamp(v, 0.0, 255.0));
}

inline QImage photo(int seed, bool with_alpha)
{
    // Every draw in the passes below comes from this one engine, so the order of the passes and of
    // the draws inside them fixes the output.
    std::mt19937 random(std::uint32_t(seed) * 7919u + 13u);
    QImage image(WIDTH, HEIGHT, QImage::Format_RGBA8888);
    // A per-seed phase in [0, 6.28] in steps of 0.01, shifting both the fine texture and the slow
    // blue wave.
    const double phase = uniform(random, 0, 628) / 100.0;
    for (int y = 0; y < HEIGHT; ++y) {
        uchar* row = image.scanLine(y);
        for (int x = 0; x < WIDTH; ++x) {
            // t is a fast texture of at most ±5 levels, added to all three channels.
            const double t = 5.0 * std::sin(x * 0.7 + phase) * std::cos(y * 1.1);
            // Red rises from 60 to about 210 left to right, green from 40 to about 210 top to
            // bottom, and blue follows a slow diagonal wave of ±90 around 128.
            row[4 * x + 0] = clamp_byte(60 + 150.0 * x / WIDTH + t);
            row[4 * x + 1] = clamp_byte(40 + 170.0 * y / HEIGHT + t);
            row[4 * x + 2] = clamp_byte(128 + 90 * std::sin((x + 2 * y) / 300.0 + phase) + t);
            row[4 * x + 3] = 255;
        }
    }
    // Objects are 40 to 500 pixels per side and may start up to half their size off the image. The
    // clamped loops draw only the visible part, and one random bit picks a rectangle or a disc.
    for (int i = 0; i < 40; ++i) {
        const int w = uniform(random, 40, 500), h = uniform(random, 40, 500);
        const int left = uniform(random, -w / 2, WIDTH - w / 2), top = uniform(random, -h / 2, HEIGHT - h / 2);
        const bool disc = random() % 2;
        const int r = uniform(random, 0, 255), g = uniform(random, 0, 255), b = uniform(random, 0, 255);
        for (int y = std::max(0, top); y < std::min(HEIGHT, top + h); ++y) {
            uchar* row = image.scanLine(y);
            for (int x = std::max(0, left); x < std::min(WIDTH, left + w); ++x) {
                // dx and dy are pixel-centre offsets scaled by the half-size, so dx*dx + dy*dy <=
                // 1 is the ellipse inscribed in the object's box.
                const double dx = (x + 0.5 - left - w / 2.0) / (w / 2.0), dy = (y + 0.5 - top - h / 2.0) / (h / 2.0);
                if (disc && dx * dx + dy * dy > 1)
                    continue;
                // Only colour is written here; the next pass sets alpha for every pixel.
                row[4 * x + 0] = uchar(r);
                row[4 * x + 1] = uchar(g);
                row[4 * x + 2] = uchar(b);
            }
        }
    }
    // With alpha, rows in the lower half fade from 255 down to 55 at the bottom; for example y =
    // 810 gives 255 - 200 * 270 / 540 = 155.
    for (int y = 0; y < HEIGHT; ++y) {
        uchar* row = image.scanLine(y);
        const uchar alpha =
            !with_alpha || y < HEIGHT / 2 ? 255 : clamp_byte(255 - 200.0 * (y - HEIGHT / 2) / (HEIGHT / 2));
        for (int x = 0; x < WIDTH; ++x) {
            // One draw per pixel gives three 3-bit values (bits 0-2, 4-6 and 8-10), each centred
            // by -3.5, so each channel moves by -3.5 to +3.5 before clamping.
            const std::uint32_t noise = random();
            for (int c = 0; c < 3; ++c)
                row[4 * x + c] = clamp_byte(row[4 * x + c] + int((noise >> (4 * c)) & 7) - 3.5);
            row[4 * x + 3] = alpha;
        }
    }
    // Six discs of radius 30 to 160 get alpha 0 and keep their colour; a centre may lie on the far
    // edge, and the clamped loops cut such a disc.
    if (with_alpha) {
        for (int i = 0; i < 6; ++i) {
            const int cx = uniform(random, 0, WIDTH), cy = uniform(random, 0, HEIGHT),
                      radius = uniform(random, 30, 160);
            for (int y = std::max(0, cy - radius); y < std::min(HEIGHT, cy + radius); ++y) {
                uchar* row = image.scanLine(y);
                for (int x = std::max(0, cx - radius); x < std::min(WIDTH, cx + radius); ++x) {
                    if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= radius * radius)
                        row[4 * x + 3] = 0;
                }
            }
        }
    }
    return image;
}

struct Region
{
    QRect box;
    bool circle;
    int radius;
    // True for circles and for rectangles with a corner radius above 0, false for plain
    // rectangles.
    bool masked() const { return circle || radius > 0; }
};

// Returns a fresh list on each call. Every box ends inside 1920 x 1080; for example the box at x
// 1500 spans 380 to 1880.
inline QVector<Region> regions()
{
    return {
        {{20, 30, 400, 260}, false, 0},   {{500, 40, 320, 200}, false, 0},   {{900, 10, 480, 300}, false, 0},
        {{1450, 60, 420, 280}, false, 0}, {{30, 700, 500, 340}, false, 0},   {{600, 760, 260, 260}, false, 0},
        {{1500, 720, 380, 330}, false, 0}, {{880, 400, 220, 140}, false, 0}, {{150, 340, 320, 320}, true, 0},
        {{1150, 380, 280, 280}, true, 0}, {{1000, 720, 400, 250}, false, 20}, {{1520, 380, 360, 240}, false, 20},
    };
}

} // namespace bench
