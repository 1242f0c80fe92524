// What only the sound-server backend does: how it lists the server's sources,
// what a level does to a source, and how it behaves when the server is
// missing, mute or loses the source under a capture.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <thread>

#include "audio/AudioBackend.h"
#include "audio/SimulatedSoundCard.h"
#include "audio/pulse/PulseCapture.h"
#include "support/CaptureProbe.h"
#include "support/PulseServer.h"

using namespace vantrel::audio;
using vantrel::test::CaptureProbe;
using vantrel::test::FindInput;
using vantrel::test::PulseServer;
using vantrel::test::WaitUntil;

namespace {

class PulseCaptureTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server_.Start());
        ASSERT_TRUE(capture_.RecordInit(-1));
    }
    void TearDown() override { capture_.RecordFree(); }

    std::string Pactl(const std::vector<std::string>& args) {
        std::string out;
        EXPECT_TRUE(server_.Pactl(args, &out));
        return out;
    }

    PulseServer server_;
    PulseCapture capture_;
};

TEST_F(PulseCaptureTest, SourcesInAStableOrderWithTypes) {
    struct Expected {
        const char* source;
        const char* name;
        std::uint32_t type;
    };
    // Real sources first, the default one leading; then the monitors, the
    // default output's leading.
    const Expected expected[] = {
        {"vantrel_mic", "Microphone", InputTypeMicrophone},
        {"vantrel_tone", "Test_Tone", InputTypeUndefined},
        {"vantrel_out.monitor", "Monitor of Speakers", InputTypeWhatYouHear},
        {"vantrel_mic_feed.monitor", "Monitor of Microphone_Feed", InputTypeWhatYouHear},
    };
    const int count = int(std::size(expected));
    for (int i = 0; i < count; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(capture_.SourceName(i), expected[i].source);
        EXPECT_EQ(capture_.RecordGetInputName(i).value_or("(none)"), expected[i].name);
        EXPECT_EQ(capture_.RecordGetInput(i), expected[i].type);
    }
    EXPECT_FALSE(capture_.RecordGetInputName(count).has_value());

    // Another default output and source change the leaders at the next listing.
    Pactl({"set-default-sink", "vantrel_mic_feed"});
    Pactl({"set-default-source", "vantrel_tone"});
    PulseCapture again;
    ASSERT_TRUE(again.RecordInit(-1));
    EXPECT_EQ(again.SourceName(0), "vantrel_tone");
    EXPECT_EQ(again.SourceName(2), "vantrel_mic_feed.monitor");
    again.RecordFree();
}

TEST_F(PulseCaptureTest, LevelSetsTheSourceVolumeLinearlyAndOffNeverMutes) {
    const int mic = FindInput(capture_, "Microphone");
    ASSERT_GE(mic, 0);
    struct Case {
        int level;
        const char* decibels;
    };
    for (const Case c : {Case{50, "-6.02 dB"}, Case{25, "-12.04 dB"}, Case{100, "0.00 dB"}}) {
        SCOPED_TRACE(c.level);
        ASSERT_TRUE(capture_.RecordSetInput(mic, InputOn | InputLevel | std::uint32_t(c.level)));
        // The server applies requests in order: the answer below comes after.
        EXPECT_NE(Pactl({"get-source-volume", "vantrel_mic"}).find(c.decibels), std::string::npos);
    }
    capture_.RecordSetInput(mic, InputLevel | 50);
    for (int i = 0; capture_.RecordSetInput(i, InputOff); ++i) {
    }
    EXPECT_NE(Pactl({"get-source-mute", "vantrel_mic"}).find("no"), std::string::npos);
    // The source keeps its level after the capture layer is gone.
    capture_.RecordFree();
    EXPECT_NE(Pactl({"get-source-volume", "vantrel_mic"}).find("-6.02 dB"), std::string::npos);
}

TEST_F(PulseCaptureTest, RecordsFromTheSelectedInputElseTheDefaultSource) {
    // The default source is the microphone, silent here; the tone is not.
    CaptureProbe probe(capture_, 1);
    probe.keep = false;
    ASSERT_TRUE(capture_.RecordStart(48000, RecordMono, &CaptureProbe::Proc, &probe));
    ASSERT_TRUE(WaitUntil([&] { return probe.calls >= 10; }));
    capture_.ChannelStop(RecordChannel);
    EXPECT_EQ(probe.nonSilent, 0);

    capture_.RecordSetInput(FindInput(capture_, "Test_Tone"), InputOn | InputLevel | 100);
    CaptureProbe tone(capture_, 1);
    tone.keep = false;
    ASSERT_TRUE(capture_.RecordStart(48000, RecordMono, &CaptureProbe::Proc, &tone));
    ASSERT_TRUE(WaitUntil([&] { return tone.nonSilent >= 10; }));
    capture_.ChannelStop(RecordChannel);
}

TEST_F(PulseCaptureTest, RemovedSourceEndsCaptureAndTellsTheOwnerOnce) {
    capture_.RecordSetInput(FindInput(capture_, "Microphone"), InputOn | InputLevel | 100);
    std::atomic<int> told{0};
    capture_.SetCaptureEndedHandler([&] { ++told; });
    CaptureProbe probe(capture_, 2);
    probe.keep = false;
    ASSERT_TRUE(capture_.RecordStart(44100, RecordStereo, &CaptureProbe::Proc, &probe));
    ASSERT_TRUE(WaitUntil([&] { return probe.calls > 2; }));
    ASSERT_TRUE(server_.RemoveSource("vantrel_mic"));
    ASSERT_TRUE(WaitUntil([&] { return told > 0; }));
    EXPECT_EQ(capture_.ChannelIsActive(RecordChannel), ActiveStopped);
    EXPECT_TRUE(capture_.ChannelStop(RecordChannel));
    EXPECT_EQ(told, 1);

    // The connection itself is still good: another input records.
    capture_.RecordSetInput(FindInput(capture_, "Test_Tone"), InputOn);
    CaptureProbe again(capture_, 2);
    ASSERT_TRUE(capture_.RecordStart(44100, RecordStereo, &CaptureProbe::Proc, &again));
    EXPECT_TRUE(WaitUntil([&] { return again.calls > 0; }));
    capture_.ChannelStop(RecordChannel);
}

TEST_F(PulseCaptureTest, AfterTheServerIsGoneEverythingFailsCleanly) {
    server_.Kill();
    // The connection notices; until then calls may still be accepted.
    ASSERT_TRUE(WaitUntil([&] { return !capture_.RecordSetInput(0, InputOff); }));
    CaptureProbe probe(capture_, 2);
    EXPECT_FALSE(capture_.RecordStart(44100, RecordStereo, &CaptureProbe::Proc, &probe));
    EXPECT_TRUE(capture_.ChannelStop(RecordChannel));
    EXPECT_TRUE(capture_.RecordFree());
    EXPECT_FALSE(capture_.RecordInit(-1));
    EXPECT_FALSE(capture_.RecordGetInputName(0).has_value());
    EXPECT_EQ(probe.calls, 0);
}

TEST(PulseCaptureWithoutServer, ConnectFailsWhenNobodyAnswers) {
    const char* base = std::getenv("VANTREL_TEST_DIR");
    const std::string dir = base ? base : "/tmp";

    // Nothing at the address.
    setenv("PULSE_SERVER", ("unix:" + dir + "/nobody").c_str(), 1);
    PulseCapture missing;
    EXPECT_FALSE(missing.RecordInit(-1));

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
    EXPECT_FALSE(mute.RecordInit(-1));
    EXPECT_FALSE(mute.RecordGetInputName(0).has_value());
    EXPECT_TRUE(mute.RecordFree());
    close(fd);
}

TEST(AudioBackendChoice, EnvironmentPicksTheSimulatedCard) {
    setenv("VANTREL_AUDIO", "simulated", 1);
    auto simulated = CreateAudioBackend();
    EXPECT_NE(dynamic_cast<SimulatedSoundCard*>(simulated.get()), nullptr);
    unsetenv("VANTREL_AUDIO");
    auto server = CreateAudioBackend();
    EXPECT_NE(dynamic_cast<PulseCapture*>(server.get()), nullptr);
}

}  // namespace
