#pragma once

#include <QDateTime>
#include <QImage>
#include <QList>
#include <QPixmap>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QString>

#include <QVector>

#include <atomic>
#include <functional>
#include <optional>

#include "cut_box.h"

class ShapeItem;

// What the export needs of one selection, taken from the item.
struct SelectionCut
{
    QPointF pos;
    QRectF rect;
    QString shape_type;
    int corner_radius = 0;
};
SelectionCut cut_of(const ShapeItem& shape);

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

// Encodes image as an RGBA PNG (colour type 6) and writes it atomically: an
// earlier file of that name stays intact unless the whole new file was
// written. Throws AppError.
void write_png_file(const QString& path, const QImage& image);

// What became of one selection of an export.
struct CutOutcome
{
    QString path;
    bool finished = false;
    bool written = false;
    QString error; // the text and the trace of a failure
    QString trace;
};

struct ExportOptions
{
    // Workers that cut and encode at once (see worker_count); 1 keeps it all
    // on the calling thread.
    int max_workers = 0;
    // Once set, no further selection starts; those under way are finished.
    const std::atomic<bool>* cancel = nullptr;
    // Called on the calling thread after each selection, in list order, with
    // how many are done and how many there are.
    std::function<void(int done, int total)> progress;
};

struct ExportReport
{
    QVector<CutOutcome> outcomes; // the selections that ran, in list order
    int written = 0;
    int failed = 0;
    bool cancelled = false;
};

// Cuts and writes every selection into save_dir, numbered by list position,
// logging each file and each failure in list order and going on after a
// failure; returns once every selection that started is done. Selections
// are encoded in parallel, the calling thread being one of the workers.
ExportReport run_export(const QImage& raster, const QList<SelectionCut>& cuts, const QString& save_dir,
                        const QString& prefix, const QString& naming_mode, const ExportOptions& options = {});
// The same, returning how many files were written.
int export_cuts(const QImage& raster, const QList<SelectionCut>& cuts, const QString& save_dir,
                const QString& prefix, const QString& naming_mode, int max_workers = 0);

// What a file load keeps: the raster to cut from and the image the pixmap
// is made of. For the decoders' usual formats each pixel is read once, and
// there are never more than these two full-size buffers.
struct DecodedImage
{
    QImage raster;
    QImage display;
    Qt::ImageConversionFlags display_flags = Qt::AutoColor;
};

// The first half of a file load, safe on any thread: logs "加载图片: {path}"
// and decodes. Throws AppError.
DecodedImage decode_for_display(const QString& file_path);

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
