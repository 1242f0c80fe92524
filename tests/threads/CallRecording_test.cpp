/*
 * Records a call, which takes a microphone and what is playing at once, from a simulated card and
 * checks the result by its tones. Each source carries its own frequency, so the strength of a tone
 * in a channel tells which source landed there. Sound runs from the card through the tap to the
 * recording control, which writes an MP3 file; the tap keeps the PCM for checks that need exact
 * samples. The card is paced by hand, so a test sets its options, starts the control, pumps sound
 * and then stops.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <span>

#include "recording/RecordingControl.h"
#include "support/CaptureTap.h"
#include "support/Mp3Decode.h"
#include "support/RecordingEventLog.h"
#include "support/TestSoundCard.h"
#include "support/ToneTrack.h"

namespace fs = std::filesystem;
using namespace vantrel;
using recording::RecordingControl;
using recording::RecordingOptions;
using recording::StartResult;
using test::RecordingEventLog;
using Kind = RecordingEventLog::Kind;

namespace {

constexpr double MicrophoneHz = 440;
constexpr double PlayingHz = 1000;
// A quarter of full scale is 8192, so both tones mixed into one channel peak at 16384 and cannot
// clip.
constexpr double ToneAmplitude = 0.25 * 32768;

audio::SignalSpec tone(double hz) {
    return {audio::SignalSpec::Kind::Sine, hz, hz, 0.25, 0.25, {}};
}

// The call input with a 440 Hz microphone and 1 kHz playing.
class CallRecording : public ::testing::Test {
protected:
    // The members are built in the order they are declared: the tap needs the card, and the
    // control needs the tap and the event log. They go in reverse, so the control is destroyed
    // before what it refers to.
    CallRecording() : card_(cardOptions()), tap_(card_), control_(tap_, events_) {
        std::string pattern = (fs::temp_directory_path() / "vantrel-call-XXXXXX").string();
        // mkdtemp writes the final name into the pattern itself, so the pattern must be a writable
        // string.
        folder_ = ::mkdtemp(pattern.data());
        card_.open();
        // Relies on the call input being the last in the card's list; the layout test asserts its
        // type.
        callInput_ = int(card_.inputs().size()) - 1;
    }
    ~CallRecording() override { fs::remove_all(folder_); }

    // Static because it runs in the initializer list, before any member exists.
    static audio::SimulatedOptions cardOptions() {
        audio::SimulatedOptions options;
        options.pace = audio::SimulatedOptions::Pace::Manual;
        options.inputs.at(0).signal = tone(MicrophoneHz);
        options.inputs.at(3).signal = tone(PlayingHz);
        return options;
    }

    // Always stereo, since the tests tell the sources apart by channel. Preset 12 records at 44100
    // Hz and preset 0 at 8000 Hz.
    RecordingOptions callOptions(audio::CallLayout layout, int preset = 12) const {
        RecordingOptions options;
        options.inputIndex = callInput_;
        options.level = 100;
        options.quality = preset;
        options.stereo = true;
        options.tempFolder = folder_.string();
        options.callLayout = layout;
        return options;
    }

    test::DecodedMp3 stopAndDecode() {
        const std::string path = control_.recordFileName();
        const recording::StopResult stopped = control_.stop();
        // EXPECT rather than ASSERT, which cannot be used in a function that returns a value.
        EXPECT_TRUE(stopped.ok) << stopped.error;
        return test::decodeMp3File(path);
    }

    test::TestSoundCard card_;
    test::CaptureTap tap_;
    RecordingEventLog events_;
    RecordingControl control_;
    fs::path folder_;
    int callInput_ = -1;
};

struct LayoutCase {
    const char* name;
    audio::CallLayout layout;
    // Each tone's share of the left and the right channel.
    double leftMicrophone, leftPlaying, rightMicrophone, rightPlaying;
};

class CallLayouts : public CallRecording, public ::testing::WithParamInterface<LayoutCase> {};

// The file holds both sources at their level, on the channels the layout
// gives them; the meter moves as for one input.
TEST_P(CallLayouts, FileHoldsBothSourcesWhereTheLayoutPutsThem) {
    const LayoutCase& c = GetParam();
    ASSERT_EQ(card_.inputs().at(std::size_t(callInput_)).type, audio::InputType::Call);
    ASSERT_EQ(control_.start(callOptions(c.layout)), StartResult::Started);
    const std::uint64_t id = control_.currentId();
    card_.pumpSeconds(2.0);
    const test::DecodedMp3 mp3 = stopAndDecode();
    ASSERT_TRUE(mp3.ok);
    ASSERT_EQ(mp3.channels, 2);
    EXPECT_NEAR(mp3.seconds(), 2.0, 0.1);
    // Past the encoder's and the resampler's start.
    const auto sound = std::span(mp3.samples).subspan(std::size_t(mp3.sampleRate / 4) * 2);
    // 1 means the tone is there at its full level and 0 that it is absent. The 50 ms pieces hold
    // 22 whole cycles of 440 Hz and 50 of 1 kHz, so neither tone leaks into the other's figure.
    const auto share = [&](int channel, double hz) {
        return test::toneAmplitude(sound, 2, channel, hz, std::uint32_t(mp3.sampleRate)) /
               ToneAmplitude;
    };
    EXPECT_NEAR(share(0, MicrophoneHz), c.leftMicrophone, 0.1);
    EXPECT_NEAR(share(0, PlayingHz), c.leftPlaying, 0.1);
    EXPECT_NEAR(share(1, MicrophoneHz), c.rightMicrophone, 0.1);
    EXPECT_NEAR(share(1, PlayingHz), c.rightPlaying, 0.1);
    EXPECT_FALSE(events_.events(Kind::Level, id).empty());
    EXPECT_TRUE(events_.events(Kind::sourceLost, id).empty());
}

INSTANTIATE_TEST_SUITE_P(
    All, CallLayouts,
    ::testing::Values(LayoutCase{"Mixed", audio::CallLayout::Mixed, 1, 1, 1, 1},
                      LayoutCase{"Split", audio::CallLayout::Split, 1, 0, 0, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// What is playing goes away a second in: the user is told, the recording
// goes on with the microphone to the stop, and nothing is lost of it.
TEST_F(CallRecording, LosingWhatIsPlayingGoesOnWithTheMicrophone) {
    // One second: 44100 frames of 4 bytes each, two channels of 16 bits.
    card_.options().loseFollowedAfterBytes = 44100 * 4;
    ASSERT_EQ(control_.start(callOptions(audio::CallLayout::Split)), StartResult::Started);
    const std::uint64_t id = control_.currentId();
    card_.pumpSeconds(3.0);
    ASSERT_TRUE(events_.waitFor(Kind::sourceLost));
    const auto lost = events_.events(Kind::sourceLost, id);
    ASSERT_EQ(lost.size(), 1u);
    // For this event the icon field carries the type of the input that was lost.
    EXPECT_EQ(lost[0].icon, int(audio::InputType::WhatYouHear));
    EXPECT_NE(card_.activity(), audio::Activity::Stopped);
    EXPECT_TRUE(events_.events(Kind::captureEnded, id).empty());

    const test::DecodedMp3 mp3 = stopAndDecode();
    ASSERT_TRUE(mp3.ok);
    EXPECT_NEAR(mp3.seconds(), 3.0, 0.1);
    const auto rate = std::uint32_t(mp3.sampleRate);
    // Cuts out a stretch given in seconds. The frame number is made whole before it is doubled, so
    // the cut begins on a left sample: 0.25 s at 44100 Hz is frame 11025, sample 22050.
    const auto at = [&](double from, double to) {
        return std::span(mp3.samples)
            .subspan(std::size_t(from * rate) * 2, std::size_t((to - from) * rate) * 2);
    };
    // Ends at 0.9 s, clear of the loss at 1 s, and begins after the encoder's start.
    EXPECT_NEAR(test::toneAmplitude(at(0.25, 0.9), 2, 1, PlayingHz, rate), ToneAmplitude,
                ToneAmplitude / 10);
    // Begins half a second after the loss. The end at 2.9 s still lies inside the shortest file
    // the length check above accepts.
    EXPECT_LT(test::toneAmplitude(at(1.5, 2.9), 2, 1, PlayingHz, rate), ToneAmplitude / 100);
    EXPECT_NEAR(test::toneAmplitude(at(1.5, 2.9), 2, 0, MicrophoneHz, rate), ToneAmplitude,
                ToneAmplitude / 10);
}

struct DriftCase {
    const char* name;
    double drift;
};

class CallDrift : public CallRecording, public ::testing::WithParamInterface<DriftCase> {};

// Twenty minutes with what is playing on a clock 0.5 % off, as fast as the
// recording takes it: what was recorded keeps both sources in step within
// 20 ms, the microphone's tone runs on unbroken, and the followed tone never
// steps in phase (a dropped or repeated sample would step it a whole sample).
TEST_P(CallDrift, StaysInStepThroughALongRecording) {
    card_.options().followedClockDrift = GetParam().drift;
    card_.options().blockBytes = {3200};  // 100 ms at 8 kHz stereo
    ASSERT_EQ(control_.start(callOptions(audio::CallLayout::Split, 0)), StartResult::Started);
    // The block size above and the frame arithmetic below count on this rate.
    ASSERT_EQ(card_.sampleRate(), 8000u);
    const double seconds = 20 * 60;
    card_.pumpSeconds(seconds);
    const test::DecodedMp3 mp3 = stopAndDecode();
    const std::vector<std::uint8_t> pcm = tap_.captured();
    // A view into pcm, which must outlive it. The phase is measured on the captured samples, and
    // the MP3 serves only for the length.
    const std::span<const std::int16_t> sound(reinterpret_cast<const std::int16_t*>(pcm.data()),
                                              pcm.size() / 2);
    EXPECT_GE(double(sound.size()) / 2 / 8000, seconds);
    EXPECT_NEAR(mp3.seconds(), double(sound.size()) / 2 / 8000, 0.2);
    // The playing source's drift is passed in, so sound kept in step gives an offset near 0. The
    // microphone has no drift to allow for.
    const test::ToneTrack playing = test::trackTone(sound, 2, 1, PlayingHz, 8000, GetParam().drift);
    const test::ToneTrack microphone = test::trackTone(sound, 2, 0, MicrophoneHz, 8000, 0);
    // Puts the measured values in the test report, so the margin can be seen even when the test
    // passes.
    RecordProperty("worst_offset_ms", std::to_string(playing.worstOffset * 1000));
    RecordProperty("worst_phase_step_of_a_sample", std::to_string(playing.worstStep));
    // Guards the limits below, which a track too short to judge would meet with zeros. Of about
    // 120000 windows, more than 118800 must be there.
    EXPECT_GT(playing.windows, std::size_t(seconds * 99));
    // Left uncorrected, 0.5 % over 1200 s would add up to about 6 s.
    EXPECT_LT(playing.worstOffset, 0.020);
    EXPECT_LT(playing.worstStep, 0.25);
    // 0.1 ms is less than one frame at 8 kHz, so not even one microphone sample may go missing for
    // good.
    EXPECT_LT(microphone.worstOffset, 0.0001);
    EXPECT_LT(microphone.worstStep, 0.25);
}

// Both signs are run, since a fast source has to be squeezed and a slow one stretched.
INSTANTIATE_TEST_SUITE_P(All, CallDrift,
                         ::testing::Values(DriftCase{"Fast", 0.005}, DriftCase{"Slow", -0.005}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
