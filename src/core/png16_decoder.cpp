/*
 * Decodes a 16-bit PNG with libpng into an RGBA64 QImage in two stages. The header is read first,
 * so that the bit depth and size can be refused before the raster is allocated. libpng is then set
 * to widen every colour type to four 16-bit samples and writes the rows straight into the image's
 * scan lines. ReadState holds the libpng structs that both stages share. An error inside libpng
 * jumps back to the setjmp of whichever stage is running, and that stage returns false.
 */
#include "png16_decoder.h"

#include "errors.h"
#include "image_decoder.h"
#include "image_size.h"
#include "regular_file.h"

#include <QFile>
#include <QIODevice>

#include <png.h>

#include <csetjmp>
#include <cstring>
#include <vector>

// libpng reports errors by longjmp: the functions that call setjmp below
// hold no object with a destructor, so that a jump skips none.

namespace {

struct ReadState
{
    QIODevice* device = nullptr;
    png_structp png = nullptr;
    png_infop info = nullptr;
    ReadState() = default;
    ReadState(const ReadState&) = delete;
    ReadState& operator=(const ReadState&) = delete;
    // Runs on every exit from decode_png16, the throws included, so the structs are freed
    // whichever step fails.
    ~ReadState() { png_destroy_read_struct(&png, &info, nullptr); }
};

struct Header
{
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int bit_depth = 0;
    int colour_type = 0;
};

void read_from_device(png_structp png, png_bytep data, png_size_t length)
{
    auto* device = static_cast<QIODevice*>(png_get_io_ptr(png));
    // A short read, at end of file or on a device error, raises png_error and so jumps back to the
    // running stage.
    if (device->read(reinterpret_cast<char*>(data), qint64(length)) != qint64(length))
        png_error(png, "short read");
}

void ignore_warning(png_structp, png_const_charp) {}

// Damage has one text for the user; libpng's own would go to stderr.
[[noreturn]] void jump_on_error(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

bool read_header(ReadState& state, Header& header)
{
    if (setjmp(png_jmpbuf(state.png)))
        return false;
    png_set_read_fn(state.png, state.device, read_from_device);
    png_read_info(state.png, state.info);
    png_get_IHDR(state.png, state.info, &header.width, &header.height, &header.bit_depth, &header.colour_type,
                 nullptr, nullptr, nullptr);
    return true;
}

bool read_pixels(ReadState& state, const Header& header, png_bytepp rows)
{
    if (setjmp(png_jmpbuf(state.png)))
        return false;
    // With tRNS, the expansion already supplies an alpha sample. Adding filler as well would give
    // five samples per pixel.
    const bool has_trns = png_get_valid(state.png, state.info, PNG_INFO_tRNS) != 0;
    if (has_trns)
        png_set_tRNS_to_alpha(state.png);
    if (!(header.colour_type & PNG_COLOR_MASK_COLOR))
        png_set_gray_to_rgb(state.png);
    if (!(header.colour_type & PNG_COLOR_MASK_ALPHA) && !has_trns)
        png_set_add_alpha(state.png, 0xFFFF, PNG_FILLER_AFTER);
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
    png_set_swap(state.png); // PNG's samples are big-endian, RGBA64's native
#endif
    // Makes png_read_image run every pass, so an interlaced image ends up complete in the rows.
    png_set_interlace_handling(state.png);
    png_read_update_info(state.png, state.info);
    // Each pixel must now be 4 samples of 2 bytes, matching an RGBA64 scan line: width 100 gives
    // 800 bytes. Any other size would not fit the rows.
    if (png_get_rowbytes(state.png, state.info) != png_size_t(8) * header.width)
        return false;
    png_read_image(state.png, rows);
    return true;
}

} // namespace

QImage decode_png16(QIODevice& device)
{
    ReadState state;
    state.device = &device;
    state.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, jump_on_error, ignore_warning);
    if (state.png)
        state.info = png_create_info_struct(state.png);
    if (!state.png || !state.info)
        throw std::bad_alloc();
    Header header;
    if (!read_header(state, header))
        throw AppError(DAMAGED_IMAGE_TEXT);
    if (header.bit_depth != 16)
        throw AppError(QStringLiteral("不是 16 位 PNG 图片 (位深 %1)").arg(header.bit_depth));
    // The product is taken in 64 bits: 70000 x 70000 = 4.9e9 would overflow 32.
    if (qint64(header.width) * header.height > MAX_IMAGE_PIXELS)
        throw AppError(QStringLiteral("图片尺寸过大 (%1x%2)").arg(header.width).arg(header.height));
    QImage image(int(header.width), int(header.height), QImage::Format_RGBA64);
    if (image.isNull())
        throw AppError(QStringLiteral("内存不足 (%1x%2)").arg(header.width).arg(header.height));
    // The vector lives here, not in read_pixels, because that function calls setjmp and must hold
    // no object with a destructor.
    std::vector<png_bytep> rows(header.height);
    for (png_uint_32 y = 0; y < header.height; ++y)
        rows[y] = image.scanLine(int(y));
    if (!read_pixels(state, header, rows.data()))
        throw AppError(DAMAGED_IMAGE_TEXT);
    return image;
}

QImage decode_png16_file(const QString& path)
{
    QFile file;
    open_regular_file_or_throw(file, path);
    return decode_png16(file);
}
