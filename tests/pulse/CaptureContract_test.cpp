// One contract, two backends: the same tests run against the simulated sound
// card and against a private PulseAudio server.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <numbers>
#include <optional>
#include <thread>

#include "audio/pulse/PulseCapture.h"
#include "support/CaptureProbe.h"
#include "support/PulseServer.h"
#include "support/TestSoundCard.h"

using namespace vantrel::audio;
using vantrel::test::CaptureProbe;
using vantrel::test::findInput;
using vantrel::test::TestSoundCard;
using vantrel::test::waitUntil;

namespace {

constexpr double SteadyToneHz = 997.0;  // no whole number of periods in a block: a lost block shows

// What a backend needs around it for the contract tests.
class Rig {
public:
    virtual ~Rig() = default;
    virtual std::unique_ptr<AudioCapture> make() = 0;
    // An input carrying a steady sine of SteadyToneHz.
    virtual int steadyToneInput(AudioCapture& capture) = 0;
    // An input carrying a 1 kHz sine at half of full scale (16384) on both channels.
    virtual int halfScaleToneInput(AudioCapture& capture) = 0;
    // The device goes away under a running capture.
    virtual void loseDevice(AudioCapture& capture) = 0;
};

class SimulatedRig : public Rig {
public:
    std::unique_ptr<AudioCapture> make() override {
        SimulatedOptions o;
        o.pace = SimulatedOptions::Pace::Fast;
        using Kind = SignalSpec::Kind;
        // The two tone functions below find their entries by these names, so a change here must be
        // made there too. The 0.5 of "Half" is what the expected peak of 64 in the level tests
        // rests on.
        o.inputs = {
            {"Microphone", InputType::Microphone, {Kind::Sine, 440, 440, 0.25, 0.25, {}}},
            {"Steady", InputType::Line, {Kind::Sine, SteadyToneHz, SteadyToneHz, 0.66, 0.66, {}}},
            {"Half", InputType::WhatYouHear, {Kind::Sine, 1000, 1000, 0.5, 0.5, {}}},
        };
        return std::make_unique<TestSoundCard>(o);
    }
    int steadyToneInput(AudioCapture& c) override { return findInput(c, "Steady"); }
    int halfScaleToneInput(AudioCapture& c) override { return findInput(c, "Half"); }
    // The cast holds because the capture passed in is the one make() built.
    void loseDevice(AudioCapture& c) override { static_cast<TestSoundCard&>(c).endCapture(); }
};

class PulseRig : public Rig {
public:
    PulseRig() { started_ = server_.start(); }
    std::unique_ptr<AudioCapture> make() override {
        EXPECT_TRUE(started_) << "the private server did not start";
        return std::make_unique<PulseCapture>();
    }
    int steadyToneInput(AudioCapture& c) override { return findInput(c, "Test_Tone"); }
    int halfScaleToneInput(AudioCapture& c) override {
        // The tone is started once: the level test asks for this input once per level, and a
        // second tone over the first could raise the peak above half scale. A failed start is
        // tried again at the next call.
        if (!playing_) playing_ = server_.playTone("vantrel_out", 1000, 0.5);
        EXPECT_TRUE(playing_);
        return findInput(c, "Monitor of Speakers");
    }
    void loseDevice(AudioCapture&) override { server_.kill(); }

private:
    vantrel::test::PulseServer server_;
    bool started_ = false;
    bool playing_ = false;
};

struct Backend {
    const char* name;
    // A factory, not a finished rig: SetUp() builds a new one for each test, so a test that kills
    // its server does not take it from the next.
    std::function<std::unique_ptr<Rig>()> make;
};

void PrintTo(const Backend& b, std::ostream* os) { *os << b.name; }

class CaptureContract : public testing::TestWithParam<Backend> {
protected:
    void SetUp() override {
        if (std::string_view(GetParam().name) == "Simulated")
            VANTREL_SKIP_ON_PIPEWIRE("the simulated card does not use the server");
        // The rig comes first, because PulseRig starts its server in its constructor and the
        // capture is opened after that.
        rig_ = GetParam().make();
        capture_ = rig_->make();
        ASSERT_TRUE(capture_);
        ASSERT_TRUE(capture_->open());
    }
    void TearDown() override {
        // TearDown() runs even when SetUp() ended early, and then capture_ may still be null.
        if (capture_) capture_->close();
    }

    // As a recording starts: every input off, the chosen one on at a level.
    void select(int input, int level) {
        // A failed ASSERT leaves only this helper: the test is marked as failed but goes on, with
        // no input selected.
        ASSERT_GE(input, 0);
        useOnlyInput(*capture_, input, level);
    }

    // Members are destroyed in reverse order, so the capture goes while its rig still exists.
    std::unique_ptr<Rig> rig_;
    std::unique_ptr<AudioCapture> capture_;
};

// Samples of one channel.
std::vector<double> channel(const std::vector<std::int16_t>& s, int channels, int which) {
    // Samples are interleaved: from {L0, R0, L1, R1} with two channels, which = 1 gives {R0, R1}.
    // The step is the channel count, so that must be at least 1.
    std::vector<double> out;
    for (std::size_t i = which; i < s.size(); i += channels) out.push_back(s[i]);
    return out;
}

// Counts upward zero crossings after skipping the first tenth, where the sound may still be
// settling. N crossings span N - 1 periods: crossings at samples 100, 140 and 180 at 8000 Hz give
// 2 * 8000 / 80 = 200 Hz. Fewer than two crossings give 0, which no expected tone matches.
double estimateHz(const std::vector<double>& x, double rate) {
    const std::size_t from = x.size() / 10;
    std::size_t first = 0, last = 0, crossings = 0;
    for (std::size_t i = from + 1; i < x.size(); ++i) {
        if (x[i - 1] < 0 && x[i] >= 0) {
            if (!crossings) first = i;
            last = i;
            ++crossings;
        }
    }
    return crossings > 1 ? (crossings - 1) * rate / double(last - first) : 0.0;
}

// A sine obeys x[n+1] + x[n-1] = 2 cos(w) x[n]; a lost or repeated stretch
// breaks that where it happens.
int phaseBreaks(const std::vector<double>& x, double hz, double rate) {
    // For 997 Hz at 48000 Hz k is about 1.983. Rounding to whole samples puts a clean sine off by
    // 2 at most, far below the limit of 40. With a peak near 21600, losing the sample after a zero
    // crossing turns -2814, 0, 2814 into -2814, 0, 5581, which is off by 2767. One splice can
    // count twice, since two triples span it.
    const double k = 2 * std::cos(2 * std::numbers::pi * hz / rate);
    int breaks = 0;
    for (std::size_t n = 1; n + 1 < x.size(); ++n)
        if (std::abs(x[n + 1] + x[n - 1] - k * x[n]) > 40) ++breaks;
    return breaks;
}

TEST_P(CaptureContract, InputsAreListedAndTheEndIsReported) {
    const std::vector<Input> inputs = capture_->inputs();
    const int count = int(inputs.size());
    ASSERT_GT(count, 0);
    int defaults = 0;
    for (int i = 0; i < count; ++i) {
        EXPECT_EQ(inputs[std::size_t(i)].index, i);
        EXPECT_FALSE(inputs[std::size_t(i)].name.empty());
        EXPECT_FALSE(inputs[std::size_t(i)].id.empty());
        defaults += inputs[std::size_t(i)].isDefault;
    }
    // Each isDefault adds 0 or 1, so this demands exactly one default input.
    EXPECT_EQ(defaults, 1);
    // Valid indexes run from 0 to count - 1; anything outside is refused, even when the call would
    // only turn an input off.
    EXPECT_FALSE(capture_->setInput(count, false));
    EXPECT_FALSE(capture_->setInput(count, true, 50));
    EXPECT_FALSE(capture_->setInput(-1, false));
    EXPECT_TRUE(capture_->setInput(count - 1, false));
    EXPECT_EQ(capture_->activity(), Activity::Stopped);
    EXPECT_EQ(capture_->peaks(), Peaks{});
    // With no capture running, pause() reports failure, while stop() must simply be harmless.
    EXPECT_FALSE(capture_->pause());
    capture_->stop();
}

// Opened again while it captures, the layer keeps the list and the capture.
TEST_P(CaptureContract, OpenWhileCapturingKeepsTheListAndTheCapture) {
    select(rig_->steadyToneInput(*capture_), 100);
    CaptureProbe probe(*capture_, 2);
    probe.keep = false;
    ASSERT_TRUE(capture_->start(44100, 2, probe.sink()));
    const std::vector<Input> listed = capture_->inputs();
    EXPECT_TRUE(capture_->open());
    EXPECT_EQ(capture_->inputs(), listed);
    EXPECT_EQ(capture_->activity(), Activity::Recording);
    // Read after the second open(), so that only a block delivered since then can end the wait.
    const int seen = probe.calls;
    EXPECT_TRUE(waitUntil([&] { return probe.calls > seen; }));
    capture_->stop();
}

struct Format {
    std::uint32_t rate;
    int channels;
};

TEST_P(CaptureContract, BlocksHaveTheAskedRateAndChannels) {
    const int input = rig_->steadyToneInput(*capture_);
    select(input, 100);
    for (const Format f : {Format{8000, 1}, Format{22050, 2}, Format{44100, 2}, Format{48000, 1}}) {
        SCOPED_TRACE(testing::Message() << f.rate << (f.channels == 1 ? " mono" : " stereo"));
        const int channels = f.channels;
        CaptureProbe probe(*capture_, channels);
        ASSERT_TRUE(capture_->start(f.rate, channels, probe.sink()));
        EXPECT_EQ(capture_->activity(), Activity::Recording);
        // Half a second of sound, counted in samples.
        ASSERT_TRUE(waitUntil([&] { return probe.samples().size() >= f.rate / 2 * channels; }));
        capture_->stop();
        EXPECT_EQ(capture_->activity(), Activity::Stopped);

        EXPECT_EQ(probe.oddLengths, 0);
        // Block lengths are in bytes, two per sample. For 44100 Hz stereo the limit below is 44100
        // * 2 * 2 / 10 = 17640 bytes, which is 4410 frames or 100 ms.
        EXPECT_EQ(probe.overlaps, 0);
        // Each block has its own peak: the meter needs them short.
        for (std::uint32_t len : probe.blockLengths())
            EXPECT_LE(len, f.rate * 2 * channels / 10) << "over 100 ms";
        const auto samples = probe.samples();
        for (int c = 0; c < channels; ++c)
            EXPECT_NEAR(estimateHz(channel(samples, channels, c), f.rate), SteadyToneHz,
                        SteadyToneHz * 0.02)
                << "channel " << c;
    }
}

TEST_P(CaptureContract, NoGapOrRepeatAcrossBlocks) {
    // Once, in a loaded CI run, PipeWire showed one phase break in 3 s, not yet
    // told apart from the server's own glitch.
    VANTREL_SKIP_ON_PIPEWIRE("checked on PulseAudio only");
    select(rig_->steadyToneInput(*capture_), 100);
    CaptureProbe probe(*capture_, 2);
    ASSERT_TRUE(capture_->start(48000, 2, probe.sink()));
    // Three seconds: more than twenty block boundaries at the longest blocks.
    ASSERT_TRUE(waitUntil([&] { return probe.samples().size() >= 3 * 48000 * 2; }));
    capture_->stop();
    ASSERT_GT(probe.calls, 20);
    const auto samples = probe.samples();
    for (int c = 0; c < 2; ++c) {
        const auto x = channel(samples, 2, c);
        // Silence obeys the sine rule too, so without this check a capture of zeros would show no
        // phase breaks and pass.
        EXPECT_GT(*std::max_element(x.begin(), x.end()), 8000.0);
        EXPECT_EQ(phaseBreaks(x, SteadyToneHz, 48000), 0) << "channel " << c;
    }
}

// A half-scale peak of 16384 reads as 64, so one step of the meter is 256. Level 50 halves the
// samples to 8192, and 8192 / 256 = 32. The full level must match exactly; the lowered one may be
// off by 1.
struct LevelCase {
    int level;
    int expected;
};

TEST_P(CaptureContract, PeaksScaleLinearlyWithTheLevel) {
    // Each level has a capture of its own; level 50 halves the samples.
    for (const LevelCase c : {LevelCase{100, 64}, LevelCase{50, 32}}) {
        SCOPED_TRACE(c.level);
        select(rig_->halfScaleToneInput(*capture_), c.level);
        CaptureProbe probe(*capture_, 2);
        probe.keep = false;
        ASSERT_TRUE(capture_->start(48000, 2, probe.sink()));
        // Waits for blocks with sound in them, not just for blocks, so silence before the tone
        // arrives cannot use up the wait.
        ASSERT_TRUE(waitUntil([&] { return probe.nonSilent >= 25; }));
        capture_->stop();
        EXPECT_EQ(probe.levelMismatches, 0);
        int maxLeft = 0, maxRight = 0;
        for (const Peaks& l : probe.levels()) {
            maxLeft = std::max(maxLeft, l.left);
            maxRight = std::max(maxRight, l.right);
        }
        if (c.level == 100) {
            EXPECT_EQ(maxLeft, c.expected);
            EXPECT_EQ(maxRight, c.expected);
        } else {
            EXPECT_NEAR(maxLeft, c.expected, 1);
            EXPECT_NEAR(maxRight, c.expected, 1);
        }
    }
}

TEST_P(CaptureContract, LevelSetFromInsideTheSinkTakesEffect) {
    // As the level optimizer does: lower the level while listening.
    const int input = rig_->halfScaleToneInput(*capture_);
    select(input, 100);
    CaptureProbe probe(*capture_, 2);
    probe.keep = false;
    // Both flags are written in the sink and read by the waiting test, hence atomic.
    std::atomic<bool> lowered{false}, heardLower{false};
    AudioCapture* capture = capture_.get();
    probe.onBlock = [&](CaptureProbe&) {
        const int left = capture->peaks().left;
        // The full peak of 64 must be heard first, so that the later 31 to 33 proves a change.
        // Blocks that still read 64 after the change match neither branch and are passed over.
        if (left == 64 && !lowered) {
            capture->setInput(input, true, 50);
            lowered = true;
        } else if (lowered && left >= 31 && left <= 33) {
            heardLower = true;
        }
        return true;
    };
    ASSERT_TRUE(capture_->start(48000, 2, probe.sink()));
    EXPECT_TRUE(waitUntil([&] { return heardLower.load(); }));
    capture_->stop();
}

TEST_P(CaptureContract, SinkReturningFalseEndsCapture) {
    select(rig_->steadyToneInput(*capture_), 100);
    CaptureProbe probe(*capture_, 2);
    probe.onBlock = [](CaptureProbe&) { return false; };
    std::atomic<int> told{0};
    capture_->setEndedHandler([&] { ++told; });
    ASSERT_TRUE(capture_->start(44100, 2, probe.sink()));
    ASSERT_TRUE(waitUntil([&] { return capture_->activity() == Activity::Stopped; }));
    // The sink's refusal takes effect at once: the first block is also the last, and the stop()
    // below adds no call.
    EXPECT_EQ(probe.calls, 1);
    capture_->stop();
    EXPECT_EQ(probe.calls, 1);
    // The ended handler is for ends the owner did not ask for, such as a lost device; here its own
    // sink ended the capture.
    EXPECT_EQ(told, 0);
}

TEST_P(CaptureContract, StopAndPauseWaitForARunningSink) {
    select(rig_->steadyToneInput(*capture_), 100);
    using Op = std::function<bool(AudioCapture&)>;
    const Op pause = [](AudioCapture& c) { return c.pause(); };
    const Op stop = [](AudioCapture& c) {
        c.stop();
        return true;
    };
    for (const Op& op : {pause, stop}) {
        CaptureProbe probe(*capture_, 2);
        // Each call stays in the sink for 30 ms, so pause or stop, called once inCallback is seen,
        // very likely meets a running sink and must wait for it.
        probe.dwell = std::chrono::milliseconds(30);
        ASSERT_TRUE(capture_->start(44100, 2, probe.sink()));
        ASSERT_TRUE(waitUntil([&] { return probe.inCallback.load(); }));
        ASSERT_TRUE(op(*capture_));
        EXPECT_FALSE(probe.inCallback);
        // From here on any sink call is a violation, and the 100 ms sleep is long enough for
        // several of them.
        probe.forbidden = true;
        const int calls = probe.calls;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));  // room for a wrong call
        EXPECT_EQ(probe.calls, calls);
        EXPECT_EQ(probe.violations, 0);
        capture_->stop();
    }
}

TEST_P(CaptureContract, NoSinkCallAfterStopOrPauseUnderStress) {
    select(rig_->steadyToneInput(*capture_), 100);
    CaptureProbe probe(*capture_, 2);
    probe.keep = false;
    // The remainders mix three paths: cycle 6 stops right after the start, cycle 2 stops while
    // paused, and cycle 0 pauses, waits 5 ms, resumes and then stops. One probe serves all 200
    // cycles, so its counters at the end cover the whole run.
    for (int cycle = 0; cycle < 200; ++cycle) {
        SCOPED_TRACE(cycle);
        // Cleared before start(), not after, since the first block may arrive before start()
        // returns and would count as a violation.
        probe.forbidden = false;
        ASSERT_TRUE(capture_->start(44100, 2, probe.sink()));
        if (cycle % 7 == 6) {  // stopped before any block came
            capture_->stop();
            probe.forbidden = true;
            continue;
        }
        int seen = probe.calls;
        ASSERT_TRUE(waitUntil([&] { return probe.calls > seen; }));
        ASSERT_TRUE(capture_->pause());
        probe.forbidden = true;
        ASSERT_FALSE(probe.inCallback);
        ASSERT_EQ(capture_->activity(), Activity::Paused);
        if (cycle % 3 == 2) {  // stopped while paused
            // The forbidden flag stays set from the pause until the next cycle clears it, so a
            // late call after this stop is caught too.
            capture_->stop();
            continue;
        }
        // Now and then paused for a moment: the timing varies what a resume meets.
        if (cycle % 10 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        probe.forbidden = false;
        ASSERT_TRUE(capture_->resume());
        ASSERT_EQ(capture_->activity(), Activity::Recording);
        seen = probe.calls;
        ASSERT_TRUE(waitUntil([&] { return probe.calls > seen; }));
        capture_->stop();
        probe.forbidden = true;
        ASSERT_FALSE(probe.inCallback);
        ASSERT_EQ(capture_->activity(), Activity::Stopped);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // room for a wrong call
    EXPECT_EQ(probe.violations, 0);
    EXPECT_EQ(probe.overlaps, 0);
    EXPECT_EQ(probe.levelMismatches, 0);
}

TEST_P(CaptureContract, StopFromInsideTheSink) {
    select(rig_->steadyToneInput(*capture_), 100);
    CaptureProbe probe(*capture_, 2);
    // Empty until stop() has returned inside the sink, which tells "not yet" apart from every
    // Activity value.
    std::atomic<std::optional<Activity>> activeAfterStop;
    AudioCapture* capture = capture_.get();
    probe.onBlock = [&](CaptureProbe& p) {
        if (p.calls == 2) {
            // Elsewhere stop() must wait for a running sink; called from that sink, such a wait
            // would never end. The running call is already counted, so the total must stay at 2.
            capture->stop();
            activeAfterStop = capture->activity();
            p.forbidden = true;
        }
        // Returning true makes sure that the capture ends through stop() and not through the
        // sink's answer.
        return true;
    };
    ASSERT_TRUE(capture_->start(44100, 2, probe.sink()));
    ASSERT_TRUE(waitUntil([&] { return activeAfterStop.load().has_value(); }));
    EXPECT_EQ(activeAfterStop.load(), Activity::Stopped);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // room for a wrong call
    capture_->stop();
    EXPECT_EQ(probe.calls, 2);
    EXPECT_EQ(probe.violations, 0);
    // And the capture starts again.
    CaptureProbe again(*capture_, 2);
    ASSERT_TRUE(capture_->start(44100, 2, again.sink()));
    EXPECT_TRUE(waitUntil([&] { return again.calls > 0; }));
    capture_->stop();
}

// A mono capture stopped from inside its sink leaves nothing behind: the
// stereo one after it starts on a whole frame, left first, and loses nothing.
TEST_P(CaptureContract, StopFromInsideTheSinkLeavesNothingForTheNext) {
    select(rig_->steadyToneInput(*capture_), 100);
    AudioCapture* capture = capture_.get();
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        CaptureProbe mono(*capture_, 1);
        mono.keep = false;
        // Mono samples are 2 bytes and stereo frames 4, so one leftover mono sample would shift
        // every later frame and swap left and right. Any leftover would also sit in front of the
        // new sound and break the sine where they meet.
        mono.onBlock = [capture](CaptureProbe& p) {
            if (p.calls == 2) capture->stop();
            return true;
        };
        ASSERT_TRUE(capture_->start(44100, 1, mono.sink()));
        ASSERT_TRUE(waitUntil([&] { return capture_->activity() == Activity::Stopped; }));

        // At the server's own rate, so that nothing but a shift can break the sine.
        CaptureProbe stereo(*capture_, 2);
        ASSERT_TRUE(capture_->start(48000, 2, stereo.sink()));
        // This is 48000 samples, or 24000 stereo frames: half a second.
        ASSERT_TRUE(waitUntil([&] { return stereo.samples().size() >= 48000 / 2 * 2; }));
        capture_->stop();
        EXPECT_EQ(stereo.oddLengths, 0);
        const auto samples = stereo.samples();
        for (int c = 0; c < 2; ++c)
            EXPECT_EQ(phaseBreaks(channel(samples, 2, c), SteadyToneHz, 48000), 0) << c;
    }
}

TEST_P(CaptureContract, DeviceLostEndsCaptureAndTellsTheOwnerOnce) {
    select(rig_->steadyToneInput(*capture_), 100);
    CaptureProbe probe(*capture_, 2);
    probe.keep = false;
    std::atomic<int> told{0};
    std::atomic<std::thread::id> toldOn;
    capture_->setEndedHandler([&] {
        // The thread is stored before the count rises, so once the test sees told above 0, toldOn
        // is already set.
        toldOn = std::this_thread::get_id();
        ++told;
    });
    ASSERT_TRUE(capture_->start(44100, 2, probe.sink()));
    // Blocks must be flowing before the device goes, so that the loss hits a running capture and
    // not one still starting.
    ASSERT_TRUE(waitUntil([&] { return probe.calls > 2; }));
    rig_->loseDevice(*capture_);
    ASSERT_TRUE(waitUntil([&] { return told > 0; }));
    EXPECT_EQ(capture_->activity(), Activity::Stopped);
    EXPECT_EQ(capture_->peaks(), Peaks{});
    // The news comes on a thread other than the owner's, so a handler must be ready to run beside
    // the owner's code.
    EXPECT_NE(toldOn.load(), std::this_thread::get_id());
    const int calls = probe.calls;
    capture_->stop();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // room for a wrong call or news
    EXPECT_EQ(probe.calls, calls);
    // The stop() after the loss must not report the end a second time.
    EXPECT_EQ(told, 1);
    EXPECT_TRUE(capture_->close());
}

INSTANTIATE_TEST_SUITE_P(
    Backends, CaptureContract,
    testing::Values(Backend{"Simulated", [] { return std::make_unique<SimulatedRig>(); }},
                    Backend{"Pulse", [] { return std::make_unique<PulseRig>(); }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
