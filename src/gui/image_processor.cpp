/*
 * Holds the loaded picture twice: image, the raster that cuts are taken from, and pixmap for
 * display, with source_info and upright describing its origin. Files and clipboard contents both
 * end in set_image, which builds the pixmap before either field changes; crop_shape and
 * export_all_shapes cut selections read from shape items out of image.
 */
#include "image_processor.h"

#include "cut_writer.h"
#include "decode.h"
#include "errors.h"
#include "export.h"
#include "image_size.h"
#include "logging.h"
#include "selection.h"
#include "shape_item.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

void ImageProcessor::clear()
{
    image = QImage();
    pixmap = QPixmap();
    source_info = SourceInfo();
    upright = false;
}

QPixmap ImageProcessor::adopt(DecodedImage decoded)
{
    // The decoded raster and display image are moved in, and the pixmap returned is the new one.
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
    // No clipboard data, or nothing decodable in it, returns nullopt and leaves the current image
    // as it was.
    std::optional<QImage> pasted = mime ? decode_clipboard_image(*mime) : std::nullopt;
    if (!pasted)
        return std::nullopt;
    // A clipboard image has no file behind it, so source info and upright are reset and one image
    // serves as both raster and display.
    source_info = SourceInfo();
    upright = false;
    set_image(*pasted, *pasted);
    return pixmap;
}

QImage ImageProcessor::crop_shape(const ShapeItem* shape) const
{
    // A null shape throws AppError instead of being dereferenced.
    if (!shape)
        throw AppError(QStringLiteral("选区不存在"));
    return CutWriter::render(image, selection_of(*shape));
}

int ImageProcessor::export_all_shapes(const QList<ShapeItem*>& shapes, const QString& save_dir,
                                      const QString& prefix, const QString& naming_mode, int max_workers)
{
    // The items are read here, on the GUI thread; the workers see only these copies.
    QList<Selection> cuts;
    cuts.reserve(shapes.size());
    for (const ShapeItem* shape : shapes)
        cuts.append(selection_of(*shape));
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
