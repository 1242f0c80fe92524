/*
 * Checks where settings, recordings in progress and program data go. First chooseFolders is
 * compared with a table of made-up facts, then the probes and the making of private folders run on
 * a scratch tree. The fixture joins these parts: it points the environment and the executable
 * folder at a small installation inside a scratch folder, so that calls without a path, such as
 * settingsFilePath and tempFolder, resolve there. Its tests then write, read back and clear files,
 * and check folder modes.
 */
#include "files/Folders.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <optional>

#include "files/AppFolder.h"
#include "files/LeftoverRecordings.h"
#include "settings/Settings.h"
#include "support/FileFixtures.h"
#include "support/ScopedEnv.h"

namespace fs = std::filesystem;
using namespace vantrel::files;
using namespace vantrel::settings;
using vantrel::test::readFileText;
using vantrel::test::ScopedEnv;
using Scratch = vantrel::test::TempFolder;
using vantrel::test::writeFileText;

namespace {

// EXPECT rather than ASSERT, because ASSERT returns without a value and does not compile here.
// After a failed stat the zeroed struct gives mode 0, which matches none of the expected modes.
mode_t modeOf(const fs::path& path) {
    struct stat st {};
    EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
    // Drops the file type bits, so a folder compares as plain 0700.
    return st.st_mode & 07777;
}

TEST(ChooseFolders, ByInstallKindOverrideAndXdgVariables) {
    struct Case {
        const char* what;
        FolderFacts facts;
        Folders want;
    };
    // Keeps each row short; the two flags are the system layout and whether the executable's
    // folder can be written, in that order.
    const auto facts = [](const char* override, const char* exe, bool system, bool writable,
                          const char* config, const char* state, const char* home) {
        return FolderFacts{override, exe, system, writable, config, state, home};
    };
    // Settings and data end in a slash and temp does not, however the inputs are written. With exe
    // "/usr/local/bin" and state "/x/state/", data becomes "/usr/local/share/vantrel/" and temp
    // "/x/state/vantrel/tmp". The last value, perUser, is true where settings and temp leave the
    // application folder for the user's own; data under share alone does not make it true.
    const Case cases[] = {
        {"writable folder install keeps everything beside the executable",
         facts("", "/home/u/.local/opt/vantrel/", false, true, "", "", "/home/u"),
         {"/home/u/.local/opt/vantrel/", "/home/u/.local/opt/vantrel/tmp",
          "/home/u/.local/opt/vantrel/", false}},
        {"folder install the user cannot write: the XDG defaults",
         facts("", "/opt/vantrel/", false, false, "", "", "/home/u"),
         {"/home/u/.config/vantrel/", "/home/u/.local/state/vantrel/tmp", "/opt/vantrel/", true}},
        {"system layout, even where root can write it",
         facts("", "/usr/bin/", true, true, "", "", "/root"),
         {"/root/.config/vantrel/", "/root/.local/state/vantrel/tmp", "/usr/share/vantrel/", true}},
        {"system layout with both XDG variables set",
         facts("", "/usr/local/bin", true, false, "/x/conf", "/x/state/", "/home/u"),
         {"/x/conf/vantrel/", "/x/state/vantrel/tmp", "/usr/local/share/vantrel/", true}},
        {"relative XDG values are ignored",
         facts("", "/usr/bin/", true, false, "conf", "state", "/home/u"),
         {"/home/u/.config/vantrel/", "/home/u/.local/state/vantrel/tmp", "/usr/share/vantrel/",
          true}},
        {"no home, no XDG variables: the application folder as before",
         facts("", "/usr/bin/", true, false, "", "", ""),
         {"/usr/bin/", "/usr/bin/tmp", "/usr/share/vantrel/", false}},
        {"no home, but both XDG variables",
         facts("", "/usr/bin/", true, false, "/c", "/s", ""),
         {"/c/vantrel/", "/s/vantrel/tmp", "/usr/share/vantrel/", true}},
        {"VANTREL_APP_DIR overrides a system layout",
         facts("/tmp/app", "/usr/bin/", true, false, "/x/conf", "/x/state", "/home/u"),
         {"/tmp/app/", "/tmp/app/tmp", "/tmp/app/", false}},
        {"VANTREL_APP_DIR overrides a read-only folder install",
         facts("/tmp/app/", "/opt/vantrel/", false, false, "", "", "/home/u"),
         {"/tmp/app/", "/tmp/app/tmp", "/tmp/app/", false}},
    };
    for (const Case& c : cases) {
        const Folders got = chooseFolders(c.facts);
        EXPECT_EQ(got.settings, c.want.settings) << c.what;
        EXPECT_EQ(got.temp, c.want.temp) << c.what;
        EXPECT_EQ(got.data, c.want.data) << c.what;
        EXPECT_EQ(got.perUser, c.want.perUser) << c.what;
    }
}

TEST(FolderProbes, LayoutAndWritability) {
    Scratch root;
    const fs::path r = root.path();
    fs::create_directories(r / "usr/bin");
    fs::create_directories(r / "usr/share/vantrel/help");
    fs::create_directories(r / "local/bin");  // no share/vantrel beside it
    fs::create_directories(r / "opt/vantrel/help");
    writeFileText(r / "file", "x");

    EXPECT_TRUE(isSystemLayout((r / "usr/bin/").string()));
    EXPECT_TRUE(isSystemLayout((r / "usr/bin").string()));
    // A folder called bin is not enough: what counts is share/vantrel next to it.
    EXPECT_FALSE(isSystemLayout((r / "local/bin/").string()));
    EXPECT_FALSE(isSystemLayout((r / "opt/vantrel/").string()));
    EXPECT_FALSE(isSystemLayout((r / "usr/share/vantrel/help/").string()));

    EXPECT_TRUE(isWritableFolder((r / "opt/vantrel/").string()));
    EXPECT_FALSE(isWritableFolder((r / "file/below/").string()));  // ENOTDIR
    // The parent can be written, yet a folder that does not exist is not reported as writable.
    EXPECT_FALSE(isWritableFolder((r / "missing/").string()));
}

TEST(MakePrivateFolders, NewFoldersAreTheOwnersOnly) {
    Scratch root;
    const fs::path r = root.path();
    fs::create_directories(r / "open");
    // Set explicitly because the umask may have narrowed the mode at creation; 0755 also differs
    // from 0700, so a changed existing folder would show.
    chmod((r / "open").c_str(), 0755);

    EXPECT_TRUE(makePrivateFolders((r / "open/a/b/").string()));
    EXPECT_EQ(modeOf(r / "open"), 0755u);  // existing folders stay as they are
    EXPECT_EQ(modeOf(r / "open/a"), 0700u);
    EXPECT_EQ(modeOf(r / "open/a/b"), 0700u);
    // Repeating the call on existing folders succeeds, with or without the final slash.
    EXPECT_TRUE(makePrivateFolders((r / "open/a/b").string()));

    writeFileText(r / "file", "x");
    // Something already has this name, but it is a file, so success would be wrong.
    EXPECT_FALSE(makePrivateFolders((r / "file").string()));
    EXPECT_FALSE(makePrivateFolders((r / "file/sub").string()));
}

// The program installed in a system layout: settings and recordings in
// progress go to the user's folders, and nothing beside the executable.
class SystemInstallTest : public testing::Test {
protected:
    // Runs after the members are built, so the environment is already in place. The config folder
    // is not created here: the tests check who makes it and with which mode.
    void SetUp() override {
        fs::create_directories(root_ / "usr/bin");
        fs::create_directories(root_ / "usr/share/vantrel/help");
        fs::create_directories(root_ / "home");
        setExecutableFolder((root_ / "usr/bin").string());
    }
    // The executable folder is set through a free function and outlives the fixture, so it is set
    // again before the scratch tree goes.
    void TearDown() override { setExecutableFolder(""); }

    // The order of these members matters: root_ is taken from folder_, and the variables below are
    // built from root_.
    Scratch folder_;
    fs::path root_ = folder_.path();
    ScopedEnv appDir_{"VANTREL_APP_DIR", std::nullopt};
    ScopedEnv home_{"HOME", (root_ / "home").string()};
    ScopedEnv config_{"XDG_CONFIG_HOME", (root_ / "config").string()};
    ScopedEnv state_{"XDG_STATE_HOME", std::nullopt};
};

TEST_F(SystemInstallTest, SettingsFileInTheConfigFolderIsReadBack) {
    // Asking for the path also creates the folders leading to it, which is why their modes can be
    // checked before anything is written.
    const std::string path = settingsFilePath();
    EXPECT_EQ(path, (root_ / "config/vantrel/vantrel.ini").string());
    EXPECT_EQ(modeOf(root_ / "config"), 0700u);
    EXPECT_EQ(modeOf(root_ / "config/vantrel"), 0700u);

    RecorderSettings written;
    written.inputPlace = 2;
    written.quality = 5;
    written.level = 77;
    written.vbr = true;
    ASSERT_TRUE(writeSettings(path, written, nullptr));
    // A second write to the same file; the values read below show that it adds the folder and
    // keeps the settings written before.
    ASSERT_TRUE(writeLastDir(settingsFilePath(), "/home/u/Music/", nullptr));
    const RecorderSettings read = readSettings(settingsFilePath());
    EXPECT_EQ(read.inputPlace, 2);
    EXPECT_EQ(read.quality, 5);
    EXPECT_EQ(read.level, 77);
    EXPECT_TRUE(read.vbr);
    EXPECT_EQ(read.lastDir, "/home/u/Music/");
    EXPECT_TRUE(fs::is_empty(root_ / "usr/bin"));
}

TEST_F(SystemInstallTest, TemporaryFolderInTheStateFolderOffersLeftoversThenIsEmptied) {
    const fs::path temp = root_ / "home/.local/state/vantrel/tmp";
    EXPECT_EQ(tempFolder(), temp.string());
    // Creates the missing folders from .local down, each for the owner only. It has to come before
    // the leftover is written, both because the folder must exist and because a later call would
    // delete the file.
    prepareTempFolder();
    for (const char* folder :
         {".local", ".local/state", ".local/state/vantrel", ".local/state/vantrel/tmp"})
        EXPECT_EQ(modeOf(root_ / "home" / folder), 0700u) << folder;

    // A run killed while recording left this behind.
    writeFileText(temp / "tmpfile1.mp3", "frames");
    // Leftovers must be looked for before the next prepareTempFolder, which empties the folder.
    EXPECT_EQ(findLeftoverRecordings(tempFolder()),
              std::vector<std::string>{(temp / "tmpfile1.mp3").string()});
    prepareTempFolder();
    EXPECT_TRUE(fs::is_empty(temp));
    EXPECT_EQ(modeOf(temp), 0700u);
    EXPECT_TRUE(fs::is_empty(root_ / "usr/bin"));
    // The application folder is still the executable's.
    EXPECT_EQ(appFolder(), (root_ / "usr/bin/").string());
}

TEST_F(SystemInstallTest, FolderInstallTheUserCannotWriteUsesTheUsersFolders) {
    // Root may write anywhere, so the folder is made unwritable by a file
    // standing where one of its parents should be.
    writeFileText(root_ / "opt", "not a folder");
    // Its parent is a file, so the path cannot exist and the probe fails even for root.
    setExecutableFolder((root_ / "opt/vantrel").string());
    EXPECT_EQ(settingsFilePath(), (root_ / "config/vantrel/vantrel.ini").string());
    EXPECT_EQ(tempFolder(), (root_ / "home/.local/state/vantrel/tmp").string());
    // Only settings and temp move to the user's folders; data is still expected beside the
    // executable.
    EXPECT_EQ(currentFolders().data, (root_ / "opt/vantrel/").string());
}

TEST_F(SystemInstallTest, WritableFolderInstallKeepsTodaysPlaces) {
    const fs::path app = root_ / "opt/vantrel";
    fs::create_directories(app);
    // Replaces the folder given in SetUp. There is no opt/share/vantrel, so this counts as a
    // folder install, and being writable it keeps its files beside the executable.
    setExecutableFolder(app.string());
    EXPECT_EQ(settingsFilePath(), (app / "vantrel.ini").string());
    EXPECT_EQ(tempFolder(), (app / "tmp").string());
    prepareTempFolder();
    EXPECT_TRUE(fs::is_directory(app / "tmp"));
    // XDG_CONFIG_HOME is set for this test too, but a writable folder install neither uses nor
    // creates the user's folders.
    EXPECT_FALSE(fs::exists(root_ / "config"));
    EXPECT_FALSE(fs::exists(root_ / "home/.local"));
}

}  // namespace
