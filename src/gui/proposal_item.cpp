#include "proposal_item.h"

#include "shape_item.h"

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
    setFlag(QGraphicsItem::ItemUsesExtendedStyleOption, true);
    setAcceptedMouseButtons(Qt::NoButton);
    setZValue(1); // above the image and the selections
}

void ProposalItem::set_proposals(const QVector<QRectF>& rects, const QString& shape_type, int corner_radius)
{
    prepareGeometryChange();
    rects_ = rects;
    shape_type_ = shape_type;
    corner_radius_ = corner_radius;
    bounds_ = QRectF();
    for (const QRectF& r : rects_)
        bounds_ = bounds_.united(r);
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
    for (const QRectF& r : rects_) {
        if (r.intersects(exposed))
            draw_shape(painter, shape_type_, r, corner_radius_);
    }
}
