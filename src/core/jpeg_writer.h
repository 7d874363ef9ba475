#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>
#include <QtGlobal>

// JPEG's largest side.
constexpr int MAX_JPEG_SIDE = 65500;

struct JpegOptions
{
    int quality = 90; // 1-100, libjpeg's scale
    QByteArray icc;   // written as APP2 ICC_PROFILE segments when not empty
    // The JFIF density: unit 0 (aspect ratio only), 1 (dots per inch) or 2
    // (dots per centimetre), and the two values, 1-65535. Without it, JFIF's
    // default: unit 0, 1 : 1.
    bool has_density = false;
    int density_unit = 0;
    quint16 density_x = 1;
    quint16 density_y = 1;
};

// Why an image of this size cannot be a JPEG, or an empty text.
QString jpeg_size_refusal(const QSize& size);

// Encodes a Format_RGB888 or Format_RGBX8888 (the fourth byte skipped, so
// that a cut needs no conversion; YCbCr, 4:2:0, as libjpeg does by default)
// or Format_Grayscale8 image as a baseline JPEG held in memory, with
// libjpeg-turbo.
// Throws AppError with libjpeg's reason.
QByteArray encode_jpeg(const QImage& image, const JpegOptions& options);
