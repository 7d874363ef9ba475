#pragma once

#include <QImage>
#include <QSize>

// The resampling filter of scaled cuts: Lanczos-3, sinc(x) sinc(x / 3) for
// |x| < 3, at every scale. Enlarging, it interpolates between the source
// pixels; reducing, it is stretched by the reduction (support 3 / scale
// source pixels) so that it also averages away what the smaller image cannot
// hold. Pixel centres map to pixel centres ((i + 0.5) / scale in the
// source); near the edges only the taps inside the image count, their
// weights normalised to 1 (as ImageMagick's -filter Lanczos -resize does).
//
// Colours are weighted by alpha, so a transparent pixel's colour never
// bleeds into its neighbours: out colour = sum(w a c) / sum(w a), out alpha
// = sum(w a), clamped to [0, 1]; a pixel whose sum(w a) is below half a
// 16-bit step is (0, 0, 0, 0). Separable, in float.
constexpr const char* RESAMPLING_FILTER_NAME = "Lanczos-3";

// Scales a Format_RGBA8888 or Format_RGBA64 image (straight alpha) to
// target, in the same format. The same size returns the image unchanged
// (every sample, colours under alpha 0 too). Throws AppError: another
// format, an empty target, a target over MAX_IMAGE_PIXELS, out of memory.
QImage resample(const QImage& image, const QSize& target);
