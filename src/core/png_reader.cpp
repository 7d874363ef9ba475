#include "png_reader.h"

#include "image_size.h"
#include "large_image.h"
#include "png_filters.h"

#include <QIODevice>

#include <libdeflate.h>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <cstring>
#include <memory>
#include <new>

namespace {

constexpr unsigned char SIGNATURE[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr qint64 HEADER_BYTES = 8 + 8 + 13 + 4; // signature, then IHDR's length, type, data and CRC
constexpr quint32 MAX_CHUNK_LENGTH = 0x7FFFFFFFu;

enum ColourType : unsigned char { Grey = 0, Rgb = 2, GreyAlpha = 4, Rgba = 6 };

int channels_of(unsigned char colour_type)
{
    switch (colour_type) {
    case Grey:
        return 1;
    case GreyAlpha:
        return 2;
    case Rgb:
        return 3;
    case Rgba:
        return 4;
    default:
        return 0;
    }
}

quint32 big_endian(const unsigned char* p)
{
    return quint32(p[0]) << 24 | quint32(p[1]) << 16 | quint32(p[2]) << 8 | quint32(p[3]);
}

bool is_letter(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool type_is(const unsigned char* type, const char* name)
{
    return std::memcmp(type, name, 4) == 0;
}

struct Header
{
    quint32 width = 0;
    quint32 height = 0;
    int channels = 0;
};

// The header of a file this reader takes, or channels 0.
Header plain_header(const unsigned char* bytes)
{
    Header header;
    if (std::memcmp(bytes, SIGNATURE, 8) != 0 || big_endian(bytes + 8) != 13 || !type_is(bytes + 12, "IHDR"))
        return header;
    const unsigned char* data = bytes + 16;
    const quint32 width = big_endian(data);
    const quint32 height = big_endian(data + 4);
    const unsigned char bit_depth = data[8];
    const unsigned char colour_type = data[9];
    const bool plain = bit_depth == 8 && data[10] == 0 && data[11] == 0 && data[12] == 0; // deflate, filter 0, no interlace
    if (!plain || width == 0 || height == 0 || width > MAX_CHUNK_LENGTH || height > MAX_CHUNK_LENGTH
        || qint64(width) * height > MAX_IMAGE_PIXELS)
        return header;
    header.width = width;
    header.height = height;
    header.channels = channels_of(colour_type);
    return header;
}

// A buffer each thread keeps from one file to the next, so that a batch of
// same-sized sources does not fault in fresh pages for every one. Not
// zeroed; null when memory runs out. One over KEPT_BYTES is let go after
// use.
class ScratchBuffer
{
public:
    static constexpr std::size_t KEPT_BYTES = std::size_t(64) << 20;

    unsigned char* get(std::size_t size)
    {
        if (size > capacity_) {
            data_.reset(); // the old one first, should the new one not fit beside it
            capacity_ = 0;
            data_.reset(new (std::nothrow) unsigned char[size]);
            if (data_)
                capacity_ = size;
        }
        return data_.get();
    }
    void trim()
    {
        if (capacity_ > KEPT_BYTES) {
            data_.reset();
            capacity_ = 0;
        }
    }

private:
    std::unique_ptr<unsigned char[]> data_;
    std::size_t capacity_ = 0;
};

struct TrimOnExit
{
    ScratchBuffer& buffer;
    ~TrimOnExit() { buffer.trim(); }
};

thread_local ScratchBuffer file_buffer;
thread_local ScratchBuffer data_buffer;    // the image data, when it comes in more than one IDAT
thread_local ScratchBuffer inflate_buffer; // the filtered rows

struct Decompressor
{
    libdeflate_decompressor* d = libdeflate_alloc_decompressor();
    Decompressor() = default;
    Decompressor(const Decompressor&) = delete;
    Decompressor& operator=(const Decompressor&) = delete;
    ~Decompressor() { libdeflate_free_decompressor(d); }
};

// Where the image data lies in the file: one stretch when it comes in one
// IDAT, else copied together into data_buffer.
struct ImageData
{
    const unsigned char* data = nullptr;
    std::size_t size = 0;
};

// Walks the chunks after IHDR and finds the image data. False for anything
// this reader leaves to Qt.
bool find_image_data(const unsigned char* bytes, std::size_t size, ImageData& found)
{
    if (libdeflate_crc32(0, bytes + 12, 4 + 13) != big_endian(bytes + 12 + 4 + 13))
        return false; // IHDR's
    std::size_t at = HEADER_BYTES;
    // First pass: check every chunk, and where the image data lies.
    std::size_t data_size = 0;
    std::size_t first_data = 0;
    int data_chunks = 0;
    bool data_ended = false;
    for (;;) {
        if (size - at < 12)
            return false; // cut short: no IEND
        const quint32 length = big_endian(bytes + at);
        const unsigned char* type = bytes + at + 4;
        if (length > MAX_CHUNK_LENGTH || size - at - 12 < length)
            return false;
        for (int i = 0; i < 4; ++i) {
            if (!is_letter(type[i]))
                return false;
        }
        if (libdeflate_crc32(0, type, 4 + std::size_t(length)) != big_endian(type + 4 + length))
            return false;
        const bool critical = !(type[0] & 0x20);
        if (type_is(type, "IDAT")) {
            if (data_ended)
                return false; // image data in two runs
            if (data_chunks++ == 0)
                first_data = at + 8;
            data_size += length;
        } else {
            if (data_chunks > 0)
                data_ended = true;
            if (type_is(type, "IEND")) {
                if (length != 0 || at + 12 != size || data_chunks == 0)
                    return false; // data after IEND, or no image data
                break;
            }
            // tRNS gives pixels alpha; any other critical chunk (PLTE, IHDR again, unknown) is for Qt to judge.
            if (critical || type_is(type, "tRNS"))
                return false;
        }
        at += 12 + std::size_t(length);
    }
    if (data_chunks == 1) {
        found = {bytes + first_data, data_size};
        return true;
    }
    // Second pass: gather the image data.
    unsigned char* gathered = data_buffer.get(data_size);
    if (!gathered)
        return false;
    std::size_t gathered_size = 0;
    for (at = HEADER_BYTES; at < size;) {
        const quint32 length = big_endian(bytes + at);
        if (type_is(bytes + at + 4, "IDAT")) {
            std::memcpy(gathered + gathered_size, bytes + at + 8, length);
            gathered_size += length;
        }
        at += 12 + std::size_t(length);
    }
    found = {gathered, gathered_size};
    return true;
}

// Undoes a row's filter: raw is the row as stored (after its type byte), out
// receives the samples (it may be raw itself), above holds the row before's
// samples (zeros for the first). False for an unknown filter type.
template <int Bpp>
bool unfilter_plain(unsigned char filter, const unsigned char* raw, unsigned char* out, const unsigned char* above,
                    std::size_t length)
{
    switch (filter) {
    case 0:
        if (out != raw)
            std::memcpy(out, raw, length);
        return true;
    case 1:
        for (std::size_t i = 0; i < Bpp; ++i)
            out[i] = raw[i];
        for (std::size_t i = Bpp; i < length; ++i)
            out[i] = static_cast<unsigned char>(raw[i] + out[i - Bpp]);
        return true;
    case 2:
        for (std::size_t i = 0; i < length; ++i)
            out[i] = static_cast<unsigned char>(raw[i] + above[i]);
        return true;
    case 3:
        for (std::size_t i = 0; i < Bpp; ++i)
            out[i] = static_cast<unsigned char>(raw[i] + (above[i] >> 1));
        for (std::size_t i = Bpp; i < length; ++i)
            out[i] = static_cast<unsigned char>(raw[i] + ((out[i - Bpp] + above[i]) >> 1));
        return true;
    case 4:
        for (std::size_t i = 0; i < Bpp; ++i)
            out[i] = static_cast<unsigned char>(raw[i] + above[i]); // a and c are 0: the predictor is b
        for (std::size_t i = Bpp; i < length; ++i)
            out[i] = static_cast<unsigned char>(raw[i] + paeth_predictor(out[i - Bpp], above[i], above[i - Bpp]));
        return true;
    default:
        return false;
    }
}

#ifdef __SSE2__
// Sub, Average and Paeth depend on the pixel to the left, so a pixel's
// samples are done together in one register, one pixel after the other, as
// libpng does. Pixels of 3 bytes are loaded and stored 3 bytes at a time,
// never past the row.
template <int Bpp>
__m128i load_pixel(const unsigned char* p)
{
    int v = 0;
    std::memcpy(&v, p, Bpp);
    return _mm_cvtsi32_si128(v);
}

template <int Bpp>
void store_pixel(unsigned char* p, __m128i v)
{
    const int bits = _mm_cvtsi128_si32(v);
    std::memcpy(p, &bits, Bpp);
}

inline __m128i select(__m128i mask, __m128i yes, __m128i no)
{
    return _mm_or_si128(_mm_and_si128(mask, yes), _mm_andnot_si128(mask, no));
}

inline __m128i absolute(__m128i v)
{
    return _mm_max_epi16(v, _mm_sub_epi16(_mm_setzero_si128(), v));
}

template <int Bpp>
bool unfilter(unsigned char filter, const unsigned char* raw, unsigned char* out, const unsigned char* above,
              std::size_t length)
{
    if (Bpp < 3 || (filter != 1 && filter != 3 && filter != 4))
        return unfilter_plain<Bpp>(filter, raw, out, above, length);
    const __m128i zero = _mm_setzero_si128();
    __m128i a = zero; // the pixel to the left, done
    if (filter == 1) {
        for (std::size_t i = 0; i < length; i += Bpp) {
            a = _mm_add_epi8(load_pixel<Bpp>(raw + i), a);
            store_pixel<Bpp>(out + i, a);
        }
    } else if (filter == 3) {
        const __m128i ones = _mm_set1_epi8(1);
        for (std::size_t i = 0; i < length; i += Bpp) {
            const __m128i b = load_pixel<Bpp>(above + i);
            // (a + b) >> 1: the rounded-up mean, less the half it rounded up.
            const __m128i mean = _mm_sub_epi8(_mm_avg_epu8(a, b), _mm_and_si128(_mm_xor_si128(a, b), ones));
            a = _mm_add_epi8(load_pixel<Bpp>(raw + i), mean);
            store_pixel<Bpp>(out + i, a);
        }
    } else {
        // In 16-bit lanes: p = a + b - c, and the predictor is whichever of
        // a, b, c lies nearest p, in that order on a tie.
        __m128i c = zero;
        for (std::size_t i = 0; i < length; i += Bpp) {
            const __m128i b = _mm_unpacklo_epi8(load_pixel<Bpp>(above + i), zero);
            const __m128i to_a = _mm_sub_epi16(b, c); // p - a
            const __m128i to_b = _mm_sub_epi16(a, c); // p - b
            const __m128i pa = absolute(to_a);
            const __m128i pb = absolute(to_b);
            const __m128i pc = absolute(_mm_add_epi16(to_a, to_b)); // p - c
            const __m128i nearest = _mm_min_epi16(pa, _mm_min_epi16(pb, pc));
            const __m128i predictor =
                select(_mm_cmpeq_epi16(pa, nearest), a, select(_mm_cmpeq_epi16(pb, nearest), b, c));
            const __m128i done = _mm_add_epi8(load_pixel<Bpp>(raw + i), _mm_packus_epi16(predictor, zero));
            store_pixel<Bpp>(out + i, done);
            a = _mm_unpacklo_epi8(done, zero);
            c = b;
        }
    }
    return true;
}
#else
template <int Bpp>
bool unfilter(unsigned char filter, const unsigned char* raw, unsigned char* out, const unsigned char* above,
              std::size_t length)
{
    return unfilter_plain<Bpp>(filter, raw, out, above, length);
}
#endif

template <int Channels>
void expand_row(const unsigned char* from, unsigned char* to, quint32 width)
{
    for (quint32 x = 0; x < width; ++x, from += Channels, to += 4) {
        if constexpr (Channels == 3) {
            to[0] = from[0];
            to[1] = from[1];
            to[2] = from[2];
            to[3] = 0xFF;
        } else {
            to[0] = to[1] = to[2] = from[0];
            to[3] = Channels == 2 ? from[1] : 0xFF;
        }
    }
}

// RGBA rows are undone straight into the image; the others in place in the
// inflated data, and then widened to RGBA.
template <int Channels>
bool unfilter_into(unsigned char* filtered, const Header& header, QImage& image)
{
    const std::size_t length = std::size_t(header.width) * Channels;
    std::unique_ptr<unsigned char[]> zeros(new (std::nothrow) unsigned char[length]());
    if (!zeros)
        return false;
    const unsigned char* above = zeros.get();
    for (quint32 y = 0; y < header.height; ++y) {
        const unsigned char* row = filtered + std::size_t(y) * (length + 1);
        unsigned char* line = image.scanLine(int(y));
        unsigned char* out = Channels == 4 ? line : filtered + std::size_t(y) * (length + 1) + 1;
        if (!unfilter<Channels>(row[0], row + 1, out, above, length))
            return false;
        if constexpr (Channels != 4)
            expand_row<Channels>(out, line, header.width);
        above = out;
    }
    return true;
}

bool unfilter_into(unsigned char* filtered, const Header& header, QImage& image)
{
    switch (header.channels) {
    case 1:
        return unfilter_into<1>(filtered, header, image);
    case 2:
        return unfilter_into<2>(filtered, header, image);
    case 3:
        return unfilter_into<3>(filtered, header, image);
    default:
        return unfilter_into<4>(filtered, header, image);
    }
}

QImage decode(const unsigned char* bytes, std::size_t size, const Header& header)
{
    ImageData data;
    if (!find_image_data(bytes, size, data))
        return {};
    const std::size_t filtered_size = (std::size_t(header.width) * header.channels + 1) * header.height;
    unsigned char* filtered = inflate_buffer.get(filtered_size);
    Decompressor decompressor;
    if (!filtered || !decompressor.d)
        return {};
    std::size_t used = 0;
    // The exact size: libdeflate then refuses both too much and too little image data.
    if (libdeflate_zlib_decompress_ex(decompressor.d, data.data, data.size, filtered, filtered_size, &used, nullptr)
            != LIBDEFLATE_SUCCESS
        || used != data.size)
        return {};
    QImage image = large_image(QSize(int(header.width), int(header.height)), QImage::Format_RGBA8888);
    if (image.isNull() || !unfilter_into(filtered, header, image))
        return {};
    return image;
}

} // namespace

QImage read_plain_png(QIODevice& device)
{
    unsigned char start[HEADER_BYTES];
    if (device.peek(reinterpret_cast<char*>(start), HEADER_BYTES) != HEADER_BYTES)
        return {};
    const Header header = plain_header(start);
    if (header.channels == 0)
        return {};
    const qint64 size = device.size();
    const qint64 pixel_bytes = (qint64(header.width) * header.channels + 1) * header.height;
    // Deflate never grows data by much: a file far larger than its pixels holds something else.
    if (size < HEADER_BYTES + 12 || size > pixel_bytes + pixel_bytes / 8 + (qint64(1) << 20))
        return {};
    const TrimOnExit trims[] = {{file_buffer}, {data_buffer}, {inflate_buffer}};
    (void)trims;
    unsigned char* bytes = file_buffer.get(std::size_t(size));
    if (!bytes)
        return {};
    const qint64 position = device.pos();
    QImage image;
    if (device.read(reinterpret_cast<char*>(bytes), size) == size)
        image = decode(bytes, std::size_t(size), header);
    if (image.isNull())
        device.seek(position);
    return image;
}
