#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

// WebP's largest side.
constexpr int MAX_WEBP_SIDE = 16383;

struct WebpOptions
{
    bool lossless = false;
    int quality = 90; // 1-100, lossy only
    QByteArray icc;   // an ICCP chunk (extended format) when not empty
};

// Why an image of this size cannot be a WebP, or an empty text.
QString webp_size_refusal(const QSize& size);

// Encodes a Format_RGBA8888 image (straight alpha, kept) as WebP in memory
// with libwebp, and adds the profile with libwebpmux. Lossless keeps every
// sample, colours under alpha 0 too. The effort is fixed (lossy method 2,
// lossless preset 1: see webp_writer.cpp). Throws AppError.
QByteArray encode_webp(const QImage& image, const WebpOptions& options);
