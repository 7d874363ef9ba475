#pragma once

#include <QByteArray>
#include <QImage>

#include <cstddef>
#include <vector>

struct libdeflate_compressor;

// On photos, libdeflate's level 6 takes about a fifth of the time of Qt's
// writer (zlib's level 6) for files about 2 % larger; higher levels gain
// nothing there, lower ones are faster and a little larger.
constexpr int DEFAULT_PNG_COMPRESSION_LEVEL = 6;

// The PNG row filters, by their type byte.
enum class PngFilter : unsigned char { None = 0, Sub = 1, Up = 2, Average = 3, Paeth = 4 };

// Writes 8-bit RGBA rasters as PNG files held in memory: signature, IHDR
// (colour type 6, bit depth 8, no interlace), one IDAT, IEND. Each row gets
// the filter libpng would pick by default (the smallest sum of the filtered
// bytes read as signed values), and libdeflate makes the zlib stream.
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

    // image must be Format_RGBA8888 (straight alpha: colours under alpha 0
    // are kept). Throws AppError.
    QByteArray encode(const QImage& image);

private:
    int level_;
    libdeflate_compressor* compressor_ = nullptr;
    std::vector<unsigned char> filtered_;   // the filtered rows, each led by its filter type
    std::vector<unsigned char> candidates_; // one trial row per filter
};
