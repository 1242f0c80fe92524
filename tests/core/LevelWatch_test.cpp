/*
 * Plays made-up sequences of block peaks into a LevelWatch and checks which alerts come back and
 * at what recorded time. listen() builds a fresh watch for each signal, so no state passes from
 * one case to the next, and feeds it block by block. The table of signals runs with the default
 * limits, while the tests after it change the limits or check a timing in more detail. The peak of
 * raw sample bytes and the texts of the alerts are tested directly, without a watch.
 */
#include "recording/LevelWatch.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

using vantrel::recording::LevelAlert;
using vantrel::recording::LevelAlertText;
using vantrel::recording::LevelWatch;
using vantrel::recording::LevelWatchLimits;

namespace {

constexpr double Block = 0.02;  // seconds, as the server delivers them

// The sample peak of the block starting at second t.
using Signal = std::function<int(double t)>;

struct Heard {
    LevelAlert alert;
    double at;  // seconds into the recording
};

// Alerts are stamped with the watch's own recorded() right after feed(), not with t, which is the
// start of the block. An alert raised by the block from 4.98 s is therefore expected at about 5 s.
std::vector<Heard> listen(const Signal& peak, double seconds, const LevelWatchLimits& limits = {}) {
    LevelWatch watch(limits);
    std::vector<Heard> heard;
    // t is a running sum of 0.02 and drifts by rounding. The half block of margin keeps a sum just
    // below the end from feeding one block too many.
    for (double t = 0; t < seconds - Block / 2; t += Block) {
        const int p = peak(t);
        for (LevelAlert a : watch.feed(p, Block)) heard.push_back({a, watch.recorded()});
    }
    return heard;
}

struct Case {
    const char* name;
    Signal peak;
    double seconds;
    std::vector<std::pair<LevelAlert, double>> expected;  // alert and about when
};

// Sample peaks in 16-bit units. A speaking voice: loud syllables with short
// quieter gaps.
constexpr int Loud = 15000;
// The tenth of a second decides: t = 0.05 gives 0 and so 3000, 0.15 and 0.25 give 1 and 2 and so
// Loud. Each 0.3 s is 0.1 s quieter and 0.2 s loud.
int voice(double t) { return static_cast<int>(t * 10) % 3 == 0 ? 3000 : Loud; }
// A source at -50 dBFS recorded at the default level 10: -70 dBFS.
constexpr int Faint = 10;

class LevelWatchCases : public testing::TestWithParam<Case> {};

TEST_P(LevelWatchCases, SaysEachThingOnceAndInTime) {
    const Case& c = GetParam();
    const std::vector<Heard> heard = listen(c.peak, c.seconds);
    // Stops the test on a mismatch, since the loop indexes both lists. It also catches an alert
    // that is repeated.
    ASSERT_EQ(heard.size(), c.expected.size()) << c.name;
    for (std::size_t i = 0; i < heard.size(); ++i) {
        EXPECT_EQ(heard[i].alert, c.expected[i].first) << c.name << " #" << i;
        EXPECT_NEAR(heard[i].at, c.expected[i].second, 0.05) << c.name << " #" << i;
    }
}

// The values sit close to the limits. Peaks of 1 and 2 are silence, but a single block of 3 is
// sound. Single clipped blocks 250 blocks (5 s) apart say nothing, while two at 10 s and one at 12
// s do. The quiet voice sounds for 0.2 s of each 0.3 s, so 30 s of quiet sound take 45 s.
const Case Cases[] = {
    {"digital silence",
     [](double) { return 0; },
     700,
     {{LevelAlert::NothingComingIn, 5}, {LevelAlert::LongSilence, 600}}},
    {"the lowest bits of an empty path are silence",
     [](double t) { return static_cast<int>(t / Block) % 2 ? 2 : 1; },
     700,
     {{LevelAlert::NothingComingIn, 5}, {LevelAlert::LongSilence, 600}}},
    {"a faint sound is sound, only quiet",
     [](double) { return Faint; },
     1300,
     {{LevelAlert::TooQuiet, 30}}},
    {"one block of sound before 5 s is enough", [](double t) { return t < 0.02 ? 3 : 0; }, 60, {}},
    {"speech at a good level", voice, 120, {}},
    {"a clipping tone", [](double) { return 32768; }, 30, {{LevelAlert::Clipping, 0.06}}},
    {"just under full scale clips too",
     [](double) { return 32512; },
     30,
     {{LevelAlert::Clipping, 0.06}}},
    {"single short peaks, a few seconds apart",
     [](double t) { return static_cast<int>(t / Block) % 250 == 100 ? 32768 : Loud; },
     120,
     {}},
    {"two clipping bursts close together",
     [](double t) { return (t >= 10 && t < 10.04) || (t >= 12 && t < 12.02) ? 32767 : Loud; },
     30,
     {{LevelAlert::Clipping, 12.02}}},
    {"a quiet voice, silent between syllables",
     [](double t) { return voice(t) == Loud ? 700 : 0; },
     120,
     {{LevelAlert::TooQuiet, 45}}},
    {"quiet, but a loud word every 20 s",
     [](double t) { return static_cast<int>(t) % 20 == 0 ? Loud : 700; },
     120,
     {}},
    {"a long quiet passage inside loud music",
     [](double t) { return t >= 20 && t < 80 ? 300 : Loud; },
     120,
     {}},
    {"sound that stops",
     [](double t) { return t < 60 ? voice(t) : 0; },
     700,
     {{LevelAlert::LongSilence, 660}}},
    {"pauses shorter than the limit",
     [](double t) { return static_cast<int>(t) % 300 < 290 ? 0 : Loud; },
     1200,
     {{LevelAlert::NothingComingIn, 5}}},
};

// GoogleTest takes only letters, digits and underscores in these names, and they must be unique,
// so two cases must still differ once their other characters have become underscores.
INSTANTIATE_TEST_SUITE_P(Signals, LevelWatchCases, testing::ValuesIn(Cases),
                         [](const testing::TestParamInfo<Case>& info) {
                             std::string n = info.param.name;
                             for (char& ch : n)
                                 if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return n;
                         });

TEST(LevelWatch, QuietOnlyCountsWhileThereIsSound) {
    // A quiet voice for 20 s, 5 min of silence, then the voice again: the
    // notice comes once 30 s of quiet sound were heard, not before.
    auto peak = [](double t) { return t < 20 || t >= 320 ? 300 : 0; };
    const auto heard = listen(peak, 400);
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].alert, LevelAlert::TooQuiet);
    // 20 s before the silence and 10 s after it: 320 + 10. A count that restarted after the
    // silence would give 350, one that included it 30.
    EXPECT_NEAR(heard[0].at, 330, 0.05);
}

TEST(LevelWatch, SilenceStopOnlyWhenTheUserAskedForIt) {
    auto peak = [](double t) { return t < 10 ? Loud : 0; };
    LevelWatchLimits limits;
    limits.silenceStopSeconds = 3 * 60;
    const auto heard = listen(peak, 400, limits);
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].alert, LevelAlert::SilenceStop);
    EXPECT_NEAR(heard[0].at, 190, 0.05);
    // With the default limits the 390 s of silence stay below the 600 s of LongSilence, so nothing
    // is said at all.
    EXPECT_TRUE(listen(peak, 400).empty());
}

// A sound a person hears never stops a recording, however faint it is
// after the level and however long it lasts.
TEST(LevelWatch, FaintSoundNeverStops) {
    LevelWatchLimits limits;
    limits.silenceStopSeconds = 60;
    limits.longSilenceSeconds = 60;
    const auto heard = listen([](double) { return Faint; }, 20 * 60, limits);
    // Both silence limits are passed twenty times over, so a watch that took Faint for silence
    // would add alerts here.
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].alert, LevelAlert::TooQuiet);
}

// The peak of a block: either sign, either channel, any length.
TEST(LevelWatch, SamplePeakOfABlock) {
    // The byte count is separate from the samples so that a block can end in the middle of one.
    const auto peakOf = [](std::vector<std::int16_t> samples, std::size_t bytes) {
        return vantrel::recording::samplePeak(
            {reinterpret_cast<const std::byte*>(samples.data()), bytes});
    };
    std::vector<std::int16_t> block(1000, 3);
    EXPECT_EQ(peakOf(block, 2000), 3);
    block[999] = -32768;  // past the first run of samples
    EXPECT_EQ(peakOf(block, 2000), 32768);
    EXPECT_EQ(peakOf(block, 1999), 3);  // half a sample is not one
    block[998] = 32767;
    EXPECT_EQ(peakOf(block, 1998), 32767);
    block[0] = -11;
    EXPECT_EQ(peakOf(block, 2), 11);
    EXPECT_EQ(peakOf(block, 0), 0);
}

TEST(LevelWatch, Texts) {
    EXPECT_EQ(LevelAlertText(LevelAlert::NothingComingIn, "Microphone", 5),
              "Nothing is coming in from Microphone.");
    // 3909 s are 3600 + 5 * 60 + 9. The 10 minutes come from the limits, not from the length
    // passed in.
    EXPECT_EQ(LevelAlertText(LevelAlert::LongSilence, "x", 3909),
              "Only silence for 10 minutes.\rThe recording is 1:05:09 long.");
    LevelWatchLimits limits;
    limits.silenceStopSeconds = 60;
    EXPECT_EQ(LevelAlertText(LevelAlert::SilenceStop, "x", 70, limits),
              "Only silence for 1 minute: recording stopped.\rThe silence is kept in the file.");
    EXPECT_EQ(vantrel::recording::durationText(242), "4:02");
}

}  // namespace
