#pragma once

#include <QImage>
#include <QRectF>

// The upright cut of a turned selection.
//
// The output has the size of the box the export cuts for the region (the
// truncated x, y, width and height of crop_box()). Output pixel (p, q) stands
// for the point (x + p + 0.5, y + q + 0.5) of that box, turned by degrees
// about the region's centre (region.center(), before truncation); the pixel
// is sampled there from the raster. Pixel (i, j) of the raster covers
// [i, i + 1) x [j, j + 1), so its value sits at its centre (i + 0.5, j + 0.5).
//
// Sampling is bilinear: the four pixels whose centres surround the point are
// weighted by (1 - fx)(1 - fy), fx(1 - fy), (1 - fx)fy and fx fy. Beyond the
// raster's edges every pixel is (0, 0, 0, 0), so a point wholly outside comes
// out transparent black and the edge fades over half a pixel. Alpha is
// straight: the weighted alpha is the output's alpha, and the colour is the
// average of the colours weighted by weight x alpha, so a transparent pixel
// lends no colour to its neighbours. Only where every weighted alpha is 0 is
// the colour the plain weighted average of the stored colours (which alpha 0
// hides anyway). Values are rounded to nearest.
//
// An angle of exactly 0 copies the box as the plain cut does, byte for byte.
// The raster is RGBA8888 or RGBA64 (16 bits per channel, which the output
// then keeps); any other format is converted to RGBA8888 over the part read.
// The shape's mask is the caller's, applied afterwards as for a plain cut.
//
// Throws AppError for an angle outside -45..45 or not finite, a region that
// crop_box() refuses, a cut above MAX_IMAGE_PIXELS, a null raster or too
// little memory.
QImage straightened_cut(const QImage& raster, const QRectF& region, double degrees);
