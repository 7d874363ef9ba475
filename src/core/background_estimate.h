#pragma once

#include <QImage>

#include <array>
#include <atomic>
#include <vector>

// The background of an opaque RGBA8888 raster, for region detection and for
// trimming cuts.
//
// Flat: a digital picture's background is one exact colour, the most
// frequent among its outermost pixels; every pixel is compared with it.
//
// Textured: on a scan, paper texture and sensor noise make neighbouring
// pixels differ, JPEG adds its own, a lid that does not quite close casts a
// soft shadow along one side, and dust lies everywhere. Then the colour is
// estimated per block of S x S pixels (S about a 160th of the longer side,
// at least 8): a block counts as background when it is as smooth as the
// blocks along the image's edge (their median spread), its colour is that of
// the edge blocks (their per-channel median) or darker by up to 90 levels
// with the same hue (a shadow), never more than a few levels lighter (a
// photo's white border is lighter than the lid), and it is joined to the
// edge through such blocks (so a grey sky inside a photo is not taken).
// The other blocks take the mean of their background neighbours, layer by
// layer from the background inward. A pixel's background colour is the
// bilinear blend of the four nearest block centres.
struct BackgroundEstimate
{
    bool textured = false;
    quint32 colour = 0; // 0xRRGGBBAA: the exact border colour (flat), the edge blocks' median (textured)
    float noise = 0;    // textured: the median spread (sd of luma) of the background blocks
    int block = 0;      // textured: S
    int columns = 0;
    int rows = 0;
    std::vector<float> map; // textured: R, G, B, A per block, row by row

    // The background colour at a point of the raster (pixel units).
    std::array<float, 4> at(double x, double y) const;
};

// The background colour of whole rows, for a pass over the raster from top
// to bottom: each row of block centres is blended across once, and a pixel
// row is the blend of the two around it (weights in 1/256).
class BackgroundRows
{
public:
    BackgroundRows(const BackgroundEstimate& estimate, int width);
    // The colour under pixels (0..width-1, y), as RGBA bytes (4 x width).
    void row(int y, uchar* out);
    // The same as two rows of bytes and the weight of the second in 1/256:
    // the colour of byte i is a[i] + (((b[i] - a[i]) * weight + 128) >> 8).
    // Textured estimates only.
    void blend_of(int y, const uchar** a, const uchar** b, int* weight);

private:
    const uchar* block_row(int j);

    const BackgroundEstimate& estimate_;
    int width_;
    int cached_[2] = {-1, -1};       // which block rows lines_ hold
    std::vector<uchar> lines_[2];    // those rows blended across, RGBA bytes
};

// Whether the raster's edge is textured: no exact value makes up half of the
// outermost pixels, yet on three sides at least (a shadow may darken the
// fourth) seven in ten of them are within 24 levels, in every channel, of
// the per-channel median of them all. A flat colour stays one value through
// JPEG; the lid of a scan, however smooth, does not; a mix of unrelated
// colours is not one background.
bool border_is_textured(const QImage& rgba);

// The estimate for rgba (RGBA8888), whose most frequent border value is
// border_colour. Flat when the border is not textured, or the raster is
// smaller than four blocks either way. Reads *cancel between rows; a
// cancelled estimate is flat.
BackgroundEstimate estimate_background(const QImage& rgba, quint32 border_colour,
                                       const std::atomic<bool>* cancel = nullptr);
