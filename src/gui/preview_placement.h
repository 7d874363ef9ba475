#pragma once

#include <QRect>
#include <QSize>

// Where a generator's dialog (网格选区, 自动识别选区) stands while its
// proposals show on the canvas, so that it hides none of them. All
// rectangles are in global (screen) coordinates.

// Pixels kept between the dialog's right edge and the canvas it leaves free.
constexpr int PREVIEW_DIALOG_GAP = 8;

// Over the window's left part, where the side panel is idle while the dialog
// is modal, its top level with the canvas's top; moved as little as needed
// to stay within the screen's available area (up, when it is taller than
// the room below the canvas's top).
QRect preview_dialog_place(const QRect& window, const QRect& canvas, const QSize& dialog, const QRect& screen);

// How many of the canvas's leftmost pixels a dialog at placed covers (with
// the gap), so that the image is fitted into the rest: 0 when it covers
// none, or when less than a third of the canvas would remain, where fitting
// into the whole canvas shows more.
int covered_canvas_width(const QRect& canvas, const QRect& placed);
