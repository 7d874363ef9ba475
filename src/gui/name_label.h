#pragma once

#include <QGraphicsItem>
#include <QString>

// The small label that shows a selection's name on the canvas: a child of
// the selection placed at its top-left corner, just above it, the same size
// on screen at every zoom. It takes no mouse buttons, so that a click on it
// reaches the canvas as if it were not there.
class NameLabel : public QGraphicsItem
{
public:
    explicit NameLabel(QGraphicsItem* parent);

    void set_text(const QString& text);
    const QString& text() const { return text_; }

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

private:
    QString text_;
    QRectF bounds_;
};
