#include "recording/LevelMeter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <iostream>
#include <numbers>
#include <string>
#include <vector>

#include "recording/LevelIcon.h"
#include "support/IconCoalescer.h"

using vantrel::recording::levelIcon;
using vantrel::recording::LevelMeter;
using vantrel::recording::TrayMeter;
using vantrel::test::IconCoalescer;

namespace {

// A thousand bytes a second: a byte is a millisecond.
constexpr std::uint64_t Rate = 1000;

// Runs of blocks with the same peaks.
struct Run {
    int left, right;
    int blocks;
    int blockMs = 20;
};

struct Change {
    std::uint64_t ms;  // the end of the block that brought it
    int icon;
    bool operator==(const Change&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Change& c) {
    return out << "{" << c.ms << " ms, " << c.icon << "}";
}

std::vector<Change> changes(TrayMeter mode, const std::vector<Run>& runs) {
    LevelMeter meter(Rate, mode);
    std::vector<Change> out;
    std::uint64_t ms = 0;
    for (const Run& run : runs)
        for (int i = 0; i < run.blocks; ++i) {
            ms += std::uint64_t(run.blockMs);
            const int icon = meter.offer(run.left, run.right, ms);
            if (icon != LevelMeter::NoChange) out.push_back({ms, icon});
        }
    return out;
}

constexpr int Top = 35;     // both bars full: loud, or clipping
constexpr int Middle = 21;  // both at band 3 (a peak of 63 to 84)

struct MeterCase {
    std::string name;
    TrayMeter mode;
    std::vector<Run> runs;
    std::vector<Change> expected;
};

void PrintTo(const MeterCase& c, std::ostream* out) { *out << c.name; }

class LevelMeterTable : public ::testing::TestWithParam<MeterCase> {};

TEST_P(LevelMeterTable, ChangesAsExpected) {
    const MeterCase& c = GetParam();
    EXPECT_EQ(changes(c.mode, c.runs), c.expected);
}

// A second of silence, then sound: the rise comes with its first block.
// One clipped block among quiet ones shows, held for a second, then falls a
// band each quarter second to the quiet level. A level that stays within a
// band, silence, and the same level after a pause (no blocks: no time) change
// nothing.
INSTANTIATE_TEST_SUITE_P(
    LevelMeter, LevelMeterTable,
    ::testing::Values(
        MeterCase{"LoudOnsetShowsWithItsFirstBlock",
                  TrayMeter::Live,
                  {{0, 0, 50}, {128, 128, 100}},
                  {{1020, Top}}},
        MeterCase{"OnsetInLongBlocksToo",
                  TrayMeter::Live,
                  {{0, 0, 10, 100}, {100, 40, 30, 100}},
                  {{1100, 6 * 4 + 1}}},
        MeterCase{"OneClippedBlockHoldsThenFallsBack",
                  TrayMeter::Live,
                  {{20, 20, 10}, {128, 128, 1}, {20, 20, 200}},
                  {{20, 7},
                   {220, Top},
                   // held a second, then a band on each quarter-second tick
                   {1260, 28},
                   {1500, 21},
                   {1760, 14},
                   {2000, 7}}},
        MeterCase{"OneClippedChannel",
                  TrayMeter::Live,
                  {{0, 0, 5}, {0, 128, 1}, {0, 0, 150}},
                  {{120, 5}, {1260, 4}, {1500, 3}, {1760, 2}, {2000, 1}, {2260, 0}}},
        MeterCase{"SteadyLevelWithinABandChangesOnce",
                  TrayMeter::Live,
                  {{64, 84, 100}, {70, 63, 100}, {84, 84, 300}},
                  {{20, Middle}}},
        MeterCase{"SilenceChangesNothing", TrayMeter::Live, {{0, 18, 1000}}, {}},
        MeterCase{"PausedBetweenTwoRunsOfTheSameLevel",
                  TrayMeter::Live,
                  {{64, 64, 10}, {64, 64, 10}},
                  {{20, Middle}}},
        MeterCase{"RiseWhileFallingHoldsAgain",
                  TrayMeter::Live,
                  {{128, 128, 1}, {0, 0, 70}, {128, 128, 1}, {0, 0, 60}},
                  {{20, Top}, {1260, 28}, {1440, Top}, {2500, 28}}},
        // A channel that keeps reaching its band holds it, while the other
        // falls back.
        MeterCase{"EachChannelHoldsWhatItReaches",
                  TrayMeter::Live,
                  {{128, 128, 1}, {0, 128, 120}},
                  {{20, Top}, {1260, 29}, {1500, 23}, {1760, 17}, {2000, 11}, {2260, 5}}},
        MeterCase{"CalmShowsTheLoudestOfEachSecond",
                  TrayMeter::Calm,
                  {{20, 20, 20}, {128, 128, 1}, {20, 20, 79}, {20, 20, 100}},
                  {{1000, Top}, {2000, 7}}},
        MeterCase{"CalmSteadyLevelChangesOnce", TrayMeter::Calm, {{64, 84, 250}}, {{1000, Middle}}},
        MeterCase{"CalmSilenceChangesNothing", TrayMeter::Calm, {{0, 0, 300}}, {}},
        MeterCase{
            "OffChangesNothing", TrayMeter::Off, {{0, 0, 10}, {128, 128, 10}, {20, 100, 100}}, {}}),
    [](const ::testing::TestParamInfo<MeterCase>& info) { return info.param.name; });

// A tone whose level swings, as speech or music does: how often each meter
// changes the icon in 10 s, beside the icon that followed every block (one
// change at most each tenth of a second). Printed for the record; the
// assertions only say which is calmer.
TEST(LevelMeter, SwingingToneChangesFarLessThanFollowingEveryBlock) {
    constexpr int Seconds = 10, BlockMs = 20;
    for (const double swingsPerSecond : {0.5, 2.0, 5.0}) {
        IconCoalescer everyBlock(Rate);
        LevelMeter live(Rate, TrayMeter::Live), calm(Rate, TrayMeter::Calm);
        int before = 0, liveChanges = 0, calmChanges = 0;
        for (int ms = BlockMs; ms <= Seconds * 1000; ms += BlockMs) {
            const double phase = 2 * std::numbers::pi * swingsPerSecond * ms / 1000.0;
            const int left = int(std::lround(64 + 64 * std::sin(phase)));
            const int right = int(std::lround(64 + 64 * std::sin(phase + 0.7)));
            before += everyBlock.offer(levelIcon(left, right), std::uint64_t(ms));
            liveChanges += live.offer(left, right, std::uint64_t(ms)) != LevelMeter::NoChange;
            calmChanges += calm.offer(left, right, std::uint64_t(ms)) != LevelMeter::NoChange;
        }
        std::cout << "swinging " << swingsPerSecond << " a second, icon changes in " << Seconds
                  << " s: every block " << before << ", live " << liveChanges << ", calm "
                  << calmChanges << "\n";
        EXPECT_LT(liveChanges, before);
        EXPECT_LE(calmChanges, Seconds);
    }
}

}  // namespace
