#include "decode.h"

#include "errors.h"
#include "image_decoder.h"
#include "image_size.h"
#include "large_image.h"
#include "logging.h"
#include "png_reader.h"
#include "regular_file.h"

#include <QBuffer>
#include <QFile>
#include <QMimeData>
#include <QStringList>

#include <utility>

namespace {

// Red and blue trade places: on a little-endian machine, 0xAARRGGBB words
// (ARGB32, RGB32) become the bytes R, G, B, A (RGBA8888) and back.
constexpr bool WORDS_ARE_LITTLE_ENDIAN = Q_BYTE_ORDER == Q_LITTLE_ENDIAN;

inline quint32 swap_red_blue(quint32 v)
{
    return (v & 0xFF00FF00u) | ((v >> 16) & 0xFFu) | ((v & 0xFFu) << 16);
}

// ARGB32 (straight) becomes RGBA8888 in place while the premultiplied copy
// for the screen is written in the same pass. Returns whether every pixel
// is opaque.
bool split_straight_argb(QImage& argb, QImage& premultiplied)
{
    quint32 all_alpha = 0xFF000000u;
    for (int y = 0; y < argb.height(); ++y) {
        auto* pixels = reinterpret_cast<quint32*>(argb.scanLine(y));
        auto* shown = reinterpret_cast<quint32*>(premultiplied.scanLine(y));
        for (int x = 0; x < argb.width(); ++x) {
            const quint32 v = pixels[x];
            all_alpha &= v;
            shown[x] = qPremultiply(v);
            pixels[x] = swap_red_blue(v);
        }
    }
    return all_alpha == 0xFF000000u;
}

void rgb32_to_rgba(const QImage& rgb, QImage& rgba)
{
    for (int y = 0; y < rgb.height(); ++y) {
        const auto* from = reinterpret_cast<const quint32*>(rgb.constScanLine(y));
        auto* to = reinterpret_cast<quint32*>(rgba.scanLine(y));
        for (int x = 0; x < rgb.width(); ++x)
            to[x] = swap_red_blue(from[x]) | 0xFF000000u;
    }
}

// The decoder's ARGB32 (straight) or RGB32 image becomes RGBA8888 in its own
// buffer. QImage::convertTo would convert into a new full-size buffer: it
// converts in place only in a buffer Qt allocated itself, and the decoders
// write into large_image()'s mapping.
void argb_to_rgba_in_place(QImage& image)
{
    const QImage::Format format = image.format();
    if (!WORDS_ARE_LITTLE_ENDIAN || (format != QImage::Format_ARGB32 && format != QImage::Format_RGB32)) {
        convert_to_rgba(image);
        return;
    }
    const quint32 opaque = format == QImage::Format_RGB32 ? 0xFF000000u : 0u;
    const int width = image.width();
    for (int y = 0; y < image.height(); ++y) {
        auto* pixels = reinterpret_cast<quint32*>(image.scanLine(y));
        for (int x = 0; x < width; ++x)
            pixels[x] = swap_red_blue(pixels[x]) | opaque;
    }
    if (!image.reinterpretAsFormat(QImage::Format_RGBA8888))
        throw AppError(QStringLiteral("内存不足 (%1)").arg(size_text(image.width(), image.height())));
}

// Besides the decoder's image, a load fills one more full-size buffer: the
// premultiplied screen copy of an ARGB32 image, the RGBA raster of an RGB32
// one. Invalid for other formats, which Qt converts.
QImage::Format companion_format(QImage::Format decoded)
{
    if (!WORDS_ARE_LITTLE_ENDIAN)
        return QImage::Format_Invalid;
    switch (decoded) {
    case QImage::Format_ARGB32:
        return QImage::Format_ARGB32_Premultiplied;
    case QImage::Format_RGB32:
        return QImage::Format_RGBA8888;
    default:
        return QImage::Format_Invalid;
    }
}

// companion, unless null, made for decoded by the decoding; else a new one.
QImage companion_for(const QImage& decoded, QImage companion)
{
    const QImage::Format format = companion_format(decoded.format());
    if (companion.isNull() || companion.format() != format || companion.size() != decoded.size())
        companion = large_image(decoded.size(), format);
    if (companion.isNull())
        throw AppError(QStringLiteral("内存不足 (%1)").arg(size_text(decoded.width(), decoded.height())));
    return companion;
}


DecodedImage split_for_display(QImage decoded, QImage companion)
{
    if (companion_format(decoded.format()) == QImage::Format_ARGB32_Premultiplied) { // PNG with alpha
        QImage display = companion_for(decoded, std::move(companion));
        if (split_straight_argb(decoded, display))
            display.reinterpretAsFormat(QImage::Format_RGB32); // the same bits when alpha is 255
        decoded.reinterpretAsFormat(QImage::Format_RGBA8888);
        return {std::move(decoded), std::move(display), Qt::NoOpaqueDetection};
    }
    if (companion_format(decoded.format()) == QImage::Format_RGBA8888) { // JPEG, PNG without alpha
        QImage raster = companion_for(decoded, std::move(companion));
        rgb32_to_rgba(decoded, raster);
        // The screen takes RGB32 as it is.
        return {std::move(raster), std::move(decoded), Qt::AutoColor};
    }
    convert_to_rgba(decoded);
    QImage display = decoded;
    return {std::move(decoded), std::move(display), Qt::AutoColor};
}

// Decodes an open file by its content into the decoder's own format (first
// frame, as stored). When companion is given, it receives the second
// full-size buffer the load will fill (see companion_format), or a null
// image. Throws AppError with the reason.
QImage decode_as_stored(QFile& file, QImage* companion = nullptr)
{
    ImageDecoder decoder(&file);
    // A damaged or crafted header must not make the decoder allocate what it claims.
    const QSize claimed = decoder.size();
    if (claimed.isValid())
        check_pixel_count(claimed.width(), claimed.height(), QStringLiteral("图片"));
    // The PNG and JPEG readers decode into an image of the right size and
    // format when they are given one, and write every pixel of it.
    QImage decoded;
    const QByteArray kind = decoder.format();
    if (claimed.isValid() && (kind == "png" || kind == "jpeg" || kind == "jpg")) {
        const QImage::Format format = decoder.image_format();
        if (format != QImage::Format_Invalid) {
            decoded = large_image(claimed, format);
            if (companion && companion_format(format) != QImage::Format_Invalid)
                *companion = large_image(claimed, companion_format(format));
        }
    }
    decoded = decoder.read(std::move(decoded));
    check_pixel_count(decoded.width(), decoded.height(), QStringLiteral("图片"));
    return decoded;
}

// The encoded image a clipboard offers, so that its header can be checked
// before anything is decoded: in the first of the types the program opens
// that is offered, else in any other image type (which the decoder then
// refuses by its content); empty when none is offered.
QByteArray encoded_clipboard_image(const QMimeData& mime)
{
    static const QStringList preferred = {QStringLiteral("image/png"),
                                          QStringLiteral("image/bmp"),
                                          QStringLiteral("image/x-bmp"),
                                          QStringLiteral("image/x-ms-bmp"),
                                          QStringLiteral("image/webp"),
                                          QStringLiteral("image/gif"),
                                          QStringLiteral("image/x-portable-pixmap"),
                                          QStringLiteral("image/x-portable-graymap"),
                                          QStringLiteral("image/x-portable-bitmap"),
                                          QStringLiteral("image/x-xpixmap"),
                                          QStringLiteral("image/x-xbitmap"),
                                          QStringLiteral("image/jpeg")};
    const QStringList offered = mime.formats();
    QStringList candidates;
    for (const QString& type : preferred) {
        for (const QString& format : offered) {
            if (format.compare(type, Qt::CaseInsensitive) == 0)
                candidates << format;
        }
    }
    for (const QString& format : offered) {
        if (format.startsWith(QLatin1String("image/"), Qt::CaseInsensitive) && !candidates.contains(format))
            candidates << format;
    }
    for (const QString& format : candidates) {
        const QByteArray bytes = mime.data(format);
        if (!bytes.isEmpty())
            return bytes;
    }
    return {};
}

} // namespace

void convert_to_rgba(QImage& image)
{
    if (image.format() != QImage::Format_RGBA8888)
        image.convertTo(QImage::Format_RGBA8888);
    if (image.isNull() || image.format() != QImage::Format_RGBA8888)
        throw AppError(QStringLiteral("内存不足 (%1)").arg(size_text(image.width(), image.height())));
}

QSize read_header_size(const QString& path)
{
    QFile file;
    open_regular_file_or_throw(file, path);
    return ImageDecoder(&file).size();
}

QImage decode_image_file(const QString& path)
{
    QFile file;
    open_regular_file_or_throw(file, path);
    QImage decoded = read_plain_png(file);
    if (!decoded.isNull())
        return decoded;
    decoded = decode_as_stored(file);
    argb_to_rgba_in_place(decoded);
    return decoded;
}

DecodedImage decode_for_display(const QString& file_path)
{
    LOG_INFO(QStringLiteral("加载图片: %1").arg(file_path));
    QFile file;
    open_regular_file_or_throw(file, file_path);
    QImage companion;
    QImage decoded = decode_as_stored(file, &companion);
    return split_for_display(std::move(decoded), std::move(companion));
}


std::optional<QImage> decode_clipboard_image(const QMimeData& mime)
{
    const auto log_and_check_size = [](const QSize& size) {
        LOG_INFO(QStringLiteral("剪贴板图片尺寸: %1").arg(size_text(size.width(), size.height())));
        check_pixel_count(size.width(), size.height(), QStringLiteral("图片"));
    };
    QImage pasted;
    QByteArray encoded = encoded_clipboard_image(mime);
    if (!encoded.isEmpty()) {
        // Never QClipboard::image() for another program's image: it decodes
        // whatever is offered, at whatever size, before it can be checked.
        QBuffer buffer(&encoded);
        buffer.open(QIODevice::ReadOnly);
        ImageDecoder decoder(&buffer);
        if (decoder.size().isValid())
            log_and_check_size(decoder.size());
        pasted = decoder.read();
        if (!decoder.size().isValid())
            log_and_check_size(pasted.size());
    } else {
        // An image copied within this program is already decoded.
        if (!mime.hasImage())
            return std::nullopt;
        pasted = qvariant_cast<QImage>(mime.imageData());
        if (pasted.isNull())
            return std::nullopt;
        log_and_check_size(pasted.size());
    }
    convert_to_rgba(pasted);
    return pasted;
}
