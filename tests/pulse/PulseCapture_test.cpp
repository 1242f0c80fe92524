// What only the sound-server backend does: how it lists the server's sources,
// what a level does to a source, and how it behaves when the server is
// missing, mute or loses the source under a capture.
#include "audio/pulse/PulseCapture.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "audio/SimulatedSoundCard.h"
#include "audio/pulse/AudioBackend.h"
#include "recording/LevelWatch.h"
#include "support/CaptureProbe.h"
#include "support/PulseServer.h"

using namespace vantrel::audio;
using vantrel::test::CaptureProbe;
using vantrel::test::findInput;
using vantrel::test::PulseServer;
using vantrel::test::waitUntil;

namespace {

class PulseCaptureTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server_.start());
        ASSERT_TRUE(capture_.open());
    }
    void TearDown() override { capture_.close(); }

    std::string pactl(const std::vector<std::string>& args) {
        std::string out;
        EXPECT_TRUE(server_.pactl(args, &out));
        return out;
    }

    PulseServer server_;
    PulseCapture capture_;
};

TEST_F(PulseCaptureTest, SourcesInAStableOrderWithTypes) {
    // Real sources first, the default one leading; then the monitors, the
    // default output's leading; last the call.
    const std::vector<Input> expected = {
        {0, "Microphone", "vantrel_mic", InputType::Microphone, true},
        {1, "Test_Tone", "vantrel_tone", InputType::Other, false},
        {2, "Monitor of Speakers", "vantrel_out.monitor", InputType::WhatYouHear, false},
        {3, "Monitor of Microphone_Feed", "vantrel_mic_feed.monitor", InputType::WhatYouHear,
         false},
        {4, "Call (microphone and what is playing)", "vantrel.call", InputType::Call, false},
    };
    EXPECT_EQ(capture_.inputs(), expected);

    // Another default output and source change the leaders at the next listing.
    pactl({"set-default-sink", "vantrel_mic_feed"});
    pactl({"set-default-source", "vantrel_tone"});
    PulseCapture again;
    ASSERT_TRUE(again.open());
    const std::vector<Input> listed = again.inputs();
    ASSERT_EQ(listed.size(), 5u);
    EXPECT_EQ(listed[0].id, "vantrel_tone");
    EXPECT_TRUE(listed[0].isDefault);
    EXPECT_FALSE(listed[1].isDefault);
    EXPECT_EQ(listed[2].id, "vantrel_mic_feed.monitor");
    again.close();
}

TEST_F(PulseCaptureTest, LevelSetsTheSourceVolumeLinearlyAndOffNeverMutes) {
    const int mic = findInput(capture_, "Microphone");
    ASSERT_GE(mic, 0);
    struct Case {
        int level;
        const char* decibels;
    };
    for (const Case c : {Case{50, "-6.02 dB"}, Case{25, "-12.04 dB"}, Case{100, "0.00 dB"}}) {
        SCOPED_TRACE(c.level);
        ASSERT_TRUE(capture_.setInput(mic, true, c.level));
        // The server applies requests in order: the answer below comes after.
        EXPECT_NE(pactl({"get-source-volume", "vantrel_mic"}).find(c.decibels), std::string::npos);
    }
    capture_.setInput(mic, true, 50);
    for (const Input& input : capture_.inputs()) capture_.setInput(input.index, false);
    EXPECT_NE(pactl({"get-source-mute", "vantrel_mic"}).find("no"), std::string::npos);
    // The user's volume comes back when the capture layer lets the source go.
    capture_.close();
    EXPECT_NE(pactl({"get-source-volume", "vantrel_mic"}).find("0.00 dB"), std::string::npos);
}

// What the level watch is told of a faint source at the default level 10: a
// tone at -50 dBFS, which a person hears, arrives at -70 dBFS, a peak of
// about 10 in 16-bit units, well above what the watch calls silence.
TEST_F(PulseCaptureTest, AFaintSourceAtTheDefaultLevelIsNotSilence) {
    const double amplitude = std::pow(10.0, -50.0 / 20);
    ASSERT_TRUE(server_.playTone("vantrel_mic_feed", 1000, amplitude, 30, 48000, 2));
    capture_.setInput(findInput(capture_, "Microphone"), true, 10);
    // In stereo: a server may fold stereo into mono louder than the average.
    CaptureProbe probe(capture_, 2);
    ASSERT_TRUE(capture_.start(48000, 2, probe.sink()));
    // Half a second of the tone once it arrives.
    ASSERT_TRUE(waitUntil([&] {
        const std::vector<std::int16_t> samples = probe.samples();
        const auto first =
            std::find_if(samples.begin(), samples.end(), [](std::int16_t s) { return s != 0; });
        return samples.end() - first > 48000;
    }));
    capture_.stop();
    const std::vector<std::int16_t> samples = probe.samples();
    const auto first =
        std::find_if(samples.begin(), samples.end(), [](std::int16_t s) { return s != 0; });
    // A 20 ms block at a time, as the watch judges them.
    const vantrel::recording::LevelWatchLimits limits;
    constexpr std::ptrdiff_t Block = 2 * 960;
    for (auto block = first + Block; samples.end() - block >= Block; block += Block) {
        const int peak = vantrel::recording::samplePeak(
            {reinterpret_cast<const std::byte*>(&*block), Block * sizeof(std::int16_t)});
        EXPECT_GT(peak, limits.silencePeak);
        EXPECT_NEAR(peak, 32767 * amplitude / 10, 3);
    }
}

// How a capture ends, and whether the user moved the volume meanwhile.
struct RestoreCase {
    const char* name;
    void (*end)(PulseCapture&, std::atomic<bool>& refuse);
    bool changedElsewhere;
};

TEST_F(PulseCaptureTest, TheUsersVolumeComesBackUnlessChangedElsewhere) {
    const RestoreCase cases[] = {
        {"stop", [](PulseCapture& c, std::atomic<bool>&) { c.stop(); }, false},
        {"stop after a change", [](PulseCapture& c, std::atomic<bool>&) { c.stop(); }, true},
        {"the sink ends it", [](PulseCapture&, std::atomic<bool>& refuse) { refuse = true; },
         false},
        {"the layer is released", [](PulseCapture& c, std::atomic<bool>&) { c.close(); }, false},
    };
    for (const RestoreCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(capture_.open());
        pactl({"set-source-volume", "vantrel_tone", "70%"});
        const int tone = findInput(capture_, "Test_Tone");
        ASSERT_TRUE(capture_.setInput(tone, true, 25));
        std::atomic<bool> refuse{false};
        CaptureProbe probe(capture_, 2);
        probe.keep = false;
        probe.onBlock = [&refuse](CaptureProbe&) { return !refuse.load(); };
        ASSERT_TRUE(capture_.start(44100, 2, probe.sink()));
        ASSERT_TRUE(waitUntil([&] { return probe.calls > 2; }));
        EXPECT_NE(pactl({"get-source-volume", "vantrel_tone"}).find("-12.04 dB"),
                  std::string::npos);
        if (c.changedElsewhere) pactl({"set-source-volume", "vantrel_tone", "55%"});
        c.end(capture_, refuse);
        const char* expected = c.changedElsewhere ? " 55% " : " 70% ";
        EXPECT_TRUE(waitUntil([&] {
            return pactl({"get-source-volume", "vantrel_tone"}).find(expected) != std::string::npos;
        })) << pactl({"get-source-volume", "vantrel_tone"});
        capture_.stop();
    }
}

// Record streams of clients (the server's own modules have theirs).
int clientStreams(const std::string& listing) {
    int count = 0;
    for (std::size_t at = 0; (at = listing.find("protocol-native", at)) != std::string::npos; ++at)
        ++count;
    return count;
}

// The server stalls past the start's wait: the stream it makes afterwards
// must not go on recording for nobody.
TEST_F(PulseCaptureTest, AStartThatTimedOutLeavesNoStreamBehind) {
    capture_.setInput(findInput(capture_, "Test_Tone"), true, 100);
    CaptureProbe probe(capture_, 2);
    server_.signal(SIGSTOP);
    const bool started = capture_.start(44100, 2, probe.sink());
    server_.signal(SIGCONT);
    ASSERT_FALSE(started);
    // Once the server has caught up (pactl is answered after it), no record stream is left.
    // A stream made late would show only after a while: no sign tells when
    // the server has worked off what the frozen time left it.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_TRUE(waitUntil(
        [&] {
            return clientStreams(pactl({"list", "short", "source-outputs"})) == 0;
        },
        5.0))
        << pactl({"list", "short", "source-outputs"});
    EXPECT_EQ(probe.calls, 0);

    // The connection is still good.
    CaptureProbe again(capture_, 2);
    ASSERT_TRUE(capture_.start(44100, 2, again.sink()));
    EXPECT_TRUE(waitUntil([&] { return again.calls > 0; }));
    capture_.stop();
    EXPECT_TRUE(waitUntil(
        [&] {
            return clientStreams(pactl({"list", "short", "source-outputs"})) == 0;
        },
        5.0));
}

// Restarted on the same socket, the server is reached again by the next
// open(), which lists the inputs afresh.
TEST_F(PulseCaptureTest, OpenConnectsAfreshAfterTheServerRestarted) {
    ASSERT_TRUE(server_.restart());
    ASSERT_TRUE(waitUntil([&] { return !capture_.setInput(0, false); }));
    CaptureProbe probe(capture_, 2);
    EXPECT_FALSE(capture_.start(44100, 2, probe.sink()));
    ASSERT_TRUE(capture_.open());
    const int tone = findInput(capture_, "Test_Tone");
    ASSERT_GE(tone, 0);
    capture_.setInput(tone, true, 100);
    ASSERT_TRUE(capture_.start(44100, 2, probe.sink()));
    EXPECT_TRUE(waitUntil([&] { return probe.nonSilent > 2; }));
    capture_.stop();
}

// Listed again while running, an input keeps its place whatever became the
// default; a new source comes last and a removed one leaves.
TEST_F(PulseCaptureTest, ListedAgainInputsKeepTheirPlaces) {
    VANTREL_SKIP_ON_PIPEWIRE("it loads module-virtual-source, which PipeWire lacks");
    const auto ids = [this] {
        std::vector<std::string> listed;
        for (const Input& input : capture_.inputs()) listed.push_back(input.id);
        return listed;
    };
    const std::vector<std::string> before = ids();
    pactl({"set-default-source", "vantrel_tone"});
    pactl({"load-module", "module-null-sink", "sink_name=vantrel_usb",
           "sink_properties=device.description=USB"});
    ASSERT_TRUE(capture_.open());
    std::vector<std::string> expected = before;
    expected.push_back("vantrel_usb.monitor");
    EXPECT_EQ(ids(), expected);

    pactl({"unload-module", "module-virtual-source"});
    ASSERT_TRUE(capture_.open());
    expected.erase(std::find(expected.begin(), expected.end(), "vantrel_mic"));
    EXPECT_EQ(ids(), expected);
}

TEST_F(PulseCaptureTest, RecordsFromTheSelectedInputElseTheDefaultSource) {
    // The default source is the microphone, silent here; the tone is not.
    CaptureProbe probe(capture_, 1);
    probe.keep = false;
    ASSERT_TRUE(capture_.start(48000, 1, probe.sink()));
    ASSERT_TRUE(waitUntil([&] { return probe.calls >= 10; }));
    capture_.stop();
    EXPECT_EQ(probe.nonSilent, 0);

    capture_.setInput(findInput(capture_, "Test_Tone"), true, 100);
    CaptureProbe tone(capture_, 1);
    tone.keep = false;
    ASSERT_TRUE(capture_.start(48000, 1, tone.sink()));
    ASSERT_TRUE(waitUntil([&] { return tone.nonSilent >= 10; }));
    capture_.stop();
}

TEST_F(PulseCaptureTest, RemovedSourceEndsCaptureAndTellsTheOwnerOnce) {
    capture_.setInput(findInput(capture_, "Microphone"), true, 100);
    std::atomic<int> told{0};
    capture_.setEndedHandler([&] { ++told; });
    CaptureProbe probe(capture_, 2);
    probe.keep = false;
    ASSERT_TRUE(capture_.start(44100, 2, probe.sink()));
    ASSERT_TRUE(waitUntil([&] { return probe.calls > 2; }));
    ASSERT_TRUE(server_.removeSource("vantrel_mic"));
    ASSERT_TRUE(waitUntil([&] { return told > 0; }));
    EXPECT_EQ(capture_.activity(), Activity::Stopped);
    capture_.stop();
    EXPECT_EQ(told, 1);

    // The connection itself is still good: another input records.
    capture_.setInput(findInput(capture_, "Test_Tone"), true);
    CaptureProbe again(capture_, 2);
    ASSERT_TRUE(capture_.start(44100, 2, again.sink()));
    EXPECT_TRUE(waitUntil([&] { return again.calls > 0; }));
    capture_.stop();
}

TEST_F(PulseCaptureTest, AfterTheServerIsGoneEverythingFailsCleanly) {
    server_.kill();
    // The connection notices; until then calls may still be accepted.
    ASSERT_TRUE(waitUntil([&] { return !capture_.setInput(0, false); }));
    CaptureProbe probe(capture_, 2);
    EXPECT_FALSE(capture_.start(44100, 2, probe.sink()));
    capture_.stop();
    EXPECT_TRUE(capture_.close());
    EXPECT_FALSE(capture_.open());
    EXPECT_TRUE(capture_.inputs().empty());
    EXPECT_EQ(probe.calls, 0);
}

TEST(PulseCaptureWithoutServer, ConnectFailsWhenNobodyAnswers) {
    VANTREL_SKIP_ON_PIPEWIRE("no server takes part");
    const char* base = std::getenv("VANTREL_TEST_DIR");
    const std::string dir = base ? base : "/tmp";

    // Nothing at the address.
    setenv("PULSE_SERVER", ("unix:" + dir + "/nobody").c_str(), 1);
    PulseCapture missing;
    EXPECT_FALSE(missing.open());

    // A socket that accepts but never answers: the wait is bounded.
    const std::string path = dir + "/mute";
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    path.copy(addr.sun_path, sizeof addr.sun_path - 1);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(listen(fd, 4), 0);
    setenv("PULSE_SERVER", ("unix:" + path).c_str(), 1);
    PulseCapture mute;
    EXPECT_FALSE(mute.open());
    EXPECT_TRUE(mute.inputs().empty());
    EXPECT_TRUE(mute.close());
    close(fd);
}

TEST(AudioBackendChoice, EnvironmentPicksTheSimulatedCard) {
    VANTREL_SKIP_ON_PIPEWIRE("no server takes part");
    setenv("VANTREL_AUDIO", "simulated", 1);
    auto simulated = createAudioBackend();
    EXPECT_NE(dynamic_cast<SimulatedSoundCard*>(simulated.get()), nullptr);
    unsetenv("VANTREL_AUDIO");
    auto server = createAudioBackend();
    EXPECT_NE(dynamic_cast<PulseCapture*>(server.get()), nullptr);
}

}  // namespace
