#include "side_panel_fit.h"

#include <QEvent>
#include <QLayout>
#include <QScrollArea>
#include <QWidget>

namespace {

struct PanelSpacing
{
    int panel_margin;
    int list_spacing;
    int box_margin;
    int box_spacing;
};

// The documented look.
constexpr PanelSpacing ROOMY{15, 20, 12, 10};
// As tight as the boxes still read as boxes.
constexpr PanelSpacing TIGHT{8, 8, 6, 4};

} // namespace

SidePanelFit::SidePanelFit(QScrollArea* scroll)
    : QObject(scroll)
    , scroll_(scroll)
{
    QWidget* panel = scroll_->widget();
    if (!panel || !panel->layout())
        return;
    apply(true);
    const int tight_height = panel->sizeHint().height();
    apply(false);
    saving_ = panel->sizeHint().height() - tight_height;
    viewport_ = scroll_->viewport();
    viewport_->installEventFilter(this);
}

bool SidePanelFit::eventFilter(QObject* watched, QEvent* event)
{
    // The viewport is compared as it was kept: while the scroll area is
    // destroyed, its children still send events, and it is no longer a
    // scroll area to ask.
    if (watched == viewport_ && event->type() == QEvent::Resize)
        refit();
    return QObject::eventFilter(watched, event);
}

void SidePanelFit::refit()
{
    QWidget* panel = scroll_->widget();
    const int roomy_height = panel->sizeHint().height() + (tight_ ? saving_ : 0);
    const bool tight = roomy_height > scroll_->viewport()->height();
    if (tight != tight_)
        apply(tight);
}

void SidePanelFit::apply(bool tight)
{
    tight_ = tight;
    const PanelSpacing& spacing = tight ? TIGHT : ROOMY;
    QWidget* panel = scroll_->widget();
    const int side = ROOMY.panel_margin;
    panel->layout()->setContentsMargins(side, spacing.panel_margin, side, spacing.panel_margin);
    for (QLayout* list : panel->findChildren<QLayout*>()) {
        QWidget* owner = list->parentWidget();
        if (list->parent() != owner)
            continue; // a row inside a box or the list
        if (owner->objectName() == QLatin1String("shape_container")) {
            list->setContentsMargins(ROOMY.box_margin, spacing.box_margin, ROOMY.box_margin, spacing.box_margin);
            list->setSpacing(spacing.box_spacing);
        } else if (owner != panel && owner->parentWidget() == panel) {
            list->setSpacing(spacing.list_spacing);
        }
    }
}
