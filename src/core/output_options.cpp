/*
 * Parses, prints and applies the output options. Each parse_* function checks one value text: on
 * success it writes *out and returns an empty text, otherwise it returns the expected form and
 * leaves *out alone. apply_output_option routes a command-line name to one parser, working on a
 * copy that it commits only on success. The *_text functions write values back in forms the
 * parsers accept. resolved_format, output_extension and scaled_size turn the options into one
 * cut's format, extension and size.
 */
#include "output_options.h"

#include "errors.h"
#include "image_size.h"
#include "source_info.h"

#include <QLocale>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace {

const QString LONG_PREFIX = QStringLiteral("long=");

// The regex caps the text at 9 digits before toInt, so the conversion cannot overflow. Leading
// zeros pass: "007" gives 7.
bool whole_number(const QString& text, int lo, int hi, int* out)
{
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,9}$"));
    if (!digits.match(text).hasMatch())
        return false;
    const int v = text.toInt();
    if (v < lo || v > hi)
        return false;
    *out = v;
    return true;
}

} // namespace

QString parse_output_format(const QString& text, OutputFormat* out)
{
    static const struct
    {
        const char* text;
        OutputFormat format;
    } formats[] = {{"png", OutputFormat::Png},
                   {"jpeg", OutputFormat::Jpeg},
                   {"jpg", OutputFormat::Jpeg},
                   {"webp", OutputFormat::Webp},
                   {"source", OutputFormat::Source}};
    // The comparison is exact, so "PNG" is refused. "jpg" is a second spelling of Jpeg.
    for (const auto& f : formats) {
        if (text == QLatin1String(f.text)) {
            *out = f.format;
            return {};
        }
    }
    return QStringLiteral("应为 png、jpeg、webp 或 source");
}

QString parse_quality(const QString& text, int* out)
{
    return whole_number(text, 1, 100, out) ? QString() : QStringLiteral("应为 1 到 100 的整数");
}

QString parse_matte(const QString& text, QColor* out)
{
    static const QRegularExpression hex(QStringLiteral("^#[0-9A-Fa-f]{6}$"));
    // A named colour must appear in Qt's list, in any letter case. "transparent" is refused even
    // though Qt lists it.
    const bool named = !text.startsWith(QLatin1Char('#')) && text != QLatin1String("transparent")
                       && QColor::colorNames().contains(text.toLower());
    if (!hex.match(text).hasMatch() && !named)
        return QStringLiteral("应为 #rrggbb 或颜色名 (如 white、black)");
    *out = QColor(text.toLower());
    return {};
}

QString parse_depth(const QString& text, OutputDepth* out)
{
    if (text == QLatin1String("8"))
        *out = OutputDepth::Eight;
    else if (text == QLatin1String("source"))
        *out = OutputDepth::Source;
    else
        return QStringLiteral("应为 8 或 source");
    return {};
}

QString parse_scale(const QString& text, OutputScale* out)
{
    const QString expected = QStringLiteral("应为大于 0、至多 %1 的倍数 (如 0.5、2)，或 long=N (最长边 N 像素，N 为 1 到 %2)")
                                 .arg(MAX_SCALE_FACTOR)
                                 .arg(MAX_IMAGE_PIXELS);
    // long=N takes N from 1 to MAX_IMAGE_PIXELS. The factor field stays 1.0 and is unused for this
    // kind.
    if (text.startsWith(LONG_PREFIX)) {
        int side = 0;
        if (!whole_number(text.mid(LONG_PREFIX.size()), 1, int(MAX_IMAGE_PIXELS), &side))
            return expected;
        *out = OutputScale{OutputScale::Kind::LongestSide, 1.0, side};
        return {};
    }
    // Plain decimals only: no exponent, sign, blank or thousands separator.
    static const QRegularExpression decimal(QStringLiteral("^[0-9]{1,9}(\\.[0-9]{1,9})?$|^\\.[0-9]{1,9}$"));
    // Accepts "2", "0.5" and ".5"; refuses "2.", "1e3", "-1" and " 2".
    if (!decimal.match(text).hasMatch())
        return expected;
    // The C locale always reads '.' as the decimal point, whatever the user's locale.
    const double factor = QLocale::c().toDouble(text);
    // Catches zero written in any form, such as "0" or "0.000", as well as factors above the
    // maximum.
    if (!(factor > 0) || factor > MAX_SCALE_FACTOR)
        return expected;
    *out = factor == 1.0 ? OutputScale() : OutputScale{OutputScale::Kind::Factor, factor, 0};
    return {};
}

QString parse_png_level(const QString& text, int* out)
{
    return whole_number(text, MIN_PNG_COMPRESSION_LEVEL, MAX_PNG_COMPRESSION_LEVEL, out)
               ? QString()
               : QStringLiteral("应为 %1 到 %2 的整数").arg(MIN_PNG_COMPRESSION_LEVEL).arg(MAX_PNG_COMPRESSION_LEVEL);
}

const QVector<OutputOptionHelp>& output_option_help()
{
    static const QVector<OutputOptionHelp> help = {
        {QStringLiteral("format"), QStringLiteral("png|jpeg|webp|source"),
         QT_TRANSLATE_NOOP("CommandLine", "输出格式 (默认 png；source：JPEG 源图输出 JPEG，其余输出 PNG)")},
        {QStringLiteral("quality"), QStringLiteral("N"),
         QT_TRANSLATE_NOOP("CommandLine", "JPEG 与有损 WebP 的质量，1 到 100 (默认 90)")},
        {QStringLiteral("lossless"), {}, QT_TRANSLATE_NOOP("CommandLine", "WebP 使用无损压缩")},
        {QStringLiteral("matte"), QStringLiteral("COLOR"),
         QT_TRANSLATE_NOOP("CommandLine", "JPEG 的底色，透明部分合成到它上面：#rrggbb 或颜色名 (默认 white)")},
        {QStringLiteral("depth"), QStringLiteral("8|source"),
         QT_TRANSLATE_NOOP("CommandLine", "位深：8 位 (默认)，或与源图相同 (16 位 PNG 源图输出 16 位 PNG)")},
        {QStringLiteral("scale"), QStringLiteral("S"),
         QT_TRANSLATE_NOOP("CommandLine", "输出缩放 (Lanczos-3)：倍数如 0.5、2，或 long=N 使最长边为 N 像素")},
        {QStringLiteral("png-level"), QStringLiteral("0-12"),
         QT_TRANSLATE_NOOP("CommandLine", "PNG 压缩级别：0 不压缩，12 最小最慢 (默认 6)")},
        {QStringLiteral("orient"), {}, QT_TRANSLATE_NOOP("CommandLine", "按拍摄方向 (EXIF) 转正源图后再放置选区")},
    };
    return help;
}

QString apply_output_option(OutputOptions& options, const QString& name, const QString& value)
{
    // Parsed into a copy, so a rejected value leaves options untouched.
    OutputOptions changed = options;
    QString expected;
    if (name == QLatin1String("format"))
        expected = parse_output_format(value, &changed.format);
    else if (name == QLatin1String("quality"))
        expected = parse_quality(value, &changed.quality);
    else if (name == QLatin1String("matte"))
        expected = parse_matte(value, &changed.matte);
    else if (name == QLatin1String("depth"))
        expected = parse_depth(value, &changed.depth);
    else if (name == QLatin1String("scale"))
        expected = parse_scale(value, &changed.scale);
    else if (name == QLatin1String("png-level"))
        expected = parse_png_level(value, &changed.png_level);
    else if (name == QLatin1String("lossless") || name == QLatin1String("orient")) {
        // Switches take no value; a given value is an error before anything changes.
        if (!value.isEmpty())
            return QStringLiteral("选项 --%1 不接受取值").arg(name);
        (name == QLatin1String("lossless") ? changed.webp_lossless : changed.orient) = true;
    } else
        return QStringLiteral("未知选项: --%1").arg(name);
    if (!expected.isEmpty())
        return QStringLiteral("--%1 的值无效: \"%2\" (%3)").arg(name, value, expected);
    options = changed;
    return {};
}

QString output_format_text(OutputFormat format)
{
    switch (format) {
    case OutputFormat::Jpeg:
        return QStringLiteral("jpeg");
    case OutputFormat::Webp:
        return QStringLiteral("webp");
    case OutputFormat::Source:
        return QStringLiteral("source");
    case OutputFormat::Png:
        break;
    }
    return QStringLiteral("png");
}

QString depth_text(OutputDepth depth)
{
    return depth == OutputDepth::Source ? QStringLiteral("source") : QStringLiteral("8");
}

QString scale_text(const OutputScale& scale)
{
    switch (scale.kind) {
    case OutputScale::Kind::Factor: {
        // Plain decimals, as parse_scale reads them: "1e-05" would not read back.
        QString text = QString::number(scale.factor, 'f', 9);
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
        if (text.endsWith(QLatin1Char('.')))
            text.chop(1);
        return text;
    }
    case OutputScale::Kind::LongestSide:
        return LONG_PREFIX + QString::number(scale.longest_side);
    case OutputScale::Kind::None:
        break;
    }
    return {};
}

OutputFormat resolved_format(const OutputOptions& options, const SourceInfo& source)
{
    if (options.format != OutputFormat::Source)
        return options.format;
    // Only a source whose format is "jpeg" resolves to Jpeg; every other source gets Png.
    return source.format == "jpeg" ? OutputFormat::Jpeg : OutputFormat::Png;
}

QString output_extension(const OutputOptions& options, const SourceInfo& source)
{
    switch (resolved_format(options, source)) {
    case OutputFormat::Jpeg:
        return QStringLiteral("jpg");
    case OutputFormat::Webp:
        return QStringLiteral("webp");
    // resolved_format never returns Source, so this branch covers Png only.
    default:
        return QStringLiteral("png");
    }
}

QSize scaled_size(const QSize& size, const OutputScale& scale)
{
    // 64-bit sides let the area check below multiply without overflow.
    const qint64 w = size.width();
    const qint64 h = size.height();
    qint64 out_w = w;
    qint64 out_h = h;
    const auto scaled = [](qint64 side, double factor) {
        // Rounds to the nearest pixel, but never below 1: a side of 3 at factor 0.1 gives 0.3,
        // rounded to 0, raised to 1.
        return std::max<qint64>(1, std::llround(double(side) * factor));
    };
    if (scale.kind == OutputScale::Kind::Factor) {
        out_w = scaled(w, scale.factor);
        out_h = scaled(h, scale.factor);
    } else if (scale.kind == OutputScale::Kind::LongestSide && w > 0 && h > 0) {
        // Example: 4000x3000 with long=1000 gives a factor of 0.25 and an output of 1000x750. A
        // square sets both sides to N.
        const double factor = double(scale.longest_side) / double(std::max(w, h));
        out_w = w >= h ? scale.longest_side : scaled(w, factor);
        out_h = w >= h ? scaled(h, factor) : scale.longest_side;
    }
    // Each side first, so that the product cannot overflow.
    if (out_w > MAX_IMAGE_PIXELS || out_h > MAX_IMAGE_PIXELS || out_w * out_h > MAX_IMAGE_PIXELS)
        throw AppError(QStringLiteral("缩放后尺寸过大 (%1x%2，上限 %3 像素)").arg(out_w).arg(out_h).arg(MAX_IMAGE_PIXELS));
    return QSize(int(out_w), int(out_h));
}
