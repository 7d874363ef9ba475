/*
 * Draws a selection's name on a rounded translucent blue box just above its parent's origin, in
 * white text cut with an ellipsis when too long. set_text works out the box from the font metrics,
 * asks the scene to redraw, and hides the item while the text is empty. boundingRect and paint
 * reuse that stored box, so the box drawn is always the one set_text last measured.
 */
#include "name_label.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QPainter>

namespace {

constexpr qreal PADDING = 3;
// Long names are cut on screen only; the selection keeps the whole name.
constexpr qreal MOST_WIDTH = 240;

// 85 % of the application font, but never below 7 points: a 9 pt font gives 7.65, an 8 pt font
// gives 7.
QFont label_font()
{
    QFont font = QApplication::font();
    font.setPointSizeF(std::max<qreal>(7, font.pointSizeF() * 0.85));
    return font;
}

} // namespace

NameLabel::NameLabel(QGraphicsItem* parent)
    : QGraphicsItem(parent)
{
    setFlag(ItemIgnoresTransformations);
    setAcceptedMouseButtons(Qt::NoButton);
    setAcceptHoverEvents(false);
}

void NameLabel::set_text(const QString& text)
{
    // Must come before bounds_ changes, so that the scene can clear the area the old box covered.
    prepareGeometryChange();
    text_ = text;
    const QFontMetricsF metrics(label_font());
    // The text's advance is capped before padding: a 300-wide name gives 240 + 6 = 246, a 50-wide
    // one gives 56.
    const qreal width = std::min(MOST_WIDTH, metrics.horizontalAdvance(text_)) + 2 * PADDING;
    const qreal height = metrics.height() + 2 * PADDING;
    // Above the corner, so that the label covers none of the cut.
    bounds_ = QRectF(0, -height - 1, width, height);
    setVisible(!text_.isEmpty());
    update();
}

QRectF NameLabel::boundingRect() const
{
    return bounds_;
}

void NameLabel::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(QColor(20, 90, 200, 215));
    painter->drawRoundedRect(bounds_, 3, 3);
    const QFont font = label_font();
    painter->setFont(font);
    painter->setPen(Qt::white);
    // The inner rect is at most MOST_WIDTH wide, so only names cut by the cap are elided.
    const QRectF text_rect = bounds_.adjusted(PADDING, PADDING, -PADDING, -PADDING);
    painter->drawText(text_rect, Qt::AlignLeft | Qt::AlignVCenter,
                      QFontMetricsF(font).elidedText(text_, Qt::ElideRight, text_rect.width()));
}
