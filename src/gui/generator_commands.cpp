// The selection generators: 网格选区 and 自动识别选区 show their proposals
// on the canvas while open and place them as one step.
#include "generator_commands.h"

#include "command_host.h"
#include "detect_dialog.h"
#include "edit_commands.h"
#include "grid_dialog.h"
#include "image_processor.h"
#include "name_pattern_field.h"
#include "preferences.h"
#include "proposal_item.h"
#include "selection.h"
#include "shapes.h"

#include <QGraphicsScene>

GeneratorCommands::GeneratorCommands(QGraphicsScene* scene, const ImageProcessor& image, EditCommands& edits,
                                     Preferences& preferences, CommandHost& host)
    : scene_(scene)
    , image_(image)
    , edits_(edits)
    , preferences_(preferences)
    , host_(host)
{
}

// The scene deletes the items it holds when it is destroyed; taking the proposal item off first
// leaves proposal_item its only owner when the unique_ptr frees it.
GeneratorCommands::~GeneratorCommands()
{
    hide_proposals();
}

void GeneratorCommands::show_proposals(const QVector<QRectF>& rects, const QString& shape_type, int corner_radius,
                                       const QVector<double>& angles)
{
    // The item is made on first use and kept for every later preview and dialog.
    if (!proposal_item)
        proposal_item = std::make_unique<ProposalItem>();
    proposal_item->set_proposals(rects, shape_type, corner_radius, angles);
    // The proposals are stored before the empty check, so an empty list leaves the item holding
    // nothing and off the scene, which clears the canvas when the settings stop making cells.
    if (rects.isEmpty()) {
        hide_proposals();
        return;
    }
    // Adding only when the item is not already on this scene keeps repeated previews from adding
    // it again.
    if (proposal_item->scene() != scene_)
        scene_->addItem(proposal_item.get());
}

// The item is owned here, not by the scene: it leaves the scene before any clear.
void GeneratorCommands::hide_proposals()
{
    if (proposal_item && proposal_item->scene())
        proposal_item->scene()->removeItem(proposal_item.get());
}

namespace {

// Builds one selection per rect, in order. names.value(i) gives an empty name when names is
// shorter, as it is by default, so missing names leave selections unnamed.
QList<Selection> placed_from(const QVector<QRectF>& rects, const QString& shape_type, int corner_radius,
                             const QStringList& names = {})
{
    QList<Selection> placed;
    placed.reserve(rects.size());
    for (int i = 0; i < rects.size(); ++i) {
        placed.append(make_selection(shape_type, rects.at(i), corner_radius));
        placed.last().name = names.value(i);
    }
    return placed;
}

} // namespace

void GeneratorCommands::show_grid_dialog()
{
    if (!image_.has_image()) {
        host_.show_error_tip(tr("请先加载图片"));
        return;
    }
    // Stored grid options that fail to parse fall back to default GridSettings instead of stopping
    // the dialog.
    GridOption kept = parse_grid_option(preferences_.grid_options());
    if (!kept.error.isEmpty())
        kept.settings = GridSettings();
    // shown is captured by reference and set from just after construction until exec returns, so
    // the preview lambda reads the live controls then and the initial settings otherwise.
    GridDialog* shown = nullptr;
    GridDialog dialog(
        image_.image.size(), kept.settings,
        [this, &shown, initial = kept.settings](const QVector<QRectF>& cells) {
            // The first call comes from the constructor, before shown is set.
            const GridSettings now = shown ? shown->settings() : initial;
            show_proposals(cells, grid_shape_type(now), now.corner_radius);
        },
        host_.dialog_parent());
    shown = &dialog;
    host_.preview_dialog_opening(&dialog);
    // OK counts only when the dialog also recorded a choice; Cancel and closing the window give
    // false.
    const bool accepted = dialog.exec() == QDialog::Accepted && dialog.choice();
    shown = nullptr;
    // The proposals come off the canvas whatever the outcome, before any selections are placed.
    hide_proposals();
    host_.preview_dialog_closed(accepted);
    if (!accepted)
        return;
    const GridChoice& choice = *dialog.choice();
    // Only accepted settings are saved, so the next dialog opens with them.
    preferences_.set_grid_options(format_grid_option(choice.settings));
    // One name per cell comes from the grid name pattern, given the cell count and
    // grid_cell_positions of the cells.
    const QStringList names = pattern_names(NamePattern::parse(choice.name_pattern, NamePatternKind::Grid),
                                            choice.cells.size(), grid_cell_positions(choice.cells));
    edits_.place_selections(
        placed_from(choice.cells, grid_shape_type(choice.settings), choice.settings.corner_radius, names));
    host_.show_success_tip(tr("已添加%1个网格选区").arg(choice.cells.size()));
}

void GeneratorCommands::show_detect_dialog()
{
    if (!image_.has_image()) {
        host_.show_error_tip(tr("请先加载图片"));
        return;
    }
    DetectOption kept = parse_detect_option(preferences_.detect_options());
    if (!kept.error.isEmpty())
        kept.settings = DetectSettings();
    // The constructor gets no preview callback; set_region_preview attaches one afterwards.
    DetectDialog dialog(image_.image, kept.settings, nullptr, host_.dialog_parent());
    dialog.set_region_preview([this](const QVector<TurnedRect>& regions) {
        // Each region is split into two parallel lists, its rect and its angle at the same index,
        // for the proposal item.
        QVector<QRectF> rects;
        QVector<double> angles;
        for (const TurnedRect& region : regions) {
            rects << region.rect;
            angles << region.angle;
        }
        show_proposals(rects, SHAPE_RECT, 0, angles);
    });
    host_.preview_dialog_opening(&dialog);
    const bool accepted = dialog.exec() == QDialog::Accepted && dialog.choice();
    hide_proposals();
    host_.preview_dialog_closed(accepted);
    if (!accepted)
        return;
    const DetectChoice& choice = *dialog.choice();
    preferences_.set_detect_options(format_detect_option(choice.settings));
    const QStringList names =
        pattern_names(NamePattern::parse(choice.name_pattern, NamePatternKind::Regions), choice.regions.size());
    // Each region as detection proposes it: a tilted photo becomes a turned
    // selection, cut upright.
    QList<Selection> placed;
    // Each selection keeps its region's angle; names.value(i) is empty when the pattern yields
    // fewer names than regions.
    for (int i = 0; i < choice.regions.size(); ++i) {
        const TurnedRect& region = choice.regions.at(i);
        Selection selection = make_selection(SHAPE_RECT, region.rect);
        selection.angle = region.angle;
        selection.name = names.value(i);
        placed << selection;
    }
    edits_.place_selections(placed);
    host_.show_success_tip(tr("已添加%1个识别选区").arg(choice.regions.size()));
}
