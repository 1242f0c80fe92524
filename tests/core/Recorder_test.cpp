// The recorder without any window: its states, what it offers for saving
// and what it tells, through the simulated card.

#include "recording/Recorder.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <ostream>
#include <thread>
#include <utility>
#include <vector>

#include "files/AppFolder.h"
#include "recording/LevelIcon.h"
#include "support/Ffprobe.h"
#include "support/FileFixtures.h"
#include "support/GtestQtMain.h"
#include "support/Mp3Decode.h"
#include "support/Mp3Encode.h"
#include "support/Mp3Frames.h"
#include "support/TestSoundCard.h"
#include "support/WavFile.h"

inline void PrintTo(const QString& text, std::ostream* out) { *out << text.toStdString(); }

namespace vantrel::recording {
namespace {

namespace fs = std::filesystem;

constexpr int BlocksPerSecond = 50;  // the card's 20 ms blocks

audio::SimulatedOptions ToneCard() {
    audio::SimulatedOptions options;
    for (audio::SimulatedInput& input : options.inputs) {
        input.signal.kind = audio::SignalSpec::Kind::Sine;
        input.signal.frequencyLeft = input.signal.frequencyRight = 1000;
        input.signal.amplitudeLeft = input.signal.amplitudeRight = 0.5;
    }
    options.pace = audio::SimulatedOptions::Pace::Manual;
    return options;
}

void SetSignal(test::TestSoundCard& card, const audio::SignalSpec& signal) {
    for (audio::SimulatedInput& input : card.options().inputs) input.signal = signal;
}

void WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

std::vector<std::uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Runs the event loop until done() holds; false after the limit, which only
// guards against hanging.
bool RunUntil(const std::function<bool()>& done) {
    QElapsedTimer waited;
    waited.start();
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, [&] {
        if (done() || waited.hasExpired(30000)) loop.quit();
    });
    check.start(5);
    if (!done()) loop.exec();
    return done();
}

// An offered recording: the tone, at 44100 Hz in stereo, about as long as
// what was captured (cut at the last whole chunk, plus the encoder's delay
// and padding).
void ExpectRecording(const QString& path, double frequency, std::uint64_t capturedFrames) {
    SCOPED_TRACE(path.toStdString());
    const test::DecodedMp3 mp3 = test::decodeMp3File(path.toStdString());
    ASSERT_TRUE(mp3.ok);
    EXPECT_EQ(mp3.sampleRate, 44100L);
    EXPECT_EQ(mp3.channels, 2);
    EXPECT_NEAR(test::estimateFrequency(mp3, 0), frequency, frequency * 0.01);
    EXPECT_NEAR(test::peakAmplitude(mp3, 1), 0.5, 0.06);
    EXPECT_NEAR(double(mp3.frames()), double(capturedFrames), 3 * 1152);
}

class RecorderTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::remove_all(files::tempFolder());
        files::prepareTempFolder();
        ASSERT_TRUE(recorder.open());
        RecordingSetup setup;
        setup.inputId = recorder.inputs().at(0).id;
        setup.inputName = recorder.inputs().at(0).name.toStdString();
        setup.level = 100;
        recorder.setSetup(setup);
        QObject::connect(&recorder, &Recorder::stateChanged,
                         [this](RecorderState state) { states.push_back(state); });
        QObject::connect(&recorder, &Recorder::offerRecording, [this](const QString& path) {
            offers.push_back(path);
            told.push_back(QStringLiteral("offer"));
        });
        QObject::connect(&recorder, &Recorder::failed, [this](const QString& text) {
            failures.push_back(text);
            told.push_back(QStringLiteral("failed"));
        });
        QObject::connect(&recorder, &Recorder::notice,
                         [this](const QString& text, const QString& link) {
                             notices.push_back(text);
                             links.push_back(link);
                             told.push_back(QStringLiteral("notice"));
                         });
    }

    void forget() {
        states.clear();
        offers.clear();
        failures.clear();
        notices.clear();
        links.clear();
        told.clear();
    }

    // The tray's click on a recording, and the stop's last writes, which go
    // on off this thread: until it is offered or said to hold no sound.
    void stopRecording() {
        const std::size_t before = offers.size();
        recorder.toggle();
        ASSERT_TRUE(RunUntil(
            [&] { return offers.size() > before || recorder.state() == RecorderState::Idle; }));
    }

    // The offered recording was saved elsewhere: the recorder goes on.
    void saved() {
        fs::remove(recorder.offeredFile().toStdString());
        recorder.saveFinished();
    }

    // Pumps seconds of the card's sound and lets the recorder hear what it
    // caused (the capture's effects reach it queued).
    void record(double seconds) {
        for (int i = 0; i < seconds * BlocksPerSecond; ++i) {
            card.pump(1);
            if (i % BlocksPerSecond == 0) QCoreApplication::processEvents();
        }
        QCoreApplication::processEvents();
    }

    test::TestSoundCard card{ToneCard()};
    Recorder recorder{card};
    std::vector<RecorderState> states;
    std::vector<QString> offers;
    std::vector<QString> failures;
    std::vector<QString> notices;
    std::vector<QString> links;  // of the notices
    // "offer", "failed" and "notice" in the order they were told.
    std::vector<QString> told;
};

TEST_F(RecorderTest, CommandsWalkThroughTheStates) {
    recorder.toggle();
    card.pump(20);
    recorder.togglePause();
    recorder.togglePause();
    card.pump(20);
    stopRecording();
    ASSERT_EQ(offers.size(), 1u);
    EXPECT_EQ(recorder.offeredFile(), offers[0]);
    EXPECT_EQ(recorder.iconIndex(), IconSaving);
    // The tray's click while saving starts nothing.
    recorder.toggle();
    recorder.start();
    EXPECT_EQ(card.activity(), audio::Activity::Stopped);
    recorder.saveFinished();

    using S = RecorderState;
    EXPECT_EQ(states, (std::vector<S>{S::Recording, S::Paused, S::Recording, S::Saving, S::Idle}));
    EXPECT_EQ(recorder.iconIndex(), IconIdle);
    EXPECT_TRUE(failures.empty());
    const test::DecodedMp3 mp3 = test::decodeMp3File(offers[0].toStdString());
    ASSERT_TRUE(mp3.ok);
    EXPECT_GT(mp3.seconds(), 0.0);
}

// Recordings one after another, stopped while running and while paused:
// each offered file holds its own tone and what was captured until its stop.
TEST_F(RecorderTest, EachRecordingHoldsWhatWasCapturedUntilItsStop) {
    card.options().blockBytes = {1000, 3333, 7001};  // no multiple of an encoder chunk
    struct Case {
        double frequency;
        int blocks;
        bool pausedAtStop;
    };
    for (const Case c : {Case{1000, 150, false}, Case{2000, 77, true}}) {
        SCOPED_TRACE(c.frequency);
        audio::SignalSpec tone = card.options().inputs.at(0).signal;
        tone.frequencyLeft = tone.frequencyRight = c.frequency;
        SetSignal(card, tone);
        recorder.toggle();
        ASSERT_EQ(card.activity(), audio::Activity::Recording);
        EXPECT_EQ(recorder.iconIndex(), 0);
        const QString temp = QString::fromStdString(recorder.pipeline().recordFileName());
        EXPECT_TRUE(temp.startsWith(QString::fromStdString(files::tempFolder())));
        card.pump(c.blocks);
        QCoreApplication::processEvents();
        // Half of full scale peaks at 64: band 3 (63 to 84) on both rows.
        EXPECT_EQ(recorder.iconIndex(), 6 * 3 + 3);
        if (c.pausedAtStop) {
            recorder.togglePause();
            EXPECT_EQ(card.activity(), audio::Activity::Paused);
        }
        const std::uint64_t frames = card.bytesDelivered() / 4;  // counted per capture

        stopRecording();
        EXPECT_EQ(card.activity(), audio::Activity::Stopped);
        ASSERT_EQ(recorder.offeredFile(), temp);
        EXPECT_TRUE(recorder.pipeline().recordFileName().empty());
        ExpectRecording(temp, c.frequency, frames);
        saved();
        EXPECT_EQ(recorder.iconIndex(), IconIdle);
    }
    EXPECT_EQ(offers.size(), 2u);
    EXPECT_TRUE(failures.empty());
    EXPECT_TRUE(notices.empty());
}

enum class Refusal {
    NoInputChosen,
    CaptureFails,
    TempFolderIsAFile,
    DeviceWontOpen,
    InputWentAway
};
struct RefusalCase {
    const char* name;
    Refusal cause;
    const char* message;
};

void PrintTo(const RefusalCase& c, std::ostream* out) { *out << c.name; }

class RecorderStartRefused : public RecorderTest,
                             public ::testing::WithParamInterface<RefusalCase> {};

// A start that cannot happen says why, stays idle and leaves nothing half
// started: the next start works once the cause is gone.
TEST_P(RecorderStartRefused, SaysWhyAndStaysIdle) {
    const Refusal cause = GetParam().cause;
    const RecordingSetup setup = recorder.setup();
    const std::vector<audio::SimulatedInput> inputs = card.options().inputs;
    switch (cause) {
        case Refusal::NoInputChosen: {
            RecordingSetup none = setup;
            none.inputId.clear();
            recorder.setSetup(none);
            break;
        }
        case Refusal::CaptureFails:
            card.options().failStart = true;
            break;
        case Refusal::TempFolderIsAFile:
            fs::remove_all(files::tempFolder());
            test::writeFileText(files::tempFolder(), "a file where the folder belongs");
            break;
        case Refusal::DeviceWontOpen:  // the sound server is gone for good
            card.options().failOpen = true;
            break;
        case Refusal::InputWentAway:  // unplugged: no other input in its place
            card.options().inputs.erase(card.options().inputs.begin());
            break;
    }

    recorder.toggle();

    EXPECT_EQ(failures, std::vector<QString>{QString::fromUtf8(GetParam().message)});
    EXPECT_TRUE(states.empty());
    EXPECT_EQ(recorder.state(), RecorderState::Idle);
    EXPECT_EQ(card.activity(), audio::Activity::Stopped);
    EXPECT_FALSE(recorder.pipeline().hasRecording());
    EXPECT_EQ(recorder.iconIndex(), IconIdle);
    if (cause != Refusal::TempFolderIsAFile) {
        EXPECT_TRUE(fs::is_empty(files::tempFolder()));
    }

    card.options().failStart = false;
    card.options().failOpen = false;
    card.options().inputs = inputs;
    recorder.setSetup(setup);
    if (cause == Refusal::TempFolderIsAFile) fs::remove(files::tempFolder());
    recorder.toggle();
    EXPECT_EQ(card.activity(), audio::Activity::Recording);
    EXPECT_EQ(recorder.state(), RecorderState::Recording);
}

INSTANTIATE_TEST_SUITE_P(
    Causes, RecorderStartRefused,
    ::testing::Values(
        RefusalCase{"NoInputChosen", Refusal::NoInputChosen, "Recording Channel not specified."},
        RefusalCase{"CaptureFails", Refusal::CaptureFails, "Unable to start recording."},
        RefusalCase{"TempFolderIsAFile", Refusal::TempFolderIsAFile, "Unable to create MP3 file."},
        RefusalCase{"DeviceWontOpen", Refusal::DeviceWontOpen, "Unable to start recording."},
        RefusalCase{"InputWentAway", Refusal::InputWentAway, "Unable to start recording."}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.name); });

// While the device is lent out (the level optimizer) nothing starts, and
// nothing is said either; it is lent once at a time.
TEST_F(RecorderTest, NothingStartsWhileTheDeviceIsLent) {
    auto probe = recorder.lendDevice();
    ASSERT_TRUE(probe);
    EXPECT_EQ(recorder.state(), RecorderState::Lent);
    EXPECT_FALSE(recorder.lendDevice());
    recorder.toggle();
    recorder.start();
    recorder.togglePause();
    EXPECT_EQ(card.activity(), audio::Activity::Stopped);
    EXPECT_EQ(states, std::vector<RecorderState>{RecorderState::Lent});
    EXPECT_TRUE(failures.empty());
    EXPECT_TRUE(recorder.takeDeviceBack(std::move(probe)));
    EXPECT_EQ(recorder.state(), RecorderState::Idle);
    recorder.toggle();
    EXPECT_EQ(card.activity(), audio::Activity::Recording);
}

// A device that cannot be opened again after the optimizer leaves the
// recorder closed: nothing starts, nothing is said, and it is not lent again.
TEST_F(RecorderTest, ADeviceNotOpenedAgainLeavesTheRecorderClosed) {
    auto probe = recorder.lendDevice();
    ASSERT_TRUE(probe);
    card.options().failOpen = true;
    EXPECT_FALSE(recorder.takeDeviceBack(std::move(probe)));
    card.options().failOpen = false;
    EXPECT_EQ(recorder.state(), RecorderState::Closed);
    recorder.toggle();
    recorder.start();
    EXPECT_FALSE(recorder.lendDevice());
    EXPECT_EQ(card.activity(), audio::Activity::Stopped);
    EXPECT_TRUE(failures.empty());
    using S = RecorderState;
    EXPECT_EQ(states, (std::vector<S>{S::Lent, S::Closed}));
    // Opened again, it records.
    ASSERT_TRUE(recorder.open());
    recorder.toggle();
    EXPECT_EQ(card.activity(), audio::Activity::Recording);
}

// The temporary folder removed while the program runs is made again by the
// next recording.
TEST_F(RecorderTest, ARemovedTemporaryFolderIsMadeAgain) {
    fs::remove_all(files::tempFolder());
    recorder.toggle();
    card.pump(20);
    stopRecording();
    EXPECT_TRUE(failures.empty());
    ASSERT_EQ(offers.size(), 1u);
    EXPECT_GT(fs::file_size(offers[0].toStdString()), 0u);
}

// The capture ends by itself (the input went away): the recording is told
// ended and offered. A stop that comes before the news offers it once, and
// the news of a recording already stopped is dropped.
TEST_F(RecorderTest, ACaptureThatEndsByItselfIsOffered) {
    for (const bool stopFirst : {false, true}) {
        SCOPED_TRACE(stopFirst ? "stopped before the news" : "told, then offered");
        forget();
        recorder.toggle();
        card.pump(60);
        const std::uint64_t frames = card.bytesDelivered() / 4;
        card.endCapture();
        EXPECT_EQ(card.activity(), audio::Activity::Stopped);
        EXPECT_TRUE(recorder.recordingInProgress());
        if (stopFirst) {
            // The stop has waited for the card's thread: the news of the end,
            // if any, waits in the queue.
            stopRecording();
            QCoreApplication::processEvents();
        } else {
            // The card's thread tells of the end right after it.
            ASSERT_TRUE(RunUntil([&] { return !offers.empty(); }));
        }

        ASSERT_EQ(offers.size(), 1u);
        EXPECT_EQ(recorder.state(), RecorderState::Saving);
        EXPECT_EQ(card.activity(), audio::Activity::Stopped);
        const QString ended = QStringLiteral("Recording stopped: the sound input went away.");
        EXPECT_EQ(notices, stopFirst ? std::vector<QString>{} : std::vector<QString>{ended});
        EXPECT_EQ(told.back(), QStringLiteral("offer"));  // told before the save window opens
        ExpectRecording(offers[0], 1000, frames);
        saved();
        EXPECT_EQ(recorder.iconIndex(), IconIdle);
    }
}

// Sound the server dropped: told while recording, and silence of that length
// where it was, so the file keeps its timing. A stretch longer than the
// buffer between capture and writer comes in slices it can take.
TEST_F(RecorderTest, DroppedSoundIsToldAndKeptAsSilence) {
    recorder.pipeline().waitForRoom = true;  // the lost stretch comes faster than real time
    const std::pair<std::uint32_t, const char*> cases[] = {{1500, "1.5"}, {20000, "20.0"}};
    for (const auto& [lost, told] : cases) {
        SCOPED_TRACE(told);
        forget();
        recorder.toggle();
        card.pump(60);
        card.loseSound(lost);
        card.pump(61);
        const std::uint64_t frames = card.bytesDelivered() / 4;
        QCoreApplication::processEvents();
        EXPECT_EQ(notices, std::vector<QString>{
                               QStringLiteral("The sound server dropped %1 s\rof the recording: "
                                              "silence is in\rits place.")
                                   .arg(QString::fromUtf8(told))});
        EXPECT_EQ(recorder.state(), RecorderState::Recording);

        stopRecording();
        ASSERT_EQ(offers.size(), 1u);
        const test::DecodedMp3 mp3 = test::decodeMp3File(offers[0].toStdString());
        ASSERT_TRUE(mp3.ok);
        EXPECT_NEAR(double(mp3.frames()), double(frames), 3 * 1152);
        std::size_t run = 0, longest = 0;
        for (std::size_t f = 0; f < mp3.frames(); ++f) {
            run = std::abs(int(mp3.samples[2 * f])) < 300 ? run + 1 : 0;
            longest = std::max(longest, run);
        }
        EXPECT_NEAR(double(longest) / 44100, lost / 1000.0, 0.03);
        saved();
    }
}

// What is playing goes away mid-call: the user is told once, and the
// recording goes on with the microphone to the stop.
TEST_F(RecorderTest, ALostCallSourceIsToldAndTheRecordingGoesOn) {
    card.options().loseFollowedAfterBytes = 44100 * 4;
    RecordingSetup setup = recorder.setup();
    setup.inputId = setup.inputName = audio::CallInputName;  // the card's ids are its names
    recorder.setSetup(setup);
    recorder.toggle();
    record(3);
    EXPECT_EQ(notices, std::vector<QString>{QStringLiteral(
                           "What is playing can no longer be recorded.\rThe call goes on with "
                           "the microphone.")});
    EXPECT_EQ(recorder.state(), RecorderState::Recording);
    const std::uint64_t frames = card.bytesDelivered() / 4;
    stopRecording();
    ASSERT_EQ(offers.size(), 1u);
    const test::DecodedMp3 mp3 = test::decodeMp3File(offers[0].toStdString());
    ASSERT_TRUE(mp3.ok);
    EXPECT_NEAR(double(mp3.frames()), double(frames), 3 * 1152);
    EXPECT_NEAR(double(frames) / 44100, 3, 0.1);
}

// The disk fills: the recording ends with a notice, and what was written is
// offered for saving.
TEST_F(RecorderTest, AFullDiskEndsTheRecordingAndKeepsWhatWasWritten) {
    {
        // About two seconds of 128 kbps fit.
        test::FileSizeLimit limit(32 * 1024);
        recorder.toggle();
        card.pump(250);  // five seconds: the disk fills on the way
        ASSERT_TRUE(RunUntil([&] { return !offers.empty(); }));
    }
    EXPECT_EQ(notices, std::vector<QString>{QStringLiteral(
                           "Failed to encode to disk MP3 file. Please check your disk space.")});
    EXPECT_EQ(told.front(), QStringLiteral("notice"));  // said before the save window opens
    EXPECT_EQ(recorder.state(), RecorderState::Saving);
    EXPECT_EQ(card.activity(), audio::Activity::Stopped);
    const test::DecodedMp3 mp3 = test::decodeMp3File(offers[0].toStdString());
    ASSERT_TRUE(mp3.ok);
    EXPECT_GT(mp3.seconds(), 1.0);
    EXPECT_LT(mp3.seconds(), 2.5);
}

// A disk whose writes can be held; a held write gives up waiting after a
// while, which only guards against hanging (and shows a caller held that long).
class HeldDisk {
public:
    DiskCalls calls() {
        const DiskCalls system = DiskCalls::system();
        return {[this, system](int fd, const void* data, std::size_t size, long at) {
                    {
                        std::unique_lock lock(mutex_);
                        if (!changed_.wait_for(lock, std::chrono::seconds(20),
                                               [this] { return !held_; }))
                            gaveUp_ = true;
                    }
                    return system.write(fd, data, size, at);
                },
                system.sync};
    }
    void hold(bool on) {
        std::lock_guard lock(mutex_);
        held_ = on;
        changed_.notify_all();
    }
    bool gaveUp() const {
        std::lock_guard lock(mutex_);
        return gaveUp_;
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool held_ = false;
    bool gaveUp_ = false;
};

// The disk stalls until the buffer is full: capture ends and that is told
// while the disk still stalls, with the saving icon; once the disk took
// everything captured, all of it is offered.
TEST_F(RecorderTest, ADiskFallingBehindIsToldWhileItStallsAndKeepsAll) {
    HeldDisk disk;
    recorder.pipeline().disk = disk.calls();
    disk.hold(true);
    recorder.toggle();
    while (card.activity() == audio::Activity::Recording) card.pump(50);
    const std::uint64_t frames = card.bytesDelivered() / 4;
    EXPECT_GT(frames, 10u * 44100);
    ASSERT_TRUE(RunUntil([&] { return !notices.empty(); }));
    EXPECT_FALSE(disk.gaveUp());
    EXPECT_EQ(told, std::vector<QString>{QStringLiteral("notice")});
    EXPECT_EQ(recorder.state(), RecorderState::Saving);
    EXPECT_EQ(recorder.iconIndex(), IconSaving);
    disk.hold(false);
    ASSERT_TRUE(RunUntil([&] { return !offers.empty(); }));
    EXPECT_EQ(told, (std::vector<QString>{QStringLiteral("notice"), QStringLiteral("offer")}));
    EXPECT_EQ(notices, std::vector<QString>{QStringLiteral(
                           "Recording stopped: the disk could not keep up. What was recorded "
                           "until then is kept.")});
    // All but the block that found the buffer full.
    ExpectRecording(offers[0], 1000, frames);
}

// The user stops while the disk stalls: the stop returns at once with the
// saving icon, this thread goes on handling events and a click starts
// nothing; the recording is offered once the disk took it all.
TEST_F(RecorderTest, AStopWhileTheDiskStallsLeavesThisThreadFree) {
    HeldDisk disk;
    recorder.pipeline().disk = disk.calls();
    disk.hold(true);
    recorder.toggle();
    record(3);
    const std::uint64_t frames = card.bytesDelivered() / 4;
    recorder.toggle();
    EXPECT_FALSE(disk.gaveUp());  // returned while the disk held every write
    EXPECT_EQ(card.activity(), audio::Activity::Stopped);
    EXPECT_EQ(recorder.state(), RecorderState::Saving);
    EXPECT_EQ(recorder.iconIndex(), IconSaving);
    bool ticked = false;
    QTimer::singleShot(0, [&] { ticked = true; });
    ASSERT_TRUE(RunUntil([&] { return ticked; }));
    recorder.toggle();
    EXPECT_FALSE(recorder.pipeline().hasRecording());
    EXPECT_TRUE(told.empty());  // nothing offered while the writes wait

    disk.hold(false);
    ASSERT_TRUE(RunUntil([&] { return !offers.empty(); }));
    EXPECT_FALSE(disk.gaveUp());
    using S = RecorderState;
    EXPECT_EQ(states, (std::vector<S>{S::Recording, S::Saving}));
    EXPECT_EQ(told, std::vector<QString>{QStringLiteral("offer")});
    ExpectRecording(offers[0], 1000, frames);
}

// The program ends while a stop's writes wait for a stalled disk: the
// recorder's end waits for them, nothing it posted arrives afterwards, and
// the file in the temporary folder is whole, to be recovered at the next start.
TEST_F(RecorderTest, EndingDuringAStalledStopWaitsForTheWrites) {
    test::TestSoundCard other{ToneCard()};
    auto ending = std::make_unique<Recorder>(other);
    ASSERT_TRUE(ending->open());
    ending->setSetup(recorder.setup());
    int offered = 0;
    QObject::connect(ending.get(), &Recorder::offerRecording, [&] { ++offered; });
    HeldDisk disk;
    ending->pipeline().disk = disk.calls();
    disk.hold(true);
    ending->toggle();
    other.pump(150);
    const std::uint64_t frames = other.bytesDelivered() / 4;
    const std::string path = ending->pipeline().recordFileName();
    ending->toggle();
    ASSERT_TRUE(ending->stopping());
    std::thread diskBack([&] {
        // Lets the end begin while the disk still stalls (a later start
        // would only make the test weaker, never wrong).
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        disk.hold(false);
    });
    ending.reset();
    diskBack.join();
    QCoreApplication::processEvents();
    EXPECT_EQ(offered, 0);
    EXPECT_FALSE(disk.gaveUp());
    ExpectRecording(QString::fromStdString(path), 1000, frames);
}

// A recording none of whose sound reached the disk: once its writes are
// done it is said to hold nothing, removed, and the recorder is idle.
TEST_F(RecorderTest, ARecordingWithoutSoundIsSaidSoOnceItsWritesAreDone) {
    {
        test::FileSizeLimit full(0);
        recorder.toggle();
        card.pump(50);
        ASSERT_TRUE(RunUntil([&] { return recorder.state() == RecorderState::Idle; }));
    }
    EXPECT_EQ(notices,
              (std::vector<QString>{
                  QStringLiteral("Failed to encode to disk MP3 file. Please check your "
                                 "disk space."),
                  QStringLiteral("The recording holds no sound, so there is nothing to save.")}));
    using S = RecorderState;
    EXPECT_EQ(states, (std::vector<S>{S::Recording, S::Saving, S::Idle}));
    EXPECT_TRUE(offers.empty());
    EXPECT_EQ(recorder.iconIndex(), IconIdle);
    EXPECT_TRUE(fs::is_empty(files::tempFolder()));
}

// The final write fails (at once, or after a part of a frame): the recorder
// is Saving before it says so, so that a click while the error shows cannot
// start a recording in its place; the recording is still offered, cut back
// to its last whole frame.
TEST_F(RecorderTest, FinalWriteErrorComesWhileSavingAndTheRecordingIsOffered) {
    // The stop's own writes (once the writer wrote all the sound it had) fail.
    const DiskCalls system = DiskCalls::system();
    std::atomic<int> written{0};
    std::atomic<bool> full{false};
    std::atomic<bool> tear{false};
    recorder.pipeline().disk.write = [&](int fd, const void* data, std::size_t size,
                                         long at) -> long {
        if (!full) {
            ++written;
            return system.write(fd, data, size, at);
        }
        if (tear.exchange(false) && size > 1) return system.write(fd, data, size / 2, at);
        errno = ENOSPC;
        return -1;
    };
    RecorderState stateWhenTold = RecorderState::Idle;
    QObject::connect(&recorder, &Recorder::failed, [&] {
        stateWhenTold = recorder.state();
        recorder.toggle();
    });
    for (const bool torn : {false, true}) {
        SCOPED_TRACE(torn ? "torn" : "refused");
        forget();
        written = 0;
        full = false;
        recorder.toggle();
        card.pump(100);  // four batches of half a second, each one write
        ASSERT_TRUE(RunUntil([&] { return written >= 4; }));
        const QString first = QString::fromStdString(recorder.pipeline().recordFileName());
        tear = torn;
        full = true;
        stopRecording();

        ASSERT_EQ(failures.size(), 1u);
        EXPECT_FALSE(failures[0].isEmpty());
        EXPECT_EQ(told, (std::vector<QString>{QStringLiteral("failed"), QStringLiteral("offer")}));
        EXPECT_EQ(stateWhenTold, RecorderState::Saving);
        EXPECT_EQ(offers, std::vector<QString>{first});
        EXPECT_EQ(recorder.offeredFile(), first);
        EXPECT_FALSE(recorder.pipeline().hasRecording());
        EXPECT_EQ(card.activity(), audio::Activity::Stopped);
        const std::vector<std::uint8_t> bytes = ReadFile(first.toStdString());
        EXPECT_EQ(test::ParseMp3Frames(bytes).end, bytes.size());
        const test::DecodedMp3 mp3 = test::decodeMp3File(first.toStdString());
        ASSERT_TRUE(mp3.ok);
        EXPECT_GT(mp3.seconds(), 1.0);
        saved();
    }
}

// A recording started as soon as the recorder is idle again (while the
// error about the settings file shows) keeps its own file: nothing the stop
// of the one before does comes after it.
TEST_F(RecorderTest, ARecordingStartedOnceIdleKeepsItsFile) {
    recorder.toggle();
    card.pump(50);
    stopRecording();
    ASSERT_EQ(offers.size(), 1u);
    const QString first = offers[0];
    QString second;
    QObject::connect(&recorder, &Recorder::stateChanged, [&](RecorderState state) {
        if (state != RecorderState::Idle || !second.isEmpty()) return;
        recorder.toggle();
        second = QString::fromStdString(recorder.pipeline().recordFileName());
    });
    saved();
    ASSERT_FALSE(second.isEmpty());
    EXPECT_EQ(recorder.state(), RecorderState::Recording);
    EXPECT_EQ(QString::fromStdString(recorder.pipeline().recordFileName()), second);
    card.pump(50);
    const std::uint64_t frames = card.bytesDelivered() / 4;
    stopRecording();
    EXPECT_EQ(offers, (std::vector<QString>{first, second}));
    EXPECT_TRUE(failures.empty());
    ExpectRecording(second, 1000, frames);
}

// What the capture thread posted for a recording that has stopped since is
// dropped: the icon stays the saving one.
TEST_F(RecorderTest, EffectsOfAStoppedRecordingAreDropped) {
    recorder.toggle();
    card.pump(30);
    std::vector<int> icons;
    QObject::connect(&recorder, &Recorder::iconChanged, [&](int icon) { icons.push_back(icon); });
    recorder.toggle();
    QCoreApplication::processEvents();
    EXPECT_EQ(recorder.iconIndex(), IconSaving);
    EXPECT_EQ(icons, std::vector<int>{IconSaving});
}

// Leftovers of a killed run are offered one after the other, mended first;
// those without sound are counted in one notice; the folder is emptied only
// once the last one is dealt with.
TEST_F(RecorderTest, LeftoversAreOfferedInTurn) {
    const std::string tmp = files::tempFolder();
    encoder::Mp3Settings settings;
    settings.bitrate = 32;
    settings.maxBitrate = 128;
    settings.vbr = true;
    const auto noise = test::makeNoise(0.3, 2, 44100);
    // As a kill leaves it: no VBR header written back, the last frame torn.
    std::vector<std::uint8_t> killed = test::encodeMp3(settings, noise, /*writeBack*/ false).mp3;
    killed.resize(killed.size() - 100);
    const auto whole = test::encodeMp3(settings, noise).mp3;
    const QString recovered = QStringLiteral(
        "A recording from an earlier run was recovered.\rSave it now or it is lost.");
    struct Case {
        std::vector<std::vector<std::uint8_t>> silent;
        const char* told;
    };
    const Case cases[] = {
        {{{}}, "A recording from an earlier run held no sound and was removed."},
        {{{}, {'n', 'o', ' ', 'f', 'r', 'a', 'm', 'e'}},
         "2 recordings from an earlier run held no sound and were removed."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.told);
        forget();
        WriteFile(tmp + "/tmpfile1.mp3", killed);
        for (std::size_t i = 0; i < c.silent.size(); ++i)
            WriteFile(tmp + "/tmpfile" + std::to_string(i + 2) + ".mp3", c.silent[i]);
        WriteFile(tmp + "/tmpfile9.mp3", whole);
        WriteFile(tmp + "/other", {1, 2, 3});

        recorder.offerLeftovers(tmp);
        ASSERT_EQ(offers.size(), 1u);
        EXPECT_TRUE(offers[0].endsWith(QStringLiteral("tmpfile1.mp3")));
        EXPECT_EQ(recorder.state(), RecorderState::Saving);
        // Mended: whole frames only, and a header that counts them.
        EXPECT_EQ(test::mp3valFaults(offers[0].toStdString()), std::vector<std::string>{});
        const std::vector<std::uint8_t> bytes = ReadFile(offers[0].toStdString());
        const test::Mp3Frames frames = test::ParseMp3Frames(bytes);
        EXPECT_EQ(frames.end, bytes.size());
        ASSERT_FALSE(frames.frames.empty());
        EXPECT_TRUE(frames.frames.front().vbrHeader);
        recorder.toggle();  // nothing starts meanwhile
        EXPECT_FALSE(recorder.pipeline().hasRecording());
        saved();
        ASSERT_EQ(offers.size(), 2u);
        EXPECT_TRUE(offers[1].endsWith(QStringLiteral("tmpfile9.mp3")));
        EXPECT_TRUE(fs::exists(offers[1].toStdString()));
        EXPECT_TRUE(fs::exists(tmp + "/other"));
        recorder.saveFinished();

        EXPECT_EQ(recorder.state(), RecorderState::Idle);
        EXPECT_TRUE(fs::is_empty(tmp));
        EXPECT_EQ(notices, (std::vector<QString>{QString::fromUtf8(c.told), recovered, recovered}));
    }
}

// A recording another instance is writing here is neither offered (nor cut
// back) nor removed, and neither is what came after the leftovers were
// found: only what stood there then is removed.
TEST_F(RecorderTest, OnlyWhatStoodThereIsRemovedAndNothingBeingWritten) {
    const std::string tmp = files::tempFolder();
    encoder::Mp3Settings settings;
    std::vector<std::uint8_t> torn = test::encodeMp3(settings, test::makeNoise(0.3, 2, 44100)).mp3;
    torn.resize(torn.size() - 100);
    WriteFile(tmp + "/tmpfile1.mp3", torn);
    WriteFile(tmp + "/other", {1, 2, 3});
    WriteFile(tmp + "/tmpfile2.mp3", torn);
    const int writer = ::open((tmp + "/tmpfile2.mp3").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_EQ(::flock(writer, LOCK_EX | LOCK_NB), 0);

    recorder.offerLeftovers(tmp);
    EXPECT_EQ(offers, std::vector<QString>{QString::fromStdString(tmp + "/tmpfile1.mp3")});
    WriteFile(tmp + "/tmpfile3.mp3", torn);  // begun while the leftover is offered
    saved();

    EXPECT_EQ(recorder.state(), RecorderState::Idle);
    EXPECT_FALSE(fs::exists(tmp + "/other"));
    EXPECT_EQ(ReadFile(tmp + "/tmpfile2.mp3"), torn);
    EXPECT_EQ(ReadFile(tmp + "/tmpfile3.mp3"), torn);
    ::close(writer);
}

// The temporary folder, and the folder above it, removed while the program
// runs come back with the next recording as private as at the start,
// whatever the umask; so does the recording in it.
TEST_F(RecorderTest, ARemovedTemporaryFolderComesBackPrivate) {
    const fs::path tmp = files::tempFolder();
    fs::remove_all(tmp.parent_path());
    const mode_t mask = ::umask(0);
    recorder.toggle();
    ::umask(mask);
    card.pump(20);
    stopRecording();
    ASSERT_EQ(offers.size(), 1u);
    const auto modeOf = [](const fs::path& path) {
        struct stat st {};
        return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0u;
    };
    EXPECT_EQ(modeOf(tmp.parent_path()), 0700u);
    EXPECT_EQ(modeOf(tmp), 0700u);
    EXPECT_EQ(modeOf(offers[0].toStdString()), 0600u);
}

// What the level watch tells while a recording runs: each notice once and in
// time, none for ordinary sound, and the recording itself goes on.
struct LevelCase {
    const char* name;
    double amplitude;
    double seconds;
    const char* notice;  // empty: none
    double notBefore;    // seconds of recording
};

void PrintTo(const LevelCase& c, std::ostream* out) { *out << c.name; }

class RecorderLevelNotices : public RecorderTest,
                             public ::testing::WithParamInterface<LevelCase> {};

TEST_P(RecorderLevelNotices, ToldOnceAndInTime) {
    const LevelCase& c = GetParam();
    audio::SignalSpec tone = card.options().inputs.at(0).signal;
    tone.amplitudeLeft = tone.amplitudeRight = c.amplitude;
    SetSignal(card, tone);
    recorder.pipeline().waitForRoom = true;  // the test pumps faster than real time
    recorder.toggle();
    if (c.notBefore > 0) {
        record(c.notBefore);
        EXPECT_TRUE(notices.empty());
    }
    record(c.seconds - c.notBefore);
    const std::vector<QString> want =
        *c.notice ? std::vector<QString>{QString::fromUtf8(c.notice)} : std::vector<QString>{};
    EXPECT_EQ(notices, want);
    EXPECT_EQ(links, std::vector<QString>(want.size()));    // nothing to open
    EXPECT_EQ(recorder.state(), RecorderState::Recording);  // told, never stopped
    EXPECT_EQ(card.activity(), audio::Activity::Recording);
}

INSTANTIATE_TEST_SUITE_P(
    Sounds, RecorderLevelNotices,
    ::testing::Values(LevelCase{"OrdinarySound", 0.5, 40, "", 0},
                      LevelCase{"ClippingTone", 1.0, 20,
                                "The input is clipping.\rLower the level or run Optimize...", 0},
                      LevelCase{"QuietTone", 0.02, 35,
                                "The input is very quiet.\rRaise the level or run Optimize...",
                                29}),
    [](const ::testing::TestParamInfo<LevelCase>& info) { return std::string(info.param.name); });

// Faint sound at the default level 10, which every backend applies as a gain
// of 0.1 before the watch sees it: sound a person hears is never called
// silence, whatever the silence limits, and a quiet passage of a recording
// with loud parts is not called quiet. Recorded at 8000 Hz mono, which the
// watch judges alike, so that twenty minutes pass quickly.
struct FaintCase {
    const char* name;
    std::function<audio::SignalSpec(const std::string& folder)> signal;
    double seconds;
    std::vector<QString> notices;
};

void PrintTo(const FaintCase& c, std::ostream* out) { *out << c.name; }

double fromDb(double dbfs) { return std::pow(10.0, dbfs / 20); }

audio::SignalSpec Sine(double amplitude) {
    audio::SignalSpec spec;
    spec.kind = audio::SignalSpec::Kind::Sine;
    spec.frequencyLeft = spec.frequencyRight = 1000;
    spec.amplitudeLeft = spec.amplitudeRight = amplitude;
    return spec;
}

const QString VeryQuiet =
    QStringLiteral("The input is very quiet.\rRaise the level or run Optimize...");

class RecorderFaintSound : public RecorderTest, public ::testing::WithParamInterface<FaintCase> {};

TEST_P(RecorderFaintSound, IsNeverSilence) {
    const FaintCase& c = GetParam();
    test::TempFolder folder;
    SetSignal(card, c.signal(folder.path()));
    RecordingSetup setup = recorder.setup();
    setup.level = 10;
    setup.quality = 0;
    setup.stereo = false;
    setup.watch.longSilenceSeconds = 30;
    setup.watch.silenceStopSeconds = 30;
    recorder.setSetup(setup);
    recorder.pipeline().waitForRoom = true;  // the test pumps faster than real time
    recorder.toggle();
    record(c.seconds);
    EXPECT_EQ(notices, c.notices);
    EXPECT_EQ(recorder.state(), RecorderState::Recording);
    EXPECT_TRUE(offers.empty());
    stopRecording();
    ASSERT_EQ(offers.size(), 1u);
    const test::DecodedMp3 mp3 = test::decodeMp3File(offers[0].toStdString());
    ASSERT_TRUE(mp3.ok);
    EXPECT_NEAR(mp3.seconds(), c.seconds, 0.5);
}

INSTANTIATE_TEST_SUITE_P(
    AtTheDefaultLevel, RecorderFaintSound,
    ::testing::Values(
        FaintCase{
            "Tone38dBFS", [](const std::string&) { return Sine(fromDb(-38)); }, 90, {VeryQuiet}},
        // Uniform noise whose peaks, not its average, are at -50 dBFS.
        FaintCase{"Room50dBFS",
                  [](const std::string&) {
                      audio::SignalSpec spec = Sine(fromDb(-50));
                      spec.kind = audio::SignalSpec::Kind::Noise;
                      return spec;
                  },
                  35,
                  {VeryQuiet}},
        FaintCase{"Tone50dBFSFor20Minutes",
                  [](const std::string&) { return Sine(fromDb(-50)); },
                  20 * 60,
                  {VeryQuiet}},
        // 20 s of music, 40 s of it at -40 dBFS, 20 s loud again.
        FaintCase{"QuietPassageInLoudMusic",
                  [](const std::string& folder) {
                      std::vector<std::int16_t> samples(8000 * 80);
                      for (std::size_t i = 0; i < samples.size(); ++i) {
                          const double loudness =
                              i >= 8000 * 20 && i < 8000 * 60 ? fromDb(-40) : 0.5;
                          samples[i] = static_cast<std::int16_t>(
                              32767 * loudness * std::sin(double(i) * 2 * M_PI * 440 / 8000));
                      }
                      audio::SignalSpec spec;
                      spec.kind = audio::SignalSpec::Kind::WavFile;
                      spec.wavPath = folder + "/music.wav";
                      EXPECT_TRUE(test::writeWav16(spec.wavPath, samples, 8000, 1));
                      return spec;
                  },
                  80,
                  {}}),
    [](const ::testing::TestParamInfo<FaintCase>& info) { return std::string(info.param.name); });

// Silence from the start: the wrong-input notice after 5 s (its link opens
// the settings), the long-silence one after the minutes set, and at the stop
// limit the recording stops and is offered with its silent tail.
TEST_F(RecorderTest, SilenceIsToldAndStopsAtTheLimit) {
    RecordingSetup setup = recorder.setup();
    setup.watch.longSilenceSeconds = 60;
    setup.watch.silenceStopSeconds = 120;
    recorder.setSetup(setup);
    audio::SignalSpec silence;
    silence.kind = audio::SignalSpec::Kind::Silence;
    SetSignal(card, silence);
    recorder.pipeline().waitForRoom = true;  // the test pumps faster than real time
    recorder.toggle();

    record(4.5);
    EXPECT_TRUE(notices.empty());
    record(1);
    const QString wrongInput = QStringLiteral("Nothing is coming in from %1.")
                                   .arg(QString::fromStdString(setup.inputName));
    EXPECT_EQ(notices, std::vector<QString>{wrongInput});
    EXPECT_EQ(links, std::vector<QString>{SettingsLink});
    record(60);
    const QString minute =
        QStringLiteral("Only silence for 1 minute.\rThe recording is 1:00 long.");
    EXPECT_EQ(notices, (std::vector<QString>{wrongInput, minute}));
    record(54);
    EXPECT_EQ(recorder.state(), RecorderState::Recording);
    EXPECT_TRUE(offers.empty());
    record(5);

    ASSERT_TRUE(RunUntil([&] { return !offers.empty(); }));
    ASSERT_EQ(offers.size(), 1u);
    EXPECT_EQ(notices,
              (std::vector<QString>{wrongInput, minute,
                                    QStringLiteral("Only silence for 2 minutes: recording "
                                                   "stopped.\rThe silence is kept in the file.")}));
    EXPECT_EQ(recorder.state(), RecorderState::Saving);
    const test::DecodedMp3 mp3 = test::decodeMp3File(offers[0].toStdString());
    ASSERT_TRUE(mp3.ok);
    // All the silence is kept; the stop comes as soon as the recorder hears of
    // it, a few of the test's blocks later.
    const double seconds = double(mp3.frames()) / 44100;
    EXPECT_GT(seconds, 119.9);
    EXPECT_LT(seconds, 121.5);
}

// Sound that stops: after 3 s of a tone, only silence. No wrong-input
// notice; the long-silence one once the minute set has passed.
TEST_F(RecorderTest, SoundThatStopsIsToldOnlyAsLongSilence) {
    RecordingSetup setup = recorder.setup();
    setup.watch.longSilenceSeconds = 60;
    recorder.setSetup(setup);
    test::TempFolder folder;
    const std::string wav = folder.file("stops.wav");
    std::vector<std::int16_t> samples(44100 * 70, 0);
    for (std::size_t i = 0; i < 44100 * 3; ++i)
        samples[i] = static_cast<std::int16_t>(12000 * std::sin(i * 2 * M_PI * 440 / 44100));
    ASSERT_TRUE(test::writeWav16(wav, samples, 44100, 1));
    audio::SignalSpec signal;
    signal.kind = audio::SignalSpec::Kind::WavFile;
    signal.wavPath = wav;
    SetSignal(card, signal);
    recorder.pipeline().waitForRoom = true;
    recorder.toggle();

    record(62.5);
    EXPECT_TRUE(notices.empty());
    record(1);
    EXPECT_EQ(notices, std::vector<QString>{QStringLiteral(
                           "Only silence for 1 minute.\rThe recording is 1:03 long.")});
    EXPECT_EQ(recorder.state(), RecorderState::Recording);
}

}  // namespace
}  // namespace vantrel::recording

VANTREL_GTEST_QT_MAIN
