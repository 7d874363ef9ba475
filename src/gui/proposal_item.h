#pragma once

#include <QGraphicsItem>
#include <QRectF>
#include <QString>
#include <QVector>

// Selections proposed by a generator (a grid, detected regions), drawn as
// dashed outlines in the preview colour while its dialog is open. One item
// for all of them, so thousands of cells cost one item; never registered,
// never exported, never selectable.
class ProposalItem : public QGraphicsItem
{
public:
    ProposalItem();

    void set_proposals(const QVector<QRectF>& rects, const QString& shape_type, int corner_radius);
    const QVector<QRectF>& proposals() const { return rects_; }

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

private:
    QVector<QRectF> rects_;
    QString shape_type_;
    int corner_radius_ = 0;
    QRectF bounds_;
};
