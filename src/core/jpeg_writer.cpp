/*
 * Encodes an 8-bit RGB, RGBX or grey QImage to JPEG in memory with libjpeg. encode_jpeg checks the
 * image, its size and quality first, then hands a Compression to compress, which writes every row.
 * On a libjpeg error, compress returns false and the formatted message becomes the AppError text.
 * Compression's destructor releases libjpeg's state and the output buffer on every path out of
 * encode_jpeg.
 */
#include "jpeg_writer.h"

#include "errors.h"

#include <climits>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

// libjpeg reports errors through error_exit, which must not return; it jumps
// back to the setjmp in compress(), which holds no object with a destructor.

namespace {

// manager must stay the first member: libjpeg holds only a pointer to it, and jump_on_error casts
// that pointer back to the whole ErrorManager.
struct ErrorManager
{
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

void jump_on_error(j_common_ptr info)
{
    auto* errors = reinterpret_cast<ErrorManager*>(info->err);
    (*info->err->format_message)(info, errors->message);
    // The message is formatted into the struct before the jump, so encode_jpeg can still read it
    // after compress returns false.
    std::longjmp(errors->jump, 1);
}

struct Compression
{
    jpeg_compress_struct info{};
    ErrorManager errors{};
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    bool created = false;
    Compression() = default;
    Compression(const Compression&) = delete;
    Compression& operator=(const Compression&) = delete;
    ~Compression()
    {
        // created is set only after jpeg_create_compress, so a struct that never got that far is
        // not destroyed.
        if (created)
            jpeg_destroy_compress(&info);
        std::free(buffer);
    }
};

bool compress(Compression& c, const QImage& image, const JpegOptions& options)
{
    c.info.err = jpeg_std_error(&c.errors.manager);
    c.errors.manager.error_exit = jump_on_error;
    // setjmp returns nonzero when jump_on_error long-jumps back here from any later libjpeg call
    // in this function.
    if (setjmp(c.errors.jump))
        return false;
    jpeg_create_compress(&c.info);
    c.created = true;
    jpeg_mem_dest(&c.info, &c.buffer, &c.size);
    const bool grey = image.format() == QImage::Format_Grayscale8;
    const bool rgbx = image.format() == QImage::Format_RGBX8888;
    c.info.image_width = JDIMENSION(image.width());
    c.info.image_height = JDIMENSION(image.height());
    // RGBX uses libjpeg-turbo's extended colour space, which reads four bytes per pixel and
    // ignores the fourth.
    c.info.input_components = grey ? 1 : rgbx ? 4 : 3;
    c.info.in_color_space = grey ? JCS_GRAYSCALE : rgbx ? JCS_EXT_RGBX : JCS_RGB;
    jpeg_set_defaults(&c.info);
    jpeg_set_quality(&c.info, options.quality, TRUE);
    if (options.has_density) {
        c.info.density_unit = UINT8(options.density_unit);
        c.info.X_density = options.density_x;
        c.info.Y_density = options.density_y;
    }
    jpeg_start_compress(&c.info, TRUE);
    if (!options.icc.isEmpty())
        jpeg_write_icc_profile(&c.info, reinterpret_cast<const JOCTET*>(options.icc.constData()),
                               unsigned(options.icc.size()));
    while (c.info.next_scanline < c.info.image_height) {
        // libjpeg does not write through the row pointer.
        JSAMPROW row = const_cast<JSAMPROW>(image.constScanLine(int(c.info.next_scanline)));
        jpeg_write_scanlines(&c.info, &row, 1);
    }
    jpeg_finish_compress(&c.info);
    return true;
}

} // namespace

QString jpeg_size_refusal(const QSize& size)
{
    if (size.width() <= MAX_JPEG_SIDE && size.height() <= MAX_JPEG_SIDE)
        return {};
    return QStringLiteral("JPEG 编码失败: 图片过大 (%1x%2，JPEG 每边最多 %3 像素)")
        .arg(size.width())
        .arg(size.height())
        .arg(MAX_JPEG_SIDE);
}

QByteArray encode_jpeg(const QImage& image, const JpegOptions& options)
{
    if (image.isNull())
        throw AppError(QStringLiteral("JPEG 编码失败: 空图片"));
    if (image.format() != QImage::Format_RGB888 && image.format() != QImage::Format_RGBX8888
        && image.format() != QImage::Format_Grayscale8)
        throw AppError(QStringLiteral("JPEG 编码失败: 不是 RGB 或灰度图片"));
    const QString refusal = jpeg_size_refusal(image.size());
    if (!refusal.isEmpty())
        throw AppError(refusal);
    if (options.quality < 1 || options.quality > 100)
        throw AppError(QStringLiteral("JPEG 编码失败: 质量 %1 不在 1 到 100 之间").arg(options.quality));
    Compression c;
    if (!compress(c, image, options))
        throw AppError(QStringLiteral("JPEG 编码失败: %1").arg(QString::fromLocal8Bit(c.errors.message)));
    // Sizes above INT_MAX minus 4096 are refused, so the int cast on the next line cannot wrap.
    if (c.size > static_cast<unsigned long>(INT_MAX) - 4096)
        throw AppError(QStringLiteral("JPEG 编码失败: 图片过大"));
    // QByteArray copies the bytes; ~Compression then frees libjpeg's buffer.
    return QByteArray(reinterpret_cast<const char*>(c.buffer), int(c.size));
}
