#pragma once

#include <QList>
#include <QRect>

class QWidget;

namespace vantrel::ui {

// Puts the window's frame at the bottom right of the primary screen's
// available area, clear of the rectangles in avoid (present::bottomRightPlace).
// A window not yet framed is placed by its own size and placed again once
// the window manager has framed it, if the frame then reaches outside.
void placeAtBottomRight(QWidget* window, const QList<QRect>& avoid = {});

}  // namespace vantrel::ui
