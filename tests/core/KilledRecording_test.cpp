// A recording whose process is killed outright leaves a temporary file that
// decodes up to about the kill, and that the next start finds.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <thread>

#include "files/LeftoverRecordings.h"
#include "recording/Mp3Tail.h"
#include "recording/RecordingControl.h"
#include "support/Ffprobe.h"
#include "support/FileFixtures.h"
#include "support/Mp3Decode.h"
#include "support/Mp3Frames.h"
#include "support/RecordingEventLog.h"
#include "support/TestSoundCard.h"

using namespace vantrel;
using test::DecodedMp3;

namespace {

constexpr int ToneInput = 0;  // the simulated microphone: 440 Hz on both sides

// In a child: records at full speed until killed.
[[noreturn]] void RecordUntilKilled(const std::string& folder, bool vbr) {
    audio::SimulatedOptions options;
    options.pace = audio::SimulatedOptions::Pace::Fast;
    test::TestSoundCard card(options);
    if (!card.open()) ::_exit(3);
    test::RecordingEventLog events;
    recording::RecordingControl control(card, events);
    control.waitForRoom = true;  // the card runs at full speed
    recording::RecordingOptions o;
    o.inputIndex = ToneInput;
    o.level = 100;
    o.vbr = vbr;
    o.tempFolder = folder;
    if (control.start(o) != recording::StartResult::Started) ::_exit(2);
    for (;;) ::pause();
}

// Whole audio frames in bytes and the sample frames they hold per channel.
std::size_t audioSampleFrames(const std::vector<std::uint8_t>& bytes) {
    const test::Mp3Frames parsed = test::ParseMp3Frames(bytes);
    return parsed.audioFrames() *
           (parsed.frames.empty() ? 0 : parsed.frames[0].samplesPerChannel());
}

// The decoded length stands for all the whole frames, give or take the
// decoder's delay.
void expectDecodesUpToTheEnd(const std::vector<std::uint8_t>& bytes, const std::string& what) {
    SCOPED_TRACE(what);
    const DecodedMp3 mp3 = test::DecodeMp3Bytes(bytes);
    ASSERT_TRUE(mp3.ok);
    const std::size_t whole = audioSampleFrames(bytes);
    EXPECT_GT(mp3.frames(), 0u);
    EXPECT_LE(mp3.frames(), whole);
    EXPECT_GE(mp3.frames() + 3 * 1152, whole);
}

class KilledRecording : public ::testing::TestWithParam<bool> {};

TEST_P(KilledRecording, TempFileDecodesUpToTheKillAndIsFoundLater) {
    const bool vbr = GetParam();
    test::TempFolder folder;
    const std::string path = folder.file("tmpfile1.mp3");

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) RecordUntilKilled(folder.path(), vbr);

    // Kill at some point after a few seconds of sound were written; the
    // limit only keeps a broken recorder from hanging the test.
    const auto written = [&] {
        std::error_code ec;
        const auto size = std::filesystem::file_size(path, ec);
        return ec ? 0 : size;
    };
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int status = 0;
    bool running = true;
    while (running && written() < 200000 && std::chrono::steady_clock::now() < giveUp) {
        running = ::waitpid(child, &status, WNOHANG) == 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (running) {
        ASSERT_EQ(::kill(child, SIGKILL), 0);
        ASSERT_EQ(::waitpid(child, &status, 0), child);
    }
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
        << "ended by itself: " << status;

    const std::vector<std::uint8_t> bytes = test::ReadFileBytes(path);
    ASSERT_GE(bytes.size(), 200000u);
    // Nothing but a last frame cut by the kill is lost.
    const test::Mp3Frames parsed = test::ParseMp3Frames(bytes);
    EXPECT_GE(parsed.end + 1441, bytes.size());
    expectDecodesUpToTheEnd(bytes, "as killed");
    const DecodedMp3 mp3 = test::DecodeMp3Bytes(bytes);
    EXPECT_NEAR(test::estimateFrequency(mp3, 0), 440, 440 * 0.03);

    // Cut anywhere, it still decodes up to the cut.
    std::mt19937 rng(9);
    std::uniform_int_distribution<std::size_t> at(1000, bytes.size() - 1);
    for (int i = 0; i < 8; ++i) {
        const std::size_t cut = at(rng);
        expectDecodesUpToTheEnd({bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut)},
                                "cut at " + std::to_string(cut));
    }

    EXPECT_EQ(files::findLeftoverRecordings(folder.path()), std::vector<std::string>{path});

    // Mended before it is offered: whole frames and, with VBR, a header that
    // counts them, so checkers and players see the right length.
    EXPECT_TRUE(recording::holdsSound(path, /*cutShort*/ true));
    const std::vector<std::uint8_t> mended = test::ReadFileBytes(path);
    EXPECT_EQ(test::ParseMp3Frames(mended).end, mended.size());
    EXPECT_EQ(test::mp3valFaults(path), std::vector<std::string>{});
    const std::optional<double> probed = test::probeDuration(path);
    ASSERT_TRUE(probed.has_value());
    EXPECT_NEAR(*probed, double(audioSampleFrames(mended)) / 44100, 0.1);
}

INSTANTIATE_TEST_SUITE_P(ConstantAndVariable, KilledRecording, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "VBR" : "CBR"; });

}  // namespace
