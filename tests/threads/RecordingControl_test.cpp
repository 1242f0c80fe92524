#include "recording/RecordingControl.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "files/FileIo.h"
#include "files/LeftoverRecordings.h"
#include "files/StaleFiles.h"
#include "recording/PresetTable.h"
#include "support/CaptureProbe.h"
#include "support/CaptureTap.h"
#include "support/Ffprobe.h"
#include "support/FileFixtures.h"
#include "support/Mp3Decode.h"
#include "support/Mp3Encode.h"
#include "support/RecordingEventLog.h"
#include "support/TestSoundCard.h"

namespace fs = std::filesystem;
using namespace vantrel;
using recording::RecordingControl;
using recording::RecordingOptions;
using recording::StartResult;
using test::RecordingEventLog;
using Kind = RecordingEventLog::Kind;

namespace {

constexpr int ToneInput = 1;  // left 440 Hz, right 1000 Hz, half of full scale
constexpr int ToneIcon = 21;  // both peaks 64: band 3 each

audio::SimulatedOptions cardOptions() {
    audio::SimulatedOptions options;
    options.pace = audio::SimulatedOptions::Pace::Manual;
    // None is a multiple of an encoder chunk.
    options.blockBytes = {4000, 10004, 1236};
    audio::SignalSpec tone;
    tone.kind = audio::SignalSpec::Kind::Sine;
    tone.frequencyLeft = 440;
    tone.frequencyRight = 1000;
    tone.amplitudeLeft = tone.amplitudeRight = 0.5;
    options.inputs.at(ToneInput).signal = tone;
    return options;
}

// The plain encode the file must equal: a fresh encoder with the same
// settings, fed the captured stream cut at the last whole chunk.
std::vector<std::uint8_t> plainEncode(const encoder::Mp3Settings& settings,
                                      const std::vector<std::uint8_t>& pcm) {
    const test::EncodeResult plain = test::encodeMp3(settings, pcm);
    EXPECT_TRUE(plain.ok);
    return plain.mp3;
}

std::size_t openFileCount() {
    return static_cast<std::size_t>(
        std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator()));
}

class RecordingControlTest : public ::testing::Test {
protected:
    RecordingControlTest() : card_(cardOptions()), tap_(card_), control_(tap_, events_) {
        std::string pattern = (fs::temp_directory_path() / "vantrel-rec-XXXXXX").string();
        folder_ = ::mkdtemp(pattern.data());
        card_.open();
    }
    ~RecordingControlTest() override { fs::remove_all(folder_); }

    RecordingOptions recordingOptions(int preset = 12, bool stereo = true, bool vbr = false) const {
        RecordingOptions options;
        options.inputIndex = ToneInput;
        options.level = 100;
        options.quality = preset;
        options.stereo = stereo;
        options.vbr = vbr;
        options.tempFolder = folder_.string();
        return options;
    }

    // Delivers blocks until at least `seconds` of sound were captured.
    void capture(double seconds) { card_.pumpSeconds(seconds); }

    std::size_t folderEntries() const {
        return static_cast<std::size_t>(
            std::distance(fs::directory_iterator(folder_), fs::directory_iterator()));
    }

    test::TestSoundCard card_;
    test::CaptureTap tap_;
    RecordingEventLog events_;
    RecordingControl control_;
    fs::path folder_;
};

struct WholeCase {
    int preset;
    bool stereo;
    bool vbr;
    int earlyBlocks;  // delivered before Start has finished
};

class WholeRecording : public RecordingControlTest,
                       public ::testing::WithParamInterface<WholeCase> {};

TEST_P(WholeRecording, DecodesToTheToneAndEqualsAPlainEncode) {
    const WholeCase c = GetParam();
    // A mono capture mixes both channels: give them the same tone.
    if (!c.stereo) card_.options().inputs.at(ToneInput).signal.frequencyRight = 440;
    tap_.afterStart = [&] {
        card_.pump(c.earlyBlocks);
        EXPECT_EQ(control_.encoder(), nullptr);  // the state is not there yet
    };
    ASSERT_EQ(control_.start(recordingOptions(c.preset, c.stereo, c.vbr)), StartResult::Started);
    tap_.afterStart = nullptr;
    EXPECT_EQ(tap_.captured().empty(), c.earlyBlocks == 0);
    const std::uint64_t id = control_.currentId();
    const encoder::Mp3Settings settings = control_.encoder()->settings();
    const std::string path = control_.recordFileName();

    capture(2.0);
    const recording::StopResult stopped = control_.stop();
    ASSERT_TRUE(stopped.ok) << stopped.error;
    EXPECT_FALSE(control_.hasRecording());
    EXPECT_EQ(control_.recordFileName(), path);  // kept for the save dialog

    const auto file = test::ReadFileBytes(path);
    EXPECT_TRUE(file == plainEncode(settings, tap_.captured()))
        << "file differs from a plain encode";
    const test::DecodedMp3 mp3 = test::DecodeMp3Bytes(file);
    ASSERT_TRUE(mp3.ok);
    EXPECT_EQ(mp3.sampleRate, static_cast<long>(recording::PresetTable[c.preset].sampleRate));
    EXPECT_EQ(mp3.channels, c.stereo ? 2 : 1);
    EXPECT_NEAR(test::estimateFrequency(mp3, 0), 440, 440 * 0.03);
    if (c.stereo) {
        EXPECT_NEAR(test::estimateFrequency(mp3, 1), 1000, 1000 * 0.03);
    }

    // A steady tone: one icon, posted once.
    const auto levels = events_.events(Kind::Level, id);
    ASSERT_EQ(levels.size(), 1u);
    EXPECT_EQ(levels[0].icon, ToneIcon);
    EXPECT_TRUE(events_.events(Kind::encodingFailed, id).empty());
}

INSTANTIATE_TEST_SUITE_P(
    RecordingControl, WholeRecording,
    ::testing::Values(WholeCase{12, true, false, 0}, WholeCase{5, false, false, 0},
                      WholeCase{12, true, true, 0}, WholeCase{0, false, true, 0},
                      WholeCase{12, true, false, 3}, WholeCase{3, false, true, 2}),
    [](const ::testing::TestParamInfo<WholeCase>& info) {
        const WholeCase& c = info.param;
        return "Preset" + std::to_string(c.preset) + (c.stereo ? "Stereo" : "Mono") +
               (c.vbr ? "Vbr" : "Cbr") +
               (c.earlyBlocks ? "Early" + std::to_string(c.earlyBlocks) : "");
    });

TEST_F(RecordingControlTest, SecondRecordingStartsWithNothingCarried) {
    for (int round = 0; round < 2; ++round) {
        tap_.clearCaptured();
        ASSERT_EQ(control_.start(recordingOptions()), StartResult::Started);
        EXPECT_EQ(control_.carryBytes(), 0u);
        const std::uint64_t id = control_.currentId();
        const encoder::Mp3Settings settings = control_.encoder()->settings();
        capture(0.5);
        if (control_.carryBytes() == 0) card_.pump(1);
        EXPECT_GT(control_.carryBytes(), 0u);  // something is left over to be dropped
        const std::string path = control_.recordFileName();
        ASSERT_TRUE(control_.stop().ok);
        control_.clearRecordFileName();
        EXPECT_TRUE(test::ReadFileBytes(path) == plainEncode(settings, tap_.captured()))
            << "round " << round;
        // The icon memory starts afresh with every recording.
        EXPECT_EQ(events_.events(Kind::Level, id).size(), 1u) << "round " << round;
    }
}

TEST_F(RecordingControlTest, TempFileNameSkipsWhatIsInTheWay) {
    enum class Entry { File, Folder, DanglingLink };
    struct Case {
        std::vector<std::pair<std::string, Entry>> present;
        std::string expected;
    };
    const Case cases[] = {
        {{}, "tmpfile1.mp3"},
        {{{"tmpfile1.mp3", Entry::File}, {"tmpfile2.mp3", Entry::File}}, "tmpfile3.mp3"},
        {{{"tmpfile1.mp3", Entry::Folder}}, "tmpfile2.mp3"},
        {{{"tmpfile1.mp3", Entry::DanglingLink}}, "tmpfile2.mp3"},
        {{{"tmpfile1.mp3", Entry::File},
          {"tmpfile2.mp3", Entry::Folder},
          {"tmpfile4.mp3", Entry::File}},
         "tmpfile3.mp3"},
        {{{"tmpfile2.mp3", Entry::File}, {"tmpfile1.MP3", Entry::File}}, "tmpfile1.mp3"},
    };
    for (const Case& c : cases) {
        for (const auto& entry : fs::directory_iterator(folder_)) fs::remove_all(entry.path());
        for (const auto& [name, kind] : c.present) {
            const fs::path p = folder_ / name;
            if (kind == Entry::File) std::ofstream(p) << "x";
            if (kind == Entry::Folder) fs::create_directory(p);
            if (kind == Entry::DanglingLink) fs::create_symlink(folder_ / "nowhere", p);
        }
        ASSERT_EQ(control_.start(recordingOptions()), StartResult::Started) << c.expected;
        EXPECT_EQ(control_.recordFileName(), (folder_ / c.expected).string());
        EXPECT_TRUE(fs::is_regular_file(folder_ / c.expected));
        EXPECT_TRUE(control_.stop().ok);
    }
}

// The recording file is the user's alone whatever the umask; a writer's lock
// is held on it while it is written, so that no instance takes it for a
// leftover; and its name is made durable (the folder synced) before any
// sound is written to it.
TEST_F(RecordingControlTest, FileIsPrivateHeldWhileWrittenAndItsNameDurable) {
    struct stat folderSt {};
    ASSERT_EQ(::stat(folder_.c_str(), &folderSt), 0);
    const recording::DiskCalls system = recording::DiskCalls::system();
    std::mutex mutex;
    std::vector<std::string> calls;
    const auto note = [&](const std::string& call) {
        std::lock_guard lock(mutex);
        calls.push_back(call);
    };
    control_.syncFolder = [&](int fd) {
        struct stat st {};
        ::fstat(fd, &st);
        const bool folder = S_ISDIR(st.st_mode) && st.st_ino == folderSt.st_ino;
        const bool named = fs::exists(folder_ / "tmpfile1.mp3");
        note(folder && named ? "sync folder holding the file" : "sync something else");
        return ::fsync(fd);
    };
    control_.disk.sync = [&](int fd) {
        note("sync file");
        return system.sync(fd);
    };
    control_.disk.write = [&](int fd, const void* data, std::size_t size, long at) {
        note("write");
        return system.write(fd, data, size, at);
    };
    const mode_t mask = ::umask(0);
    const StartResult started = control_.start(recordingOptions());
    ::umask(mask);
    ASSERT_EQ(started, StartResult::Started);
    const std::string file = control_.recordFileName();
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    const files::UniqueFd dir = files::openFd(folder_.string(), O_RDONLY | O_DIRECTORY);
    EXPECT_TRUE(files::heldByWriter(dir.get(), "tmpfile1.mp3"));
    EXPECT_TRUE(files::findLeftoverRecordings(folder_.string()).empty());
    capture(1.0);
    EXPECT_TRUE(control_.stop().ok);
    {
        std::lock_guard lock(mutex);
        ASSERT_FALSE(calls.empty());
        EXPECT_EQ(calls.front(), "sync folder holding the file");
        EXPECT_EQ(std::count(calls.begin(), calls.end(), calls.front()), 1);
    }
    // Closed: now a killed run's leftover would be found.
    EXPECT_FALSE(files::heldByWriter(dir.get(), "tmpfile1.mp3"));
    EXPECT_EQ(files::findLeftoverRecordings(folder_.string()), std::vector<std::string>{file});
}

TEST_F(RecordingControlTest, PresetVbrAndChannelRules) {
    struct Case {
        int preset;
        bool stereo, vbr;
        int input, level;
        int rate, bitrate, maxBitrate;
        int channels;
    };
    const Case cases[] = {
        {0, true, true, 1, 100, 8000, 32, 32, 2},  // raised from 8
        {1, false, true, 0, 75, 8000, 32, 32, 1},  // raised from 24
        {12, true, true, 2, 50, 44100, 32, 128, 2}, {15, true, false, 3, 100, 44100, 320, 320, 2},
        {7, false, false, 1, 1, 22050, 64, 64, 1},  {19, false, false, 2, 30, 48000, 320, 320, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.preset);
        // Left on from before: every input but the chosen one goes off.
        for (const audio::Input& input : card_.inputs()) card_.setInput(input.index, true);
        RecordingOptions options = recordingOptions(c.preset, c.stereo, c.vbr);
        options.inputIndex = c.input;
        options.level = c.level;
        ASSERT_EQ(control_.start(options), StartResult::Started);
        const encoder::Mp3Settings& settings = control_.encoder()->settings();
        EXPECT_EQ(settings.sampleRate, c.rate);
        EXPECT_EQ(settings.bitrate, c.bitrate);
        EXPECT_EQ(settings.maxBitrate, c.maxBitrate);
        EXPECT_EQ(settings.vbr, c.vbr);
        EXPECT_EQ(settings.channels,
                  c.stereo ? encoder::Channels::Stereo : encoder::Channels::Mono);
        EXPECT_EQ(card_.sampleRate(), static_cast<std::uint32_t>(c.rate));
        EXPECT_EQ(card_.channels(), c.channels);
        EXPECT_EQ(tap_.startChannels(), c.stereo ? 2 : 1);
        for (const audio::Input& input : card_.inputs())
            EXPECT_EQ(card_.isInputOn(input.index), input.index == c.input) << input.name;
        EXPECT_EQ(card_.inputLevel(c.input), c.level);
        EXPECT_TRUE(control_.stop().ok);
    }
}

TEST_F(RecordingControlTest, RefusedStartsLeaveNothingBehind) {
    struct Case {
        const char* name;
        std::function<void(RecordingOptions&)> arrange;
        StartResult expected;
    };
    const Case cases[] = {
        {"capture fails", [&](RecordingOptions&) { card_.options().failStart = true; },
         StartResult::CaptureFailed},
        {"folder through a file",
         [&](RecordingOptions& o) {
             std::ofstream(folder_ / "plain") << "x";
             o.tempFolder = (folder_ / "plain" / "tmp").string();
         },
         StartResult::FileFailed},
        {"encoder refuses",
         [&](RecordingOptions&) {
             control_.openEncoder = [](const encoder::Mp3Settings&) {
                 return std::optional<encoder::Mp3Encoder>();
             };
         },
         StartResult::EncoderFailed},
    };
    const auto openEncoder = control_.openEncoder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& entry : fs::directory_iterator(folder_)) fs::remove_all(entry.path());
        RecordingOptions options = recordingOptions();
        c.arrange(options);
        const std::size_t before = folderEntries();
        // Blocks may already arrive while the start is being refused.
        tap_.afterStart = [&] { card_.pump(2); };
        EXPECT_EQ(control_.start(options), c.expected);
        EXPECT_FALSE(control_.hasRecording());
        EXPECT_TRUE(control_.recordFileName().empty());
        EXPECT_EQ(card_.activity(), audio::Activity::Stopped);
        EXPECT_EQ(folderEntries(), before);  // no temporary file left
        EXPECT_TRUE(control_.stop().ok);     // nothing to stop

        // Put things right: the next start works.
        card_.options().failStart = false;
        control_.openEncoder = openEncoder;
        tap_.afterStart = nullptr;
        ASSERT_EQ(control_.start(recordingOptions()), StartResult::Started);
        EXPECT_TRUE(control_.stop().ok);
    }
}

TEST_F(RecordingControlTest, WriteFailingMidRecordingEndsCaptureOnceAndKeepsWhatWasWritten) {
    constexpr rlim_t Limit = 20000;
    std::string path;
    std::uint64_t id = 0;
    // Capture at the writer's pace: pumped as fast as it goes, 10 s could all
    // be buffered before a loaded writer reaches the limit.
    control_.waitForRoom = true;
    {
        test::FileSizeLimit full(Limit);
        ASSERT_EQ(control_.start(recordingOptions()), StartResult::Started);
        id = control_.currentId();
        path = control_.recordFileName();
        capture(10.0);  // ends early: the callback gave up
        ASSERT_TRUE(events_.waitFor(Kind::encodingFailed));
        EXPECT_TRUE(test::waitUntil([&] { return card_.activity() == audio::Activity::Stopped; }));
        const int callbacks = card_.sinkCalls();
        card_.pump(3);
        EXPECT_EQ(card_.sinkCalls(), callbacks);
        // Nothing more is written after the disk refused: no second failure.
        const recording::StopResult stopped = control_.stop();
        EXPECT_TRUE(stopped.ok) << stopped.error;
        EXPECT_TRUE(stopped.holdsSound);
    }
    EXPECT_EQ(events_.events(Kind::encodingFailed, id).size(), 1u);
    // Cut back to the last whole frame.
    EXPECT_LE(fs::file_size(path), Limit);
    EXPECT_GT(fs::file_size(path), Limit - 1441);
    EXPECT_EQ(test::mp3valFaults(path), std::vector<std::string>{});
    const test::DecodedMp3 mp3 = test::decodeMp3File(path);
    ASSERT_TRUE(mp3.ok);
    EXPECT_GT(mp3.seconds(), 0.5);
    EXPECT_NEAR(test::estimateFrequency(mp3, 0), 440, 440 * 0.03);
}

// Started on a full disk: no frame ever reached the file, and Stop says so
// (the caller then offers nothing). A VBR header frame alone is no sound.
TEST_F(RecordingControlTest, ARecordingOnAFullDiskHoldsNoSound) {
    for (const bool vbr : {false, true}) {
        // Room for nothing, and for less than one frame.
        for (const rlim_t limit : {rlim_t{0}, rlim_t{300}}) {
            SCOPED_TRACE(std::string(vbr ? "VBR" : "CBR") + ", room for " + std::to_string(limit));
            recording::StopResult stopped;
            {
                test::FileSizeLimit full(limit);
                ASSERT_EQ(control_.start(recordingOptions(12, true, vbr)), StartResult::Started);
                capture(1.0);
                ASSERT_TRUE(events_.waitFor(Kind::encodingFailed));
                stopped = control_.stop();
            }
            EXPECT_FALSE(stopped.holdsSound);
            control_.clearRecordFileName();
        }
    }
    // A short recording that did reach the disk holds sound.
    ASSERT_EQ(control_.start(recordingOptions(12, true, true)), StartResult::Started);
    capture(0.2);
    EXPECT_TRUE(control_.stop().holdsSound);
}

TEST_F(RecordingControlTest, FinalWriteFailingIsReportedAndTheFileKeptAndClosed) {
    for (bool vbr : {false, true}) {
        SCOPED_TRACE(vbr ? "VBR" : "CBR");
        const std::size_t openFiles = openFileCount();
        std::atomic<int> syncs{0};
        const recording::DiskCalls system = recording::DiskCalls::system();
        control_.disk.sync = [&syncs, system](int fd) {
            ++syncs;
            return system.sync(fd);
        };
        ASSERT_EQ(control_.start(recordingOptions(12, true, vbr)), StartResult::Started);
        const std::string path = control_.recordFileName();
        capture(1.0);
        // The writer has written all it holds: what is left of a batch goes
        // to the disk a second after the sound stops, and is synced (less
        // than the two seconds that sync by themselves). Only the stop's own
        // writes meet the full disk.
        ASSERT_TRUE(test::waitUntil([&] { return syncs > 0; }));
        const auto written = fs::file_size(path);
        ASSERT_GT(written, 0u);
        recording::StopResult stopped;
        {
            test::FileSizeLimit full(written);
            stopped = control_.stop();
        }
        EXPECT_FALSE(stopped.ok);
        EXPECT_FALSE(stopped.error.empty());
        // What was written, cut back to its last whole frame.
        EXPECT_LE(fs::file_size(path), written);
        EXPECT_GT(fs::file_size(path) + 1441, written);
        EXPECT_EQ(openFileCount(), openFiles);
        EXPECT_TRUE(test::decodeMp3File(path).ok);
        // The VBR header counts the frames the file holds, not those encoded.
        EXPECT_EQ(test::mp3valFaults(path), std::vector<std::string>{});
        control_.clearRecordFileName();
    }
}

TEST_F(RecordingControlTest, CaptureEndingByItselfIsReported) {
    ASSERT_EQ(control_.start(recordingOptions()), StartResult::Started);
    const std::uint64_t id = control_.currentId();
    capture(0.5);
    card_.endCapture();
    ASSERT_TRUE(events_.waitFor(Kind::captureEnded));
    EXPECT_EQ(events_.events(Kind::captureEnded, id).size(), 1u);
    EXPECT_TRUE(control_.hasRecording());  // still to be stopped and saved
    const std::string path = control_.recordFileName();
    EXPECT_TRUE(control_.stop().ok);
    EXPECT_NEAR(test::decodeMp3File(path).seconds(), 0.5, 0.2);
    EXPECT_TRUE(events_.events(Kind::encodingFailed, id).empty());
}

TEST_F(RecordingControlTest, VbrFileShowsItsRealLength) {
    ASSERT_EQ(control_.start(recordingOptions(12, true, true)), StartResult::Started);
    const std::size_t chunk = 2 * control_.encoder()->chunkSamples();
    const std::string path = control_.recordFileName();
    capture(6.0);
    ASSERT_TRUE(control_.stop().ok);
    const double encoded = double(tap_.captured().size() / chunk * chunk) / (44100 * 4);
    EXPECT_NEAR(test::probeDuration(path).value_or(-1), encoded, 0.06);
}

}  // namespace
