/*
 * Draws its text cut at the right edge with an ellipsis to fit the content width, while text() and
 * the tool tip keep the whole string.
 */
#include "elided_label.h"

#include <QPainter>
#include <QStyle>

ElidedLabel::ElidedLabel(const QString& text, QWidget* parent)
    : QLabel(text, parent)
{
    setTextFormat(Qt::PlainText);
    setToolTip(text);
    // An Ignored horizontal policy lets layouts shrink the label below its text's width.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

QSize ElidedLabel::minimumSizeHint() const
{
    const QSize full = QLabel::minimumSizeHint();
    // At most four widths of "……", less if the label itself needs less.
    return {std::min(full.width(), fontMetrics().horizontalAdvance(QStringLiteral("……")) * 4), full.height()};
}

QString ElidedLabel::shown_text() const
{
    return fontMetrics().elidedText(text(), Qt::ElideRight, contentsRect().width());
}

void ElidedLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    drawFrame(&painter);
    style()->drawItemText(&painter, contentsRect(), QStyle::visualAlignment(layoutDirection(), alignment()),
                          palette(), isEnabled(), shown_text(), foregroundRole());
}
