#pragma once

#include <QLabel>

// A one-line label that never asks for more width than a few characters:
// when it is narrower than its text it shows the text cut with "…" and
// the whole text as its tool tip. text() stays the whole text.
class ElidedLabel : public QLabel
{
public:
    explicit ElidedLabel(const QString& text, QWidget* parent = nullptr);

    QSize minimumSizeHint() const override;

    // What the label shows at its current width.
    QString shown_text() const;

protected:
    void paintEvent(QPaintEvent* event) override;
};
