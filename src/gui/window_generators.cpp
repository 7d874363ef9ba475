// The selection generators on the window: 网格选区 and 自动识别选区 show
// their proposals on the canvas while open and place them as one step.
#include "main_window.h"

#include "detect_dialog.h"
#include "grid_dialog.h"
#include "image_processor.h"
#include "logging.h"
#include "proposal_item.h"
#include "shape_manager.h"
#include "shapes.h"
#include "selection.h"

#include <QGraphicsScene>

// Shows generator proposals on the canvas through one ProposalItem, which the window creates on
// first use and reuses for every dialog. Each dialog calls back with its current rectangles while
// open, and the proposals are hidden once it closes. An accepted choice saves its settings to
// preferences. The choice's rectangles are then turned into Selection values, and place_selections
// adds, registers and selects them.
void ImageCropperWindow::show_proposals(const QVector<QRectF>& rects, const QString& shape_type, int corner_radius)
{
    if (!proposal_item)
        proposal_item = std::make_unique<ProposalItem>();
    proposal_item->set_proposals(rects, shape_type, corner_radius);
    // The item takes the new list before this check, so an empty result clears what it holds and
    // also takes it off the scene instead of leaving old boxes visible.
    if (rects.isEmpty()) {
        hide_proposals();
        return;
    }
    // Repeated callbacks only update the item; it is added to the scene once.
    if (proposal_item->scene() != scene)
        scene->addItem(proposal_item.get());
}

// The item is the window's own: it leaves the scene before any clear.
void ImageCropperWindow::hide_proposals()
{
    if (proposal_item && proposal_item->scene())
        proposal_item->scene()->removeItem(proposal_item.get());
}

QList<ShapeItem*> ImageCropperWindow::place_selections(const QList<Selection>& placed)
{
    QList<ShapeItem*> added;
    for (const Selection& p : placed) {
        auto* shape = new ShapeItem(p.shape_type, p.width, p.height);
        shape->setPos(p.x, p.y);
        // Only corner-capable shape types take the radius; others keep the ShapeItem's own value.
        if (is_corner_capable(p.shape_type))
            shape->corner_radius = p.corner_radius;
        scene->addItem(shape);
        added << shape;
    }
    // The shapes are registered together in one call, after all of them are on the scene.
    shape_manager->add_shapes(added);
    // Only the newly placed items end up selected; a 3 by 4 grid leaves 12 selected.
    scene->clearSelection();
    for (ShapeItem* shape : added)
        shape->setSelected(true);
    LOG_INFO(QStringLiteral("已放置 %1 个选区，当前总形状数: %2").arg(added.size()).arg(shape_manager->shapes.size()));
    refresh_status();
    return added;
}

namespace {

QList<Selection> placed_from(const QVector<QRectF>& rects, const QString& shape_type, int corner_radius)
{
    QList<Selection> placed;
    placed.reserve(rects.size());
    for (const QRectF& r : rects)
        placed.append(make_selection(shape_type, r, corner_radius));
    return placed;
}

} // namespace

void ImageCropperWindow::show_grid_dialog()
{
    if (!image_processor->has_image()) {
        _show_error_tip(QStringLiteral("请先加载图片"));
        return;
    }
    // A stored option that fails to parse falls back to default grid settings.
    GridOption kept = parse_grid_option(preferences.grid_options());
    if (!kept.error.isEmpty())
        kept.settings = GridSettings();
    GridDialog* shown = nullptr;
    GridDialog dialog(
        image_processor->image.size(), kept.settings,
        [this, &shown, initial = kept.settings](const QVector<QRectF>& cells) {
            // The first call comes from the constructor, before shown is set.
            const GridSettings now = shown ? shown->settings() : initial;
            // The live dialog settings drive the shape type and radius, so proposals follow the
            // user's edits.
            show_proposals(cells, grid_shape_type(now), now.corner_radius);
        },
        this);
    shown = &dialog;
    // An Accepted result without a choice is treated as cancelled.
    const bool accepted = dialog.exec() == QDialog::Accepted && dialog.choice();
    shown = nullptr;
    // Proposals are hidden on every exit, before the early return.
    hide_proposals();
    if (!accepted)
        return;
    const GridChoice& choice = *dialog.choice();
    preferences.set_grid_options(format_grid_option(choice.settings));
    place_selections(placed_from(choice.cells, grid_shape_type(choice.settings), choice.settings.corner_radius));
    _show_success_tip(QStringLiteral("已添加%1个网格选区").arg(choice.cells.size()));
}

void ImageCropperWindow::show_detect_dialog()
{
    if (!image_processor->has_image()) {
        _show_error_tip(QStringLiteral("请先加载图片"));
        return;
    }
    DetectOption kept = parse_detect_option(preferences.detect_options());
    if (!kept.error.isEmpty())
        kept.settings = DetectSettings();
    DetectDialog dialog(
        image_processor->image, kept.settings,
        [this](const QVector<QRectF>& boxes) { show_proposals(boxes, SHAPE_RECT, 0); }, this);
    const bool accepted = dialog.exec() == QDialog::Accepted && dialog.choice();
    hide_proposals();
    if (!accepted)
        return;
    const DetectChoice& choice = *dialog.choice();
    preferences.set_detect_options(format_detect_option(choice.settings));
    place_selections(placed_from(choice.boxes, SHAPE_RECT, 0));
    _show_success_tip(QStringLiteral("已添加%1个识别选区").arg(choice.boxes.size()));
}
