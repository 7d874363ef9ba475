#pragma once

#include <QDateTime>
#include <QImage>
#include <QList>
#include <QPixmap>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QString>

#include <optional>

class ShapeItem;

// Images larger than this many pixels are refused from their header.
constexpr qint64 MAX_IMAGE_PIXELS = qint64(1) << 28;
// Selection coordinates beyond this magnitude cannot be a real cut.
constexpr double MAX_SELECTION_COORDINATE = double(qint64(1) << 30);

// What the export needs of one selection, taken from the item.
struct SelectionCut
{
    QPointF pos;
    QRectF rect;
    QString shape_type;
    int corner_radius = 0;
};
SelectionCut cut_of(const ShapeItem& shape);

// The whole-pixel box of a selection: position + rectangle, truncated toward
// zero. Throws AppError when a coordinate is out of any sensible range.
QRect crop_box(const QPointF& pos, const QRectF& rect);

// Cuts one selection out of an RGBA8888 raster: pixels outside the raster are
// (0,0,0,0); circles and rounded shapes get their mask, alpha = min(alpha, mask).
QImage cut_selection(const QImage& raster, const SelectionCut& cut);

// Masks: a pixel is inside when its centre lies in the ellipse or the rounded
// rectangle of the box (0, 0, w, h). Only alpha changes; colours stay stored.
void apply_ellipse_mask(QImage& image);
void apply_rounded_mask(QImage& image, int radius);

QString export_timestamp(const QDateTime& time); // YYYYMMDDHHMMSS
QString export_file_name(const QString& prefix, const QString& timestamp, int n, const QString& naming_mode);

// Decodes a file by its content into an RGBA8888 raster (first frame, as
// stored). Throws AppError with the reason.
QImage decode_image_file(const QString& path);

// Encodes image as an RGBA PNG and writes it atomically: an earlier file of
// that name stays intact unless the whole new file was written. Throws AppError.
void write_png_file(const QString& path, const QImage& image);

// Cuts and writes every selection in order into save_dir, logging each
// failure and going on; returns how many files were written.
int export_cuts(const QImage& raster, const QList<SelectionCut>& cuts, const QString& save_dir,
                const QString& prefix, const QString& naming_mode);

class ImageProcessor
{
public:
    // The raster to cut from (Format_RGBA8888, straight alpha) and the display
    // pixmap; both null while no image is loaded.
    QImage image;
    QPixmap pixmap;

    bool has_image() const { return !image.isNull(); }
    void clear();

    // Throws AppError; on failure both fields keep their values.
    QPixmap load_from_file(const QString& file_path);
    // Empty when the clipboard holds no image; throws AppError on other failures.
    std::optional<QPixmap> load_from_clipboard();

    QImage crop_shape(const ShapeItem* shape) const;
    int export_all_shapes(const QList<ShapeItem*>& shapes, const QString& save_dir, const QString& prefix,
                          const QString& naming_mode);

private:
    void set_image(QImage rgba);
};
