#include "image_decoder.h"

#include "errors.h"
#include "image_formats.h"

#include <QIODevice>

#include <atomic>
#include <cstdio>
#include <mutex>

const QString DAMAGED_IMAGE_TEXT = QStringLiteral("图片数据不完整或已损坏");

namespace {

thread_local DecoderWarnings* current_capture = nullptr;
// Every message goes on to the handler that was installed before ours.
std::atomic<QtMessageHandler> previous_handler{nullptr};

QString read_failure_text(const QImageReader& reader)
{
    switch (reader.error()) {
    case QImageReader::UnsupportedFormatError:
        return QStringLiteral("无法识别的图片格式");
    case QImageReader::FileNotFoundError:
        return QStringLiteral("文件不存在");
    case QImageReader::DeviceError:
        return QStringLiteral("无法读取文件: %1").arg(reader.errorString());
    case QImageReader::InvalidDataError:
        return DAMAGED_IMAGE_TEXT;
    default:
        return QStringLiteral("图片解码失败: %1").arg(reader.errorString());
    }
}

} // namespace

void DecoderWarnings::on_message(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtWarningMsg && current_capture)
        current_capture->messages_.append(message);
    if (const QtMessageHandler previous = previous_handler.load()) {
        previous(type, context, message);
    } else { // only while the handler is being installed
        const QByteArray line = qFormatLogMessage(type, context, message).toLocal8Bit();
        std::fprintf(stderr, "%s\n", line.constData());
    }
}

DecoderWarnings::DecoderWarnings()
    : outer_(current_capture)
{
    // Installed once for the process: installed again, it could come after
    // a handler that passes messages on to it, and the two would call each
    // other for ever.
    static std::once_flag installed;
    std::call_once(installed, [] { previous_handler.store(qInstallMessageHandler(on_message)); });
    current_capture = this;
}

DecoderWarnings::~DecoderWarnings()
{
    current_capture = outer_;
}

ImageDecoder::ImageDecoder(QIODevice* device)
    : reader_(device)
{
    reader_.setDecideFormatFromContent(true);
    reader_.setAutoTransform(false);
    // Telling the format reads only a few bytes; the size would already be
    // a parse (of a whole SVG document).
    format_ = reader_.format().toLower();
    if (format_.isEmpty())
        throw AppError(QStringLiteral("无法识别的图片格式"));
    if (!is_opened_format(format_))
        throw AppError(QStringLiteral("不支持的图片格式 (%1)").arg(QString::fromLatin1(format_)));
    if (!reader_.canRead())
        throw AppError(read_failure_text(reader_));
    size_ = decoded_size(format_, *device, reader_.size());
}

QImage ImageDecoder::read(QImage target)
{
    if (too_short_for_pixels(format_, *reader_.device(), size_))
        throw AppError(DAMAGED_IMAGE_TEXT);
    DecoderWarnings warnings;
    if (!reader_.read(&target) || target.isNull())
        throw AppError(read_failure_text(reader_));
    for (const QString& message : warnings.messages()) {
        if (is_damage_message(message))
            throw AppError(DAMAGED_IMAGE_TEXT);
    }
    return target;
}
