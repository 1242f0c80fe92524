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

int ToneInput(audio::AudioCapture& capture) {
    for (int i = 0; capture.RecordGetInputName(i); ++i)
        if (*capture.RecordGetInputName(i) == "Test_Tone") return i;
    return -1;
}

recording::RecordingOptions ToneOptions(int input, const std::string& folder) {
    recording::RecordingOptions options;
    options.inputIndex = input;
    options.level = 100;
    options.preset = 12;
    options.tempFolder = folder;
    return options;
}

}  // namespace

TEST(ServerRecording, ToneSourceRecordsToAnMp3OfTheTone) {
    test::PulseServer server;
    ASSERT_TRUE(server.Start());
    audio::PulseCapture capture;
    ASSERT_TRUE(capture.RecordInit(-1));
    const int tone = ToneInput(capture);
    ASSERT_GE(tone, 0);

    test::TempFolder folder;
    test::RecordingEventLog events;
    recording::RecordingControl control(capture, events);
    ASSERT_EQ(control.Start(ToneOptions(tone, folder.Path())), recording::StartResult::Started);

    // The tone source runs on the server's clock; give it time with slack.
    std::this_thread::sleep_for(std::chrono::seconds(3));
    const recording::StopResult stopped = control.Stop();
    ASSERT_TRUE(stopped.ok) << stopped.error;

    const test::DecodedMp3 mp3 = test::DecodeMp3File(control.RecordFileName());
    ASSERT_TRUE(mp3.ok);
    EXPECT_EQ(mp3.sampleRate, 44100);
    EXPECT_EQ(mp3.channels, 2);
    EXPECT_GT(mp3.seconds(), 1.0);
    EXPECT_NEAR(test::EstimateFrequency(mp3, 0), 997.0, 997.0 * 0.02);
    EXPECT_NEAR(test::EstimateFrequency(mp3, 1), 997.0, 997.0 * 0.02);
    EXPECT_FALSE(events.Events().empty());  // the level meter moved
    capture.RecordFree();
}

// The server dies mid-recording: the recording control is told, and what was
// recorded up to then is finished into a file that decodes.
TEST(ServerRecording, ServerKilledMidRecordingKeepsWhatWasRecorded) {
    test::PulseServer server;
    ASSERT_TRUE(server.Start());
    audio::PulseCapture capture;
    ASSERT_TRUE(capture.RecordInit(-1));
    const int tone = ToneInput(capture);
    ASSERT_GE(tone, 0);

    test::TempFolder folder;
    test::RecordingEventLog events;
    recording::RecordingControl control(capture, events);
    ASSERT_EQ(control.Start(ToneOptions(tone, folder.Path())), recording::StartResult::Started);
    std::this_thread::sleep_for(std::chrono::seconds(3));
    server.Kill();

    ASSERT_TRUE(events.WaitFor(test::RecordingEventLog::Kind::CaptureEnded));
    EXPECT_EQ(capture.ChannelIsActive(audio::RecordChannel), audio::ActiveStopped);
    EXPECT_TRUE(control.HasRecording());
    const recording::StopResult stopped = control.Stop();
    ASSERT_TRUE(stopped.ok) << stopped.error;
    const test::DecodedMp3 mp3 = test::DecodeMp3File(control.RecordFileName());
    ASSERT_TRUE(mp3.ok);
    EXPECT_GT(mp3.seconds(), 1.0);
    EXPECT_NEAR(test::EstimateFrequency(mp3, 0), 997.0, 997.0 * 0.02);
}
