/*
 * Pins how a pair of peaks becomes one icon number, at the edges of the bands.
 */
#include "recording/LevelIcon.h"

#include <gtest/gtest.h>

using vantrel::recording::levelIcon;

TEST(LevelIcon, BandsAndOutOfRange) {
    struct Case {
        int left, right, icon;
    };
    // Six times the left band plus the right: 40 is in band 1 and 41 in band 2, giving 8. A peak
    // above 128 gives 0.
    const Case cases[] = {{0, 0, 0},      {18, 18, 0},  {0, 19, 1},   {19, 0, 6},
                          {40, 41, 8},    {62, 63, 15}, {84, 85, 22}, {106, 107, 29},
                          {128, 128, 35}, {129, 0, 0},  {0, 129, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(levelIcon(c.left, c.right), c.icon) << c.left << "," << c.right;
}
