/*
 * Encodes an RGBA8888 QImage as WebP through libwebp. encode_webp checks the image, size and
 * quality and sets a lossy or lossless config. It then imports the pixels into a Picture, whose
 * encoded bytes go to an in-memory writer. When an ICC profile is given, with_profile rewraps the
 * result with the WebP mux, adding an ICCP chunk. Each failure becomes an AppError with a readable
 * reason.
 */
#include "webp_writer.h"

#include "errors.h"

#include <webp/encode.h>
#include <webp/mux.h>

#include <memory>

namespace {

constexpr int WEBP_LOSSY_METHOD = 2;
constexpr int WEBP_LOSSLESS_PRESET = 1;

// Codes not listed are shown by their number.
QString webp_error_text(WebPEncodingError error)
{
    switch (error) {
    case VP8_ENC_ERROR_OUT_OF_MEMORY:
    case VP8_ENC_ERROR_BITSTREAM_OUT_OF_MEMORY:
        return QStringLiteral("内存不足");
    case VP8_ENC_ERROR_BAD_DIMENSION:
        return QStringLiteral("尺寸无效");
    case VP8_ENC_ERROR_PARTITION0_OVERFLOW:
    case VP8_ENC_ERROR_PARTITION_OVERFLOW:
        return QStringLiteral("数据超出 WebP 分区上限");
    default:
        return QStringLiteral("错误 %1").arg(int(error));
    }
}

// Keeps libwebp's picture and memory writer together so both are freed on every path, thrown
// errors included; copying is deleted because a copy would free the same buffers twice.
struct Picture
{
    WebPPicture picture;
    WebPMemoryWriter writer;
    Picture()
    {
        WebPPictureInit(&picture);
        WebPMemoryWriterInit(&writer);
    }
    Picture(const Picture&) = delete;
    Picture& operator=(const Picture&) = delete;
    ~Picture()
    {
        WebPPictureFree(&picture);
        WebPMemoryWriterClear(&writer);
    }
};

QByteArray with_profile(const uint8_t* webp, size_t size, const QByteArray& icc)
{
    std::unique_ptr<WebPMux, void (*)(WebPMux*)> mux(WebPMuxNew(), WebPMuxDelete);
    if (!mux)
        throw std::bad_alloc();
    // The copy flag 0 below makes the mux refer to webp and icc rather than copy them; both
    // outlive mux here.
    const WebPData image{webp, size};
    const WebPData profile{reinterpret_cast<const uint8_t*>(icc.constData()), size_t(icc.size())};
    WebPData assembled;
    WebPDataInit(&assembled);
    if (WebPMuxSetImage(mux.get(), &image, 0) != WEBP_MUX_OK
        || WebPMuxSetChunk(mux.get(), "ICCP", &profile, 0) != WEBP_MUX_OK
        || WebPMuxAssemble(mux.get(), &assembled) != WEBP_MUX_OK) {
        WebPDataClear(&assembled);
        throw AppError(QStringLiteral("WebP 编码失败: 无法加入 ICC 配置文件"));
    }
    QByteArray out(reinterpret_cast<const char*>(assembled.bytes), int(assembled.size));
    WebPDataClear(&assembled);
    return out;
}

} // namespace

QString webp_size_refusal(const QSize& size)
{
    if (size.width() <= MAX_WEBP_SIDE && size.height() <= MAX_WEBP_SIDE)
        return {};
    return QStringLiteral("WebP 编码失败: 图片过大 (%1x%2，WebP 每边最多 %3 像素)")
        .arg(size.width())
        .arg(size.height())
        .arg(MAX_WEBP_SIDE);
}

QByteArray encode_webp(const QImage& image, const WebpOptions& options)
{
    if (image.isNull())
        throw AppError(QStringLiteral("WebP 编码失败: 空图片"));
    if (image.format() != QImage::Format_RGBA8888)
        throw AppError(QStringLiteral("WebP 编码失败: 不是 RGBA 图片"));
    const QString refusal = webp_size_refusal(image.size());
    if (!refusal.isEmpty())
        throw AppError(refusal);
    // Quality is checked only for lossy output; the lossless path uses the preset instead.
    if (!options.lossless && (options.quality < 1 || options.quality > 100))
        throw AppError(QStringLiteral("WebP 编码失败: 质量 %1 不在 1 到 100 之间").arg(options.quality));
    WebPConfig config;
    // WebPConfigInit fails when the linked libwebp's ABI differs from the headers'.
    if (!WebPConfigInit(&config))
        throw AppError(QStringLiteral("WebP 编码失败: libwebp 版本不符"));
    // The effort: on photo cuts, lossy method 2 (of 0-6) makes files 3 %
    // larger than libwebp's default 4 in a third of the time, and lossless
    // preset 1 (of 0-9, cwebp -z 1) files within 2 % of the default 6's in
    // a fifth of the time; more effort gains little for much time.
    if (options.lossless) {
        if (!WebPConfigLosslessPreset(&config, WEBP_LOSSLESS_PRESET))
            throw AppError(QStringLiteral("WebP 编码失败: libwebp 版本不符"));
        config.exact = 1; // colours under alpha 0 are kept, as in every cut
    } else {
        config.quality = float(options.quality);
        config.method = WEBP_LOSSY_METHOD;
    }
    Picture p;
    // use_argb 1 keeps ARGB for the lossless encoder; 0 makes the import convert to YUV for the
    // lossy one.
    p.picture.use_argb = options.lossless ? 1 : 0;
    p.picture.width = image.width();
    p.picture.height = image.height();
    // bytesPerLine is passed as the stride, since QImage rows may be padded beyond width times 4.
    if (!WebPPictureImportRGBA(&p.picture, image.constBits(), int(image.bytesPerLine())))
        throw AppError(QStringLiteral("WebP 编码失败: 内存不足"));
    // WebPMemoryWrite appends each encoded chunk to p.writer; its buffer is copied out below
    // before the destructor frees it.
    p.picture.writer = WebPMemoryWrite;
    p.picture.custom_ptr = &p.writer;
    if (!WebPEncode(&config, &p.picture))
        throw AppError(QStringLiteral("WebP 编码失败: %1").arg(webp_error_text(p.picture.error_code)));
    if (!options.icc.isEmpty())
        return with_profile(p.writer.mem, p.writer.size, options.icc);
    return QByteArray(reinterpret_cast<const char*>(p.writer.mem), int(p.writer.size));
}
