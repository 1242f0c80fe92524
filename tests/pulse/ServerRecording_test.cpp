// A whole recording through the sound server rather than the simulated card:
// the server's tone source, captured, encoded and decoded again.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <thread>

#include "audio/pulse/PulseCapture.h"
#include "recording/RecordingControl.h"
#include "support/CaptureProbe.h"
#include "support/FileFixtures.h"
#include "support/ForwardingCapture.h"
#include "support/Mp3Decode.h"
#include "support/PulseServer.h"
#include "support/RecordingEventLog.h"

using namespace vantrel;

namespace {

// A private server and a recording control over its tone source.
class ServerRecording : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server_.start());
        ASSERT_TRUE(capture_.open());
        const int tone = test::findInput(capture_, "Test_Tone");
        ASSERT_GE(tone, 0);
        options_.inputIndex = tone;
        options_.level = 100;
        options_.quality = 12;
        options_.tempFolder = folder_.path();
    }

    // Two seconds of preset 12 (128 kbps) were written; false after the
    // limit, which only guards against hanging.
    bool RecordedTwoSeconds() const {
        return test::waitUntil([this] {
            std::error_code ec;
            return std::filesystem::file_size(control_.recordFileName(), ec) >= 2 * 16000 && !ec;
        });
    }

    test::PulseServer server_;
    audio::PulseCapture capture_;
    test::TempFolder folder_;
    test::RecordingEventLog events_;
    recording::RecordingControl control_{capture_, events_};
    recording::RecordingOptions options_;
};

}  // namespace

TEST_F(ServerRecording, ToneSourceRecordsToAnMp3OfTheTone) {
    ASSERT_EQ(control_.start(options_), recording::StartResult::Started);
    // The tone source runs on the server's clock: until two seconds reached the file.
    ASSERT_TRUE(RecordedTwoSeconds());
    const recording::StopResult stopped = control_.stop();
    ASSERT_TRUE(stopped.ok) << stopped.error;

    const test::DecodedMp3 mp3 = test::decodeMp3File(control_.recordFileName());
    ASSERT_TRUE(mp3.ok);
    EXPECT_EQ(mp3.sampleRate, 44100);
    EXPECT_EQ(mp3.channels, 2);
    EXPECT_GT(mp3.seconds(), 1.0);
    EXPECT_NEAR(test::estimateFrequency(mp3, 0), 997.0, 997.0 * 0.02);
    EXPECT_NEAR(test::estimateFrequency(mp3, 1), 997.0, 997.0 * 0.02);
    EXPECT_FALSE(events_.events().empty());  // the level meter moved
    capture_.close();
}

// The server dies mid-recording: the recording control is told, and what was
// recorded up to then is finished into a file that decodes.
TEST_F(ServerRecording, ServerKilledMidRecordingKeepsWhatWasRecorded) {
    ASSERT_EQ(control_.start(options_), recording::StartResult::Started);
    ASSERT_TRUE(RecordedTwoSeconds());
    server_.kill();

    ASSERT_TRUE(events_.waitFor(test::RecordingEventLog::Kind::captureEnded));
    EXPECT_EQ(capture_.activity(), audio::Activity::Stopped);
    EXPECT_TRUE(control_.hasRecording());
    const recording::StopResult stopped = control_.stop();
    ASSERT_TRUE(stopped.ok) << stopped.error;
    const test::DecodedMp3 mp3 = test::decodeMp3File(control_.recordFileName());
    ASSERT_TRUE(mp3.ok);
    EXPECT_GT(mp3.seconds(), 1.0);
    EXPECT_NEAR(test::estimateFrequency(mp3, 0), 997.0, 997.0 * 0.02);
}

namespace {

// Stalls the capture's consumer once, as a stopped or swapped-out process
// would: the callback does not return for a while.
class StallingCapture : public test::ForwardingCapture {
public:
    using ForwardingCapture::ForwardingCapture;

    bool start(std::uint32_t sampleRate, int channels, audio::BlockSink sink) override {
        return inner_.start(sampleRate, channels,
                            [this, sink = std::move(sink)](std::span<const std::byte> block) {
                                return take(sink, block);
                            });
    }
    void stallOnce(std::chrono::milliseconds time) { stall_ = time; }
    bool stalled() const { return stalled_; }
    bool called() const { return called_; }
    // When the first sound arrived.
    std::chrono::steady_clock::time_point firstCall() const { return firstCall_; }

private:
    bool take(const audio::BlockSink& sink, std::span<const std::byte> block) {
        if (!called_.exchange(true)) firstCall_ = std::chrono::steady_clock::now();
        if (const auto time = stall_.exchange(std::chrono::milliseconds(0)); time.count() > 0) {
            std::this_thread::sleep_for(time);
            stalled_ = true;
        }
        return sink(block);
    }

    std::atomic<std::chrono::milliseconds> stall_{std::chrono::milliseconds(0)};
    std::atomic<bool> stalled_{false};
    std::atomic<bool> called_{false};
    std::chrono::steady_clock::time_point firstCall_;
};

// The longest run of near-silent frames in one channel, in seconds, and where it starts.
struct QuietRun {
    double seconds = 0;
    double startsAt = 0;
};
QuietRun longestQuiet(const test::DecodedMp3& mp3) {
    QuietRun best;
    std::size_t runStart = 0, run = 0;
    for (std::size_t f = 0; f < mp3.frames(); ++f) {
        if (std::abs(int(mp3.samples[f * mp3.channels])) < 300) {
            if (run++ == 0) runStart = f;
            if (double(run) / mp3.sampleRate > best.seconds)
                best = {double(run) / mp3.sampleRate, double(runStart) / mp3.sampleRate};
        } else {
            run = 0;
        }
    }
    return best;
}

}  // namespace

// A private server playing a tone, captured from the mix of what is playing
// (it keeps the clock's time; the tone source falls behind it on a busy
// machine) through a consumer that can stall. The server keeps 1 s for us.
class ServerOverflow : public ::testing::Test {
protected:
    void SetUp() override {
        // The detector's arithmetic has a table test without a server.
        VANTREL_SKIP_ON_PIPEWIRE("dropped-sound detection is checked on PulseAudio only");
        ASSERT_TRUE(server_.start());
        ASSERT_TRUE(pulse_.open());
        ASSERT_TRUE(server_.playTone("vantrel_out", 1000, 0.5));
        monitor_ = test::findInput(capture_, "Monitor of Speakers");
        ASSERT_GE(monitor_, 0);
    }

    test::PulseServer server_;
    audio::PulseCapture pulse_{/*serverBufferMs*/ 1000};
    StallingCapture capture_{pulse_};
    int monitor_ = -1;
};

// The consumer stalls four times as long as the server keeps sound for it:
// the recording tells what was dropped and keeps its timing with silence in
// the gap, so the file is as long as the time it was recording.
TEST_F(ServerOverflow, SoundTheServerDroppedIsToldAndKeptAsSilence) {
    test::TempFolder folder;
    test::RecordingEventLog events;
    recording::RecordingControl control(capture_, events);
    recording::RecordingOptions options;
    options.inputIndex = monitor_;
    options.level = 100;
    options.tempFolder = folder.path();

    using Clock = std::chrono::steady_clock;
    ASSERT_EQ(control.start(options), recording::StartResult::Started);
    // Sound flows for a while first: the time the file must match.
    ASSERT_TRUE(test::waitUntil([&] { return capture_.called(); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    capture_.stallOnce(std::chrono::milliseconds(4000));
    ASSERT_TRUE(test::waitUntil([&] { return capture_.stalled(); }));
    ASSERT_TRUE(events.waitFor(test::RecordingEventLog::Kind::soundDropped));
    // And for a while after the gap, again time the file must match.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    const double wall = std::chrono::duration<double>(Clock::now() - capture_.firstCall()).count();
    const std::uint64_t id = control.currentId();
    ASSERT_TRUE(control.stop().ok);

    const auto dropped = events.events(test::RecordingEventLog::Kind::soundDropped, id);
    ASSERT_EQ(dropped.size(), 1u);
    // Four seconds stalled, one kept by the server and some more in transit.
    EXPECT_GT(dropped[0].icon, 1500);
    EXPECT_LT(dropped[0].icon, 3100);

    const test::DecodedMp3 mp3 = test::decodeMp3File(control.recordFileName());
    ASSERT_TRUE(mp3.ok);
    // From the first sound to the stop, give or take what was still on its way.
    EXPECT_NEAR(mp3.seconds(), wall, 0.5);
    // The silence sits after the sound the server kept, between tones.
    const QuietRun quiet = longestQuiet(mp3);
    EXPECT_NEAR(quiet.seconds, dropped[0].icon / 1000.0, 0.2);
    EXPECT_GT(quiet.startsAt, 1.0);
    EXPECT_LT(quiet.startsAt + quiet.seconds, mp3.seconds() - 1.0);
}

// A long gap's silence is handed on a slice at a time, the loop's lock free
// between slices: a stop made while a slow consumer takes that silence waits
// for the rest of a slice (four pieces), not for the whole gap.
TEST_F(ServerOverflow, AStopDuringALongGapWaitsForOneSliceOnly) {
    audio::useOnlyInput(capture_, monitor_, 100);

    std::atomic<int> silent{0}, silentAfterStop{0};
    std::atomic<bool> stopping{false};
    std::atomic<std::uint32_t> dropped{0};
    capture_.setDroppedHandler([&](std::uint32_t milliseconds) { dropped += milliseconds; });
    const auto sink = [&](std::span<const std::byte> block) {
        const bool quiet =
            std::all_of(block.begin(), block.end(), [](std::byte b) { return b == std::byte{0}; });
        // The gap's silence follows the news of it.
        if (quiet && dropped > 0) {
            ++silent;
            if (stopping) ++silentAfterStop;
            // A consumer slow to take it: the whole gap takes a while.
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    };
    ASSERT_TRUE(capture_.start(44100, 2, sink));
    ASSERT_TRUE(test::waitUntil([&] { return capture_.called(); }));
    // Sound flows for a while first, so that the gap is measured.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    capture_.stallOnce(std::chrono::milliseconds(6000));
    ASSERT_TRUE(test::waitUntil([&] { return silent > 0; }));
    stopping = true;
    capture_.stop();
    // The rest of the slice under way (or, on a busy machine, one more).
    EXPECT_LE(silentAfterStop, 8);
    // The gap was far longer than that: seconds of 100 ms pieces.
    EXPECT_GT(dropped, 2000u);
    capture_.setDroppedHandler({});
}
