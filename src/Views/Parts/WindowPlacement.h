#pragma once

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

// Where the program's own windows, popovers and popups go: inside the available area of the screen
// they open on (the screen less its panels), at their preferred size where that area allows it,
// never below their minimum size. The rectangles of top-level windows here are frame rectangles:
// the window manager's frame has to fit too.
namespace WindowPlacement {

// The client size for a window that prefers `preferred`: as large as fits into `area` with its frame
// around it, never below `minimum`.
QSize fittedSize(QSize preferred, QSize minimum, QSize area, QMargins frame);

// The rectangle moved, not resized, so that it lies inside `area`. One larger than the area keeps
// the area's top and leading edges, where a title bar or the start of a text stays in reach.
QRect keptInside(QRect rect, const QRect &area);

// A rectangle of `size` under `anchor`, their leading edges aligned; above the anchor when only
// there it fits; kept inside `area` either way.
QRect belowOrAbove(const QRect &anchor, QSize size, const QRect &area);

// The available area of the screen that holds the global point, else of the widget's own screen.
QRect availableArea(const QWidget *widget, QPoint global);

// Gives a top-level window its first size and place as it is first shown: `preferred` where its
// screen allows it (never below the window's minimum), centred in the available area. A window
// manager tells the frame only once the window is shown: the window is fitted again then.
void placeWhenShown(QWidget *window, QSize preferred);

} // namespace WindowPlacement
