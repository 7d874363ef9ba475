#include "scroll_area_accessible.h"

#include <QAbstractScrollArea>
#include <QScrollBar>

namespace {

QAccessibleInterface* scroll_area_factory(const QString& class_name, QObject* object)
{
    // Only the two plain classes: a text edit or an item view is met under
    // its own name first, and keeps Qt's interface with its text or table.
    if (class_name != QLatin1String("QAbstractScrollArea") && class_name != QLatin1String("QScrollArea"))
        return nullptr;
    auto* area = qobject_cast<QAbstractScrollArea*>(object);
    return area ? new ScrollAreaAccessible(area) : nullptr;
}

} // namespace

ScrollAreaAccessible::ScrollAreaAccessible(QAbstractScrollArea* area)
    : QAccessibleWidget(area, QAccessible::Client)
{
}

QWidgetList ScrollAreaAccessible::shown_children() const
{
    QWidgetList children;
    auto* area = qobject_cast<QAbstractScrollArea*>(widget());
    if (!area)
        return children;
    if (QWidget* viewport = area->viewport())
        children.append(viewport);
    // A scroll bar is reached through the container Qt keeps it in, whose
    // parent is the scroll area, so that the way up matches the way down.
    for (QScrollBar* bar : {area->horizontalScrollBar(), area->verticalScrollBar()}) {
        if (bar && bar->isVisible() && bar->parentWidget())
            children.append(bar->parentWidget());
    }
    QWidget* corner = area->cornerWidget();
    if (corner && corner->isVisible())
        children.append(corner);
    return children;
}

int ScrollAreaAccessible::childCount() const
{
    return shown_children().size();
}

QAccessibleInterface* ScrollAreaAccessible::child(int index) const
{
    const QWidgetList children = shown_children();
    if (index < 0 || index >= children.size())
        return nullptr;
    return QAccessible::queryAccessibleInterface(children.at(index));
}

int ScrollAreaAccessible::indexOfChild(const QAccessibleInterface* child) const
{
    if (!child || !child->object())
        return -1;
    return shown_children().indexOf(qobject_cast<QWidget*>(child->object()));
}

void install_scroll_area_accessibility()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    QAccessible::installFactory(scroll_area_factory);
}
