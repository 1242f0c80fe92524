// Where the settings window and the save dialog go: their frames inside the
// primary screen's available area, wherever that screen is.
#include "present/Placement.h"

#include <gtest/gtest.h>

using vantrel::present::bottomRightPlace;

namespace {

struct Case {
    const char* name;
    QRect area;
    QSize frame;
    QList<QRect> avoid;
    QPoint want;
};

TEST(Placement, BottomRightOfTheAvailableArea) {
    const QSize dialog(436, 515);  // 432 x 487 with a title bar
    const Case cases[] = {
        {"whole screen", {0, 0, 1024, 768}, dialog, {}, {1024 - 5 - 436, 768 - 30 - 515}},
        {"above a bottom panel", {0, 0, 1024, 720}, dialog, {}, {583, 720 - 30 - 515}},
        {"beside a left panel", {48, 0, 976, 768}, dialog, {}, {583, 223}},
        {"primary right of another",
         {1920, 0, 1280, 1024},
         dialog,
         {},
         {1920 + 1280 - 5 - 436, 1024 - 30 - 515}},
        {"primary below another", {0, 1080, 1024, 768}, dialog, {}, {583, 1080 + 768 - 30 - 515}},
        {"primary left of (0,0)", {-1280, 0, 1280, 1024}, dialog, {}, {-5 - 436, 1024 - 30 - 515}},
        {"area too small: top left kept", {100, 50, 400, 300}, dialog, {}, {100, 50}},
        // A notice at the corner: above it when there is room, else to its left.
        {"above a notice", {0, 0, 1024, 768}, dialog, {{860, 645, 148, 121}}, {583, 645 - 2 - 515}},
        {"left of a notice",
         {0, 0, 1024, 600},
         dialog,
         {{860, 477, 148, 121}},
         {860 - 2 - 436, 55}},
        {"no room anywhere", {0, 0, 500, 530}, dialog, {{340, 400, 148, 121}}, {59, 0}},
        {"a notice elsewhere", {0, 0, 1024, 768}, dialog, {{10, 10, 148, 121}}, {583, 223}},
    };
    for (const Case& c : cases) {
        const QPoint got = bottomRightPlace(c.area, c.frame, c.avoid);
        EXPECT_EQ(got, c.want) << c.name << ": got " << got.x() << "," << got.y();
        const QRect placed(got, c.frame);
        if (c.area.width() >= c.frame.width() && c.area.height() >= c.frame.height()) {
            EXPECT_TRUE(c.area.contains(placed)) << c.name;
        }
    }
}

}  // namespace
