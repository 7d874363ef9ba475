/*
 * Converts output options to and from one blank-separated line. output_option_items compares each
 * field with a default-constructed OutputOptions and lists only the fields that differ, using the
 * value texts of output_options. output_options_text joins those items as name or name=value.
 * parse_output_options_text reads such a line back through apply_output_option, starting from the
 * defaults.
 */
#include "output_options_text.h"

#include <QStringList>

QList<OutputOptionItem> output_option_items(const OutputOptions& options)
{
    const OutputOptions defaults;
    QList<OutputOptionItem> items;
    if (options.format != defaults.format)
        items << OutputOptionItem{QStringLiteral("format"), output_format_text(options.format)};
    if (options.quality != defaults.quality)
        items << OutputOptionItem{QStringLiteral("quality"), QString::number(options.quality)};
    if (options.webp_lossless)
        items << OutputOptionItem{QStringLiteral("lossless"), QString()};
    if (options.matte != defaults.matte)
        items << OutputOptionItem{QStringLiteral("matte"), options.matte.name()};
    if (options.depth != defaults.depth)
        items << OutputOptionItem{QStringLiteral("depth"), depth_text(options.depth)};
    // Tested by kind rather than against the defaults; None is the default, and a factor of 1 is
    // already stored as None.
    if (options.scale.kind != OutputScale::Kind::None)
        items << OutputOptionItem{QStringLiteral("scale"), scale_text(options.scale)};
    if (options.png_level != defaults.png_level)
        items << OutputOptionItem{QStringLiteral("png-level"), QString::number(options.png_level)};
    if (options.orient)
        items << OutputOptionItem{QStringLiteral("orient"), QString()};
    return items;
}

QString output_options_text(const OutputOptions& options)
{
    QStringList items;
    for (const OutputOptionItem& item : output_option_items(options))
        items << (item.value.isEmpty() ? item.name : item.name + QLatin1Char('=') + item.value);
    return items.join(QLatin1Char(' '));
}

QString parse_output_options_text(const QString& text, OutputOptions* out)
{
    // Starts from the defaults, so any option missing from the line returns to its default instead
    // of keeping the value in *out.
    OutputOptions options;
    for (const QString& item : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const int eq = item.indexOf(QLatin1Char('='));
        const QString name = eq < 0 ? item : item.left(eq);
        const QString value = eq < 0 ? QString() : item.mid(eq + 1);
        const bool is_switch = name == QLatin1String("lossless") || name == QLatin1String("orient");
        // A switch must come without '=' and every other option with it, so both "orient=" and a
        // bare "quality" are refused here.
        if (is_switch != (eq < 0))
            return QStringLiteral("无效的输出选项: \"%1\"").arg(item);
        const QString error = apply_output_option(options, name, value);
        if (!error.isEmpty())
            return error;
    }
    *out = options;
    return {};
}
