#pragma once

#include <QByteArray>
#include <QImage>

#include <QtGlobal>

#include <cstddef>
#include <vector>

struct libdeflate_compressor;

// On photos, libdeflate's level 6 takes about a fifth of the time of Qt's
// writer (zlib's level 6) for files about 2 % larger; higher levels gain
// nothing there, lower ones are faster and a little larger.
constexpr int DEFAULT_PNG_COMPRESSION_LEVEL = 6;

// libdeflate's levels, all of which the encoder takes.
constexpr int MIN_PNG_COMPRESSION_LEVEL = 0;
constexpr int MAX_PNG_COMPRESSION_LEVEL = 12;

// The PNG row filters, by their type byte.
enum class PngFilter : unsigned char { None = 0, Sub = 1, Up = 2, Average = 3, Paeth = 4 };

// The samples a 16-bit PNG stores of each RGBA64 pixel (colour types 6, 2,
// 4 and 0); an 8-bit PNG always stores RGBA.
enum class PngChannels { Rgba, Rgb, GreyAlpha, Grey };

// The ancillary chunks a PNG may carry: iCCP (the profile compressed, under
// the name "ICC profile") and pHYs, both before the image data.
struct PngPhys
{
    quint32 x = 0; // pixels per unit, 1 to 2^31 - 1
    quint32 y = 0;
    bool per_metre = true; // else the aspect ratio only
};
struct PngExtras
{
    QByteArray icc;
    bool has_phys = false;
    PngPhys phys;
};

// Writes RGBA rasters as PNG files held in memory: signature, IHDR (no
// interlace), then the extras asked for, one IDAT, IEND. Format_RGBA8888
// becomes colour type 6 at bit depth 8; Format_RGBA64 becomes bit depth 16
// with the channels asked for. Each row gets the filter libpng would pick
// by default (the smallest sum of the filtered bytes read as signed
// values), and libdeflate makes the zlib stream.
//
// An encoder keeps its compressor and scratch rows from one image to the
// next; it is not shared between threads, but each thread may have its own.
class PngEncoder
{
public:
    explicit PngEncoder(int compression_level = DEFAULT_PNG_COMPRESSION_LEVEL);
    ~PngEncoder();
    PngEncoder(const PngEncoder&) = delete;
    PngEncoder& operator=(const PngEncoder&) = delete;

    int level() const { return level_; }

    // image must be Format_RGBA8888 (straight alpha: colours under alpha 0
    // are kept). Throws AppError.
    QByteArray encode(const QImage& image);
    // The same for Format_RGBA64 too, with extras. Channels other than Rgba
    // need an RGBA64 image; dropped channels are not looked at (the caller
    // knows the alpha is opaque, or the pixels grey). Throws AppError.
    QByteArray encode(const QImage& image, const PngExtras& extras, PngChannels channels = PngChannels::Rgba);

private:
    libdeflate_compressor* compressor();

    int level_;
    libdeflate_compressor* compressor_ = nullptr;
    std::vector<unsigned char> filtered_;   // the filtered rows, each led by its filter type
    std::vector<unsigned char> candidates_; // one trial row per filter
    std::vector<unsigned char> samples_;    // two big-endian 16-bit rows: this one and the one above
};
