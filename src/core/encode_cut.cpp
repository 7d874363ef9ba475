#include "encode_cut.h"

#include "errors.h"
#include "jpeg_writer.h"
#include "png_writer.h"
#include "resample.h"
#include "webp_writer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <numeric>
#include <optional>

namespace {

// One encoder per level and thread, kept for the thread's life: a
// compressor is worth keeping from one cut to the next.
PngEncoder& png_encoder(int level)
{
    thread_local std::array<std::unique_ptr<PngEncoder>, MAX_PNG_COMPRESSION_LEVEL + 1> encoders;
    if (level < MIN_PNG_COMPRESSION_LEVEL || level > MAX_PNG_COMPRESSION_LEVEL)
        throw AppError(QStringLiteral("PNG 压缩级别无效 (%1)").arg(level));
    auto& encoder = encoders[std::size_t(level)];
    if (!encoder)
        encoder = std::make_unique<PngEncoder>(level);
    return *encoder;
}

bool every_pixel_opaque(const QImage& image)
{
    for (int y = 0; y < image.height(); ++y) {
        if (image.format() == QImage::Format_RGBA64) {
            const auto* row = reinterpret_cast<const quint16*>(image.constScanLine(y));
            for (int x = 0; x < image.width(); ++x)
                if (row[4 * x + 3] != 0xFFFF)
                    return false;
        } else {
            const uchar* row = image.constScanLine(y);
            for (int x = 0; x < image.width(); ++x)
                if (row[4 * x + 3] != 0xFF)
                    return false;
        }
    }
    return true;
}

QString format_name(OutputFormat format)
{
    return format == OutputFormat::Jpeg ? QStringLiteral("JPEG")
           : format == OutputFormat::Webp ? QStringLiteral("WebP")
                                          : QStringLiteral("PNG");
}

// The profile, when it describes pixels of this model; else a note.
QByteArray fitting_profile(const SourceInfo& source, bool grey_output, OutputFormat format, QStringList& notes)
{
    if (source.icc.isEmpty())
        return {};
    const QByteArray space = icc_colour_space(source.icc);
    if (space == (grey_output ? QByteArray("GRAY") : QByteArray("RGB ")))
        return source.icc;
    notes << QStringLiteral("源图的 ICC 配置文件 (%1) 不适用于%2的%3输出，未写入")
                 .arg(QString::fromLatin1(space.trimmed()), grey_output ? QStringLiteral("灰度") : QStringLiteral("彩色"),
                      format_name(format));
    return {};
}

// pHYs in pixels per metre (or the aspect ratio) from the source's unit.
bool png_phys(const Resolution& r, PngPhys& phys)
{
    const auto per_metre = [](quint32 v, double units_per_metre) { return std::llround(v * units_per_metre); };
    qint64 x = r.x;
    qint64 y = r.y;
    switch (r.unit) {
    case Resolution::Unit::PerInch:
        x = per_metre(r.x, 10000.0 / 254.0);
        y = per_metre(r.y, 10000.0 / 254.0);
        break;
    case Resolution::Unit::PerCentimetre:
        x = qint64(r.x) * 100;
        y = qint64(r.y) * 100;
        break;
    case Resolution::Unit::PerMetre:
    case Resolution::Unit::Aspect:
        break;
    }
    if (x < 1 || y < 1 || x > 0x7FFFFFFF || y > 0x7FFFFFFF)
        return false;
    phys = PngPhys{quint32(x), quint32(y), r.unit != Resolution::Unit::Aspect};
    return true;
}

// JFIF density: dots per centimetre when pixels per metre are whole
// centimetres, else rounded dots per inch.
bool jfif_density(const Resolution& r, JpegOptions& jpeg)
{
    int unit = 0;
    qint64 x = r.x;
    qint64 y = r.y;
    switch (r.unit) {
    case Resolution::Unit::Aspect: {
        const quint32 g = std::gcd(r.x, r.y);
        x /= g;
        y /= g;
        break;
    }
    case Resolution::Unit::PerInch:
        unit = 1;
        break;
    case Resolution::Unit::PerCentimetre:
        unit = 2;
        break;
    case Resolution::Unit::PerMetre:
        if (r.x % 100 == 0 && r.y % 100 == 0) {
            unit = 2;
            x /= 100;
            y /= 100;
        } else {
            unit = 1;
            x = std::llround(r.x * 0.0254);
            y = std::llround(r.y * 0.0254);
        }
        break;
    }
    if (x < 1 || y < 1 || x > 0xFFFF || y > 0xFFFF)
        return false;
    jpeg.has_density = true;
    jpeg.density_unit = unit;
    jpeg.density_x = quint16(x);
    jpeg.density_y = quint16(y);
    return true;
}

QString resolution_text(const Resolution& r)
{
    static const char* units[] = {"", " 每米", " 每英寸", " 每厘米"};
    return QStringLiteral("%1 x %2%3").arg(r.x).arg(r.y).arg(QString::fromUtf8(units[int(r.unit)]));
}

// The density of a cut scaled by factor, so that it keeps the physical size
// of the region it was cut from (300 dpi at 0.5 gives 150 dpi). Kept in the
// source's unit when the result is whole, else in pixels per metre, the
// finest unit the formats hold; an aspect ratio is unchanged. Empty when it
// does not fit.
std::optional<Resolution> scaled_resolution(const Resolution& r, double factor)
{
    if (r.unit == Resolution::Unit::Aspect)
        return r;
    const auto fits = [](double v) { return v >= 1 && v <= double(std::numeric_limits<quint32>::max()); };
    const double x = r.x * factor;
    const double y = r.y * factor;
    if (x == std::round(x) && y == std::round(y) && fits(x) && fits(y))
        return Resolution{r.unit, quint32(x), quint32(y)};
    const double per_metre = r.unit == Resolution::Unit::PerInch         ? 10000.0 / 254.0
                             : r.unit == Resolution::Unit::PerCentimetre ? 100.0
                                                                         : 1.0;
    const double mx = std::round(x * per_metre);
    const double my = std::round(y * per_metre);
    if (!fits(mx) || !fits(my))
        return std::nullopt;
    return Resolution{Resolution::Unit::PerMetre, quint32(mx), quint32(my)};
}

// The factor the scale applies to this cut: the same on both sides, as
// scaled_size() computes it before rounding each side to whole pixels.
double scale_factor(const QSize& cut, const OutputScale& scale)
{
    switch (scale.kind) {
    case OutputScale::Kind::Factor:
        return scale.factor;
    case OutputScale::Kind::LongestSide:
        return double(scale.longest_side) / double(std::max(cut.width(), cut.height()));
    case OutputScale::Kind::None:
        break;
    }
    return 1.0;
}

bool all_grey(const QImage& rgba)
{
    for (int y = 0; y < rgba.height(); ++y) {
        const uchar* row = rgba.constScanLine(y);
        for (int x = 0; x < rgba.width(); ++x)
            if (row[4 * x] != row[4 * x + 1] || row[4 * x] != row[4 * x + 2])
                return false;
    }
    return true;
}

} // namespace

QImage to_rgba8888(const QImage& rgba64)
{
    QImage out(rgba64.size(), QImage::Format_RGBA8888);
    if (out.isNull())
        throw AppError(QStringLiteral("内存不足 (%1x%2)").arg(rgba64.width()).arg(rgba64.height()));
    for (int y = 0; y < rgba64.height(); ++y) {
        const auto* in = reinterpret_cast<const quint16*>(rgba64.constScanLine(y));
        uchar* row = out.scanLine(y);
        for (int i = 0; i < 4 * rgba64.width(); ++i)
            row[i] = uchar((quint32(in[i]) * 255 + 32767) / 65535);
    }
    return out;
}

namespace {

// v over the matte m at alpha a, rounded to nearest: (x + 127) / 255 for
// every x up to 255 * 255, without a division.
inline uchar over(int v, int a, int m)
{
    const int t = v * a + m * (255 - a) + 128;
    return uchar((t + (t >> 8)) >> 8);
}

} // namespace

QImage composed_over(const QImage& rgba, const QColor& matte, bool grey)
{
    QImage out(rgba.size(), grey ? QImage::Format_Grayscale8 : QImage::Format_RGBX8888);
    if (out.isNull())
        throw AppError(QStringLiteral("内存不足 (%1x%2)").arg(rgba.width()).arg(rgba.height()));
    const int m[3] = {matte.red(), matte.green(), matte.blue()};
    const int width = rgba.width();
    const int height = rgba.height();
    for (int y = 0; y < height; ++y) {
        const uchar* in = rgba.constScanLine(y);
        uchar* row = out.scanLine(y);
        if (grey) {
            for (int x = 0; x < width; ++x)
                row[x] = over(in[4 * x], in[4 * x + 3], m[0]);
            continue;
        }
        // Most pixels of a cut are opaque: they are copied as they are.
        for (int x = 0; x < width; ++x) {
            const int a = in[4 * x + 3];
            if (a == 255) {
                std::memcpy(row + 4 * x, in + 4 * x, 4);
                continue;
            }
            row[4 * x] = over(in[4 * x], a, m[0]);
            row[4 * x + 1] = over(in[4 * x + 1], a, m[1]);
            row[4 * x + 2] = over(in[4 * x + 2], a, m[2]);
            row[4 * x + 3] = 255;
        }
    }
    return out;
}

QByteArray encode_cut(const QImage& cut, const SourceInfo& source, const OutputOptions& options, QString* note)
{
    const bool deep_cut = cut.format() == QImage::Format_RGBA64;
    if (cut.isNull() || (!deep_cut && cut.format() != QImage::Format_RGBA8888))
        throw AppError(QStringLiteral("编码失败: 不是 RGBA 图片"));
    const OutputFormat format = resolved_format(options, source);
    QStringList notes;
    const bool deep = deep_cut && options.depth == OutputDepth::Source && format == OutputFormat::Png;
    if (deep_cut && options.depth == OutputDepth::Source && !deep)
        notes << QStringLiteral("%1 只有 8 位，16 位源图已转为 8 位").arg(format_name(format));
    // What the format cannot hold is refused before any work is done.
    const QSize size = options.scale.kind == OutputScale::Kind::None ? cut.size() : scaled_size(cut.size(), options.scale);
    const QString refusal = format == OutputFormat::Jpeg   ? jpeg_size_refusal(size)
                            : format == OutputFormat::Webp ? webp_size_refusal(size)
                                                           : QString();
    if (!refusal.isEmpty())
        throw AppError(refusal);
    QImage image = deep_cut && !deep ? to_rgba8888(cut) : cut;
    if (size != cut.size())
        image = resample(image, size);
    // The one place a cut's resolution is decided: the source's, scaled with the pixels.
    std::optional<Resolution> resolution = source.resolution;
    if (resolution && options.scale.kind != OutputScale::Kind::None) {
        resolution = scaled_resolution(*source.resolution, scale_factor(cut.size(), options.scale));
        if (!resolution && format != OutputFormat::Webp)
            notes << QStringLiteral("源图的分辨率 (%1) 缩放后超出范围，未写入").arg(resolution_text(*source.resolution));
    }

    QByteArray encoded;
    if (format == OutputFormat::Png) {
        const bool grey = deep && source.model == ColourModel::Grey;
        PngExtras extras;
        extras.icc = fitting_profile(source, grey, format, notes);
        if (resolution) {
            extras.has_phys = png_phys(*resolution, extras.phys);
            if (!extras.has_phys)
                notes << QStringLiteral("源图的分辨率 (%1) 无法写入 PNG").arg(resolution_text(*resolution));
        }
        PngChannels channels = PngChannels::Rgba;
        if (deep) {
            const bool alpha = source.has_alpha || !every_pixel_opaque(image);
            channels = grey ? (alpha ? PngChannels::GreyAlpha : PngChannels::Grey)
                            : (alpha ? PngChannels::Rgba : PngChannels::Rgb);
        }
        encoded = png_encoder(options.png_level).encode(image, extras, channels);
    } else if (format == OutputFormat::Jpeg) {
        const bool opaque = every_pixel_opaque(image);
        if (!opaque)
            notes << QStringLiteral("JPEG 不支持透明，透明部分已合成到底色 %1").arg(options.matte.name());
        const QColor matte = options.matte.toRgb();
        const bool grey = source.model == ColourModel::Grey && matte.red() == matte.green()
                          && matte.red() == matte.blue() && all_grey(image);
        JpegOptions jpeg;
        jpeg.quality = options.quality;
        jpeg.icc = fitting_profile(source, grey, format, notes);
        if (resolution && !jfif_density(*resolution, jpeg))
            notes << QStringLiteral("源图的分辨率 (%1) 无法写入 JPEG").arg(resolution_text(*resolution));
        // An opaque colour cut goes to the encoder as it is, its alpha
        // bytes skipped (RGBX): no composed copy for the matte to change nothing.
        encoded = opaque && !grey ? encode_jpeg(QImage(image.constBits(), image.width(), image.height(),
                                                       image.bytesPerLine(), QImage::Format_RGBX8888),
                                                jpeg)
                                  : encode_jpeg(composed_over(image, matte, grey), jpeg);
    } else {
        WebpOptions webp;
        webp.lossless = options.webp_lossless;
        webp.quality = options.quality;
        webp.icc = fitting_profile(source, false, format, notes);
        if (source.resolution)
            notes << QStringLiteral("WebP 无法记录分辨率，源图的分辨率 (%1) 未写入").arg(resolution_text(*source.resolution));
        encoded = encode_webp(image, webp);
    }
    if (note)
        *note = notes.join(QStringLiteral("；"));
    return encoded;
}
