// On a small file system the recording tells the user ahead: when it starts,
// and once less than two minutes fit, before the disk is full and the
// recording ends.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <vector>

#include "recording/PresetTable.h"
#include "recording/RecordingControl.h"
#include "support/FileFixtures.h"
#include "support/RecordingEventLog.h"
#include "support/TestSoundCard.h"

using namespace vantrel;
using Kind = test::RecordingEventLog::Kind;

namespace {

// 8 kHz at 32 kbit/s: 240 000 bytes a minute.
constexpr int Preset = 2;
constexpr std::uint64_t BytesPerMinute = 32000 / 8 * 60;

TEST(DiskRunningOut, ToldAtTheStartAndBelowTwoMinutesBeforeTheDiskIsFull) {
    // A mount of our own, gone with the process: root is needed (CI runs as root).
    if (::unshare(CLONE_NEWNS) != 0 ||
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        GTEST_SKIP() << "cannot make a mount namespace: " << std::strerror(errno);
    test::TempFolder folder;
    const std::string disk = folder.file("disk");
    ASSERT_EQ(::mkdir(disk.c_str(), 0700), 0);
    // About five minutes of the recording.
    ASSERT_EQ(::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=1200k"), 0) << std::strerror(errno);
    struct Unmount {
        std::string path;
        ~Unmount() { ::umount2(path.c_str(), MNT_DETACH); }
    } unmount{disk};

    audio::SimulatedOptions cardOptions;
    cardOptions.pace = audio::SimulatedOptions::Pace::Fast;
    test::TestSoundCard card(cardOptions);
    ASSERT_TRUE(card.open());
    test::RecordingEventLog events;
    recording::RecordingControl control(card, events);
    control.waitForRoom = true;
    // The real file system's answer, noted: each check and what it found.
    std::mutex mutex;
    std::vector<std::uint64_t> checks;
    control.freeBytes = [&](const std::string& path) {
        const auto free = recording::freeBytesIn(path);
        std::lock_guard lock(mutex);
        checks.push_back(free.value_or(0));
        return free;
    };

    recording::RecordingOptions options;
    options.inputIndex = 1;
    options.level = 100;
    options.quality = Preset;
    options.tempFolder = disk;
    ASSERT_EQ(control.start(options), recording::StartResult::Started);
    ASSERT_TRUE(events.waitFor(Kind::encodingFailed, std::chrono::seconds(120)))
        << "the disk never filled";
    control.stop();

    const std::uint64_t id = 1;
    const auto told = events.events(Kind::diskRunningLow, id);
    std::vector<std::uint64_t> found;
    {
        std::lock_guard lock(mutex);
        found = checks;
    }
    ASSERT_GE(found.size(), 3u) << "checked at the start and every minute of sound";
    ASSERT_EQ(told.size(), 2u);
    EXPECT_EQ(told[0].icon, int(found[0] / BytesPerMinute)) << "told at the start";
    EXPECT_GE(told[0].icon, 2);
    EXPECT_LT(told[0].icon, 10);
    EXPECT_LT(told[1].icon, 2);
    // The second notice came at the first check that found less than two
    // minutes, and the one before still found two or more.
    std::size_t below = 0;
    while (below < found.size() && found[below] >= 2 * BytesPerMinute) ++below;
    ASSERT_LT(below, found.size());
    EXPECT_EQ(told[1].icon, int(found[below] / BytesPerMinute));
    EXPECT_GT(found[below], 0u) << "told only once the disk was full";
    // Both before the disk refused a write.
    const auto all = events.events();
    std::vector<Kind> order;
    for (const auto& e : all)
        if (e.kind == Kind::diskRunningLow || e.kind == Kind::encodingFailed)
            order.push_back(e.kind);
    EXPECT_EQ(order, (std::vector<Kind>{Kind::diskRunningLow, Kind::diskRunningLow,
                                        Kind::encodingFailed}));
}

}  // namespace
