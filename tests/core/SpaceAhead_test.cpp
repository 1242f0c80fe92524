// The free space set against the bit rate: told below ten minutes and again
// below two, never twice for the same threshold, whatever the disk does.
#include "recording/SpaceAhead.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <vector>

using vantrel::recording::SpaceAhead;

namespace {

struct Case {
    const char* name;
    std::vector<double> freeMinutes;  // at 128 kbit/s, one per check
    std::vector<std::optional<int>> told;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class SpaceAheadCases : public ::testing::TestWithParam<Case> {};

TEST_P(SpaceAheadCases, TellsEachThresholdOnce) {
    const Case& c = GetParam();
    SpaceAhead ahead(128);
    std::vector<std::optional<int>> told;
    for (const double minutes : c.freeMinutes)
        told.push_back(ahead.check(static_cast<std::uint64_t>(minutes * 128000 / 8 * 60)));
    EXPECT_EQ(told, c.told);
}

const std::optional<int> none;

INSTANTIATE_TEST_SUITE_P(
    Disks, SpaceAheadCases,
    ::testing::Values(Case{"plenty", {500, 499, 498}, {none, none, none}},
                      Case{"running_down",
                           {12, 10.5, 9.9, 8, 5, 2.1, 1.9, 1, 0.2},
                           {none, none, 9, none, none, none, 1, none, none}},
                      // Already short at the start: told then.
                      Case{"short_at_start", {4.5, 3.5, 1.5, 0.5}, {4, none, 1, none}},
                      Case{"nearly_full_at_start", {1.5, 0.5, 3}, {1, none, none}},
                      // Space freed, then used again: nothing repeats.
                      Case{
                          "freed_and_filled", {9, 30, 9, 1, 30, 1}, {9, none, none, 1, none, none}},
                      Case{"empty", {0}, {0}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SpaceAheadText, SaysTheMinutes) {
    using vantrel::recording::spaceAheadText;
    EXPECT_NE(spaceAheadText(9).find("about 9 minutes"), std::string::npos);
    EXPECT_NE(spaceAheadText(1).find("about 1 minute\r"), std::string::npos);
    EXPECT_NE(spaceAheadText(0).find("less than a minute"), std::string::npos);
}

}  // namespace
