// The recording's writer thread: the capture callback only buffers, the
// writer encodes in batches and makes the file durable, a stalled disk stalls
// neither the capture nor the meter, and a buffer that still fills up ends the
// recording with everything it took in the file.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>
#include <utility>

#include "recording/LevelIcon.h"
#include "recording/PresetTable.h"
#include "recording/RecordingControl.h"
#include "recording/SoundRing.h"
#include "support/CaptureTap.h"
#include "support/FileFixtures.h"
#include "support/IconCoalescer.h"
#include "support/Mp3Decode.h"
#include "support/Mp3Encode.h"
#include "support/RecordingEventLog.h"
#include "support/TestSoundCard.h"
#include "support/WavFile.h"

using namespace vantrel;
using recording::RecordingOptions;
using recording::StartResult;
using Kind = test::RecordingEventLog::Kind;
using namespace std::chrono_literals;

namespace {

constexpr int SignalInput = 1;

// A disk whose calls (or only its syncs) can be held, and a log of every
// write and sync: the MP3 bytes appended before it, the thread it ran on.
class WatchedDisk {
public:
    enum class Call { Write, Sync };
    struct Entry {
        Call call;
        std::uint64_t appended;  // bytes appended to the file before this call
        std::thread::id thread;
        long offset;  // of a write; -1 appends
    };

    recording::DiskCalls calls() {
        const recording::DiskCalls system = recording::DiskCalls::system();
        return {[this, system](int fd, const void* data, std::size_t size, long offset) {
                    waitWhileStalled(Call::Write);
                    const long n = system.write(fd, data, size, offset);
                    note(Call::Write, offset, n > 0 && offset < 0 ? std::uint64_t(n) : 0);
                    return n;
                },
                [this, system](int fd) {
                    waitWhileStalled(Call::Sync);
                    note(Call::Sync, -1, 0);
                    return system.sync(fd);
                }};
    }

    void stall(bool on) {
        std::lock_guard lock(mutex_);
        stalled_ = on;
        changed_.notify_all();
    }
    // Syncs wait, writes go on: a disk whose syncs are slow.
    void stallSyncs(bool on) {
        std::lock_guard lock(mutex_);
        syncsStalled_ = on;
        changed_.notify_all();
    }
    std::vector<Entry> log() const {
        std::lock_guard lock(mutex_);
        return log_;
    }
    // Waits until the log has an entry that pred accepts; false after the limit.
    template <class Pred>
    bool waitForEntry(Pred pred, std::chrono::seconds limit = 10s) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, limit,
                                 [&] { return std::any_of(log_.begin(), log_.end(), pred); });
    }

    // Waits until a call waits on the stalled disk; false after the limit.
    bool WaitForHeldCall(std::chrono::seconds limit = 10s) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, limit, [this] { return held_ > 0; });
    }
    // The same for a sync held while only syncs are stalled.
    bool WaitForHeldSync(std::chrono::seconds limit = 10s) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, limit, [this] { return heldSyncs_ > 0; });
    }

private:
    void waitWhileStalled(Call call) {
        std::unique_lock lock(mutex_);
        const auto held = [&] { return stalled_ || (call == Call::Sync && syncsStalled_); };
        if (!held()) return;
        int& count = stalled_ ? held_ : heldSyncs_;
        ++count;
        changed_.notify_all();
        changed_.wait(lock, [&] { return !held(); });
        --count;
    }
    void note(Call call, long offset, std::uint64_t added) {
        std::lock_guard lock(mutex_);
        log_.push_back({call, appended_, std::this_thread::get_id(), offset});
        appended_ += added;
        changed_.notify_all();
    }

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool stalled_ = false;
    bool syncsStalled_ = false;
    int held_ = 0;       // calls waiting while stalled
    int heldSyncs_ = 0;  // syncs waiting while only syncs are stalled
    std::uint64_t appended_ = 0;
    std::vector<Entry> log_;
};

// Stereo 44100 Hz, one second looped: a square wave whose peak steps through
// the six meter bands every 20 ms, so that every 20 ms block has a new icon.
std::string writeSteppedLevels(const std::string& path) {
    constexpr int Frames = 44100, Step = 882;
    const int peaks[] = {10, 30, 50, 70, 90, 110};
    std::vector<std::int16_t> pcm;
    for (int i = 0; i < Frames; ++i) {
        const int peak = peaks[(i / Step) % 6] * 256;
        const auto s = static_cast<std::int16_t>(i % 2 ? peak : -peak);
        pcm.push_back(s);
        pcm.push_back(s);
    }
    EXPECT_TRUE(test::writeWav16(path, pcm, 44100, 2));
    return path;
}

class RecordingWriter : public ::testing::Test {
protected:
    RecordingWriter() : card_(cardOptions()), tap_(card_), control_(tap_, events_) {
        card_.open();
        control_.disk = disk_.calls();
    }
    ~RecordingWriter() override {
        disk_.stall(false);
        disk_.stallSyncs(false);
    }

    audio::SimulatedOptions cardOptions() {
        audio::SimulatedOptions options;
        options.pace = audio::SimulatedOptions::Pace::Manual;
        options.inputs.at(SignalInput).signal = {audio::SignalSpec::Kind::WavFile,
                                                 0,
                                                 0,
                                                 0,
                                                 0,
                                                 writeSteppedLevels(folder_.file("levels.wav"))};
        return options;
    }

    RecordingOptions recordingOptions(int preset = 12, bool vbr = false) const {
        RecordingOptions options;
        options.inputIndex = SignalInput;
        options.level = 100;
        options.quality = preset;
        options.vbr = vbr;
        options.tempFolder = folder_.path();
        return options;
    }

    std::uint64_t bytesPerSecond() const { return std::uint64_t{card_.sampleRate()} * 4; }

    // Delivers blocks until `seconds` more of sound were captured or capture ended.
    void capture(double seconds) { card_.pumpSeconds(seconds); }

    // Stops and checks that the file is exactly a plain encode of what the
    // callback took.
    void stopAndExpectPlainEncode() {
        const encoder::Mp3Settings settings = control_.encoder()->settings();
        const std::string path = control_.recordFileName();
        const recording::StopResult stopped = control_.stop();
        ASSERT_TRUE(stopped.ok) << stopped.error;
        const test::EncodeResult plain = test::encodeMp3(settings, tap_.captured());
        ASSERT_TRUE(plain.ok);
        EXPECT_TRUE(test::ReadFileBytes(path) == plain.mp3) << "file differs from a plain encode";
    }

    test::TempFolder folder_;
    test::TestSoundCard card_;
    test::CaptureTap tap_;
    test::RecordingEventLog events_;
    recording::RecordingControl control_;
    WatchedDisk disk_;
};

struct Setting {
    int preset;
    bool vbr;
};

class StalledDisk : public RecordingWriter, public ::testing::WithParamInterface<Setting> {};

TEST_P(StalledDisk, CaptureMeterAndPauseKeepGoingAndNothingIsLost) {
    disk_.stall(true);
    ASSERT_EQ(control_.start(recordingOptions(GetParam().preset, GetParam().vbr)),
              StartResult::Started);
    const std::uint64_t id = control_.currentId();
    const std::string path = control_.recordFileName();

    // Each pump returns once the callback did: the callback never waits for the disk.
    capture(5.0);
    EXPECT_EQ(card_.activity(), audio::Activity::Recording);
    // The meter climbed to the top with the first 120 ms cycle and holds it.
    const auto levels = events_.events(Kind::Level, id);
    ASSERT_EQ(levels.size(), 5u);
    EXPECT_EQ(levels.back().icon, 35);
    ASSERT_TRUE(card_.pause());
    ASSERT_TRUE(card_.resume());
    capture(1.0);
    EXPECT_EQ(test::ReadFileBytes(path).size(), 0u);  // nothing got past the stall yet

    disk_.stall(false);
    stopAndExpectPlainEncode();
    EXPECT_TRUE(events_.events(Kind::encodingFailed, id).empty());
    EXPECT_TRUE(events_.events(Kind::diskFellBehind, id).empty());
}

INSTANTIATE_TEST_SUITE_P(RecordingWriter, StalledDisk,
                         ::testing::Values(Setting{12, false}, Setting{12, true}),
                         [](const ::testing::TestParamInfo<Setting>& info) {
                             return info.param.vbr ? std::string("Vbr") : std::string("Cbr");
                         });

// The buffer fills while the disk stalls: the recording ends and is told
// so at once, while the writer still waits in its first write; the stop
// returns at once too, and its writes finish on the writer's thread once
// the disk comes back, with everything the buffer took in the file.
TEST_F(RecordingWriter, FullBufferIsToldWhileTheDiskStallsAndKeepsWhatWasTaken) {
    disk_.stall(true);
    ASSERT_EQ(control_.start(recordingOptions(19)), StartResult::Started);  // 48 kHz, the largest
    const std::uint64_t id = control_.currentId();
    capture(30.0);  // ends early: the buffer is full
    EXPECT_EQ(card_.activity(), audio::Activity::Stopped);
    const std::size_t taken = tap_.captured().size();
    EXPECT_GE(taken, 10 * bytesPerSecond());
    EXPECT_LT(taken, 30 * bytesPerSecond());
    ASSERT_TRUE(events_.waitFor(Kind::diskFellBehind, 10s));
    EXPECT_EQ(events_.events(Kind::diskFellBehind, id).size(), 1u);
    EXPECT_TRUE(events_.events(Kind::encodingFailed, id).empty());
    EXPECT_TRUE(disk_.WaitForHeldCall());  // still stalled
    EXPECT_EQ(test::ReadFileBytes(control_.recordFileName()).size(), 0u);

    const encoder::Mp3Settings settings = control_.encoder()->settings();
    const std::string path = control_.recordFileName();
    std::promise<std::pair<recording::StopResult, std::thread::id>> done;
    ASSERT_TRUE(control_.stop([&done](const recording::StopResult& stopped) {
        done.set_value({stopped, std::this_thread::get_id()});
    }));
    EXPECT_FALSE(control_.hasRecording());
    auto finished = done.get_future();
    EXPECT_EQ(finished.wait_for(0s), std::future_status::timeout);  // the disk holds it

    disk_.stall(false);
    const auto [stopped, thread] = finished.get();
    control_.waitForStop();
    EXPECT_TRUE(stopped.ok) << stopped.error;
    EXPECT_TRUE(stopped.holdsSound);
    EXPECT_NE(thread, std::this_thread::get_id());
    const test::EncodeResult plain = test::encodeMp3(settings, tap_.captured());
    ASSERT_TRUE(plain.ok);
    EXPECT_TRUE(test::ReadFileBytes(path) == plain.mp3) << "file differs from a plain encode";
    EXPECT_EQ(events_.events(Kind::diskFellBehind, id).size(), 1u);
}

// After a 10 s stall the writer gets through the backlog while the disk's
// syncs are slow: each batch it has written gives the capture its room back,
// so the recording goes on instead of ending once the old room is used up.
TEST_F(RecordingWriter, ALongStallGivesTheCaptureRoomBackBatchByBatch) {
    disk_.stall(true);
    ASSERT_EQ(control_.start(recordingOptions(12)), StartResult::Started);  // 44.1 kHz
    const std::uint64_t id = control_.currentId();
    // The writer waits in the write of its first batch; the buffer, which
    // holds about 13 s of this preset, then has 3 s of room left.
    capture(0.5);
    ASSERT_TRUE(disk_.WaitForHeldCall());
    capture(9.5);
    disk_.stallSyncs(true);
    disk_.stall(false);
    // Writes go on until the first sync, two seconds of sound in.
    ASSERT_TRUE(disk_.WaitForHeldSync());
    capture(4.0);  // more than the room left before the disk came back
    EXPECT_EQ(card_.activity(), audio::Activity::Recording);
    EXPECT_TRUE(events_.events(Kind::diskFellBehind, id).empty());

    disk_.stallSyncs(false);
    stopAndExpectPlainEncode();
    EXPECT_TRUE(events_.events(Kind::diskFellBehind, id).empty());
}

class Durability : public RecordingWriter, public ::testing::WithParamInterface<Setting> {};

TEST_P(Durability, FileIsSyncedEveryTwoSecondsOfSoundOffTheCaptureThreadAndAtStop) {
    const Setting s = GetParam();
    ASSERT_EQ(control_.start(recordingOptions(s.preset, s.vbr)), StartResult::Started);
    const int maxBitrate = control_.encoder()->settings().maxBitrate;
    capture(10.0);
    const std::thread::id captureThread = tap_.sinkThread();
    stopAndExpectPlainEncode();

    const auto log = disk_.log();
    ASSERT_FALSE(log.empty());
    // The last call is a sync after every write, the header's rewrite
    // included, all of them on the writer's thread.
    EXPECT_EQ(log.back().call, WatchedDisk::Call::Sync);
    // While it ran: at least every 2 s of sound (a batch late at most).
    const double mostBytes = 2.5 * maxBitrate * 1000 / 8 + 2000;
    std::uint64_t syncedAt = 0;
    int syncs = 0;
    for (const auto& entry : log) {
        EXPECT_NE(entry.thread, captureThread);
        EXPECT_NE(entry.thread, std::this_thread::get_id());
        if (entry.call != WatchedDisk::Call::Sync) continue;
        EXPECT_LE(double(entry.appended - syncedAt), mostBytes) << "sync " << syncs;
        syncedAt = entry.appended;
        ++syncs;
    }
    EXPECT_GE(syncs, 5);
    EXPECT_LE(syncs, 8);  // not after every batch
}

INSTANTIATE_TEST_SUITE_P(RecordingWriter, Durability,
                         ::testing::Values(Setting{12, false}, Setting{12, true},
                                           Setting{0, false}),
                         [](const ::testing::TestParamInfo<Setting>& info) {
                             return "Preset" + std::to_string(info.param.preset) +
                                    (info.param.vbr ? "Vbr" : "Cbr");
                         });

TEST_F(RecordingWriter, PausedRecordingReachesTheDiskSoon) {
    ASSERT_EQ(control_.start(recordingOptions()), StartResult::Started);
    capture(0.7);  // a batch and a part of one
    ASSERT_TRUE(card_.pause());
    const auto start = std::chrono::steady_clock::now();
    // The part batch is written and synced by itself, within about a second.
    std::size_t lastWrite = 0;
    ASSERT_TRUE(disk_.waitForEntry([&](const WatchedDisk::Entry& e) {
        return e.call == WatchedDisk::Call::Sync && e.appended > 0;
    }));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    const auto log = disk_.log();
    for (std::size_t i = 0; i < log.size(); ++i)
        if (log[i].call == WatchedDisk::Call::Write) lastWrite = i;
    EXPECT_EQ(log.back().call, WatchedDisk::Call::Sync);
    EXPECT_GT(log.size() - 1, lastWrite);
    EXPECT_EQ(log.back().appended, test::ReadFileBytes(control_.recordFileName()).size());
    ASSERT_TRUE(card_.resume());
    capture(0.5);
    stopAndExpectPlainEncode();
}

// Every 20 ms block has a new level, cycling up to the top band and back
// every 120 ms: the live meter climbs to the top with the first cycle and
// holds it; calm shows the loudest of each second once; off shows nothing.
// A window's live meter is told apart only when the tray's is not live.
TEST_F(RecordingWriter, TrayMeterShowsThePeaksAsItsSettingSays) {
    struct Case {
        recording::TrayMeter meter;
        bool window;
        std::vector<int> tray, live;
    };
    const std::vector<int> climb = {7, 14, 21, 28, 35};
    const Case cases[] = {
        {recording::TrayMeter::Live, true, climb, {}},
        {recording::TrayMeter::Calm, false, {35}, {}},
        {recording::TrayMeter::Calm, true, {35}, climb},
        {recording::TrayMeter::Off, true, {}, climb},
    };
    for (const Case& c : cases) {
        RecordingOptions options = recordingOptions();
        options.trayMeter = c.meter;
        options.windowMeter = c.window;
        ASSERT_EQ(control_.start(options), StartResult::Started);
        const std::uint64_t id = control_.currentId();
        capture(5.0);
        std::vector<int> tray, live;
        for (const auto& e : events_.events(Kind::Level, id)) tray.push_back(e.icon);
        for (const auto& e : events_.events(Kind::WindowLevel, id)) live.push_back(e.icon);
        EXPECT_EQ(tray, c.tray) << int(c.meter) << " " << c.window;
        EXPECT_EQ(live, c.live) << int(c.meter) << " " << c.window;
        ASSERT_TRUE(control_.stop().ok);
        control_.clearRecordFileName();
    }
}

TEST(IconCoalescer, OnlyChangesAndOnePerTenthOfASecond) {
    // 1000 bytes a second: a window is 100 bytes of sound.
    struct Offer {
        int icon;
        std::uint64_t soundBytes;
        bool shown;
    };
    const Offer offers[] = {
        {5, 20, true},                    // the first icon
        {5, 120, false},                  // no change
        {6, 140, true},                   // a change in a new window
        {7, 160, false},                  // the same window
        {7, 199, false}, {7, 200, true},  // the next window shows the latest
        {6, 300, true},  {6, 450, false}, {7, 460, true}, {7, 470, false},
    };
    test::IconCoalescer icons(1000);
    for (const Offer& o : offers)
        EXPECT_EQ(icons.offer(o.icon, o.soundBytes), o.shown) << o.icon << " at " << o.soundBytes;
}

TEST(SoundRing, KeepsOrderAcrossTheWrapAndRefusesWhatDoesNotFit) {
    recording::SoundRing ring(1000);
    std::uint8_t next = 0, expected = 0;
    const auto put = [&](std::size_t n) {
        std::vector<std::uint8_t> block(n);
        for (auto& b : block) b = next++;
        return ring.put(block.data(), n);
    };
    const auto take = [&] {
        return ring.take(1000, [&](const void* data, std::size_t n) {
            const auto* bytes = static_cast<const std::uint8_t*>(data);
            for (std::size_t i = 0; i < n; ++i) ASSERT_EQ(bytes[i], expected++);
        });
    };
    for (int round = 0; round < 50; ++round) {
        ASSERT_TRUE(put(333));
        ASSERT_TRUE(put(400));
        const std::uint8_t before = next;
        EXPECT_FALSE(put(268));  // 733 + 268 > 1000
        next = before;           // a refused block leaves nothing behind
        ASSERT_TRUE(put(267));
        EXPECT_EQ(ring.used(), 1000u);
        EXPECT_EQ(take(), 1000u);
        ASSERT_TRUE(put(17 * (round % 7) + 1));
        take();
        EXPECT_EQ(ring.used(), 0u);
    }
}

}  // namespace
