/*
 * Resizes an RGBA8888 or RGBA64 image with a separable Lanczos-3 filter. resample checks the
 * format and the target, then picks the sample type. resample_as converts the image to a
 * premultiplied float Plane, runs the horizontal and vertical passes in the order that keeps the
 * intermediate smaller, and store writes the result back with straight alpha in the source format.
 * Each pass first builds an Axis with axis_taps, holding the source span and normalised weights
 * for every output coordinate, and reuses it for every row or column.
 */
#include "resample.h"

#include "errors.h"
#include "image_size.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr double LANCZOS_LOBES = 3.0;
constexpr double PI = 3.14159265358979323846;

double sinc(double x)
{
    // As a formula, sinc(0) would be 0/0, so its limit, 1, is returned.
    if (x == 0.0)
        return 1.0;
    const double px = PI * x;
    return std::sin(px) / px;
}

double lanczos3(double x)
{
    // Outside three lobes the kernel is zero, which bounds the span of taps that axis_taps
    // gathers.
    return std::abs(x) < LANCZOS_LOBES ? sinc(x) * sinc(x / LANCZOS_LOBES) : 0.0;
}

// The taps of one output coordinate: first source index and the weights.
struct Taps
{
    int first = 0;
    // The number of consecutive source pixels weighted, starting at first.
    int count = 0;
    std::size_t offset = 0; // into Axis::weights
};

struct Axis
{
    // There is one Taps per output coordinate, and its weights lie contiguously in weights from
    // its offset.
    std::vector<Taps> taps;
    std::vector<float> weights;
};

Axis axis_taps(int from, int to)
{
    const double scale = double(to) / from;
    // For example, 1000 to 250 gives scale 0.25, stretch 4 and a support of 12 source pixels;
    // enlarging keeps stretch 1 and support 3.
    const double stretch = std::max(1.0, 1.0 / scale); // the filter's widening when reducing
    const double support = LANCZOS_LOBES * stretch;
    Axis axis;
    axis.taps.resize(std::size_t(to));
    std::vector<double> w;
    for (int i = 0; i < to; ++i) {
        const double centre = (i + 0.5) / scale; // in source coordinates, pixel n spanning [n, n + 1)
        // Clamping to 0 and from - 1 drops taps past the edges. For output 0 at scale 0.25, the
        // centre is 2, first is max(0, floor(-9.5)) = 0 and last is ceil(13.5) = 14.
        const int first = std::max(0, int(std::floor(centre - support + 0.5)));
        const int last = std::min(from - 1, int(std::ceil(centre + support - 0.5)));
        w.clear();
        double sum = 0;
        for (int n = first; n <= last; ++n) {
            // n + 0.5 is the source pixel's centre; dividing the distance by stretch widens the
            // kernel when reducing.
            const double weight = lanczos3((n + 0.5 - centre) / stretch);
            w.push_back(weight);
            sum += weight;
        }
        Taps& t = axis.taps[std::size_t(i)];
        t.first = first;
        t.count = int(w.size());
        t.offset = axis.weights.size();
        // Dividing by sum makes the kept taps add up to 1, so outputs near an edge, which lose
        // taps, keep their level.
        for (double weight : w)
            axis.weights.push_back(float(weight / sum));
    }
    return axis;
}

// Premultiplied float RGBA, one image row after another.
struct Plane
{
    int width = 0;
    int height = 0;
    std::vector<float> samples;
    // Each row starts at y * width * 4 floats, computed in size_t so that large images do not
    // overflow int.
    float* row(int y) { return samples.data() + std::size_t(y) * std::size_t(width) * 4; }
};

template <typename Sample>
Plane premultiplied(const QImage& image, float full)
{
    Plane p{image.width(), image.height(), {}};
    p.samples.resize(std::size_t(p.width) * std::size_t(p.height) * 4);
    for (int y = 0; y < p.height; ++y) {
        // The cast reads four Sample channels per pixel in R, G, B, A order, as both accepted
        // formats lay them out; full is their largest value.
        const auto* in = reinterpret_cast<const Sample*>(image.constScanLine(y));
        float* out = p.row(y);
        for (int x = 0; x < 4 * p.width; x += 4) {
            // Colours are scaled to 0..1 and multiplied by alpha, so transparent pixels carry no
            // colour into the weighted sums.
            const float a = in[x + 3] / full;
            out[x + 0] = in[x + 0] / full * a;
            out[x + 1] = in[x + 1] / full * a;
            out[x + 2] = in[x + 2] / full * a;
            out[x + 3] = a;
        }
    }
    return p;
}

Plane horizontal(Plane& in, int to)
{
    const Axis axis = axis_taps(in.width, to);
    Plane out{to, in.height, {}};
    out.samples.resize(std::size_t(out.width) * std::size_t(out.height) * 4);
    for (int y = 0; y < in.height; ++y) {
        const float* src = in.row(y);
        float* dst = out.row(y);
        for (int x = 0; x < to; ++x) {
            const Taps& t = axis.taps[std::size_t(x)];
            const float* w = axis.weights.data() + t.offset;
            // Each output pixel accumulates all four premultiplied channels over its taps.
            float acc[4] = {0, 0, 0, 0};
            for (int k = 0; k < t.count; ++k) {
                const float* s = src + 4 * std::size_t(t.first + k);
                for (int c = 0; c < 4; ++c)
                    acc[c] += w[k] * s[c];
            }
            for (int c = 0; c < 4; ++c)
                dst[4 * x + c] = acc[c];
        }
    }
    return out;
}

Plane vertical(Plane& in, int to)
{
    const Axis axis = axis_taps(in.height, to);
    Plane out{in.width, to, {}};
    out.samples.resize(std::size_t(out.width) * std::size_t(out.height) * 4);
    // n counts the floats in a row; dst starts zeroed by the resize, so weighted source rows are
    // added straight into it.
    const std::size_t n = std::size_t(in.width) * 4;
    for (int y = 0; y < to; ++y) {
        const Taps& t = axis.taps[std::size_t(y)];
        const float* w = axis.weights.data() + t.offset;
        float* dst = out.row(y);
        for (int k = 0; k < t.count; ++k) {
            const float* src = in.row(t.first + k);
            const float weight = w[k];
            for (std::size_t i = 0; i < n; ++i)
                dst[i] += weight * src[i];
        }
    }
    return out;
}

template <typename Sample>
void store(const Plane& p, QImage& image, float full)
{
    // The threshold is half a 16-bit step and is used for both formats.
    const float empty = 0.5f / 65535.0f;
    for (int y = 0; y < p.height; ++y) {
        const float* in = p.samples.data() + std::size_t(y) * std::size_t(p.width) * 4;
        auto* out = reinterpret_cast<Sample*>(image.scanLine(y));
        for (int x = 0; x < 4 * p.width; x += 4) {
            const float a = in[x + 3];
            // Below the threshold the pixel becomes all zero, which avoids dividing colour by an
            // almost-zero alpha.
            if (a < empty) {
                out[x + 0] = out[x + 1] = out[x + 2] = out[x + 3] = 0;
                continue;
            }
            for (int c = 0; c < 3; ++c)
                out[x + c] = Sample(std::lround(std::clamp(in[x + c] / a, 0.0f, 1.0f) * full));
            // Only the upper bound needs clamping here, because the empty test has already ruled
            // out small or negative alpha.
            out[x + 3] = Sample(std::lround(std::min(a, 1.0f) * full));
        }
    }
}

template <typename Sample>
QImage resample_as(const QImage& image, const QSize& target, float full)
{
    Plane plane = premultiplied<Sample>(image, full);
    const bool across = target.width() != image.width();
    const bool down = target.height() != image.height();
    // The smaller intermediate first.
    const bool across_first = qint64(target.width()) * image.height() <= qint64(image.width()) * target.height();
    if (across && (across_first || !down))
        plane = horizontal(plane, target.width());
    if (down)
        plane = vertical(plane, target.height());
    // The horizontal pass runs here when it was put after the vertical one.
    if (across && plane.width != target.width())
        plane = horizontal(plane, target.width());
    QImage out(target, image.format());
    // A null QImage here means the pixels could not be allocated.
    if (out.isNull())
        throw AppError(QStringLiteral("内存不足 (%1x%2)").arg(target.width()).arg(target.height()));
    store<Sample>(plane, out, full);
    return out;
}

} // namespace

QImage resample(const QImage& image, const QSize& target)
{
    const bool deep = image.format() == QImage::Format_RGBA64;
    if (image.isNull() || (!deep && image.format() != QImage::Format_RGBA8888))
        throw AppError(QStringLiteral("缩放只适用于 RGBA 图片"));
    if (target.isEmpty())
        throw AppError(QStringLiteral("缩放后的尺寸无效 (%1x%2)").arg(target.width()).arg(target.height()));
    if (qint64(target.width()) * target.height() > MAX_IMAGE_PIXELS)
        throw AppError(QStringLiteral("缩放后尺寸过大 (%1x%2，上限 %3 像素)")
                           .arg(target.width())
                           .arg(target.height())
                           .arg(MAX_IMAGE_PIXELS));
    // An unchanged size returns the input as it is, without the premultiplied round trip.
    if (target == image.size())
        return image;
    return deep ? resample_as<quint16>(image, target, 65535.0f) : resample_as<uchar>(image, target, 255.0f);
}
