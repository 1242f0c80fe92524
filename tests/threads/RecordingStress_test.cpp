// Hundreds of recordings started, paused, resumed and stopped in quick
// succession on a card that delivers as fast as it can: no crash, nothing
// left open, every file decodes.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "recording/RecordingControl.h"
#include "support/FileFixtures.h"
#include "support/Mp3Decode.h"
#include "support/Mp3Frames.h"
#include "support/RecordingEventLog.h"
#include "support/TestSoundCard.h"

using namespace vantrel;
using Kind = test::RecordingEventLog::Kind;

namespace {

std::size_t entries(const char* folder) {
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(folder),
                                                  std::filesystem::directory_iterator()));
}

enum class Cycle { StopAtOnce, Record, PauseResume, StopWhilePaused };
constexpr Cycle kCycles[] = {Cycle::StopAtOnce, Cycle::Record, Cycle::PauseResume,
                             Cycle::StopWhilePaused};

class RecordingStress : public ::testing::Test {
protected:
    RecordingStress() : card_(cardOptions()), control_(card_, events_) {
        card_.open();
        // The card outruns any encoder; a real one never does.
        control_.waitForRoom = true;
    }

    static audio::SimulatedOptions cardOptions() {
        audio::SimulatedOptions options;
        options.pace = audio::SimulatedOptions::Pace::Fast;
        options.blockBytes = {4000, 10004, 1236, 88200};
        return options;
    }

    // Lets the card deliver some more sound; the limit only guards a hang.
    bool deliver(std::uint64_t bytes) {
        const std::uint64_t until = card_.bytesDelivered() + bytes;
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (card_.bytesDelivered() < until) {
            if (std::chrono::steady_clock::now() > giveUp) return false;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        return true;
    }

    test::TestSoundCard card_;
    test::RecordingEventLog events_;
    recording::RecordingControl control_;
    test::TempFolder folder_;
};

TEST_F(RecordingStress, StartPauseResumeStopCycles) {
    // Counted after the first cycle: what is made once per process (a
    // sanitizer's own thread) is no leak.
    std::size_t fds = 0, threads = 0;
    for (int i = 0; i < 400; ++i) {
        const Cycle cycle = kCycles[i % std::size(kCycles)];
        SCOPED_TRACE("cycle " + std::to_string(i));
        recording::RecordingOptions options;
        options.inputIndex = i % 4;
        options.quality = (i * 7) % 20;
        options.stereo = i % 3 != 0;
        options.vbr = i % 5 == 0;
        options.tempFolder = folder_.path();
        ASSERT_EQ(control_.start(options), recording::StartResult::Started);
        const std::string path = control_.recordFileName();

        if (cycle != Cycle::StopAtOnce) {
            ASSERT_TRUE(deliver(20000));
        }
        if (cycle == Cycle::PauseResume || cycle == Cycle::StopWhilePaused) {
            ASSERT_TRUE(card_.pause());
            const int callbacks = card_.sinkCalls();
            std::this_thread::yield();
            EXPECT_EQ(card_.sinkCalls(), callbacks);  // none after the pause returned
        }
        if (cycle == Cycle::PauseResume) {
            ASSERT_TRUE(card_.resume());
            ASSERT_TRUE(deliver(20000));
        }
        ASSERT_TRUE(control_.stop().ok);
        EXPECT_FALSE(control_.hasRecording());

        // A stopped recording is a clean chain of whole frames. An instant
        // stop may leave a single frame, which decoders refuse to sync on;
        // anything longer decodes.
        const std::vector<std::uint8_t> bytes = test::ReadFileBytes(path);
        const test::Mp3Frames frames = test::ParseMp3Frames(bytes);
        EXPECT_EQ(frames.end, bytes.size()) << path;
        if (cycle != Cycle::StopAtOnce) {
            ASSERT_GT(frames.frames.size(), 1u);
            const test::DecodedMp3 mp3 = test::DecodeMp3Bytes(bytes);
            ASSERT_TRUE(mp3.ok) << path << ", " << bytes.size() << " bytes";
            EXPECT_EQ(mp3.channels, options.stereo ? 2 : 1);
            EXPECT_GT(mp3.frames(), 0u);
        }
        // As the save dialog does: the file leaves the temporary folder.
        std::filesystem::remove(path);
        control_.clearRecordFileName();
        if (i == 0) {
            fds = entries("/proc/self/fd");
            threads = entries("/proc/self/task");
        }
    }
    for (const auto& event : events_.events()) EXPECT_NE(event.kind, Kind::encodingFailed);
    EXPECT_EQ(entries(folder_.path().c_str()), 0u);
    EXPECT_EQ(entries("/proc/self/fd"), fds);
    EXPECT_EQ(entries("/proc/self/task"), threads);
}

}  // namespace
