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

    // angles: one per rect, degrees as a selection's angle (each rect turned
    // about its centre); empty when none is turned.
    void set_proposals(const QVector<QRectF>& rects, const QString& shape_type, int corner_radius,
                       const QVector<double>& angles = {});
    const QVector<QRectF>& proposals() const { return rects_; }
    const QVector<double>& angles() const { return angles_; }

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

private:
    QVector<QRectF> rects_;
    QVector<double> angles_;
    QVector<QRectF> shown_bounds_; // each proposal's bounds as drawn
    QString shape_type_;
    int corner_radius_ = 0;
    QRectF bounds_;
};
