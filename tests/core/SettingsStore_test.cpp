// The settings owner without any window: the recorder's setup at start-up
// from the settings file and the inputs listed, and what Apply and the save
// window's folder write back.

#include "settings/SettingsStore.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>

#include "audio/SimulatedSoundCard.h"
#include "recording/Recorder.h"
#include "settings/Settings.h"
#include "support/FileFixtures.h"

// Follows the recorder's settings from the file to the recorder and back, each test working on its
// own temporary folder. The first table calls startupSetup directly with a fixed list of inputs,
// and the next test sends a whole file through SettingsStore into a recorder on a simulated card.
// The remaining tests write through the store with apply or rememberSaveDir, then read the file
// again or check the error text. This printer stands outside the namespaces because GoogleTest
// finds it by argument-dependent lookup, and QString is a global type.
inline void PrintTo(const QString& text, std::ostream* out) { *out << text.toStdString(); }

namespace vantrel::settings {
namespace {

using audio::Input;
using audio::InputType;

// The default expected below is the monitor at place 2, neither the first entry nor the one marked
// true, so code that merely took either of those would fail the cases.
const std::vector<Input> Listed{
    {0, "Microphone", "alsa_input.mic", InputType::Microphone, true},
    {1, "Line In", "alsa_input.line", InputType::Line, false},
    {2, "Monitor of Speakers", "speakers.monitor", InputType::WhatYouHear, false}};

// The input fields describe the input the setup keeps, even when it is missing; its place is then
// -1. An empty standInId means that nothing stands in.
struct StartCase {
    const char* what;
    std::optional<std::string> file;  // nullopt: no settings file
    bool inputsListed;                // else the device lists none
    std::string inputId;
    std::string inputName;
    int inputPlace;
    std::string standInId;
    QString notice;
};

// Without this GoogleTest would show the parameter as raw bytes. It has to be in the same
// namespace as StartCase to be found.
void PrintTo(const StartCase& c, std::ostream* out) { *out << c.what; }

class StartupSetupTest : public testing::TestWithParam<StartCase> {};

TEST_P(StartupSetupTest, InputByIdentityElsePlaceElseDefault) {
    const StartCase& c = GetParam();
    test::TempFolder folder;
    const std::string path = folder.file("vantrel.ini");
    // With nullopt nothing is written, so the path names a file that does not exist in the new
    // folder.
    if (c.file) test::writeFileText(path, *c.file);
    const StartupSetup got =
        startupSetup(settings::readSettings(path), c.inputsListed ? Listed : std::vector<Input>{});
    EXPECT_EQ(got.setup.inputId, c.inputId);
    EXPECT_EQ(got.setup.inputName, c.inputName);
    EXPECT_EQ(got.setup.inputPlace, c.inputPlace);
    EXPECT_EQ(got.standInId, c.standInId);
    if (!c.standInId.empty()) {
        EXPECT_EQ(got.standInName, "Monitor of Speakers");
    }
    // Cases that expect no notice give {}, a null QString, which compares equal to an empty one.
    EXPECT_EQ(got.notice, c.notice);
}

// The two sentences of a notice are separated by a bare \r, which the comparison includes.
const QString MissingUsbMic = QStringLiteral(
    "The input USB Mic is missing.\rUntil it is back, Monitor of Speakers is recorded instead.");

// Identity wins over place: in the first case Channel=0 points at the microphone, but
// alsa_input.line is found at place 1, and "Line In" replaces the old title. Place counts only
// when the file names no input: usb.mic with Channel=1 is reported missing with place -1 instead
// of becoming the input at place 1.
INSTANTIATE_TEST_SUITE_P(
    Files, StartupSetupTest,
    testing::Values(
        StartCase{"by identity wherever it is now, named as listed now",
                  "[Recorder]\nChannel=0\nChannelName=alsa_input.line\nChannelTitle=Old name\n",
                  true,
                  "alsa_input.line",
                  "Line In",
                  1,
                  "",
                  {}},
        StartCase{"gone: the default stands in, and the file's name for it is told",
                  "[Recorder]\nChannel=1\nChannelName=usb.mic\nChannelTitle=USB Mic\n", true,
                  "usb.mic", "USB Mic", -1, "speakers.monitor", MissingUsbMic},
        StartCase{"gone without a name in the file: named by its identity",
                  "[Recorder]\nChannelName=usb.mic\n", true, "usb.mic", "usb.mic", -1,
                  "speakers.monitor",
                  QStringLiteral("The input usb.mic is missing.\rUntil it is back, Monitor of "
                                 "Speakers is recorded instead.")},
        StartCase{"gone with nothing listed: nothing stands in",
                  "[Recorder]\nChannelName=usb.mic\nChannelTitle=USB Mic\n", false, "usb.mic",
                  "USB Mic", -1, "",
                  QStringLiteral(
                      "The input USB Mic is missing.\rNothing can be recorded until it is back.")},
        StartCase{"by place in a file that names none",
                  "[Recorder]\nChannel=1\n",
                  true,
                  "alsa_input.line",
                  "Line In",
                  1,
                  "",
                  {}},
        StartCase{"a place past the list: the default",
                  "[Recorder]\nChannel=7\n",
                  true,
                  "speakers.monitor",
                  "Monitor of Speakers",
                  2,
                  "",
                  {}},
        StartCase{"no file: the default",
                  std::nullopt,
                  true,
                  "speakers.monitor",
                  "Monitor of Speakers",
                  2,
                  "",
                  {}},
        StartCase{"no file and nothing listed: no input", std::nullopt, false, "", "", -1, "", {}}),
    [](const testing::TestParamInfo<StartCase>& info) {
        // Test names may hold only letters, digits and underscores and must be unique, so the
        // index is used and the descriptive text is left to PrintTo.
        return "case" + std::to_string(info.index);
    });

// What only the file sets goes to the recorder with the rest; the input
// missing at start records through its stand-in.
TEST(SettingsStore, StartsTheRecorderWithTheWholeSetup) {
    test::TempFolder folder;
    const std::string path = folder.file("vantrel.ini");
    test::writeFileText(path,
                        "[Recorder]\nChannelName=usb.mic\nChannelTitle=USB Mic\nQuality=3\n"
                        "Volume=55\nStereo=0\nVBR=1\nSilenceNotice=2\nSilenceStop=5\n"
                        "TrayMeter=off\n");
    // Declared before the recorder that is built on it, so that it is destroyed after it.
    audio::SimulatedSoundCard card;
    recording::Recorder recorder(card);
    ASSERT_TRUE(recorder.open());
    const SettingsStore store(path);
    const QString notice = store.startRecorder(recorder);
    // Only the first sentence is compared, since the second depends on which inputs the simulated
    // card lists.
    EXPECT_TRUE(notice.startsWith(QStringLiteral("The input USB Mic is missing.\r")));

    const recording::RecordingSetup& setup = recorder.setup();
    EXPECT_EQ(setup.inputId, "usb.mic");
    EXPECT_EQ(setup.inputName, "USB Mic");
    EXPECT_EQ(setup.quality, 3);
    EXPECT_EQ(setup.level, 55);
    EXPECT_FALSE(setup.stereo);
    EXPECT_TRUE(setup.vbr);
    // The file counts in minutes and the setup in seconds: 2 becomes 120 and 5 becomes 300.
    EXPECT_EQ(setup.watch.longSilenceSeconds, 120.0);
    EXPECT_EQ(setup.watch.silenceStopSeconds, 300.0);
    EXPECT_EQ(setup.trayMeter, recording::TrayMeter::Off);
}

struct ApplyCase {
    const char* what;
    std::string inputId;  // as the window hands it back
    int inputPlace;       // -1: listed as missing, or none chosen
    int storedPlace;      // Channel as written
};

void PrintTo(const ApplyCase& c, std::ostream* out) { *out << c.what; }

class ApplyTest : public testing::TestWithParam<ApplyCase> {};

// Channel is the place in the list; an input listed as missing has none and
// keeps the one the file gave it, so that a file read by place still finds it.
TEST_P(ApplyTest, WritesThePlaceTheFileKnows) {
    const ApplyCase& c = GetParam();
    test::TempFolder folder;
    const std::string path = folder.file("vantrel.ini");
    // Gives the store a known input at place 1 and a folder that apply must not lose.
    test::writeFileText(path, "[Recorder]\nChannel=1\nChannelName=usb.mic\nLastDir=/music/\n");
    SettingsStore store(path);
    // Set on the store and not in the setup, yet the one apply below must write it as well.
    store.setHideWizardWelcome(true);
    recording::RecordingSetup setup;
    setup.inputId = c.inputId;
    setup.inputName = "Name";
    setup.inputPlace = c.inputPlace;
    setup.quality = 4;
    QString error;
    ASSERT_TRUE(store.apply(setup, &error)) << error.toStdString();

    const settings::RecorderSettings stored = settings::readSettings(path);
    EXPECT_EQ(stored.inputPlace, c.storedPlace);
    EXPECT_EQ(stored.inputId, c.inputId);
    EXPECT_EQ(stored.quality, 4);
    EXPECT_TRUE(stored.hideWizardWelcome);
    EXPECT_EQ(stored.lastDir, "/music/");
}

// Place -1 is replaced only when the identity matches the file's: usb.mic gets its 1 back, while
// other.mic stays at -1 rather than inheriting a place that belonged to another input.
INSTANTIATE_TEST_SUITE_P(
    Choices, ApplyTest,
    testing::Values(ApplyCase{"listed: its place now", "alsa_input.line", 0, 0},
                    ApplyCase{"the file's input, missing: the file's place", "usb.mic", -1, 1},
                    ApplyCase{"another input, missing: no place", "other.mic", -1, -1},
                    ApplyCase{"none chosen: no place", "", -1, -1}),
    [](const testing::TestParamInfo<ApplyCase>& info) {
        return "case" + std::to_string(info.index);
    });

// Once applied, the input written is the one whose place a later Apply keeps.
TEST(SettingsStore, ApplyRemembersWhatItWrote) {
    test::TempFolder folder;
    const std::string path = folder.file("vantrel.ini");
    SettingsStore store(path);
    recording::RecordingSetup setup;
    setup.inputId = "alsa_input.line";
    setup.inputPlace = 3;
    ASSERT_TRUE(store.apply(setup, nullptr));
    // The same input, now as if missing. No file existed when the store was made, so the 3
    // expected below can only come from the first apply.
    setup.inputPlace = -1;
    ASSERT_TRUE(store.apply(setup, nullptr));
    EXPECT_EQ(settings::readSettings(path).inputPlace, 3);
}

// A settings file that cannot be written (its folder is a file) is said to
// be so; the save folder is still remembered while the program runs.
TEST(SettingsStore, UnwritableFileIsToldAndTheFolderKept) {
    test::TempFolder folder;
    const std::string notFolder = folder.file("plain");
    test::writeFileText(notFolder, "x");
    // A path below a plain file cannot be opened whatever the user's rights, so the failure does
    // not depend on permissions.
    const std::string path = notFolder + "/vantrel.ini";
    SettingsStore store(path);
    const QString unable = QStringLiteral("Unable to write to ") + QString::fromStdString(path);

    QString error;
    EXPECT_FALSE(store.apply(recording::RecordingSetup{}, &error));
    EXPECT_EQ(error, unable);

    // Cleared so that the next check cannot pass on text left by apply.
    error.clear();
    EXPECT_FALSE(store.rememberSaveDir(QStringLiteral("/music/"), &error));
    EXPECT_EQ(error, unable);
    EXPECT_EQ(store.lastSaveDir(), QStringLiteral("/music/"));
}

TEST(SettingsStore, SaveFolderWrittenAndReadBack) {
    test::TempFolder folder;
    const std::string path = folder.file("vantrel.ini");
    {
        // The inner scope ends this store before the file is examined, so what is read back owes
        // nothing to its memory.
        SettingsStore store(path);
        EXPECT_TRUE(store.lastSaveDir().isEmpty());
        EXPECT_TRUE(store.rememberSaveDir(QStringLiteral("/home/u/Musik/"), nullptr));
    }
    // The exact text shows that remembering a folder writes that one key and no defaults for the
    // other settings.
    EXPECT_EQ(test::readFileText(path), "[Recorder]\nLastDir=/home/u/Musik/\n");
    EXPECT_EQ(SettingsStore(path).lastSaveDir(), QStringLiteral("/home/u/Musik/"));
}

}  // namespace
}  // namespace vantrel::settings
