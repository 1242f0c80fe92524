/*
 * Works out where a window's frame goes at the bottom right of an area, using its arguments alone.
 * The default spot is tested first, and only if it covers something are the spots above and then
 * beside the covered rectangles tried.
 */
#include "present/Placement.h"

#include <algorithm>

namespace vantrel::present {

namespace {

constexpr int kRightGap = 5;
constexpr int kBottomGap = 30;
constexpr int kAvoidGap = 2;

bool covers(const QRect& window, const QList<QRect>& avoid) {
    return std::any_of(avoid.begin(), avoid.end(),
                       [&](const QRect& r) { return window.intersects(r); });
}

}  // namespace

QPoint bottomRightPlace(const QRect& area, const QSize& frame, const QList<QRect>& avoid) {
    // QRect::right() is the last pixel inside, hence the + 1: an area 1920 wide from 0 and a frame
    // of 300 give 1920 - 5 - 300 = 1615.
    const int left = std::max(area.left(), area.right() + 1 - kRightGap - frame.width());
    const int top = std::max(area.top(), area.bottom() + 1 - kBottomGap - frame.height());
    const QRect placed(QPoint(left, top), frame);
    QList<QRect> covered;
    for (const QRect& r : avoid)
        if (placed.intersects(r)) covered << r;
    if (covered.isEmpty()) return placed.topLeft();

    int highest = covered.front().top();
    int leftmost = covered.front().left();
    for (const QRect& r : covered) {
        highest = std::min(highest, r.top());
        leftmost = std::min(leftmost, r.left());
    }
    const QRect above(QPoint(left, highest - kAvoidGap - frame.height()), frame);
    // The moved frame may meet a rectangle the first spot missed, so the whole list is tested
    // again.
    if (above.top() >= area.top() && !covers(above, avoid)) return above.topLeft();
    const QRect beside(QPoint(leftmost - kAvoidGap - frame.width(), top), frame);
    if (beside.left() >= area.left() && !covers(beside, avoid)) return beside.topLeft();
    return placed.topLeft();
}

}  // namespace vantrel::present
