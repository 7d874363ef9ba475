#include "preview_placement.h"

#include <algorithm>

QRect preview_dialog_place(const QRect& window, const QRect& canvas, const QSize& dialog, const QRect& screen)
{
    QRect placed(QPoint(window.left(), canvas.top()), dialog);
    if (placed.bottom() > screen.bottom())
        placed.moveBottom(screen.bottom());
    if (placed.right() > screen.right())
        placed.moveRight(screen.right());
    // Last, so that a dialog larger than the screen keeps its title bar and
    // its left edge in view.
    if (placed.top() < screen.top())
        placed.moveTop(screen.top());
    if (placed.left() < screen.left())
        placed.moveLeft(screen.left());
    return placed;
}

int covered_canvas_width(const QRect& canvas, const QRect& placed)
{
    if (!placed.intersects(canvas))
        return 0;
    const int covered = placed.right() + 1 + PREVIEW_DIALOG_GAP - canvas.left();
    if (covered <= 0)
        return 0;
    if (canvas.width() - covered < canvas.width() / 3)
        return 0;
    return covered;
}
