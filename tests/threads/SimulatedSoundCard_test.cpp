#include "audio/SimulatedSoundCard.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "support/CaptureProbe.h"
#include "support/WavFile.h"

using namespace vantrel::audio;
using vantrel::test::CaptureProbe;
using vantrel::test::WaitUntil;

namespace {

SimulatedInput CounterInput() {
    return {"Counter", InputTypeLine, {SignalSpec::Kind::Counter, 0, 0, 0, 0, {}}};
}

SimulatedOptions CounterCard(SimulatedOptions::Pace pace, std::vector<std::uint32_t> blocks = {}) {
    SimulatedOptions o;
    o.inputs = {CounterInput()};
    o.pace = pace;
    o.blockBytes = std::move(blocks);
    return o;
}

// Every sample one above the one before, across all blocks.
int CounterBreaks(const std::vector<std::int16_t>& s) {
    int breaks = 0;
    for (std::size_t i = 1; i < s.size(); ++i)
        if (std::uint16_t(s[i]) != std::uint16_t(s[i - 1] + 1)) ++breaks;
    return breaks;
}

struct BlockCase {
    const char* name;
    std::uint32_t flags;
    std::vector<std::uint32_t> blockBytes;
    std::vector<std::uint32_t> expected;  // cut to whole frames
};

void PrintTo(const BlockCase& c, std::ostream* os) { *os << c.name; }

class CounterBlocks : public testing::TestWithParam<BlockCase> {};

TEST_P(CounterBlocks, CountingPatternRunsOnAcrossBlocksCutToWholeFrames) {
    const BlockCase& c = GetParam();
    SimulatedSoundCard card(CounterCard(SimulatedOptions::Pace::Fast, c.blockBytes));
    const int channels = c.flags & RecordMono ? 1 : 2;
    CaptureProbe probe(card, channels);
    ASSERT_TRUE(card.RecordInit(-1));
    ASSERT_TRUE(card.RecordStart(11025, c.flags, &CaptureProbe::Proc, &probe));
    // Past a wrap of the 16-bit counter.
    ASSERT_TRUE(WaitUntil([&] { return probe.Samples().size() > 70000; }));
    card.ChannelStop(RecordChannel);

    const auto samples = probe.Samples();
    EXPECT_EQ(samples.front(), 0);
    EXPECT_EQ(CounterBreaks(samples), 0);
    const auto lengths = probe.BlockLengths();
    for (std::size_t i = 0; i < lengths.size(); ++i)
        ASSERT_EQ(lengths[i], c.expected[i % c.expected.size()]) << "block " << i;
    EXPECT_EQ(card.BytesDelivered(), samples.size() * 2);
    EXPECT_EQ(card.BlocksDelivered(), lengths.size());
    EXPECT_EQ(probe.overlaps, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, CounterBlocks,
    testing::Values(BlockCase{"StereoOdd", RecordStereo, {6, 10, 14, 3, 1001}, {4, 8, 12, 4, 1000}},
                    BlockCase{"MonoOdd", RecordMono, {7, 1, 513}, {6, 2, 512}},
                    BlockCase{"StereoDefault", RecordStereo, {}, {11025 / 50 * 4}},
                    BlockCase{"MonoDefault", RecordMono, {}, {11025 / 50 * 2}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SimulatedSoundCard, PumpDeliversExactlyTheAskedBlocksOnTheCardsThread) {
    SimulatedSoundCard card(CounterCard(SimulatedOptions::Pace::Manual, {400}));
    CaptureProbe probe(card);
    std::atomic<std::thread::id> callbackThread;
    probe.onBlock = [&](CaptureProbe&) {
        callbackThread = std::this_thread::get_id();
        return true;
    };
    ASSERT_TRUE(card.RecordInit(-1));
    ASSERT_TRUE(card.RecordStart(44100, RecordStereo, &CaptureProbe::Proc, &probe));
    EXPECT_EQ(probe.calls, 0);
    card.Pump(3);
    EXPECT_EQ(probe.calls, 3);
    EXPECT_NE(callbackThread.load(), std::this_thread::get_id());
    card.Pump();
    EXPECT_EQ(probe.calls, 4);

    // Paused, a pump delivers nothing until the resume.
    ASSERT_TRUE(card.ChannelPause(RecordChannel));
    card.Pump(2);
    EXPECT_EQ(probe.calls, 4);
    ASSERT_TRUE(card.ChannelResume(RecordChannel));
    ASSERT_TRUE(WaitUntil([&] { return probe.calls == 6; }));
    card.ChannelStop(RecordChannel);
    EXPECT_EQ(CounterBreaks(probe.Samples()), 0);  // nothing lost across the pause
    EXPECT_EQ(probe.Samples().size(), 6u * 200);
}

TEST(SimulatedSoundCard, FailureSwitchesAndVersion) {
    struct Case {
        const char* name;
        void (*set)(SimulatedOptions&);
        bool recordInit, init, recordStart;
    };
    const Case cases[] = {
        {"none", [](SimulatedOptions&) {}, true, true, true},
        {"RecordInit", [](SimulatedOptions& o) { o.failRecordInit = true; }, false, true, false},
        {"Init", [](SimulatedOptions& o) { o.failInit = true; }, true, false, true},
        {"RecordStart", [](SimulatedOptions& o) { o.failRecordStart = true; }, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimulatedOptions o = CounterCard(SimulatedOptions::Pace::Manual);
        c.set(o);
        SimulatedSoundCard card(o);
        CaptureProbe probe(card);
        EXPECT_EQ(card.GetVersion(), InterfaceVersion);
        EXPECT_EQ(card.RecordInit(-1), c.recordInit);
        EXPECT_EQ(card.Init(-1, 44100, 0, nullptr), c.init);
        EXPECT_EQ(card.RecordStart(44100, 0, &CaptureProbe::Proc, &probe), c.recordStart);
        EXPECT_EQ(card.ChannelIsActive(RecordChannel),
                  c.recordStart ? ActivePlaying : ActiveStopped);
    }
    SimulatedOptions o;
    o.version = 0x00070001;
    EXPECT_EQ(SimulatedSoundCard(o).GetVersion(), 0x00070001u);
}

TEST(SimulatedSoundCard, EndCaptureTellsTheOwnerOnceOnTheCardsThread) {
    SimulatedSoundCard card(CounterCard(SimulatedOptions::Pace::Manual, {400}));
    CaptureProbe probe(card);
    std::atomic<int> told{0};
    std::atomic<std::thread::id> toldOn;
    card.SetCaptureEndedHandler([&] {
        toldOn = std::this_thread::get_id();
        ++told;
    });
    ASSERT_TRUE(card.RecordInit(-1));
    ASSERT_TRUE(card.RecordStart(44100, 0, &CaptureProbe::Proc, &probe));
    card.Pump(2);
    card.ChannelPause(RecordChannel);  // ends also while paused
    card.EndCapture();
    EXPECT_EQ(card.ChannelIsActive(RecordChannel), ActiveStopped);
    EXPECT_EQ(card.ChannelGetLevel(RecordChannel), 0u);
    ASSERT_TRUE(WaitUntil([&] { return told > 0; }));
    EXPECT_TRUE(card.ChannelStop(RecordChannel));
    card.EndCapture();
    EXPECT_EQ(told, 1);
    EXPECT_NE(toldOn.load(), std::this_thread::get_id());
    EXPECT_EQ(probe.calls, 2);

    // The card can capture again afterwards.
    ASSERT_TRUE(card.RecordStart(44100, 0, &CaptureProbe::Proc, &probe));
    card.Pump();
    EXPECT_EQ(probe.calls, 3);
    card.ChannelStop(RecordChannel);
    EXPECT_EQ(told, 1);  // a stop is not an end by itself
}

// Lost sound: told on the card's thread, delivered as silence of its length,
// and the signal goes on where it would have been.
TEST(SimulatedSoundCard, LostSoundIsToldAndDeliveredAsSilence) {
    SimulatedSoundCard card(CounterCard(SimulatedOptions::Pace::Manual, {400}));
    CaptureProbe probe(card, 2);
    std::atomic<std::uint32_t> told{0};
    std::atomic<std::thread::id> toldOn;
    card.SetSoundDroppedHandler([&](std::uint32_t milliseconds) {
        toldOn = std::this_thread::get_id();
        told = milliseconds;
    });
    ASSERT_TRUE(card.RecordInit(-1));
    card.RecordSetInput(0, InputOn | InputLevel | 100);
    ASSERT_TRUE(card.RecordStart(44100, RecordStereo, &CaptureProbe::Proc, &probe));
    card.Pump(2);
    card.LoseSound(100);
    card.Pump(2);
    card.ChannelStop(RecordChannel);
    EXPECT_EQ(told, 100u);
    EXPECT_NE(toldOn.load(), std::this_thread::get_id());
    const auto lengths = probe.BlockLengths();
    ASSERT_EQ(lengths.size(), 4u);
    EXPECT_EQ(lengths[2], 4410u * 4);
    const auto samples = probe.Samples();
    const std::size_t before = 2 * 400 / 2, silent = 4410 * 2;
    for (std::size_t i = before; i < before + silent; ++i) ASSERT_EQ(samples[i], 0) << i;
    // The counter ran on through the lost stretch.
    EXPECT_EQ(std::uint16_t(samples[before + silent]),
              std::uint16_t(samples[before - 1] + 1 + silent));
}

TEST(SimulatedSoundCard, EndAfterBytesCutsTheLastBlockAndTellsOnce) {
    SimulatedOptions o = CounterCard(SimulatedOptions::Pace::Fast, {1000});
    o.endAfterBytes = 2502;  // cut down to whole stereo frames: 2500
    SimulatedSoundCard card(o);
    CaptureProbe probe(card);
    std::atomic<int> told{0};
    card.SetCaptureEndedHandler([&] { ++told; });
    ASSERT_TRUE(card.RecordInit(-1));
    ASSERT_TRUE(card.RecordStart(44100, 0, &CaptureProbe::Proc, &probe));
    ASSERT_TRUE(WaitUntil([&] { return told > 0; }));
    EXPECT_EQ(card.ChannelIsActive(RecordChannel), ActiveStopped);
    EXPECT_EQ(probe.BlockLengths(), (std::vector<std::uint32_t>{1000, 1000, 500}));
    EXPECT_EQ(card.BytesDelivered(), 2500u);
    card.ChannelStop(RecordChannel);
    EXPECT_EQ(told, 1);
}

TEST(SimulatedSoundCard, InputSwitchesAndWhichInputIsCaptured) {
    SimulatedOptions o;
    o.pace = SimulatedOptions::Pace::Manual;
    o.inputs = {CounterInput(),
                {"Quiet", InputTypeMicrophone, {SignalSpec::Kind::Silence, 0, 0, 0, 0, {}}}};
    SimulatedSoundCard card(o);
    EXPECT_FALSE(card.RecordSetInput(0, InputOn));  // before RecordInit
    ASSERT_TRUE(card.RecordInit(-1));
    EXPECT_EQ(card.RecordGetInput(1), InputTypeMicrophone);
    EXPECT_EQ(card.RecordGetInput(2), NoInput);
    EXPECT_FALSE(card.RecordGetInputName(2).has_value());
    EXPECT_FALSE(card.RecordSetInput(-1, InputOff));
    EXPECT_FALSE(card.RecordSetInput(2, InputOff));
    EXPECT_EQ(card.InputLevel(1), 100);

    EXPECT_TRUE(card.RecordSetInput(1, InputOn | vantrel::audio::InputLevel | 37));
    EXPECT_TRUE(card.IsInputOn(1));
    EXPECT_EQ(card.InputLevel(1), 37);
    EXPECT_EQ(card.SelectedInput(), 1);
    EXPECT_TRUE(card.RecordSetInput(1, vantrel::audio::InputLevel | 250));  // clamped
    EXPECT_EQ(card.InputLevel(1), 100);
    EXPECT_TRUE(card.RecordSetInput(1, InputOff));
    EXPECT_FALSE(card.IsInputOn(1));
    EXPECT_EQ(card.SelectedInput(), -1);

    // Nothing switched on: the first input is captured.
    CaptureProbe probe(card, 1);
    ASSERT_TRUE(card.RecordStart(8000, RecordMono, &CaptureProbe::Proc, &probe));
    EXPECT_EQ(card.SampleRate(), 8000u);
    EXPECT_EQ(card.Channels(), 1u);
    card.Pump(2);
    card.ChannelStop(RecordChannel);
    EXPECT_EQ(CounterBreaks(probe.Samples()), 0);
    EXPECT_EQ(probe.Samples().back(), std::int16_t(probe.Samples().size() - 1));
}

TEST(SimulatedSoundCard, SineLevelsPerChannelAndGain) {
    SimulatedOptions o;
    o.pace = SimulatedOptions::Pace::Manual;
    o.inputs = {{"Tone", InputTypeLine, {SignalSpec::Kind::Sine, 1000, 500, 0.5, 0.25, {}}}};
    SimulatedSoundCard card(o);
    ASSERT_TRUE(card.RecordInit(-1));
    struct Case {
        int level;
        std::uint32_t left, right;
    };
    for (const Case& c : {Case{100, 64, 32}, Case{50, 32, 16}, Case{0, 0, 0}}) {
        SCOPED_TRACE(c.level);
        CaptureProbe probe(card);
        card.RecordSetInput(0, InputOn | vantrel::audio::InputLevel | std::uint32_t(c.level));
        ASSERT_TRUE(card.RecordStart(48000, 0, &CaptureProbe::Proc, &probe));
        card.Pump(3);
        EXPECT_EQ(card.ChannelGetLevel(RecordChannel), c.left | c.right << 16);
        card.ChannelStop(RecordChannel);
        EXPECT_EQ(probe.levelMismatches, 0);
    }
}

TEST(SimulatedSoundCard, WavFileIsPlayedSampleBySampleAndLooped) {
    const std::string path =
        std::string(std::getenv("VANTREL_TEST_DIR") ? std::getenv("VANTREL_TEST_DIR") : "/tmp") +
        "/loop.wav";
    const std::vector<std::int16_t> mono{100, -200, 300, -400, 500};
    ASSERT_TRUE(vantrel::test::WriteWav16(path, mono, 8000, 1));
    SimulatedOptions o;
    o.pace = SimulatedOptions::Pace::Manual;
    o.blockBytes = {28};
    o.inputs = {
        {"File", InputTypeLine, {SignalSpec::Kind::WavFile, 0, 0, 0, 0, path}},
        {"Missing", InputTypeLine, {SignalSpec::Kind::WavFile, 0, 0, 0, 0, path + ".none"}}};
    SimulatedSoundCard card(o);
    ASSERT_TRUE(card.RecordInit(-1));
    CaptureProbe probe(card);
    card.RecordSetInput(0, InputOn);
    ASSERT_TRUE(card.RecordStart(8000, RecordStereo, &CaptureProbe::Proc, &probe));
    card.Pump(1);  // 7 stereo frames
    card.ChannelStop(RecordChannel);
    EXPECT_EQ(probe.Samples(), (std::vector<std::int16_t>{100, 100, -200, -200, 300, 300, -400,
                                                          -400, 500, 500, 100, 100, -200, -200}));

    card.RecordSetInput(1, InputOn);
    EXPECT_FALSE(card.RecordStart(8000, RecordStereo, &CaptureProbe::Proc, &probe));
    EXPECT_EQ(card.ChannelIsActive(RecordChannel), ActiveStopped);
}

TEST(SimulatedSoundCard, RealTimePaceDeliversTwentyMillisecondBlocks) {
    SimulatedSoundCard card(CounterCard(SimulatedOptions::Pace::RealTime));
    CaptureProbe probe(card);
    ASSERT_TRUE(card.RecordInit(-1));
    ASSERT_TRUE(card.RecordStart(44100, 0, &CaptureProbe::Proc, &probe));
    ASSERT_TRUE(WaitUntil([&] { return probe.calls >= 3; }));
    card.ChannelStop(RecordChannel);
    for (std::uint32_t len : probe.BlockLengths()) EXPECT_EQ(len, 882u * 4);
    EXPECT_EQ(CounterBreaks(probe.Samples()), 0);
}

}  // namespace
