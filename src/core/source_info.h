#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

class QIODevice;

// Profiles above this size are refused: the largest real ones (device links,
// big colour lookup tables) stay well below it, and a cut must not carry
// megabytes of what a crafted file claims.
constexpr int MAX_ICC_PROFILE_BYTES = 4 << 20;

// A pixel density, in the unit the source stated it. Aspect means the file
// gives only the pixels' aspect ratio (x : y), no physical size.
struct Resolution
{
    enum class Unit { Aspect, PerMetre, PerInch, PerCentimetre };
    Unit unit = Unit::PerMetre;
    quint32 x = 0;
    quint32 y = 0;

    bool operator==(const Resolution& o) const { return unit == o.unit && x == o.x && y == o.y; }
    bool operator!=(const Resolution& o) const { return !(*this == o); }
};

// The colour model of the source's stored pixels, which decides which ICC
// profiles fit its cuts (a grey profile cannot describe RGB pixels).
enum class ColourModel { Unknown, Grey, Colour, Cmyk };

// What a source file says about its pixels besides the pixels, read from
// its own bytes (Qt's QColorSpace drops the profiles it cannot parse, and
// never tells the resolution of a JPEG in its own units).
struct SourceInfo
{
    QByteArray format; // "png", "jpeg", "webp"; empty for the other formats
    QByteArray icc;    // a profile that passed check_icc_profile; empty for none
    std::optional<Resolution> resolution;
    ColourModel model = ColourModel::Unknown;
    bool has_alpha = false; // PNG: an alpha channel or tRNS; WebP: the alpha flag
    int png_bit_depth = 0;  // PNG only: the IHDR bit depth
    // One line for each thing that was in the file but is not carried, with
    // the reason ("源图的 ICC 配置文件已丢弃: ..."): the caller logs each once
    // as a WARNING.
    QStringList warnings;

    bool is_16_bit_png() const { return format == "png" && png_bit_depth == 16; }
};

// Reads the metadata from the start of a file (random access, at any
// position; the position is restored). Never throws for bad data: what
// cannot be read is left out, and a damaged profile becomes a warning.
// Only the chunks and segments before the image data are read.
SourceInfo read_source_info(QIODevice& device);
SourceInfo read_source_info(const QByteArray& bytes);

// Why a profile cannot be carried, or an empty text when it can: its size is
// from 132 bytes (header and tag count) to MAX_ICC_PROFILE_BYTES, the size
// in its header is its length, "acsp" stands at offset 36, and the tag table
// and every tag lie inside it.
QString check_icc_profile(const QByteArray& profile);

// The data colour space of a valid profile (header bytes 16-19): "RGB ",
// "GRAY", "CMYK", ...
QByteArray icc_colour_space(const QByteArray& profile);
