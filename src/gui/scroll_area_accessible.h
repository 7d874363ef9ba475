#pragma once

#include <QAccessibleWidget>

class QAbstractScrollArea;

// What a screen reader sees of a plain scroll area (the side panel's column,
// the canvas): its viewport, then each scroll bar and the corner widget while
// they show, the children Qt 5.15 gives it.
//
// Qt's own interface for these takes a child index on trust. A screen reader
// counts the children, then asks for them one by one over D-Bus, and in
// between a scroll bar may hide (the canvas cleared, the side panel fitting
// again): the last index then lies past the list and Qt reads a pointer from
// beyond it, and the program dies inside QAccessible::queryAccessibleInterface.
// This one answers such an index with no child, as every other Qt widget does.
class ScrollAreaAccessible : public QAccessibleWidget
{
public:
    explicit ScrollAreaAccessible(QAbstractScrollArea* area);

    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;

private:
    QWidgetList shown_children() const;
};

// Makes QAbstractScrollArea and QScrollArea, and classes derived from them
// that Qt has no interface of their own for, use ScrollAreaAccessible. Call
// after the QApplication exists (factories installed later are asked
// first); calling again does nothing.
void install_scroll_area_accessibility();
