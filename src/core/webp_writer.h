#pragma once

#include <QByteArray>
#include <QImage>

// WebP's largest side.
constexpr int MAX_WEBP_SIDE = 16383;

struct WebpOptions
{
    bool lossless = false;
    int quality = 90; // 1-100, lossy only; lossless uses libwebp's default effort
    QByteArray icc;   // an ICCP chunk (extended format) when not empty
};

// Encodes a Format_RGBA8888 image (straight alpha, kept) as WebP in memory
// with libwebp, and adds the profile with libwebpmux. Lossless keeps every
// sample, colours under alpha 0 too. Throws AppError.
QByteArray encode_webp(const QImage& image, const WebpOptions& options);
