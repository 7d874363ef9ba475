#pragma once

#include <QObject>

class QScrollArea;

// Keeps the side panel's three shape boxes and the prefix field whole in the
// 1200 x 800 window. With the documented margins and spacings the panel is
// about 106 pixels taller than that window leaves for it, even without a
// menu bar and a status bar. Whenever the panel would not fit, its spacings
// and the boxes' inner margins tighten, up and down only (15 -> 8, 20 -> 8,
// 12 -> 6, 10 -> 4);
// once there is room again (a taller window), they are the documented ones.
// Sizes, fonts, the tile and the style sheet never change. The scroll column
// stays as the fallback for fonts too large even for the tight spacing.
class SidePanelFit : public QObject
{
    Q_OBJECT

public:
    // scroll holds the built panel; the object lives as its child.
    explicit SidePanelFit(QScrollArea* scroll);

    bool tight() const { return tight_; }

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void apply(bool tight);
    void refit();

    QScrollArea* scroll_;
    QObject* viewport_ = nullptr;
    bool tight_ = false;
    // How much shorter the tight spacing makes the panel.
    int saving_ = 0;
};
