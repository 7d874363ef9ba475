#include "image_processor.h"

#include "atomic_file.h"
#include "config.h"
#include "errors.h"
#include "image_decoder.h"
#include "large_image.h"
#include "logging.h"
#include "png_writer.h"
#include "regular_file.h"
#include "shape_item.h"
#include "worker_pool.h"

#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLocale>
#include <QMimeData>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace {


QString size_text(qint64 w, qint64 h)
{
    return QStringLiteral("%1x%2").arg(w).arg(h);
}

// Anything larger cannot come from a supported image, and keeping cuts below
// it also keeps the exact mask arithmetic inside 64 bits.
void check_pixel_count(qint64 w, qint64 h, const QString& what)
{
    if (w * h > MAX_IMAGE_PIXELS)
        throw AppError(QStringLiteral("%1尺寸过大 (%2)").arg(what, size_text(w, h)));
}

// In place whenever Qt can (same depth), so a large raster is not held twice.
void convert_to_rgba(QImage& image)
{
    if (image.format() != QImage::Format_RGBA8888)
        image.convertTo(QImage::Format_RGBA8888);
    if (image.isNull() || image.format() != QImage::Format_RGBA8888)
        throw AppError(QStringLiteral("内存不足 (%1)").arg(size_text(image.width(), image.height())));
}

// Integer square root, exact for the values the masks produce (below 2^62).
qint64 isqrt(qint64 v)
{
    qint64 r = static_cast<qint64>(std::sqrt(static_cast<double>(v)));
    while (r > 0 && r * r > v)
        --r;
    while ((r + 1) * (r + 1) <= v)
        ++r;
    return r;
}

qint64 floor_half(qint64 v)
{
    return v >= 0 ? v / 2 : -((-v + 1) / 2);
}

qint64 ceil_half(qint64 v)
{
    return -floor_half(-v);
}

// The masks work in doubled coordinates, where the centre of pixel x is the
// odd number 2x + 1, so every test is exact integer arithmetic and the mask
// comes out mirror-symmetric. A row's inside part is one run of pixels, given
// as the doubled half-width m around the doubled centre c: inside when
// |2x + 1 - c| <= m.
struct RowSpan
{
    qint64 centre;
    qint64 half_width; // negative: the whole row is outside
};

// Keeps alpha only on each row's span (alpha = min(alpha, mask), the mask
// being 255 or 0), leaving every colour byte as stored.
void clear_alpha_outside(QImage& image, const std::function<RowSpan(int)>& span_of_row)
{
    const int w = image.width();
    for (int y = 0; y < image.height(); ++y) {
        const RowSpan span = span_of_row(y);
        qint64 first = w;
        qint64 last = -1;
        if (span.half_width >= 0) {
            first = std::max<qint64>(0, ceil_half(span.centre - span.half_width - 1));
            last = std::min<qint64>(w - 1, floor_half(span.centre + span.half_width - 1));
        }
        uchar* row = image.scanLine(y);
        for (qint64 x = 0; x < w; ++x) {
            if (x < first || x > last)
                row[4 * x + 3] = 0;
        }
    }
}

void check_maskable(const QImage& image)
{
    if (image.format() != QImage::Format_RGBA8888)
        throw AppError(QStringLiteral("遮罩只适用于 RGBA 图片"));
    check_pixel_count(image.width(), image.height(), QStringLiteral("选区"));
}

// Red and blue trade places: on a little-endian machine, 0xAARRGGBB words
// (ARGB32, RGB32) become the bytes R, G, B, A (RGBA8888) and back.
constexpr bool WORDS_ARE_LITTLE_ENDIAN = Q_BYTE_ORDER == Q_LITTLE_ENDIAN;

inline quint32 swap_red_blue(quint32 v)
{
    return (v & 0xFF00FF00u) | ((v >> 16) & 0xFFu) | ((v & 0xFFu) << 16);
}

// ARGB32 (straight) becomes RGBA8888 in place while the premultiplied copy
// for the screen is written in the same pass. Returns whether every pixel
// is opaque.
bool split_straight_argb(QImage& argb, QImage& premultiplied)
{
    quint32 all_alpha = 0xFF000000u;
    for (int y = 0; y < argb.height(); ++y) {
        auto* pixels = reinterpret_cast<quint32*>(argb.scanLine(y));
        auto* shown = reinterpret_cast<quint32*>(premultiplied.scanLine(y));
        for (int x = 0; x < argb.width(); ++x) {
            const quint32 v = pixels[x];
            all_alpha &= v;
            shown[x] = qPremultiply(v);
            pixels[x] = swap_red_blue(v);
        }
    }
    return all_alpha == 0xFF000000u;
}

void rgb32_to_rgba(const QImage& rgb, QImage& rgba)
{
    for (int y = 0; y < rgb.height(); ++y) {
        const auto* from = reinterpret_cast<const quint32*>(rgb.constScanLine(y));
        auto* to = reinterpret_cast<quint32*>(rgba.scanLine(y));
        for (int x = 0; x < rgb.width(); ++x)
            to[x] = swap_red_blue(from[x]) | 0xFF000000u;
    }
}

// Besides the decoder's image, a load fills one more full-size buffer: the
// premultiplied screen copy of an ARGB32 image, the RGBA raster of an RGB32
// one. Invalid for other formats, which Qt converts.
QImage::Format companion_format(QImage::Format decoded)
{
    if (!WORDS_ARE_LITTLE_ENDIAN)
        return QImage::Format_Invalid;
    switch (decoded) {
    case QImage::Format_ARGB32:
        return QImage::Format_ARGB32_Premultiplied;
    case QImage::Format_RGB32:
        return QImage::Format_RGBA8888;
    default:
        return QImage::Format_Invalid;
    }
}

// companion, unless null, made for decoded by the decoding; else a new one.
QImage companion_for(const QImage& decoded, QImage companion)
{
    const QImage::Format format = companion_format(decoded.format());
    if (companion.isNull() || companion.format() != format || companion.size() != decoded.size())
        companion = large_image(decoded.size(), format);
    if (companion.isNull())
        throw AppError(QStringLiteral("内存不足 (%1)").arg(size_text(decoded.width(), decoded.height())));
    return companion;
}


DecodedImage split_for_display(QImage decoded, QImage companion)
{
    if (companion_format(decoded.format()) == QImage::Format_ARGB32_Premultiplied) { // PNG with alpha
        QImage display = companion_for(decoded, std::move(companion));
        if (split_straight_argb(decoded, display))
            display.reinterpretAsFormat(QImage::Format_RGB32); // the same bits when alpha is 255
        decoded.reinterpretAsFormat(QImage::Format_RGBA8888);
        return {std::move(decoded), std::move(display), Qt::NoOpaqueDetection};
    }
    if (companion_format(decoded.format()) == QImage::Format_RGBA8888) { // JPEG, PNG without alpha
        QImage raster = companion_for(decoded, std::move(companion));
        rgb32_to_rgba(decoded, raster);
        // The screen takes RGB32 as it is.
        return {std::move(raster), std::move(decoded), Qt::AutoColor};
    }
    convert_to_rgba(decoded);
    QImage display = decoded;
    return {std::move(decoded), std::move(display), Qt::AutoColor};
}

// Decodes a file by its content into the decoder's own format (first frame,
// as stored). When companion is given, it receives the second full-size
// buffer the load will fill (see companion_format), or a null image.
// Throws AppError with the reason.
QImage decode_as_stored(const QString& path, QImage* companion = nullptr)
{
    QFile file;
    const QString refusal = open_regular_file(file, path);
    if (!refusal.isEmpty())
        throw AppError(refusal);
    ImageDecoder decoder(&file);
    // A damaged or crafted header must not make the decoder allocate what it claims.
    const QSize claimed = decoder.size();
    if (claimed.isValid())
        check_pixel_count(claimed.width(), claimed.height(), QStringLiteral("图片"));
    // The PNG and JPEG readers decode into an image of the right size and
    // format when they are given one, and write every pixel of it.
    QImage decoded;
    const QByteArray kind = decoder.format();
    if (claimed.isValid() && (kind == "png" || kind == "jpeg" || kind == "jpg")) {
        const QImage::Format format = decoder.image_format();
        if (format != QImage::Format_Invalid) {
            decoded = large_image(claimed, format);
            if (companion && companion_format(format) != QImage::Format_Invalid)
                *companion = large_image(claimed, companion_format(format));
        }
    }
    decoded = decoder.read(std::move(decoded));
    check_pixel_count(decoded.width(), decoded.height(), QStringLiteral("图片"));
    return decoded;
}

// The encoded image a clipboard offers, so that its header can be checked
// before anything is decoded: in the first of the types the program opens
// that is offered, else in any other image type (which the decoder then
// refuses by its content); empty when none is offered.
QByteArray encoded_clipboard_image(const QMimeData& mime)
{
    static const QStringList preferred = {QStringLiteral("image/png"),
                                          QStringLiteral("image/bmp"),
                                          QStringLiteral("image/x-bmp"),
                                          QStringLiteral("image/x-ms-bmp"),
                                          QStringLiteral("image/webp"),
                                          QStringLiteral("image/gif"),
                                          QStringLiteral("image/x-portable-pixmap"),
                                          QStringLiteral("image/x-portable-graymap"),
                                          QStringLiteral("image/x-portable-bitmap"),
                                          QStringLiteral("image/x-xpixmap"),
                                          QStringLiteral("image/x-xbitmap"),
                                          QStringLiteral("image/jpeg")};
    const QStringList offered = mime.formats();
    QStringList candidates;
    for (const QString& type : preferred) {
        for (const QString& format : offered) {
            if (format.compare(type, Qt::CaseInsensitive) == 0)
                candidates << format;
        }
    }
    for (const QString& format : offered) {
        if (format.startsWith(QLatin1String("image/"), Qt::CaseInsensitive) && !candidates.contains(format))
            candidates << format;
    }
    for (const QString& format : candidates) {
        const QByteArray bytes = mime.data(format);
        if (!bytes.isEmpty())
            return bytes;
    }
    return {};
}

// Fills piece (RGBA8888, box.size()) with the raster's pixels under box and
// (0,0,0,0) elsewhere. Only the part on the raster is read, and converted when
// the raster is not RGBA8888, so no cut ever copies the whole raster.
void copy_box(const QImage& raster, const QRect& box, QImage& piece)
{
    const QRect inside = box.intersected(raster.rect());
    if (inside != box)
        piece.fill(0u);
    if (inside.isEmpty())
        return;
    QImage converted;
    const QImage* source = &raster;
    QPoint from = inside.topLeft();
    if (raster.format() != QImage::Format_RGBA8888) {
        converted = raster.copy(inside).convertToFormat(QImage::Format_RGBA8888);
        if (converted.isNull())
            throw AppError(QStringLiteral("内存不足 (%1)").arg(size_text(inside.width(), inside.height())));
        source = &converted;
        from = QPoint(0, 0);
    }
    const QPoint to = inside.topLeft() - box.topLeft();
    const std::size_t row_bytes = 4 * std::size_t(inside.width());
    for (int y = 0; y < inside.height(); ++y)
        std::memcpy(piece.scanLine(to.y() + y) + 4 * to.x(),
                    source->constScanLine(from.y() + y) + 4 * from.x(), row_bytes);
}

void write_or_throw(const QString& path, const QByteArray& bytes)
{
    if (const auto error = write_file_atomically(path, bytes))
        throw AppError(describe_write_error(path, *error));
}

// Cut, encode and write one selection; the failure, if any, as text and trace.
CutOutcome export_selection(const QImage& raster, const SelectionCut& cut, const QString& path, PngEncoder& encoder)
{
    CutOutcome outcome;
    outcome.path = path;
    guarded(
        "export_cuts",
        [&] {
            QByteArray png;
            {
                const QImage piece = cut_selection(raster, cut);
                png = encoder.encode(piece);
            }
            write_or_throw(path, png);
            outcome.written = true;
        },
        [&outcome](const QString& error, const QString& trace) {
            outcome.error = error;
            outcome.trace = trace;
        });
    return outcome;
}

} // namespace

SelectionCut cut_of(const ShapeItem& shape)
{
    return SelectionCut{shape.pos(), shape.rect(), shape.shape_type, shape.corner_radius};
}

QImage cut_selection(const QImage& raster, const SelectionCut& cut)
{
    if (raster.isNull())
        throw AppError(QStringLiteral("没有已加载的图片"));
    const QRect box = crop_box(cut.pos, cut.rect);
    check_pixel_count(box.width(), box.height(), QStringLiteral("选区"));
    QImage piece(box.size(), QImage::Format_RGBA8888);
    if (piece.isNull())
        throw AppError(QStringLiteral("内存不足 (%1)").arg(size_text(box.width(), box.height())));
    copy_box(raster, box, piece);
    if (cut.shape_type == SHAPE_CIRCLE)
        apply_ellipse_mask(piece);
    else if (cut.corner_radius > 0)
        apply_rounded_mask(piece, cut.corner_radius);
    return piece;
}

void apply_ellipse_mask(QImage& image)
{
    check_maskable(image);
    const qint64 w = image.width();
    const qint64 h = image.height();
    // Centre (X, Y) is inside when ((X - w) / w)^2 + ((Y - h) / h)^2 <= 1, that
    // is (X - w)^2 <= w^2 (h^2 - (Y - h)^2) / h^2.
    clear_alpha_outside(image, [w, h](int y) {
        const qint64 dy = 2 * qint64(y) + 1 - h;
        const qint64 limit = (w * w * (h * h - dy * dy)) / (h * h);
        return RowSpan{w, isqrt(limit)};
    });
}

void apply_rounded_mask(QImage& image, int radius)
{
    if (radius <= 0)
        return;
    check_maskable(image);
    const qint64 w = image.width();
    const qint64 h = image.height();
    // A radius beyond half the shorter side draws as half the shorter side.
    const qint64 r2 = std::min<qint64>(2 * qint64(radius), std::min(w, h));
    clear_alpha_outside(image, [w, h, r2](int y) {
        const qint64 cy = 2 * qint64(y) + 1;
        const qint64 corner_dy = cy < r2 ? r2 - cy : (cy > 2 * h - r2 ? cy - (2 * h - r2) : 0);
        return RowSpan{w, (w - r2) + isqrt(r2 * r2 - corner_dy * corner_dy)};
    });
}

QString export_timestamp(const QDateTime& time)
{
    // The C locale: Qt 5 formats with the system locale, whose digits need not be ASCII.
    return QLocale::c().toString(time, QStringLiteral("yyyyMMddHHmmss"));
}

QString export_file_name(const QString& prefix, const QString& timestamp, int n, const QString& naming_mode)
{
    if (naming_mode == NAMING_PREFIX_ONLY)
        return QStringLiteral("%1_%2.png").arg(prefix, QString::number(n));
    return QStringLiteral("%1_%2_%3.png").arg(prefix, timestamp, QString::number(n));
}

QImage decode_image_file(const QString& path)
{
    QImage decoded = decode_as_stored(path);
    convert_to_rgba(decoded);
    return decoded;
}

void write_png_file(const QString& path, const QImage& image)
{
    QImage rgba = image;
    convert_to_rgba(rgba);
    PngEncoder encoder;
    write_or_throw(path, encoder.encode(rgba));
}

ExportReport run_export(const QImage& raster, const QList<SelectionCut>& cuts, const QString& save_dir,
                        const QString& prefix, const QString& naming_mode, const ExportOptions& options)
{
    LOG_INFO(QStringLiteral("开始导出 %1 个选区到: %2").arg(QString::number(cuts.size()), save_dir));
    const QString timestamp = export_timestamp(QDateTime::currentDateTime());
    ExportReport report;
    report.outcomes.resize(cuts.size());
    for (int i = 0; i < cuts.size(); ++i)
        report.outcomes[i].path =
            save_dir + QDir::separator() + export_file_name(prefix, timestamp, i + 1, naming_mode);

    const int workers = worker_count(options.max_workers, cuts.size());
    std::vector<std::unique_ptr<PngEncoder>> encoders(static_cast<std::size_t>(workers));
    const auto job = [&](int i, int worker) {
        auto& encoder = encoders[std::size_t(worker)];
        if (!encoder)
            encoder = std::make_unique<PngEncoder>();
        report.outcomes[i] = export_selection(raster, cuts.at(i), report.outcomes[i].path, *encoder);
        report.outcomes[i].finished = true;
    };
    // Reported in list order on this thread, whichever worker finished first.
    int reported = 0;
    const auto log_outcome = [&](int i) {
        const CutOutcome& outcome = report.outcomes[i];
        reported = i + 1;
        if (outcome.written) {
            LOG_DEBUG(QStringLiteral("导出成功: %1").arg(outcome.path));
            ++report.written;
        } else {
            // A job that could not even record its failure ran out of memory.
            const QString error = outcome.error.isEmpty() ? QStringLiteral("内存不足") : outcome.error;
            LOG_ERROR(QStringLiteral("导出第%1个选区失败: %2").arg(QString::number(i + 1), error) + outcome.trace);
            ++report.failed;
        }
        if (options.progress)
            options.progress(reported, cuts.size());
    };
    run_in_order(cuts.size(), workers, job, log_outcome, options.cancel);
    report.outcomes.resize(reported);
    report.cancelled = reported < cuts.size();
    if (report.cancelled)
        LOG_INFO(QStringLiteral("导出已取消，已导出 %1 张").arg(report.written));
    else
        LOG_INFO(QStringLiteral("导出完成，成功导出 %1 张").arg(report.written));
    return report;
}

int export_cuts(const QImage& raster, const QList<SelectionCut>& cuts, const QString& save_dir,
                const QString& prefix, const QString& naming_mode, int max_workers)
{
    ExportOptions options;
    options.max_workers = max_workers;
    return run_export(raster, cuts, save_dir, prefix, naming_mode, options).written;
}

void ImageProcessor::clear()
{
    image = QImage();
    pixmap = QPixmap();
}

DecodedImage decode_for_display(const QString& file_path)
{
    LOG_INFO(QStringLiteral("加载图片: %1").arg(file_path));
    QImage companion;
    QImage decoded = decode_as_stored(file_path, &companion);
    return split_for_display(std::move(decoded), std::move(companion));
}

QPixmap ImageProcessor::adopt(DecodedImage decoded)
{
    set_image(std::move(decoded.raster), std::move(decoded.display), decoded.display_flags);
    LOG_INFO(QStringLiteral("图片加载成功，尺寸: %1").arg(size_text(image.width(), image.height())));
    return pixmap;
}

QPixmap ImageProcessor::load_from_file(const QString& file_path)
{
    return adopt(decode_for_display(file_path));
}

std::optional<QPixmap> ImageProcessor::load_from_clipboard()
{
    LOG_INFO(QStringLiteral("从剪贴板加载图片"));
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
    if (!mime)
        return std::nullopt;
    const auto log_and_check_size = [](const QSize& size) {
        LOG_INFO(QStringLiteral("剪贴板图片尺寸: %1").arg(size_text(size.width(), size.height())));
        check_pixel_count(size.width(), size.height(), QStringLiteral("图片"));
    };
    QImage pasted;
    QByteArray encoded = encoded_clipboard_image(*mime);
    if (!encoded.isEmpty()) {
        // Never QClipboard::image() for another program's image: it decodes
        // whatever is offered, at whatever size, before it can be checked.
        QBuffer buffer(&encoded);
        buffer.open(QIODevice::ReadOnly);
        ImageDecoder decoder(&buffer);
        if (decoder.size().isValid())
            log_and_check_size(decoder.size());
        pasted = decoder.read();
        if (!decoder.size().isValid())
            log_and_check_size(pasted.size());
    } else {
        // An image copied within this program is already decoded.
        if (!mime->hasImage())
            return std::nullopt;
        pasted = qvariant_cast<QImage>(mime->imageData());
        if (pasted.isNull())
            return std::nullopt;
        log_and_check_size(pasted.size());
    }
    convert_to_rgba(pasted);
    set_image(pasted, pasted);
    return pixmap;
}

QImage ImageProcessor::crop_shape(const ShapeItem* shape) const
{
    if (!shape)
        throw AppError(QStringLiteral("选区不存在"));
    return cut_selection(image, cut_of(*shape));
}

int ImageProcessor::export_all_shapes(const QList<ShapeItem*>& shapes, const QString& save_dir,
                                      const QString& prefix, const QString& naming_mode, int max_workers)
{
    // The items are read here, on the GUI thread; the workers see only these copies.
    QList<SelectionCut> cuts;
    cuts.reserve(shapes.size());
    for (const ShapeItem* shape : shapes)
        cuts.append(cut_of(*shape));
    return export_cuts(image, cuts, save_dir, prefix, naming_mode, max_workers);
}

// Both fields change together or not at all.
void ImageProcessor::set_image(QImage raster, QImage display, Qt::ImageConversionFlags display_flags)
{
    // From an rvalue the pixmap adopts the display image's buffer whenever it
    // is in the screen's format already.
    QPixmap shown = QPixmap::fromImage(std::move(display), display_flags);
    if (shown.isNull())
        throw AppError(QStringLiteral("内存不足 (%1)").arg(size_text(raster.width(), raster.height())));
    image = std::move(raster);
    pixmap = std::move(shown);
}
