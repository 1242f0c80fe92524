#include "audio/CallMixer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include "support/ToneTrack.h"

namespace vantrel::audio {
namespace {

using Source = CallMixer::Source;

// Two sources delivering blocks as two devices do: the lead every block of
// its clock, the followed source on a clock running `drift` fast (negative:
// slow), each delivery a little late by a jitter of up to 3 ms.
struct CallRun {
    std::uint32_t rate = 8000;
    int channels = 2;
    CallLayout layout = CallLayout::Split;
    double drift = 0;
    double seconds = 2;
    double leadHz = 440;
    double followedHz = 1000;
    std::size_t blockFrames = 800;  // 100 ms at 8 kHz, as the server's fragments
    double followedStartSeconds = 0.03;

    std::vector<std::int16_t> lead;  // what the lead delivered, one channel (all carry the same)
    std::vector<std::int16_t> mixed;
    std::uint64_t padded = 0;

    static std::int16_t tone(double hz, std::uint64_t n, std::uint32_t rate) {
        return std::int16_t(
            std::lround(8000 * std::sin(2 * std::numbers::pi * hz * double(n) / double(rate))));
    }

    void run(CallMixer& mixer, double loseFollowedAt = -1) {
        const std::size_t sc = std::size_t(mixer.sourceChannels());
        std::minstd_rand jitter(7);
        std::uniform_int_distribution<int> late(0, 3000);
        const double followedRate = double(rate) * (1 + drift);
        std::uint64_t leadBlock = 0, followedBlock = 0;
        std::vector<std::int16_t> block;
        const auto take = [this](std::span<const std::int16_t> out) {
            mixed.insert(mixed.end(), out.begin(), out.end());
        };
        for (;;) {
            const double leadDue = double((leadBlock + 1) * blockFrames) / rate;
            const double followedDue =
                followedStartSeconds + double((followedBlock + 1) * blockFrames) / followedRate;
            const double due = std::min(leadDue, followedDue);
            if (due > seconds) break;
            const auto at = std::int64_t(due * 1e6) + late(jitter);
            const bool isLead = leadDue <= followedDue;
            const std::uint64_t first = (isLead ? leadBlock : followedBlock) * blockFrames;
            block.clear();
            for (std::uint64_t n = first; n < first + blockFrames; ++n)
                for (std::size_t c = 0; c < sc; ++c)
                    block.push_back(tone(isLead ? leadHz : followedHz, n, rate));
            if (isLead) {
                for (std::size_t i = 0; i < block.size(); i += sc) lead.push_back(block[i]);
                take(mixer.add(Source::Lead, block, at));
                ++leadBlock;
            } else {
                if (loseFollowedAt >= 0 && due >= loseFollowedAt && !mixer.lost(Source::Followed))
                    take(mixer.lose(Source::Followed));
                take(mixer.add(Source::Followed, block, at));
                ++followedBlock;
            }
        }
        padded = mixer.paddedFrames();
    }

    std::vector<std::int16_t> channel(int c) const {
        std::vector<std::int16_t> out;
        for (std::size_t i = std::size_t(c); i < mixed.size(); i += std::size_t(channels))
            out.push_back(mixed[i]);
        return out;
    }
    // Past the resampler's start.
    std::span<const std::int16_t> settled() const {
        return std::span(mixed).subspan(rate / 4 * std::size_t(channels));
    }
    double amplitude(int c, double hz) const {
        return test::toneAmplitude(settled(), channels, c, hz, rate);
    }
};

struct LayoutCase {
    const char* name;
    CallLayout layout;
    int channels;
    // Amplitude of the lead's and the followed tone expected on each channel.
    double leftLead, leftFollowed, rightLead, rightFollowed;
};

class CallLayouts : public ::testing::TestWithParam<LayoutCase> {};

// Each source lands on the channels its layout gives it, at its own level,
// and the other's tone is absent there.
TEST_P(CallLayouts, PutEachSourceOnItsChannels) {
    const LayoutCase& c = GetParam();
    CallRun run;
    run.layout = c.layout;
    run.channels = c.channels;
    CallMixer mixer(run.rate, c.channels, c.layout);
    run.run(mixer);
    ASSERT_GT(run.mixed.size(), run.rate * std::size_t(c.channels));
    const auto check = [&](int ch, double lead, double followed) {
        EXPECT_NEAR(run.amplitude(ch, run.leadHz), lead, 80) << "channel " << ch;
        EXPECT_NEAR(run.amplitude(ch, run.followedHz), followed, 80) << "channel " << ch;
    };
    check(0, c.leftLead, c.leftFollowed);
    if (c.channels == 2) check(1, c.rightLead, c.rightFollowed);
}

INSTANTIATE_TEST_SUITE_P(
    All, CallLayouts,
    ::testing::Values(LayoutCase{"MixedStereo", CallLayout::Mixed, 2, 8000, 8000, 8000, 8000},
                      LayoutCase{"MixedMono", CallLayout::Mixed, 1, 8000, 8000, 0, 0},
                      LayoutCase{"SplitStereo", CallLayout::Split, 2, 8000, 0, 0, 8000},
                      LayoutCase{"SplitMono", CallLayout::Split, 1, 8000, 8000, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// The level scales both sources as it scales one input.
TEST(CallMixer, LevelScalesBothSources) {
    CallRun run;
    CallMixer mixer(run.rate, 2, CallLayout::Split, 50);
    run.run(mixer);
    EXPECT_NEAR(run.amplitude(0, run.leadHz), 4000, 40);
    EXPECT_NEAR(run.amplitude(1, run.followedHz), 4000, 40);
}

// A level set while the call runs scales what is mixed from then on.
TEST(CallMixer, LevelSetMidCallTakesHoldAtOnce) {
    CallMixer mixer(8000, 1, CallLayout::Mixed);
    const std::vector<std::int16_t> block(800, 1000);
    mixer.add(Source::Followed, block, 0);
    EXPECT_NEAR(mixer.add(Source::Lead, block, 0).back(), 2000, 20);
    mixer.setLevel(50);
    for (int i = 1; i < 4; ++i) mixer.add(Source::Followed, block, i * 100'000);
    const std::span<const std::int16_t> out = mixer.add(Source::Lead, block, 400'000);
    ASSERT_FALSE(out.empty());
    EXPECT_NEAR(out.back(), 1000, 10);
}

// A source lost mid-call: everything the other delivered still comes out,
// and the recording goes on with it alone.
TEST(CallMixer, GoesOnWithTheOtherSourceWhenOneIsLost) {
    CallRun run;
    run.seconds = 6;
    CallMixer mixer(run.rate, 2, CallLayout::Split);
    run.run(mixer, 3.0);
    EXPECT_TRUE(mixer.lost(Source::Followed));
    const std::vector<std::int16_t> left = run.channel(0);
    ASSERT_EQ(left.size(), run.lead.size());
    for (std::size_t i = 0; i < left.size(); ++i)
        ASSERT_EQ(left[i], run.lead[i]) << "lead frame " << i;
    // Past the loss the right channel is silent.
    const std::vector<std::int16_t> right = run.channel(1);
    EXPECT_TRUE(std::all_of(right.begin() + run.rate * 4, right.end(),
                            [](std::int16_t s) { return s == 0; }));
}

// A lead that stops delivering (without being lost) holds the followed
// source back only for a while.
TEST(CallMixer, SilentLeadHoldsTheOtherBackOnlyForAWhile) {
    CallMixer mixer(8000, 1, CallLayout::Mixed);
    std::vector<std::int16_t> block(800, 100);
    std::size_t out = 0;
    for (int i = 0; i < 50; ++i)
        out += mixer.add(Source::Followed, block, std::int64_t(i) * 100'000).size();
    EXPECT_GT(out, 8000u * 2);
    EXPECT_EQ(mixer.paddedFrames(), out);
}

struct DriftCase {
    const char* name;
    double drift;
};

class CallDrift : public ::testing::TestWithParam<DriftCase> {};

// An hour with the followed source's clock 0.5 % off: the offset between the
// sources stays what it was after a second within 20 ms, the lead comes out
// sample for sample, and the followed tone's phase never steps (a dropped or
// repeated sample would step it by a whole sample's phase).
TEST_P(CallDrift, StaysInStepForAnHour) {
    CallRun run;
    run.drift = GetParam().drift;
    run.seconds = 3600;
    CallMixer mixer(run.rate, 2, CallLayout::Split);
    run.run(mixer);

    EXPECT_EQ(run.padded, 0u);
    // The lead comes out whole and in order; what is not out yet waits for
    // the followed source's next block.
    const std::vector<std::int16_t> left = run.channel(0);
    ASSERT_LE(left.size(), run.lead.size());
    EXPECT_LT(run.lead.size() - left.size(), 2 * run.blockFrames);
    EXPECT_TRUE(std::equal(left.begin(), left.end(), run.lead.begin()));

    const test::ToneTrack track =
        test::trackTone(run.mixed, 2, 1, run.followedHz, run.rate, run.drift);
    RecordProperty("worst_offset_ms", std::to_string(track.worstOffset * 1000));
    RecordProperty("worst_phase_step_of_a_sample", std::to_string(track.worstStep));
    EXPECT_GT(track.windows, 359000u);
    EXPECT_LT(track.worstOffset, 0.020);
    EXPECT_LT(track.worstStep, 0.25);
    EXPECT_NEAR(mixer.ratio(), 1 + run.drift, 0.0005);
}

INSTANTIATE_TEST_SUITE_P(All, CallDrift,
                         ::testing::Values(DriftCase{"Fast", 0.005}, DriftCase{"Slow", -0.005}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vantrel::audio
