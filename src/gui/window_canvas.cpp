// The window's canvas around new work: the keyboard focus after new
// selections, the export numbers, and the canvas while a generator's dialog
// previews on it.
#include "main_window.h"

#include "custom_view.h"
#include "preview_placement.h"
#include "shape_manager.h"

#include <QDialog>
#include <QGraphicsScene>
#include <QLabel>
#include <QScreen>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSlider>
#include <QWindow>

#include <utility>

void ImageCropperWindow::selections_placed()
{
    view->setFocus(Qt::OtherFocusReason);
}

void ImageCropperWindow::show_export_numbers(bool on)
{
    if (on) {
        view->export_regions = [this] {
            QVector<QRectF> regions;
            regions.reserve(shape_manager->shapes.size());
            for (const ShapeItem* shape : shape_manager->shapes)
                regions << shape->region();
            return regions;
        };
    } else {
        view->export_regions = nullptr;
    }
    view->viewport()->update();
}

void ImageCropperWindow::preview_dialog_opening(QDialog* dialog)
{
    view_before_preview_ =
        SavedView{view->transform(), zoom_slider->value(), zoom_label->text(),
                  QPoint(view->horizontalScrollBar()->value(), view->verticalScrollBar()->value())};
    dialog->adjustSize();
    const QRect canvas(view->mapToGlobal(QPoint(0, 0)), view->size());
    QScreen* screen = windowHandle() ? windowHandle()->screen() : nullptr;
    const QRect available = screen ? screen->availableGeometry() : QRect(canvas.topLeft(), dialog->size());
    const QRect placed = preview_dialog_place(frameGeometry(), canvas, dialog->size(), available);
    dialog->move(placed.topLeft());
    view->set_covered_left(covered_canvas_width(canvas, placed));
    fit_to_window();
}

void ImageCropperWindow::preview_dialog_closed(bool accepted)
{
    view->set_covered_left(0);
    const std::optional<SavedView> saved = std::exchange(view_before_preview_, std::nullopt);
    if (accepted || !saved)
        return;
    // Exactly as it was, the odd zoom below 10 % included: the transform
    // itself comes back, and the slider without running its handler.
    view->setTransform(saved->transform);
    {
        const QSignalBlocker blocker(zoom_slider);
        zoom_slider->setValue(saved->slider);
    }
    zoom_label->setText(saved->read_out);
    view->horizontalScrollBar()->setValue(saved->scroll.x());
    view->verticalScrollBar()->setValue(saved->scroll.y());
}
