// A call recorded through the sound server: a tone into the virtual
// microphone, another played to the output, clicks into both at once.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <span>
#include <system_error>
#include <thread>

#include "audio/pulse/PulseCapture.h"
#include "recording/RecordingControl.h"
#include "support/CaptureProbe.h"
#include "support/FileFixtures.h"
#include "support/Mp3Decode.h"
#include "support/PulseServer.h"
#include "support/RecordingEventLog.h"
#include "support/ToneTrack.h"
#include "support/WavFile.h"

using namespace vantrel;
using Kind = test::RecordingEventLog::Kind;

namespace {

constexpr double MicrophoneHz = 440;
constexpr double PlayingHz = 1000;
constexpr double ToneShare = 0.25;
// Clicks: 3 ms at 90 % of full scale, one a second from the first second on.
constexpr int Clicks = 6;

class ServerCall : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server_.start());
        // Clicks reach the microphone's feed and the output from one player,
        // so that they are made at the same moment.
        ASSERT_TRUE(server_.pactl({"load-module", "module-combine-sink", "sink_name=vantrel_both",
                                   "slaves=vantrel_out,vantrel_mic_feed", "adjust_time=0"}));
        ASSERT_TRUE(server_.playTone("vantrel_mic_feed", MicrophoneHz, ToneShare));
        ASSERT_TRUE(server_.playTone("vantrel_out", PlayingHz, ToneShare));
        ASSERT_TRUE(capture_.open());
        const std::vector<audio::Input> inputs = capture_.inputs();
        const auto call = std::find_if(inputs.begin(), inputs.end(), [](const audio::Input& i) {
            return i.type == audio::InputType::Call;
        });
        ASSERT_NE(call, inputs.end());
        EXPECT_EQ(call->id, audio::CallInputId);
        EXPECT_EQ(call->name, "Call (microphone and what is playing)");
        options_.inputIndex = call->index;
        options_.level = 100;
        options_.quality = 12;
        options_.tempFolder = folder_.path();
    }
    void TearDown() override {
        if (clicker_.joinable()) clicker_.join();
        server_.stopTones();
        capture_.close();
    }

    void playClicks() {
        const std::uint32_t rate = 48000;
        std::vector<std::int16_t> sound(std::size_t(rate) * (Clicks + 1) * 2, 0);
        for (int c = 1; c <= Clicks; ++c)
            for (std::size_t i = 0; i < rate * 3 / 1000; ++i)
                for (std::size_t ch = 0; ch < 2; ++ch)
                    sound[(std::size_t(c) * rate + i) * 2 + ch] = std::int16_t(0.9 * 32767);
        const std::string wav = folder_.file("clicks.wav");
        ASSERT_TRUE(test::writeWav16(wav, sound, rate, 2));
        clicker_ = std::thread([this, wav] {
            test::runProgram({"pacat", "--server=" + server_.address(), "--latency-msec=20", "-d",
                              "vantrel_both", "--file-format=wav", wav});
        });
    }

    // Waits until the file holds `seconds` of preset 12 (128 kbps).
    bool recorded(double seconds) const {
        return test::waitUntil(
            [this, seconds] {
                std::error_code ec;
                return double(std::filesystem::file_size(control_.recordFileName(), ec)) >=
                           seconds * 16000 &&
                       !ec;
            },
            60.0);
    }

    test::PulseServer server_;
    audio::PulseCapture capture_;
    test::TempFolder folder_;
    test::RecordingEventLog events_;
    recording::RecordingControl control_{capture_, events_};
    recording::RecordingOptions options_;
    std::thread clicker_;
};

// Where clicks are in one channel: runs of samples far above the tones.
std::vector<double> clickTimes(const test::DecodedMp3& mp3, int channel) {
    std::vector<double> times;
    std::size_t last = 0;
    for (std::size_t i = 0; i < mp3.frames(); ++i) {
        if (std::abs(int(mp3.samples[i * 2 + std::size_t(channel)])) < 0.6 * 32768) continue;
        if (times.empty() || i - last > std::size_t(mp3.sampleRate / 10))
            times.push_back(double(i) / double(mp3.sampleRate));
        last = i;
    }
    return times;
}

struct LayoutCase {
    const char* name;
    audio::CallLayout layout;
    double leftMicrophone, leftPlaying, rightMicrophone, rightPlaying;
};

class ServerCallLayouts : public ServerCall, public ::testing::WithParamInterface<LayoutCase> {};

// Both tones throughout at their level, on the channels the layout gives
// them; split, the clicks made at the same moment land on the two channels
// as far apart at the last as at the first, within 20 ms.
TEST_P(ServerCallLayouts, BothSourcesInStepWhereTheLayoutPutsThem) {
    const LayoutCase& c = GetParam();
    options_.callLayout = c.layout;
    ASSERT_EQ(control_.start(options_), recording::StartResult::Started);
    const std::uint64_t id = control_.currentId();
    playClicks();
    clicker_.join();
    ASSERT_TRUE(recorded(Clicks + 1.5));
    const recording::StopResult stopped = control_.stop();
    ASSERT_TRUE(stopped.ok) << stopped.error;
    for (const auto& lost : events_.events(Kind::sourceLost, id))
        ADD_FAILURE() << "source lost: " << lost.icon;

    const test::DecodedMp3 mp3 = test::decodeMp3File(control_.recordFileName());
    ASSERT_TRUE(mp3.ok);
    ASSERT_EQ(mp3.channels, 2);
    const auto rate = std::uint32_t(mp3.sampleRate);
    // Each second of the recording past the first holds both tones.
    for (std::size_t second = 1; second + 1 < std::size_t(mp3.seconds()); ++second) {
        SCOPED_TRACE("second " + std::to_string(second));
        const auto part = std::span(mp3.samples).subspan(second * rate * 2, rate * 2);
        const auto share = [&](int channel, double hz) {
            return test::toneAmplitude(part, 2, channel, hz, rate) / 32768 / ToneShare;
        };
        EXPECT_NEAR(share(0, MicrophoneHz), c.leftMicrophone, 0.15);
        EXPECT_NEAR(share(0, PlayingHz), c.leftPlaying, 0.15);
        EXPECT_NEAR(share(1, MicrophoneHz), c.rightMicrophone, 0.15);
        EXPECT_NEAR(share(1, PlayingHz), c.rightPlaying, 0.15);
    }
    if (c.layout != audio::CallLayout::Split) return;
    const std::vector<double> left = clickTimes(mp3, 0), right = clickTimes(mp3, 1);
    ASSERT_EQ(left.size(), std::size_t(Clicks));
    ASSERT_EQ(right.size(), std::size_t(Clicks));
    // The two paths into the server differ in latency by a constant (the
    // virtual microphone's); what must hold is that it stays what it was.
    const double first = right.front() - left.front();
    RecordProperty("first_click_offset_ms", std::to_string(first * 1000));
    for (std::size_t i = 0; i < left.size(); ++i)
        EXPECT_NEAR(right[i] - left[i], first, 0.020) << "click " << i;
}

INSTANTIATE_TEST_SUITE_P(
    All, ServerCallLayouts,
    ::testing::Values(LayoutCase{"Mixed", audio::CallLayout::Mixed, 1, 1, 1, 1},
                      LayoutCase{"Split", audio::CallLayout::Split, 1, 0, 0, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// The microphone is unplugged mid-call: the user is told, and the recording
// goes on with what is playing.
TEST_F(ServerCall, UnpluggedMicrophoneLeavesWhatIsPlaying) {
    options_.callLayout = audio::CallLayout::Split;
    ASSERT_EQ(control_.start(options_), recording::StartResult::Started);
    const std::uint64_t id = control_.currentId();
    ASSERT_TRUE(recorded(1.5));
    ASSERT_TRUE(server_.removeSource("vantrel_mic"));
    ASSERT_TRUE(events_.waitFor(Kind::sourceLost));
    EXPECT_EQ(events_.events(Kind::sourceLost, id).at(0).icon, int(audio::InputType::Microphone));
    const double lostAt = double(std::filesystem::file_size(control_.recordFileName())) / 16000;
    ASSERT_TRUE(recorded(lostAt + 2));
    EXPECT_NE(capture_.activity(), audio::Activity::Stopped);
    EXPECT_TRUE(events_.events(Kind::captureEnded, id).empty());
    const recording::StopResult stopped = control_.stop();
    ASSERT_TRUE(stopped.ok) << stopped.error;

    const test::DecodedMp3 mp3 = test::decodeMp3File(control_.recordFileName());
    ASSERT_TRUE(mp3.ok);
    const auto rate = std::uint32_t(mp3.sampleRate);
    const auto tail = std::span(mp3.samples).subspan(mp3.samples.size() - rate * 2);
    EXPECT_NEAR(test::toneAmplitude(tail, 2, 1, PlayingHz, rate) / 32768 / ToneShare, 1, 0.15);
    EXPECT_LT(test::toneAmplitude(tail, 2, 0, MicrophoneHz, rate) / 32768 / ToneShare, 0.05);
}

}  // namespace
