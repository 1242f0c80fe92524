#pragma once

#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>

namespace vantrel::present {

// The top-left of a window's frame at the bottom right of area (the screen's
// available part): 5 pixels from its right and 30 from its bottom edge, but
// never over its left or top edge. Where it would cover one of the
// rectangles in avoid, it goes above them, or else to their left, when it
// fits there.
QPoint bottomRightPlace(const QRect& area, const QSize& frame, const QList<QRect>& avoid = {});

}  // namespace vantrel::present
