/*
 * Draws all of a generator's proposed selections as one graphics item. set_proposals stores the
 * rectangles and angles, precomputes each one's drawn bounds, and unites them into the item's
 * bounding rect. paint draws only the proposals whose bounds meet the exposed area, turning each
 * one about its centre when it has an angle. Angles are kept only when there is exactly one per
 * rect; otherwise every rect draws unturned.
 */
#include "proposal_item.h"

#include "shape_item.h"
#include "turned_region.h"

#include <QPainter>
#include <QPen>
#include <QStyleOptionGraphicsItem>

namespace {

// The size preview's blue, dashed.
const QColor PROPOSAL_COLOR(0, 120, 215);

} // namespace

ProposalItem::ProposalItem()
{
    setFlag(QGraphicsItem::ItemIsSelectable, false);
    // Without this flag, option->exposedRect in paint would not hold the exposed part, and the
    // culling there would not work.
    setFlag(QGraphicsItem::ItemUsesExtendedStyleOption, true);
    // Accepts no mouse button, so clicks pass to the items below.
    setAcceptedMouseButtons(Qt::NoButton);
    setZValue(1); // above the image and the selections
}

void ProposalItem::set_proposals(const QVector<QRectF>& rects, const QString& shape_type, int corner_radius,
                                 const QVector<double>& angles)
{
    // Must come before bounds_ changes, because the scene needs notice before an item's
    // boundingRect changes.
    prepareGeometryChange();
    rects_ = rects;
    // A count of angles that differs from the count of rects is dropped, so paint never indexes
    // past the angles.
    angles_ = angles.size() == rects.size() ? angles : QVector<double>();
    shape_type_ = shape_type;
    corner_radius_ = corner_radius;
    bounds_ = QRectF();
    shown_bounds_.clear();
    shown_bounds_.reserve(rects_.size());
    for (int i = 0; i < rects_.size(); ++i) {
        // turned_bounds gives the box around the rect turned by its angle, so a turned proposal is
        // culled by the area it actually covers.
        shown_bounds_.append(angles_.isEmpty() ? rects_.at(i) : turned_bounds(rects_.at(i), angles_.at(i)));
        bounds_ = bounds_.united(shown_bounds_.constLast());
    }
    // Room for the outline's width on every side.
    bounds_.adjust(-2, -2, 2, 2);
    update();
}

QRectF ProposalItem::boundingRect() const
{
    return bounds_;
}

void ProposalItem::paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget*)
{
    // Cosmetic: two screen pixels at any zoom.
    QPen pen(PROPOSAL_COLOR, 2, Qt::DashLine);
    pen.setCosmetic(true);
    painter->setPen(pen);
    painter->setBrush(Qt::NoBrush);
    painter->setRenderHint(QPainter::Antialiasing, true);
    const QRectF exposed = option->exposedRect;
    for (int i = 0; i < rects_.size(); ++i) {
        if (!shown_bounds_.at(i).intersects(exposed))
            continue;
        const QRectF& r = rects_.at(i);
        // An empty angles_ means every proposal draws unturned.
        const double angle = angles_.isEmpty() ? 0 : angles_.at(i);
        if (angle == 0) {
            draw_shape(painter, shape_type_, r, corner_radius_);
            continue;
        }
        // Turned about its centre, as a selection with this angle draws.
        painter->save();
        painter->translate(r.center());
        painter->rotate(angle);
        painter->translate(-r.center());
        draw_shape(painter, shape_type_, r, corner_radius_);
        painter->restore();
    }
}
