// The recorder without any window: its states and what it tells, through
// the simulated card.

#include "recording/Recorder.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>
#include <thread>
#include <vector>

#include "app/AppFolder.h"
#include "audio/SimulatedSoundCard.h"
#include "recording/LevelIcon.h"
#include "support/GtestQtMain.h"
#include "support/Mp3Decode.h"
#include "support/Mp3Encode.h"

inline void PrintTo(const QString& text, std::ostream* out) { *out << text.toStdString(); }

namespace vantrel::recording {
namespace {

namespace fs = std::filesystem;

audio::SimulatedOptions toneCard() {
    audio::SimulatedOptions options;
    for (audio::SimulatedInput& input : options.inputs) {
        input.signal.kind = audio::SignalSpec::Kind::Sine;
        input.signal.frequencyLeft = input.signal.frequencyRight = 1000;
        input.signal.amplitudeLeft = input.signal.amplitudeRight = 0.5;
    }
    options.pace = audio::SimulatedOptions::Pace::Manual;
    return options;
}

void writeFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

class RecorderTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::remove_all(app::tempFolder());
        app::prepareTempFolder();
        ASSERT_TRUE(recorder.open());
        RecordingSetup setup;
        setup.inputId = recorder.inputs().at(0).id;
        setup.inputName = recorder.inputs().at(0).name;
        setup.level = 100;
        recorder.setSetup(setup);
        QObject::connect(&recorder, &Recorder::stateChanged,
                         [this](RecorderState state) { states.push_back(state); });
        QObject::connect(&recorder, &Recorder::offerRecording,
                         [this](const QString& path) { offers.push_back(path); });
        QObject::connect(&recorder, &Recorder::failed,
                         [this](const QString& text) { failures.push_back(text); });
        QObject::connect(&recorder, &Recorder::notice,
                         [this](const QString& text, const QString&) { notices.push_back(text); });
    }

    audio::SimulatedSoundCard card{toneCard()};
    Recorder recorder{card};
    std::vector<RecorderState> states;
    std::vector<QString> offers;
    std::vector<QString> failures;
    std::vector<QString> notices;
};

TEST_F(RecorderTest, CommandsWalkThroughTheStates) {
    recorder.toggle();
    card.pump(20);
    recorder.togglePause();
    recorder.togglePause();
    card.pump(20);
    recorder.toggle();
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
    const test::DecodedMp3 mp3 = test::DecodeMp3File(offers[0].toStdString());
    ASSERT_TRUE(mp3.ok);
    EXPECT_GT(mp3.seconds(), 0.0);
}

TEST_F(RecorderTest, StartRefusals) {
    RecordingSetup none = recorder.setup();
    none.inputId.clear();
    recorder.setSetup(none);
    recorder.toggle();
    RecordingSetup gone = recorder.setup();
    gone.inputId = "no such input";
    recorder.setSetup(gone);
    recorder.toggle();
    EXPECT_EQ(failures, (std::vector<QString>{QStringLiteral("Recording Channel not specified."),
                                              QStringLiteral("Unable to start recording.")}));
    EXPECT_TRUE(states.empty());
    EXPECT_EQ(recorder.iconIndex(), IconIdle);
    // While the device is lent out nothing starts either.
    RecordingSetup first;
    first.inputId = recorder.inputs().at(0).id;
    recorder.setSetup(first);
    std::unique_ptr<LevelProbe> probe = recorder.lendDevice();
    ASSERT_TRUE(probe);
    EXPECT_TRUE(recorder.deviceLent());
    EXPECT_FALSE(recorder.lendDevice());  // one probe at a time
    recorder.toggle();
    EXPECT_EQ(card.activity(), audio::Activity::Stopped);
    EXPECT_TRUE(recorder.takeDeviceBack(std::move(probe)));
    EXPECT_FALSE(recorder.deviceLent());
    EXPECT_TRUE(card.isOpen());
}

// The final write fails: the recorder is Saving before it says so, so that a
// click while the error shows cannot start a recording in its place.
TEST_F(RecorderTest, FinalWriteErrorComesWhileSaving) {
    // The stop's own writes (on this thread, after the writer is done) fail.
    const std::thread::id stopper = std::this_thread::get_id();
    const DiskCalls system = DiskCalls::system();
    recorder.pipeline().disk.write = [&](int fd, const void* data, std::size_t size,
                                         long at) -> long {
        if (std::this_thread::get_id() != stopper) return system.write(fd, data, size, at);
        errno = ENOSPC;
        return -1;
    };
    recorder.toggle();
    card.pump(100);
    const QString first = QString::fromStdString(recorder.pipeline().recordFileName());
    RecorderState stateWhenTold = RecorderState::Idle;
    QObject::connect(&recorder, &Recorder::failed, [&] {
        stateWhenTold = recorder.state();
        recorder.toggle();
    });
    recorder.toggle();

    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(stateWhenTold, RecorderState::Saving);
    EXPECT_EQ(offers, std::vector<QString>{first});
    EXPECT_EQ(recorder.offeredFile(), first);
    EXPECT_FALSE(recorder.pipeline().hasRecording());
    EXPECT_EQ(card.activity(), audio::Activity::Stopped);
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

// Leftovers of a killed run are offered one after the other; the folder is
// emptied only once the last one is dealt with.
TEST_F(RecorderTest, LeftoversAreOfferedInTurn) {
    const std::string tmp = app::tempFolder();
    encoder::Mp3Settings settings;
    const auto mp3 = test::EncodeMp3(settings, test::MakeNoise(0.3, 2, 44100)).mp3;
    writeFile(tmp + "/tmpfile1.mp3", mp3);
    writeFile(tmp + "/tmpfile2.mp3", {});
    writeFile(tmp + "/tmpfile3.mp3", mp3);
    writeFile(tmp + "/other", {1, 2, 3});

    recorder.offerLeftovers(tmp);
    ASSERT_EQ(offers.size(), 1u);
    EXPECT_TRUE(offers[0].endsWith(QStringLiteral("tmpfile1.mp3")));
    EXPECT_EQ(recorder.state(), RecorderState::Saving);
    recorder.toggle();  // nothing starts meanwhile
    EXPECT_FALSE(recorder.pipeline().hasRecording());
    fs::remove(offers[0].toStdString());  // saved elsewhere
    recorder.saveFinished();
    ASSERT_EQ(offers.size(), 2u);
    EXPECT_TRUE(offers[1].endsWith(QStringLiteral("tmpfile3.mp3")));
    EXPECT_TRUE(fs::exists(offers[1].toStdString()));
    EXPECT_TRUE(fs::exists(tmp + "/other"));
    recorder.saveFinished();

    EXPECT_EQ(recorder.state(), RecorderState::Idle);
    EXPECT_TRUE(fs::is_empty(tmp));
    const QString recovered = QStringLiteral(
        "A recording from an earlier run was recovered.\rSave it now or it is lost.");
    EXPECT_EQ(notices,
              (std::vector<QString>{
                  QStringLiteral("A recording from an earlier run held no sound and was removed."),
                  recovered, recovered}));
}

}  // namespace
}  // namespace vantrel::recording

VANTREL_GTEST_QT_MAIN
