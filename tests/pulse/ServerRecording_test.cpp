// A whole recording through the sound server rather than the simulated card:
// the server's tone source, captured, encoded and decoded again.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "audio/pulse/PulseCapture.h"
#include "recording/RecordingControl.h"
#include "support/FileFixtures.h"
#include "support/Mp3Decode.h"
#include "support/PulseServer.h"
#include "support/RecordingEventLog.h"

using namespace vantrel;

namespace {

// A private server and a recording control over its tone source.
class ServerRecording : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server_.Start());
        ASSERT_TRUE(capture_.RecordInit(-1));
        int tone = -1;
        for (int i = 0; capture_.RecordGetInputName(i); ++i)
            if (*capture_.RecordGetInputName(i) == "Test_Tone") tone = i;
        ASSERT_GE(tone, 0);
        options_.inputIndex = tone;
        options_.level = 100;
        options_.preset = 12;
        options_.tempFolder = folder_.Path();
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
    ASSERT_EQ(control_.Start(options_), recording::StartResult::Started);
    // The tone source runs on the server's clock; give it time with slack.
    std::this_thread::sleep_for(std::chrono::seconds(3));
    const recording::StopResult stopped = control_.Stop();
    ASSERT_TRUE(stopped.ok) << stopped.error;

    const test::DecodedMp3 mp3 = test::DecodeMp3File(control_.RecordFileName());
    ASSERT_TRUE(mp3.ok);
    EXPECT_EQ(mp3.sampleRate, 44100);
    EXPECT_EQ(mp3.channels, 2);
    EXPECT_GT(mp3.seconds(), 1.0);
    EXPECT_NEAR(test::EstimateFrequency(mp3, 0), 997.0, 997.0 * 0.02);
    EXPECT_NEAR(test::EstimateFrequency(mp3, 1), 997.0, 997.0 * 0.02);
    EXPECT_FALSE(events_.Events().empty());  // the level meter moved
    capture_.RecordFree();
}

// The server dies mid-recording: the recording control is told, and what was
// recorded up to then is finished into a file that decodes.
TEST_F(ServerRecording, ServerKilledMidRecordingKeepsWhatWasRecorded) {
    ASSERT_EQ(control_.Start(options_), recording::StartResult::Started);
    std::this_thread::sleep_for(std::chrono::seconds(3));
    server_.Kill();

    ASSERT_TRUE(events_.WaitFor(test::RecordingEventLog::Kind::CaptureEnded));
    EXPECT_EQ(capture_.ChannelIsActive(audio::RecordChannel), audio::ActiveStopped);
    EXPECT_TRUE(control_.HasRecording());
    const recording::StopResult stopped = control_.Stop();
    ASSERT_TRUE(stopped.ok) << stopped.error;
    const test::DecodedMp3 mp3 = test::DecodeMp3File(control_.RecordFileName());
    ASSERT_TRUE(mp3.ok);
    EXPECT_GT(mp3.seconds(), 1.0);
    EXPECT_NEAR(test::EstimateFrequency(mp3, 0), 997.0, 997.0 * 0.02);
}
