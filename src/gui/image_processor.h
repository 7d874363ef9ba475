#pragma once

#include "decode.h"
#include "source_info.h"

#include <QImage>
#include <QList>
#include <QPixmap>
#include <QString>

#include <optional>

class ShapeItem;

// The loaded image of the window: the raster the cuts are taken from and the
// pixmap the canvas shows.
class ImageProcessor
{
public:
    // The raster to cut from (Format_RGBA8888, straight alpha) and the display
    // pixmap; both null while no image is loaded.
    QImage image;
    QPixmap pixmap;
    // What the loaded file told besides its pixels (its profile and
    // resolution travel with the cuts); empty for a pasted image. upright:
    // the image was turned by its EXIF orientation when loaded.
    SourceInfo source_info;
    bool upright = false;

    bool has_image() const { return !image.isNull(); }
    void clear();

    // Throws AppError; on failure both fields keep their values.
    QPixmap load_from_file(const QString& file_path);
    // The second half, on the GUI thread: the decoded image becomes the
    // holder's, and its pixmap is made. Throws AppError.
    QPixmap adopt(DecodedImage decoded);
    // Empty when the clipboard holds no image; throws AppError on other failures.
    std::optional<QPixmap> load_from_clipboard();

    QImage crop_shape(const ShapeItem* shape) const;
    int export_all_shapes(const QList<ShapeItem*>& shapes, const QString& save_dir, const QString& prefix,
                          const QString& naming_mode, int max_workers = 0);

private:
    // raster: RGBA8888; display: what the pixmap is made from (it may share
    // raster's pixels, which it then leaves alone).
    void set_image(QImage raster, QImage display, Qt::ImageConversionFlags display_flags = Qt::AutoColor);
};
