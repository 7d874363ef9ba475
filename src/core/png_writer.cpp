#include "png_writer.h"

#include "errors.h"
#include "png_filters.h"

#include <libdeflate.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>

namespace {

using uchar = unsigned char;

constexpr uchar PNG_SIGNATURE[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr std::size_t IHDR_LENGTH = 13;
constexpr std::size_t CHUNK_OVERHEAD = 12; // length, type, CRC
// A chunk's length field is a 31-bit number.
constexpr std::size_t MAX_CHUNK_LENGTH = 0x7FFFFFFFu;
constexpr char ICC_PROFILE_NAME[] = "ICC profile";
// What a QByteArray can hold, with room for its header.
constexpr std::size_t MAX_FILE_BYTES = std::size_t(INT_MAX) - 4096;
constexpr int FILTER_COUNT = 5;

// libpng's measure of how well a filtered row will compress: its bytes read
// as signed values, absolute values summed. Blocks keep the inner sum in 32
// bits, which lets the compiler vectorise it.
std::uint64_t signed_magnitude(const uchar* p, std::size_t n)
{
    constexpr std::size_t BLOCK = std::size_t(1) << 24; // 2^24 * 128 < 2^32
    std::uint64_t total = 0;
    for (std::size_t start = 0; start < n; start += BLOCK) {
        const std::size_t end = std::min(n, start + BLOCK);
        std::uint32_t sum = 0;
        for (std::size_t i = start; i < end; ++i) {
            const int v = static_cast<signed char>(p[i]);
            sum += static_cast<std::uint32_t>(v < 0 ? -v : v);
        }
        total += sum;
    }
    return total;
}

// The filters of the PNG standard, with a = the byte one pixel to the left,
// b = the byte above, c = the byte above and to the left (0 outside the row).
// BPP, the bytes of one pixel, is a constant so that the loops vectorise.
template <std::size_t BPP>
void filter_sub(const uchar* row, std::size_t n, uchar* out)
{
    for (std::size_t i = 0; i < BPP; ++i)
        out[i] = row[i];
    for (std::size_t i = BPP; i < n; ++i)
        out[i] = uchar(row[i] - row[i - BPP]);
}

void filter_up(const uchar* row, const uchar* prior, std::size_t n, uchar* out)
{
    for (std::size_t i = 0; i < n; ++i)
        out[i] = uchar(row[i] - prior[i]);
}

template <std::size_t BPP>
void filter_average(const uchar* row, const uchar* prior, std::size_t n, uchar* out)
{
    for (std::size_t i = 0; i < BPP; ++i)
        out[i] = uchar(row[i] - (prior[i] >> 1));
    for (std::size_t i = BPP; i < n; ++i)
        out[i] = uchar(row[i] - ((unsigned(row[i - BPP]) + prior[i]) >> 1));
}

template <std::size_t BPP>
void filter_paeth(const uchar* row, const uchar* prior, std::size_t n, uchar* out)
{
    // In the first pixel a = c = 0, so the predictor is b.
    for (std::size_t i = 0; i < BPP; ++i)
        out[i] = uchar(row[i] - prior[i]);
    for (std::size_t i = BPP; i < n; ++i) {
        out[i] = uchar(row[i] - paeth_predictor(row[i - BPP], prior[i], prior[i - BPP]));
    }
}

// Filters one row into out (1 + n bytes: the type, then the filtered bytes).
// Ties go to the earlier filter, as in libpng.
template <std::size_t BPP>
void filter_row(const uchar* row, const uchar* prior, std::size_t n, uchar* out, uchar* trials)
{
    uchar* const trial[FILTER_COUNT - 1] = {trials, trials + n, trials + 2 * n, trials + 3 * n};
    filter_sub<BPP>(row, n, trial[0]);
    filter_up(row, prior, n, trial[1]);
    filter_average<BPP>(row, prior, n, trial[2]);
    filter_paeth<BPP>(row, prior, n, trial[3]);

    int best = 0;
    std::uint64_t best_sum = signed_magnitude(row, n);
    for (int k = 1; k < FILTER_COUNT; ++k) {
        const std::uint64_t sum = signed_magnitude(trial[k - 1], n);
        if (sum < best_sum) {
            best = k;
            best_sum = sum;
        }
    }
    out[0] = uchar(best);
    std::memcpy(out + 1, best == 0 ? row : trial[best - 1], n);
}

using RowFilter = void (*)(const uchar*, const uchar*, std::size_t, uchar*, uchar*);

RowFilter row_filter_for(std::size_t bytes_per_pixel)
{
    switch (bytes_per_pixel) {
    case 2:
        return filter_row<2>;
    case 6:
        return filter_row<6>;
    case 8:
        return filter_row<8>;
    default:
        return filter_row<4>;
    }
}

struct Layout
{
    int channels;
    uchar colour_type;
};

Layout layout_of(PngChannels channels)
{
    switch (channels) {
    case PngChannels::Rgb:
        return {3, 2};
    case PngChannels::GreyAlpha:
        return {2, 4};
    case PngChannels::Grey:
        return {1, 0};
    case PngChannels::Rgba:
        break;
    }
    return {4, 6};
}

// One RGBA64 row as the big-endian samples of the chosen channels.
void pack_row16(const quint16* pixels, std::size_t width, PngChannels channels, uchar* out)
{
    const auto put = [&out](quint16 v) {
        *out++ = uchar(v >> 8);
        *out++ = uchar(v);
    };
    for (std::size_t x = 0; x < width; ++x) {
        const quint16* p = pixels + 4 * x;
        switch (channels) {
        case PngChannels::Rgba:
            put(p[0]), put(p[1]), put(p[2]), put(p[3]);
            break;
        case PngChannels::Rgb:
            put(p[0]), put(p[1]), put(p[2]);
            break;
        case PngChannels::GreyAlpha:
            put(p[0]), put(p[3]);
            break;
        case PngChannels::Grey:
            put(p[0]);
            break;
        }
    }
}

void put_u32(uchar* at, std::uint32_t v)
{
    at[0] = uchar(v >> 24);
    at[1] = uchar(v >> 16);
    at[2] = uchar(v >> 8);
    at[3] = uchar(v);
}

// GCC 12 takes QByteArray::data() for a pointer into Qt's array header
// (24 bytes) and flags every write into the file being built.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wstringop-overflow"
#endif

// Writes one chunk at `at` and returns the position after it. Without data,
// the chunk's data must already be at at + 8.
uchar* put_chunk(uchar* at, const char (&type)[5], const uchar* data, std::size_t length)
{
    put_u32(at, std::uint32_t(length));
    std::memcpy(at + 4, type, 4);
    if (data)
        std::memcpy(at + 8, data, length);
    // The CRC covers the type and the data.
    const std::uint32_t crc = libdeflate_crc32(0, at + 4, length + 4);
    put_u32(at + 8 + length, crc);
    return at + CHUNK_OVERHEAD + length;
}

} // namespace

PngEncoder::PngEncoder(int compression_level)
    : level_(compression_level)
{
}

PngEncoder::~PngEncoder()
{
    if (compressor_)
        libdeflate_free_compressor(compressor_);
}

libdeflate_compressor* PngEncoder::compressor()
{
    if (!compressor_) {
        compressor_ = libdeflate_alloc_compressor(level_);
        if (!compressor_)
            throw AppError(QStringLiteral("PNG 编码失败: 无法创建压缩器 (级别 %1)").arg(level_));
    }
    return compressor_;
}

QByteArray PngEncoder::encode(const QImage& image)
{
    return encode(image, PngExtras());
}

QByteArray PngEncoder::encode(const QImage& image, const PngExtras& extras, PngChannels channels)
{
    if (image.isNull())
        throw AppError(QStringLiteral("PNG 编码失败: 空图片"));
    const bool deep = image.format() == QImage::Format_RGBA64;
    if (image.format() != QImage::Format_RGBA8888 && !deep)
        throw AppError(QStringLiteral("PNG 编码失败: 不是 RGBA 图片"));
    if (!deep && channels != PngChannels::Rgba)
        throw AppError(QStringLiteral("PNG 编码失败: 8 位图片只写 RGBA"));
    if (extras.has_phys
        && (extras.phys.x == 0 || extras.phys.y == 0 || extras.phys.x > MAX_CHUNK_LENGTH
            || extras.phys.y > MAX_CHUNK_LENGTH))
        throw AppError(QStringLiteral("PNG 编码失败: pHYs 取值无效"));
    libdeflate_compressor* const deflater = compressor();
    const Layout layout = layout_of(channels);
    const std::size_t bytes_per_pixel = std::size_t(layout.channels) * (deep ? 2 : 1);
    const RowFilter filter_row = row_filter_for(bytes_per_pixel);
    const std::size_t width = std::size_t(image.width());
    const std::size_t height = std::size_t(image.height());
    const std::size_t row_bytes = bytes_per_pixel * width;
    const std::size_t filtered_size = height * (row_bytes + 1);

    filtered_.resize(filtered_size);
    candidates_.resize((FILTER_COUNT - 1) * row_bytes);
    if (deep)
        samples_.resize(2 * row_bytes);
    const std::vector<uchar> zero_row(row_bytes, 0);
    const uchar* prior = zero_row.data();
    for (std::size_t y = 0; y < height; ++y) {
        const uchar* row = image.constScanLine(int(y));
        if (deep) {
            uchar* packed = samples_.data() + (y % 2) * row_bytes;
            pack_row16(reinterpret_cast<const quint16*>(row), width, channels, packed);
            row = packed;
        }
        filter_row(row, prior, row_bytes, filtered_.data() + y * (row_bytes + 1), candidates_.data());
        prior = row;
    }

    uchar ihdr[IHDR_LENGTH] = {};
    put_u32(ihdr, std::uint32_t(width));
    put_u32(ihdr + 4, std::uint32_t(height));
    ihdr[8] = deep ? 16 : 8; // bits per sample
    ihdr[9] = layout.colour_type;
    ihdr[10] = 0; // deflate
    ihdr[11] = 0; // adaptive filtering
    ihdr[12] = 0; // no interlace

    // iCCP: the name, a NUL, compression method 0, the zlib stream.
    std::vector<uchar> iccp;
    if (!extras.icc.isEmpty()) {
        const std::size_t name_bytes = sizeof ICC_PROFILE_NAME; // with its NUL
        const std::size_t icc_bound =
            libdeflate_zlib_compress_bound(deflater, std::size_t(extras.icc.size()));
        iccp.resize(name_bytes + 1 + icc_bound);
        std::memcpy(iccp.data(), ICC_PROFILE_NAME, name_bytes);
        iccp[name_bytes] = 0;
        const std::size_t packed = libdeflate_zlib_compress(deflater, extras.icc.constData(),
                                                            std::size_t(extras.icc.size()),
                                                            iccp.data() + name_bytes + 1, icc_bound);
        if (packed == 0)
            throw AppError(QStringLiteral("PNG 编码失败: 压缩失败"));
        iccp.resize(name_bytes + 1 + packed);
    }
    uchar phys[9] = {};
    if (extras.has_phys) {
        put_u32(phys, extras.phys.x);
        put_u32(phys + 4, extras.phys.y);
        phys[8] = extras.phys.per_metre ? 1 : 0;
    }
    const std::size_t extra_bytes =
        (iccp.empty() ? 0 : CHUNK_OVERHEAD + iccp.size()) + (extras.has_phys ? CHUNK_OVERHEAD + sizeof phys : 0);

    // The zlib stream goes straight to its place in the file, which is then
    // cut to the length it took.
    const std::size_t head = sizeof PNG_SIGNATURE + CHUNK_OVERHEAD + IHDR_LENGTH + extra_bytes + 8;
    const std::size_t bound = libdeflate_zlib_compress_bound(deflater, filtered_size);
    const std::size_t capacity = head + bound + 4 + CHUNK_OVERHEAD;
    if (capacity > MAX_FILE_BYTES || bound > MAX_CHUNK_LENGTH || iccp.size() > MAX_CHUNK_LENGTH)
        throw AppError(QStringLiteral("PNG 编码失败: 图片过大 (%1x%2)").arg(width).arg(height));
    QByteArray png(int(capacity), Qt::Uninitialized);
    uchar* const start = reinterpret_cast<uchar*>(png.data());
    const std::size_t deflated_size =
        libdeflate_zlib_compress(deflater, filtered_.data(), filtered_size, start + head, bound);
    if (deflated_size == 0)
        throw AppError(QStringLiteral("PNG 编码失败: 压缩失败"));

    uchar* at = start;
    std::memcpy(at, PNG_SIGNATURE, sizeof PNG_SIGNATURE);
    at += sizeof PNG_SIGNATURE;
    at = put_chunk(at, "IHDR", ihdr, IHDR_LENGTH);
    if (!iccp.empty())
        at = put_chunk(at, "iCCP", iccp.data(), iccp.size());
    if (extras.has_phys)
        at = put_chunk(at, "pHYs", phys, sizeof phys);
    at = put_chunk(at, "IDAT", nullptr, deflated_size); // the data is in place already
    at = put_chunk(at, "IEND", nullptr, 0);
    png.resize(int(at - start));
    png.squeeze();
    return png;
}
