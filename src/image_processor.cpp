#include "image_processor.h"

#include "errors.h"
#include "logging.h"
#include "shape_item.h"

#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>
#include <QImageWriter>
#include <QLocale>
#include <QMimeData>
#include <QSaveFile>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <functional>

namespace {

const QString CIRCLE_TYPE = QStringLiteral("圆形");
const QString PREFIX_ONLY_MODE = QStringLiteral("prefix_only");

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

int whole_coordinate(double value)
{
    if (!std::isfinite(value) || std::abs(value) > MAX_SELECTION_COORDINATE)
        throw AppError(QStringLiteral("选区坐标无效 (%1)").arg(value));
    return static_cast<int>(std::trunc(value));
}

// In place whenever Qt can (same depth), so a large raster is not held twice.
void convert_to_rgba(QImage& image)
{
    if (image.format() != QImage::Format_RGBA8888)
        image.convertTo(QImage::Format_RGBA8888);
    if (image.isNull() || image.format() != QImage::Format_RGBA8888)
        throw AppError(QStringLiteral("内存不足 (%1)").arg(size_text(image.width(), image.height())));
}

void check_is_file(const QString& path)
{
    if (path.isEmpty())
        throw AppError(QStringLiteral("文件路径为空"));
    const QFileInfo info(path);
    if (!info.exists())
        throw AppError(QStringLiteral("文件不存在"));
    if (!info.isFile())
        throw AppError(QStringLiteral("不是文件"));
}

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
        return QStringLiteral("图片数据损坏: %1").arg(reader.errorString());
    default:
        return QStringLiteral("图片解码失败: %1").arg(reader.errorString());
    }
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

QByteArray encode_png(const QImage& image)
{
    QImage rgba = image;
    convert_to_rgba(rgba);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    if (!writer.write(rgba))
        throw AppError(QStringLiteral("PNG 编码失败: %1").arg(writer.errorString()));
    return bytes;
}

} // namespace

SelectionCut cut_of(const ShapeItem& shape)
{
    return SelectionCut{shape.pos(), shape.rect(), shape.shape_type, shape.corner_radius};
}

QRect crop_box(const QPointF& pos, const QRectF& rect)
{
    const int x = whole_coordinate(pos.x() + rect.left());
    const int y = whole_coordinate(pos.y() + rect.top());
    const int w = whole_coordinate(rect.width());
    const int h = whole_coordinate(rect.height());
    if (w <= 0 || h <= 0)
        throw AppError(QStringLiteral("选区尺寸无效 (%1)").arg(size_text(w, h)));
    return QRect(x, y, w, h);
}

QImage cut_selection(const QImage& raster, const SelectionCut& cut)
{
    if (raster.isNull())
        throw AppError(QStringLiteral("没有已加载的图片"));
    const QRect box = crop_box(cut.pos, cut.rect);
    check_pixel_count(box.width(), box.height(), QStringLiteral("选区"));
    QImage source = raster;
    // The holder's raster is already RGBA; only other callers pay for this.
    convert_to_rgba(source);
    QImage piece = source.copy(box);
    if (piece.isNull())
        throw AppError(QStringLiteral("内存不足 (%1)").arg(size_text(box.width(), box.height())));
    if (cut.shape_type == CIRCLE_TYPE)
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
    if (naming_mode == PREFIX_ONLY_MODE)
        return QStringLiteral("%1_%2.png").arg(prefix, QString::number(n));
    return QStringLiteral("%1_%2_%3.png").arg(prefix, timestamp, QString::number(n));
}

QImage decode_image_file(const QString& path)
{
    check_is_file(path);
    QImageReader reader(path);
    reader.setDecideFormatFromContent(true);
    reader.setAutoTransform(false);
    if (!reader.canRead())
        throw AppError(read_failure_text(reader));
    // A damaged or crafted header must not make the decoder allocate what it claims.
    const QSize claimed = reader.size();
    if (claimed.isValid())
        check_pixel_count(claimed.width(), claimed.height(), QStringLiteral("图片"));
    QImage decoded = reader.read();
    if (decoded.isNull())
        throw AppError(read_failure_text(reader));
    check_pixel_count(decoded.width(), decoded.height(), QStringLiteral("图片"));
    convert_to_rgba(decoded);
    return decoded;
}

void write_png_file(const QString& path, const QImage& image)
{
    const QByteArray encoded = encode_png(image);
    // QSaveFile writes a temporary file beside the target and renames it only
    // once everything reached the disk: QImage::save() reports success even
    // when the disk fills at its final flush.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw AppError(QStringLiteral("无法创建文件 %1: %2").arg(path, file.errorString()));
    errno = 0;
    const qint64 written = file.write(encoded);
    // A short write (disk full, file-size limit) sets no Qt error, only errno.
    const int write_errno = errno;
    if (written != encoded.size() || !file.flush()) {
        QString reason = file.error() != QFileDevice::NoError ? file.errorString() : QString();
        if (reason.isEmpty())
            reason = QStringLiteral("只写入 %1/%2 字节 (%3)")
                         .arg(QString::number(written), QString::number(encoded.size()),
                              QString::fromLocal8Bit(std::strerror(write_errno)));
        file.cancelWriting();
        throw AppError(QStringLiteral("写入文件失败 %1: %2").arg(path, reason));
    }
    if (!file.commit())
        throw AppError(QStringLiteral("保存文件失败 %1: %2").arg(path, file.errorString()));
}

int export_cuts(const QImage& raster, const QList<SelectionCut>& cuts, const QString& save_dir,
                const QString& prefix, const QString& naming_mode)
{
    LOG_INFO(QStringLiteral("开始导出 %1 个选区到: %2").arg(QString::number(cuts.size()), save_dir));
    int count = 0;
    const QString timestamp = export_timestamp(QDateTime::currentDateTime());
    for (int i = 0; i < cuts.size(); ++i) {
        const int n = i + 1;
        try {
            const QImage piece = cut_selection(raster, cuts.at(i));
            const QString path = save_dir + QDir::separator() + export_file_name(prefix, timestamp, n, naming_mode);
            write_png_file(path, piece);
            LOG_DEBUG(QStringLiteral("导出成功: %1").arg(path));
            ++count;
        } catch (const std::exception& e) {
            LOG_ERROR(QStringLiteral("导出第%1个选区失败: %2").arg(QString::number(n), error_text(e))
                      + error_trace("export_cuts", e));
        }
    }
    LOG_INFO(QStringLiteral("导出完成，成功导出 %1 张").arg(count));
    return count;
}

void ImageProcessor::clear()
{
    image = QImage();
    pixmap = QPixmap();
}

QPixmap ImageProcessor::load_from_file(const QString& file_path)
{
    LOG_INFO(QStringLiteral("加载图片: %1").arg(file_path));
    set_image(decode_image_file(file_path));
    LOG_INFO(QStringLiteral("图片加载成功，尺寸: %1").arg(size_text(image.width(), image.height())));
    return pixmap;
}

std::optional<QPixmap> ImageProcessor::load_from_clipboard()
{
    LOG_INFO(QStringLiteral("从剪贴板加载图片"));
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
    if (!mime || !mime->hasImage())
        return std::nullopt;
    QImage pasted = qvariant_cast<QImage>(mime->imageData());
    if (pasted.isNull())
        return std::nullopt;
    LOG_INFO(QStringLiteral("剪贴板图片尺寸: %1").arg(size_text(pasted.width(), pasted.height())));
    check_pixel_count(pasted.width(), pasted.height(), QStringLiteral("图片"));
    convert_to_rgba(pasted);
    set_image(std::move(pasted));
    return pixmap;
}

QImage ImageProcessor::crop_shape(const ShapeItem* shape) const
{
    if (!shape)
        throw AppError(QStringLiteral("选区不存在"));
    return cut_selection(image, cut_of(*shape));
}

int ImageProcessor::export_all_shapes(const QList<ShapeItem*>& shapes, const QString& save_dir,
                                      const QString& prefix, const QString& naming_mode)
{
    QList<SelectionCut> cuts;
    cuts.reserve(shapes.size());
    for (const ShapeItem* shape : shapes)
        cuts.append(cut_of(*shape));
    return export_cuts(image, cuts, save_dir, prefix, naming_mode);
}

// Both fields change together or not at all.
void ImageProcessor::set_image(QImage rgba)
{
    QPixmap display = QPixmap::fromImage(rgba);
    if (display.isNull())
        throw AppError(QStringLiteral("内存不足 (%1)").arg(size_text(rgba.width(), rgba.height())));
    image = std::move(rgba);
    pixmap = std::move(display);
}
