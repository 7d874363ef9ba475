#pragma once

#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <QSize>
#include <QStringList>

class QIODevice;

// The text of every refusal of damaged image data.
extern const QString DAMAGED_IMAGE_TEXT; // "图片数据不完整或已损坏"

// Collects the warnings that reach Qt's message handler from the calling
// thread while it lives: libjpeg tells of damaged data only that way.
// Other threads' messages are not collected, so that loads may run on
// several threads at once, and every message still goes on to the handler
// installed before. Captures on one thread nest; the innermost collects.
class DecoderWarnings
{
public:
    DecoderWarnings();
    ~DecoderWarnings();
    DecoderWarnings(const DecoderWarnings&) = delete;
    DecoderWarnings& operator=(const DecoderWarnings&) = delete;

    const QStringList& messages() const { return messages_; }

private:
    static void on_message(QtMsgType type, const QMessageLogContext& context, const QString& message);

    QStringList messages_;
    DecoderWarnings* outer_;
};

// Reads one image from a device (open, with random access) by its content,
// and refuses with an AppError what the program does not open:
//   - when made: content no installed reader knows ("无法识别的图片格式"), or a
//     format other than those of is_opened_format ("不支持的图片格式 (svg)"),
//     having read only what Qt reads to tell the format (the first bytes;
//     all of an XBM, whose reader can tell no other way);
//   - in read(), before decoding: data too short for the pixels its header
//     claims (too_short_for_pixels), with DAMAGED_IMAGE_TEXT;
//   - in read(), after decoding: a failed decode, or one whose decoder
//     reported damage (is_damage_message), with DAMAGED_IMAGE_TEXT.
// Limits on the size are the caller's: size() tells it before read().
class ImageDecoder
{
public:
    explicit ImageDecoder(QIODevice* device);

    QByteArray format() const { return format_; }
    // The size the header claims for the decoded image (decoded_size);
    // invalid when the reader cannot tell.
    QSize size() const { return size_; }
    QImage::Format image_format() const { return reader_.imageFormat(); }
    // How the stored image turns upright (the EXIF orientation of a JPEG);
    // read() never applies it.
    QImageIOHandler::Transformations transformation() const { return reader_.transformation(); }

    // The first frame, as stored (no orientation applied). Qt's PNG and JPEG
    // readers decode into target when it has the size and format they would
    // make.
    QImage read(QImage target = QImage());

private:
    QImageReader reader_;
    QByteArray format_;
    QSize size_;
};
