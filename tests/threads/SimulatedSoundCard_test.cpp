/*
 * Checks the simulated sound card from the outside: a test builds options, opens the card, starts
 * it with a probe's sink and then looks at what the probe gathered. The counter signal does most
 * of the proving, since its samples rise by one and any lost, doubled or reordered block shows as
 * a break. With manual pace blocks come when the test pumps them, which makes counts exact; fast
 * and real-time pace run by themselves, so those tests wait for a condition. Callbacks come on the
 * card's own thread, so what they share with the test is atomic.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "support/CaptureProbe.h"
#include "support/TestSoundCard.h"
#include "support/WavFile.h"

using namespace vantrel::audio;
using vantrel::test::CaptureProbe;
using vantrel::test::TestSoundCard;
using vantrel::test::waitUntil;

namespace {

// The counter runs over single samples, not frames: in stereo, left gets 0 and right 1, then left
// 2 and right 3. The checks on interleaved samples rely on that.
SimulatedInput counterInput() {
    return {"Counter", InputType::Line, {SignalSpec::Kind::Counter, 0, 0, 0, 0, {}}};
}

// An empty list of blocks leaves the card its own size, 20 ms of sound; several tests below count
// on that length.
SimulatedOptions counterCard(SimulatedOptions::Pace pace, std::vector<std::uint32_t> blocks = {}) {
    SimulatedOptions o;
    o.inputs = {counterInput()};
    o.pace = pace;
    o.blockBytes = std::move(blocks);
    return o;
}

// Every sample one above the one before, across all blocks.
int counterBreaks(const std::vector<std::int16_t>& s) {
    // Compared as unsigned 16-bit values, so that the wraps are no breaks: 32767 is followed by
    // -32768, which is 32768 unsigned, and -1 by 0.
    int breaks = 0;
    // With no sample or just one the answer is 0 breaks, so a caller must check separately that
    // sound came at all.
    for (std::size_t i = 1; i < s.size(); ++i)
        if (std::uint16_t(s[i]) != std::uint16_t(s[i - 1] + 1)) ++breaks;
    return breaks;
}

struct BlockCase {
    const char* name;
    int channels;
    // Sizes asked of the card, used in turn and then from the start again. They may be odd, or
    // smaller than a frame.
    std::vector<std::uint32_t> blockBytes;
    std::vector<std::uint32_t> expected;  // cut to whole frames
};

// gtest finds this by the argument's type and calls it when it prints a parameter, so a failure
// shows the case's name and not the raw bytes of the struct.
void PrintTo(const BlockCase& c, std::ostream* os) { *os << c.name; }

class CounterBlocks : public testing::TestWithParam<BlockCase> {};

TEST_P(CounterBlocks, CountingPatternRunsOnAcrossBlocksCutToWholeFrames) {
    const BlockCase& c = GetParam();
    TestSoundCard card(counterCard(SimulatedOptions::Pace::Fast, c.blockBytes));
    CaptureProbe probe(card, c.channels);
    ASSERT_TRUE(card.open());
    ASSERT_TRUE(card.start(11025, c.channels, probe.sink()));
    // Past a wrap of the 16-bit counter.
    ASSERT_TRUE(waitUntil([&] { return probe.samples().size() > 70000; }));
    // Stopped before anything is read: blocks coming in between two reads would make samples,
    // lengths and byte count disagree.
    card.stop();

    const auto samples = probe.samples();
    EXPECT_EQ(samples.front(), 0);
    EXPECT_EQ(counterBreaks(samples), 0);
    const auto lengths = probe.blockLengths();
    // ASSERT, because one wrong size would otherwise be reported for block after block: the odd
    // stereo sizes make 1028 bytes in a round of five, so 140000 bytes take some 680 blocks.
    for (std::size_t i = 0; i < lengths.size(); ++i)
        ASSERT_EQ(lengths[i], c.expected[i % c.expected.size()]) << "block " << i;
    EXPECT_EQ(card.bytesDelivered(), samples.size() * 2);
    EXPECT_EQ(card.blocksDelivered(), lengths.size());
    EXPECT_EQ(probe.overlaps, 0);
}

// Sizes are rounded down to frames, 4 bytes in stereo and 2 in mono, but not below one frame:
// stereo 10 gives 8 and 3 gives 4, mono 1 gives 2. The default is 20 ms, and 11025 / 50 drops the
// half frame: 220 frames, so 880 bytes in stereo and 440 in mono.
INSTANTIATE_TEST_SUITE_P(
    Sizes, CounterBlocks,
    testing::Values(BlockCase{"StereoOdd", 2, {6, 10, 14, 3, 1001}, {4, 8, 12, 4, 1000}},
                    BlockCase{"MonoOdd", 1, {7, 1, 513}, {6, 2, 512}},
                    BlockCase{"StereoDefault", 2, {}, {11025 / 50 * 4}},
                    BlockCase{"MonoDefault", 1, {}, {11025 / 50 * 2}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SimulatedSoundCard, PumpDeliversExactlyTheAskedBlocksOnTheCardsThread) {
    TestSoundCard card(counterCard(SimulatedOptions::Pace::Manual, {400}));
    CaptureProbe probe(card);
    // Until it is set this id belongs to no thread and so differs from the test's own; the count
    // of calls checked before the comparison shows that blocks did come.
    std::atomic<std::thread::id> callbackThread;
    probe.onBlock = [&](CaptureProbe&) {
        callbackThread = std::this_thread::get_id();
        return true;
    };
    ASSERT_TRUE(card.open());
    ASSERT_TRUE(card.start(44100, 2, probe.sink()));
    EXPECT_EQ(probe.calls, 0);
    // The count is read right after, without a wait: pump() has to return only once its blocks
    // were delivered.
    card.pump(3);
    EXPECT_EQ(probe.calls, 3);
    EXPECT_NE(callbackThread.load(), std::this_thread::get_id());
    card.pump();
    EXPECT_EQ(probe.calls, 4);

    // Paused, a pump delivers nothing until the resume.
    ASSERT_TRUE(card.pause());
    // The two blocks are not dropped but owed. They come after the resume with no further pump,
    // which takes the count from 4 to 6.
    card.pump(2);
    EXPECT_EQ(probe.calls, 4);
    ASSERT_TRUE(card.resume());
    ASSERT_TRUE(waitUntil([&] { return probe.calls == 6; }));
    card.stop();
    EXPECT_EQ(counterBreaks(probe.samples()), 0);  // nothing lost across the pause
    // A block of 400 bytes holds 200 samples of 16 bits, so six blocks make 1200.
    EXPECT_EQ(probe.samples().size(), 6u * 200);
}

TEST(SimulatedSoundCard, FailureSwitches) {
    struct Case {
        const char* name;
        // A plain function pointer is enough, as the lambdas in the table capture nothing.
        void (*set)(SimulatedOptions&);
        bool open, start;
    };
    const Case cases[] = {
        {"none", [](SimulatedOptions&) {}, true, true},
        {"open", [](SimulatedOptions& o) { o.failOpen = true; }, false, false},
        {"start", [](SimulatedOptions& o) { o.failStart = true; }, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimulatedOptions o = counterCard(SimulatedOptions::Pace::Manual);
        c.set(o);
        TestSoundCard card(o);
        CaptureProbe probe(card);
        EXPECT_EQ(card.open(), c.open);
        // Called even where open() failed: start() must then refuse as well and leave the card
        // stopped.
        EXPECT_EQ(card.start(44100, 2, probe.sink()), c.start);
        EXPECT_EQ(card.activity(), c.start ? Activity::Recording : Activity::Stopped);
    }
}

TEST(SimulatedSoundCard, EndCaptureTellsTheOwnerOnceOnTheCardsThread) {
    TestSoundCard card(counterCard(SimulatedOptions::Pace::Manual, {400}));
    CaptureProbe probe(card);
    // A count and not a flag, so that being told twice would show.
    std::atomic<int> told{0};
    std::atomic<std::thread::id> toldOn;
    card.setEndedHandler([&] {
        toldOn = std::this_thread::get_id();
        ++told;
    });
    ASSERT_TRUE(card.open());
    ASSERT_TRUE(card.start(44100, 2, probe.sink()));
    card.pump(2);
    card.pause();  // ends also while paused
    card.endCapture();
    // The state is checked at once, the handler only after a wait: it is called from the card's
    // thread and may come later than the return of endCapture().
    EXPECT_EQ(card.activity(), Activity::Stopped);
    EXPECT_EQ(card.peaks(), Peaks{});
    ASSERT_TRUE(waitUntil([&] { return told > 0; }));
    card.stop();
    // Neither a stop nor another end on a card that has already ended may tell the owner again.
    card.endCapture();
    EXPECT_EQ(told, 1);
    EXPECT_NE(toldOn.load(), std::this_thread::get_id());
    EXPECT_EQ(probe.calls, 2);

    // The card can capture again afterwards.
    ASSERT_TRUE(card.start(44100, 2, probe.sink()));
    card.pump();
    EXPECT_EQ(probe.calls, 3);
    card.stop();
    EXPECT_EQ(told, 1);  // a stop is not an end by itself
}

// Lost sound: told on the card's thread, delivered as silence of its length,
// and the signal goes on where it would have been.
TEST(SimulatedSoundCard, LostSoundIsToldAndDeliveredAsSilence) {
    TestSoundCard card(counterCard(SimulatedOptions::Pace::Manual, {400}));
    CaptureProbe probe(card, 2);
    std::atomic<std::uint32_t> told{0};
    std::atomic<std::thread::id> toldOn;
    card.setDroppedHandler([&](std::uint32_t milliseconds) {
        toldOn = std::this_thread::get_id();
        told = milliseconds;
    });
    ASSERT_TRUE(card.open());
    card.setInput(0, true, 100);
    ASSERT_TRUE(card.start(44100, 2, probe.sink()));
    card.pump(2);
    // The loss takes the place of the next block pumped. Of the two that follow, the first is the
    // silence and the second the signal again, hence four blocks in all.
    card.loseSound(100);
    card.pump(2);
    card.stop();
    EXPECT_EQ(told, 100u);
    EXPECT_NE(toldOn.load(), std::this_thread::get_id());
    const auto lengths = probe.blockLengths();
    ASSERT_EQ(lengths.size(), 4u);
    // 100 ms at 44100 Hz are 4410 frames of 4 bytes, whatever the block size of 400 says.
    EXPECT_EQ(lengths[2], 4410u * 4);
    const auto samples = probe.samples();
    // In samples: two blocks of 400 bytes make 400, and 4410 stereo frames make 8820. The last
    // sample before the gap is 399, so the first after it must be 399 + 1 + 8820 = 9220, which is
    // also its place in the list.
    const std::size_t before = 2 * 400 / 2, silent = 4410 * 2;
    for (std::size_t i = before; i < before + silent; ++i) ASSERT_EQ(samples[i], 0) << i;
    // The counter ran on through the lost stretch.
    EXPECT_EQ(std::uint16_t(samples[before + silent]),
              std::uint16_t(samples[before - 1] + 1 + silent));
}

// A long stretch of lost sound comes as silence in slices of a quarter of a
// second, all within the one pumped block; a stop or a pause can come
// between two slices.
TEST(SimulatedSoundCard, ALongLossComesInSlicesAndAStopCanComeBetween) {
    for (const bool pauseFirst : {false, true}) {
        SCOPED_TRACE(pauseFirst ? "paused, then stopped" : "stopped");
        TestSoundCard card(counterCard(SimulatedOptions::Pace::Manual));  // 20 ms blocks
        CaptureProbe probe(card, 2);
        std::atomic<bool> held{false};
        probe.onBlock = [&](CaptureProbe& p) {
            // The count includes the block in hand, so 5 means the ordinary first block and four
            // slices.
            if (p.calls != 5) return true;
            // The fourth slice waits until the test thread paused or stopped.
            held = true;
            // Holds the card's thread inside the callback, so that the pause or stop is sure to
            // fall amid the slices and does not hang on timing.
            EXPECT_TRUE(waitUntil([&] { return card.activity() != Activity::Recording; }));
            return true;
        };
        ASSERT_TRUE(card.open());
        card.setInput(0, true, 100);
        ASSERT_TRUE(card.start(44100, 2, probe.sink()));
        card.pump(1);
        card.loseSound(20000);
        // On a thread of its own, because pump() does not return while the slice is held and this
        // thread must be free to pause or stop.
        std::thread pumper([&] { card.pump(1); });
        ASSERT_TRUE(waitUntil([&] { return held.load(); }));
        if (pauseFirst) {
            ASSERT_TRUE(card.pause());
            probe.forbidden = true;
            EXPECT_EQ(probe.calls, 5);
            probe.forbidden = false;
            ASSERT_TRUE(card.resume());
            // The rest of the pumped block goes on after the resume without another pump; three
            // more slices show it.
            ASSERT_TRUE(waitUntil([&] { return probe.calls >= 8; }));
        }
        // Has to come before the join: in the run without a pause the held slice waits for just
        // this change of state, and the pump waits for the slice.
        card.stop();
        pumper.join();
        const auto lengths = probe.blockLengths();
        ASSERT_GE(lengths.size(), 5u);
        // Block 0 is the ordinary one of 20 ms; from there on each is a quarter of a second, 11025
        // frames.
        for (std::size_t i = 1; i < lengths.size(); ++i)
            EXPECT_EQ(lengths[i], 11025u * 4) << "slice " << i;
        EXPECT_LT(lengths.size(), 81u);  // the stop came before the rest
        const auto samples = probe.samples();
        for (std::size_t i = 882 * 2; i < samples.size(); ++i) ASSERT_EQ(samples[i], 0) << i;
        EXPECT_EQ(probe.violations, 0);
    }
    // Left alone, all of it comes, counted as the one block pumped.
    TestSoundCard card(counterCard(SimulatedOptions::Pace::Manual));
    CaptureProbe probe(card, 2);
    ASSERT_TRUE(card.open());
    ASSERT_TRUE(card.start(44100, 2, probe.sink()));
    card.pump(1);
    card.loseSound(20000);
    card.pump(1);
    card.pump(1);
    card.stop();
    // 20 s in quarters are 80 slices, with an ordinary block on either side. The sink sees 82
    // calls, while the card counts 3 blocks.
    EXPECT_EQ(probe.blockLengths().size(), 1u + 80u + 1u);
    EXPECT_EQ(card.blocksDelivered(), 3u);
    EXPECT_EQ(card.bytesDelivered(), (2u * 882 + 20u * 44100) * 4);
}

TEST(SimulatedSoundCard, EndAfterBytesCutsTheLastBlockAndTellsOnce) {
    SimulatedOptions o = counterCard(SimulatedOptions::Pace::Fast, {1000});
    o.endAfterBytes = 2502;  // cut down to whole stereo frames: 2500
    TestSoundCard card(o);
    CaptureProbe probe(card);
    std::atomic<int> told{0};
    card.setEndedHandler([&] { ++told; });
    ASSERT_TRUE(card.open());
    ASSERT_TRUE(card.start(44100, 2, probe.sink()));
    ASSERT_TRUE(waitUntil([&] { return told > 0; }));
    // Read without a wait: the card must already be stopped by the time its owner is told.
    EXPECT_EQ(card.activity(), Activity::Stopped);
    EXPECT_EQ(probe.blockLengths(), (std::vector<std::uint32_t>{1000, 1000, 500}));
    EXPECT_EQ(card.bytesDelivered(), 2500u);
    card.stop();
    EXPECT_EQ(told, 1);
}

TEST(SimulatedSoundCard, InputSwitchesAndWhichInputIsCaptured) {
    SimulatedOptions o;
    o.pace = SimulatedOptions::Pace::Manual;
    o.inputs = {counterInput(),
                {"Quiet", InputType::Microphone, {SignalSpec::Kind::Silence, 0, 0, 0, 0, {}}}};
    TestSoundCard card(o);
    // The card has no inputs to switch until open() has listed them.
    EXPECT_FALSE(card.setInput(0, true));  // before open()
    EXPECT_TRUE(card.inputs().empty());
    ASSERT_TRUE(card.open());
    EXPECT_EQ(card.inputs(),
              (std::vector<Input>{{0, "Counter", "Counter", InputType::Line, true},
                                  {1, "Quiet", "Quiet", InputType::Microphone, false}}));
    EXPECT_FALSE(card.setInput(-1, false));
    EXPECT_FALSE(card.setInput(2, false));
    EXPECT_EQ(card.inputLevel(1), 100);

    EXPECT_TRUE(card.setInput(1, true, 37));
    EXPECT_TRUE(card.isInputOn(1));
    EXPECT_EQ(card.inputLevel(1), 37);
    EXPECT_EQ(card.selectedInput(), 1);
    EXPECT_TRUE(card.setInput(1, true, 250));  // clamped
    EXPECT_EQ(card.inputLevel(1), 100);
    // Switching off the selected input leaves none selected; the choice does not fall back to
    // input 0.
    EXPECT_TRUE(card.setInput(1, false));
    EXPECT_FALSE(card.isInputOn(1));
    EXPECT_EQ(card.selectedInput(), -1);

    // Nothing switched on: the first input is captured.
    CaptureProbe probe(card, 1);
    ASSERT_TRUE(card.start(8000, 1, probe.sink()));
    EXPECT_EQ(card.sampleRate(), 8000u);
    EXPECT_EQ(card.channels(), 1);
    card.pump(2);
    card.stop();
    EXPECT_EQ(counterBreaks(probe.samples()), 0);
    // The counter starts at 0, so its last value is the count less one: two mono blocks of 160
    // samples end at 319. Had the silent input been captured, this would fail.
    EXPECT_EQ(probe.samples().back(), std::int16_t(probe.samples().size() - 1));
}

// Listed again, an input keeps its place and new ones follow, whatever order
// the card offers them in; gone ones leave, every input is off afresh, and a
// chosen input the card no longer has is not replaced by another.
TEST(SimulatedSoundCard, ListedAgainInputsKeepTheirPlaces) {
    const auto named = [](const char* name) {
        return SimulatedInput{name, InputType::Line, {SignalSpec::Kind::Silence, 0, 0, 0, 0, {}}};
    };
    SimulatedOptions o;
    o.pace = SimulatedOptions::Pace::Manual;
    o.inputs = {named("A"), named("B"), named("C")};
    TestSoundCard card(o);
    const auto names = [&card] {
        std::vector<std::string> listed;
        for (const Input& input : card.inputs()) listed.push_back(input.name);
        return listed;
    };
    ASSERT_TRUE(card.open());
    ASSERT_TRUE(card.setInput(2, true));

    // A and C keep their order from the first listing though the card now offers C first; B is
    // gone and New goes last.
    card.options().inputs = {named("New"), named("C"), named("A")};
    ASSERT_TRUE(card.open());
    EXPECT_EQ(names(), (std::vector<std::string>{"A", "C", "New"}));
    // C was switched on and is still listed, yet the new listing has it off.
    EXPECT_EQ(card.selectedInput(), -1);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(card.inputs()[std::size_t(i)].index, i);

    // Closed and opened again: still the places of this run.
    ASSERT_TRUE(card.close());
    EXPECT_TRUE(card.inputs().empty());
    // B was missing from the listing before and still comes back ahead of New: its place is
    // remembered while it is away.
    card.options().inputs = {named("New"), named("B"), named("A")};
    ASSERT_TRUE(card.open());
    EXPECT_EQ(names(), (std::vector<std::string>{"A", "B", "New"}));

    ASSERT_TRUE(card.setInput(1, true));
    // Takes out B, which is second in the card's own order New, B, A as well as in the listed
    // order. A start must now fail and not capture A.
    card.options().inputs.erase(card.options().inputs.begin() + 1);
    CaptureProbe probe(card);
    EXPECT_FALSE(card.start(8000, 2, probe.sink()));
}

TEST(SimulatedSoundCard, SineLevelsPerChannelAndGain) {
    SimulatedOptions o;
    o.pace = SimulatedOptions::Pace::Manual;
    // Left is 1000 Hz at half of full scale, right 500 Hz at a quarter. Peaks count to 128, so
    // level 100 gives 64 and 32, and level 50 halves both.
    o.inputs = {{"Tone", InputType::Line, {SignalSpec::Kind::Sine, 1000, 500, 0.5, 0.25, {}}}};
    TestSoundCard card(o);
    ASSERT_TRUE(card.open());
    struct Case {
        int level;
        int left, right;
    };
    for (const Case& c : {Case{100, 64, 32}, Case{50, 32, 16}, Case{0, 0, 0}}) {
        SCOPED_TRACE(c.level);
        CaptureProbe probe(card);
        card.setInput(0, true, c.level);
        ASSERT_TRUE(card.start(48000, 2, probe.sink()));
        // At 48000 Hz a block of 20 ms holds 20 whole periods of the left tone and 10 of the
        // right, so each block reaches the full peak.
        card.pump(3);
        EXPECT_EQ(card.peaks(), (Peaks{c.left, c.right}));
        card.stop();
        EXPECT_EQ(probe.levelMismatches, 0);
    }
}

TEST(SimulatedSoundCard, WavFileIsPlayedSampleBySampleAndLooped) {
    const std::string path =
        std::string(std::getenv("VANTREL_TEST_DIR") ? std::getenv("VANTREL_TEST_DIR") : "/tmp") +
        "/loop.wav";
    // Five samples against the seven frames of a block, so that one pump runs past the end of the
    // file.
    const std::vector<std::int16_t> mono{100, -200, 300, -400, 500};
    ASSERT_TRUE(vantrel::test::writeWav16(path, mono, 8000, 1));
    SimulatedOptions o;
    o.pace = SimulatedOptions::Pace::Manual;
    o.blockBytes = {28};
    o.inputs = {
        {"File", InputType::Line, {SignalSpec::Kind::WavFile, 0, 0, 0, 0, path}},
        {"Missing", InputType::Line, {SignalSpec::Kind::WavFile, 0, 0, 0, 0, path + ".none"}}};
    TestSoundCard card(o);
    ASSERT_TRUE(card.open());
    CaptureProbe probe(card);
    card.setInput(0, true);
    ASSERT_TRUE(card.start(8000, 2, probe.sink()));
    card.pump(1);  // 7 stereo frames
    card.stop();
    // Each mono sample goes to both channels. After the fifth frame the file starts over, which
    // makes frames six and seven 100 and -200 again.
    EXPECT_EQ(probe.samples(), (std::vector<std::int16_t>{100, 100, -200, -200, 300, 300, -400,
                                                          -400, 500, 500, 100, 100, -200, -200}));

    card.setInput(1, true);
    // A missing file is no obstacle to open(), which listed this input; it is the start that
    // fails.
    EXPECT_FALSE(card.start(8000, 2, probe.sink()));
    EXPECT_EQ(card.activity(), Activity::Stopped);
}

TEST(SimulatedSoundCard, RealTimePaceDeliversTwentyMillisecondBlocks) {
    TestSoundCard card(counterCard(SimulatedOptions::Pace::RealTime));
    CaptureProbe probe(card);
    ASSERT_TRUE(card.open());
    ASSERT_TRUE(card.start(44100, 2, probe.sink()));
    // No pump here: the blocks come by the clock. At least three, since more may arrive between
    // two looks at the count.
    ASSERT_TRUE(waitUntil([&] { return probe.calls >= 3; }));
    card.stop();
    for (std::uint32_t len : probe.blockLengths()) EXPECT_EQ(len, 882u * 4);
    EXPECT_EQ(counterBreaks(probe.samples()), 0);
}

}  // namespace
