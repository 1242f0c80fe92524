/*
 * Checks how the recorder's settings are read from and written to an ini file, with real files in
 * a temporary folder. Reading is tested by parsing a given text and comparing the whole struct.
 * Writing is tested by calling writeSettings or writeLastDir and then looking at the raw text, at
 * what readSettings gets back and at which files are left in the folder. The two writers share one
 * file but own different keys, so several tests run one after the other and check that the entries
 * of both hold.
 */
#include "settings/Settings.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <optional>

#include "support/FileFixtures.h"

using vantrel::settings::readSettings;
using vantrel::settings::RecorderSettings;
using vantrel::settings::writeLastDir;
using vantrel::settings::writeSettings;
using vantrel::test::readFileText;
using vantrel::test::TempFolder;
using vantrel::test::writeFileText;

namespace {

// Starts from the defaults and applies one change, so a case names just the fields that differ.
// The parameter is a plain function pointer, so a lambda passed here must capture nothing.
RecorderSettings with(void (*change)(RecorderSettings&)) {
    RecorderSettings s;
    change(s);
    return s;
}

// Takes the folder as an argument because a lambda without captures, which is what with() accepts,
// could not carry a string computed in the test.
RecorderSettings withLastDir(const std::string& dir) {
    RecorderSettings s;
    s.lastDir = dir;
    return s;
}

// Compares field by field with EXPECT, so one mismatch does not hide the next. A field added to
// RecorderSettings goes unchecked until it is listed here too.
void expectSame(const RecorderSettings& got, const RecorderSettings& want) {
    EXPECT_EQ(got.inputPlace, want.inputPlace);
    EXPECT_EQ(got.inputId, want.inputId);
    EXPECT_EQ(got.inputName, want.inputName);
    EXPECT_EQ(got.quality, want.quality);
    EXPECT_EQ(got.level, want.level);
    EXPECT_EQ(got.stereo, want.stereo);
    EXPECT_EQ(got.vbr, want.vbr);
    EXPECT_EQ(got.hideWizardWelcome, want.hideWizardWelcome);
    EXPECT_EQ(got.lastDir, want.lastDir);
    EXPECT_EQ(got.watch.longSilenceSeconds, want.watch.longSilenceSeconds);
    EXPECT_EQ(got.watch.silenceStopSeconds, want.watch.silenceStopSeconds);
    EXPECT_EQ(got.trayMeter, want.trayMeter);
    EXPECT_EQ(got.shortcut, want.shortcut);
    EXPECT_EQ(got.callLayout, want.callLayout);
}

// The wanted value is the complete struct, so each case also shows that the keys it does not
// mention keep their defaults.
struct ReadCase {
    const char* name;
    std::optional<std::string> file;  // nullopt: no file
    RecorderSettings want;
};

// Two rules apply to bad numbers. An integer outside the range of Quality or Volume is moved to
// the nearest end, so Quality=25 gives 19 and Volume=0 gives 1. Text that is not wholly an
// integer, or does not fit an int, leaves the default in place.
TEST(Settings, ReadingRules) {
    // The limit counts characters, not bytes: 2047 of these 3000 letters stay, while the 2047
    // characters kept of wideDir take 2048 bytes because the last one is two bytes long.
    const std::string longDir(3000, 'd');
    // 2046 ASCII characters and a two-byte one make 2047: the cut keeps it whole.
    const std::string wideDir = std::string(2046, 'a') + "\xC3\xA9" + "bc";
    const ReadCase cases[] = {
        {"missing file", std::nullopt, {}},
        {"Quality above", "[Recorder]\nQuality=25\n", with([](auto& s) { s.quality = 19; })},
        {"Quality below", "[Recorder]\nQuality=-3\n", with([](auto& s) { s.quality = 0; })},
        {"Volume below", "[Recorder]\nVolume=0\n", with([](auto& s) { s.level = 1; })},
        {"Volume above", "[Recorder]\nVolume=250\n", with([](auto& s) { s.level = 100; })},
        {"booleans non-zero", "[Recorder]\nStereo=0\nVBR=2\nHideWiz1=-1\n", with([](auto& s) {
             // Switches are read as integers: 0 is off, and a non-zero number such as 2 or -1 is
             // on.
             s.stereo = false;
             s.vbr = true;
             s.hideWizardWelcome = true;
         })},
        {"Stereo=2", "[Recorder]\nStereo=2\n", {}},
        {"Stereo=abc is the default", "[Recorder]\nStereo=abc\nVBR=abc\n", {}},
        {"VBR=0x1", "[Recorder]\nVBR=0x1\n", with([](auto& s) { s.vbr = true; })},
        {"hexadecimal", "[Recorder]\nQuality=0xA\nChannel=0X1f\n", with([](auto& s) {
             // The prefix and the digits may be in either case: 0xA is 10, and 0X1f is 16 + 15 =
             // 31.
             s.quality = 10;
             s.inputPlace = 31;
         })},
        {"0x alone", "[Recorder]\nQuality=0x\nVBR=0x\n", {}},
        {"not wholly an integer", "[Recorder]\nQuality=5a\nVolume=0x1g\nChannel=\nVBR=1.0\n", {}},
        {"out of int range", "[Recorder]\nChannel=99999999999\n", {}},
        {"sign and blanks", "[Recorder]\nChannel = -2\nVolume=+50\n", with([](auto& s) {
             // Channel is not clamped as Quality is, so -2 comes through unchanged. Blanks around
             // the equals sign are dropped and a leading plus is accepted.
             s.inputPlace = -2;
             s.level = 50;
         })},
        {"names in any case", "[recorder]\nquality=3\n", with([](auto& s) { s.quality = 3; })},
        {"other section ignored", "[Other]\nQuality=3\n", {}},
        {"only LastDir", "[Recorder]\nLastDir=/home/u/Music/\n", withLastDir("/home/u/Music/")},
        {"LastDir cut to 2047", "[Recorder]\nLastDir=" + longDir + "\n",
         withLastDir(longDir.substr(0, 2047))},
        {"LastDir cut on characters", "[Recorder]\nLastDir=" + wideDir + "\n",
         withLastDir(wideDir.substr(0, 2048))},
        {"TrayMeter calm", "[Recorder]\nTrayMeter=calm\n",
         with([](auto& s) { s.trayMeter = vantrel::recording::TrayMeter::Calm; })},
        {"TrayMeter in any case", "[Recorder]\nTrayMeter=OFF\n",
         with([](auto& s) { s.trayMeter = vantrel::recording::TrayMeter::Off; })},
        {"TrayMeter live", "[Recorder]\nTrayMeter=Live\n", {}},
        {"TrayMeter unknown is live", "[Recorder]\nTrayMeter=1\n", {}},
        {"Shortcut as written", "[Recorder]\nShortcut = Ctrl+Alt+R\n",
         with([](auto& s) { s.shortcut = "Ctrl+Alt+R"; })},
        {"Shortcut empty is none", "[Recorder]\nShortcut=\n", {}},
        {"CallLayout split", "[Recorder]\nCallLayout=1\n",
         with([](auto& s) { s.callLayout = vantrel::audio::CallLayout::Split; })},
        {"CallLayout mixed", "[Recorder]\nCallLayout=0\n", {}},
        {"CallLayout unknown is mixed", "[Recorder]\nCallLayout=2\n", {}},
    };
    TempFolder folder;
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder.file("vantrel.ini");
        // The cases share one path. Without this, a case that wants no file would read the one
        // left by an earlier case.
        std::filesystem::remove(path);
        if (c.file) writeFileText(path, *c.file);
        // Starts as the opposite of the expected answer, so the check below fails if readSettings
        // leaves the flag alone.
        bool exists = !c.file;
        expectSame(readSettings(path, &exists), c.want);
        EXPECT_EQ(exists, c.file.has_value());
    }
}

// The file to be updated mixes comments, another section, an unknown key and known keys that
// writeSettings does not write. Its own keys must get the new values while the rest stays, though
// entries are put into the key=value form: "foo = bar baz" becomes "foo=bar baz".
TEST(Settings, WriteKeepsForeignLinesAndWritesKeyEqualsValue) {
    TempFolder folder;
    const std::string path = folder.file("vantrel.ini");
    writeFileText(path,
                  "; written by hand\n"
                  "[Other]\n"
                  "# about foo\n"
                  "foo = bar baz\n"
                  "[Recorder]\n"
                  "; the old preset\n"
                  "Quality=5\n"
                  "Extra=keep me\n"
                  "TrayMeter=calm\n"
                  "Shortcut=Meta+F9\n"
                  "LastDir=/old/\n"
                  "; closing note\n");
    ::chmod(path.c_str(), 0640);

    RecorderSettings s;
    s.inputPlace = 3;
    s.inputId = "alsa_input.usb-mic.mono-fallback";
    s.inputName = "USB Mic: Mono";
    s.quality = 7;
    s.level = 55;
    s.stereo = false;
    s.vbr = true;
    s.hideWizardWelcome = true;
    // LastDir is written by writeLastDir alone, so this value must not reach the file; /old/ is
    // expected there afterwards.
    s.lastDir = "/not/written/";
    std::string error;
    ASSERT_TRUE(writeSettings(path, s, &error));
    EXPECT_EQ(error, "");

    const std::string text = readFileText(path);
    for (const char* line :
         {"; written by hand\n", "[Other]\n", "# about foo\n", "foo=bar baz\n",
          "; the old preset\n", "Extra=keep me\n", "TrayMeter=calm\n", "Shortcut=Meta+F9\n",
          "LastDir=/old/\n", "; closing note\n", "Channel=3\n",
          "ChannelName=alsa_input.usb-mic.mono-fallback\n", "ChannelTitle=USB Mic: Mono\n",
          "Quality=7\n", "Volume=55\n", "Stereo=0\n", "VBR=1\n", "HideWiz1=1\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line << "in:\n" << text;
    // The old entry has to be replaced, not joined by a second Quality line.
    EXPECT_EQ(text.find("Quality=5"), std::string::npos);
    EXPECT_EQ(text.find(" = "), std::string::npos);

    // These three fields take the values that the file kept, so that the whole struct can be
    // compared with what is read back.
    s.lastDir = "/old/";
    s.trayMeter = vantrel::recording::TrayMeter::Calm;  // kept, never written
    s.shortcut = "Meta+F9";                             // the same
    expectSame(readSettings(path), s);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The mask drops the file type bits from st_mode. What remains must be the 0640 set before the
    // write, so the user's permissions survive an update.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    // Nothing left beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 1);
}

// The call layout is written where it says something: a file that never
// named it stays without it, and one that did follows the setup.
TEST(Settings, CallLayoutWrittenOnlyWhereItSaysSomething) {
    TempFolder folder;
    const std::string path = folder.file("vantrel.ini");
    RecorderSettings s;
    std::string error;
    ASSERT_TRUE(writeSettings(path, s, &error));
    // Mixed is the default and the new file has no such key yet, so nothing is written for it.
    EXPECT_EQ(readFileText(path).find("CallLayout"), std::string::npos);
    s.callLayout = vantrel::audio::CallLayout::Split;
    ASSERT_TRUE(writeSettings(path, s, &error));
    EXPECT_NE(readFileText(path).find("CallLayout=1\n"), std::string::npos);
    expectSame(readSettings(path), s);
    // This is the default again, but the file now names the key. Leaving the line alone would let
    // the old 1 be read back as Split.
    s.callLayout = vantrel::audio::CallLayout::Mixed;
    ASSERT_TRUE(writeSettings(path, s, &error));
    EXPECT_NE(readFileText(path).find("CallLayout=0\n"), std::string::npos);
    expectSame(readSettings(path), s);
}

TEST(Settings, LastDirAloneCreatesTheFileAndKeepsTheOtherKeys) {
    TempFolder folder;
    const std::string path = folder.file("vantrel.ini");
    std::string error;
    ASSERT_TRUE(writeLastDir(path, "/music/", &error));
    // The new file holds the section and this one entry. No defaults are written for the other
    // keys.
    EXPECT_EQ(readFileText(path), "[Recorder]\nLastDir=/music/\n");
    bool exists = false;
    expectSame(readSettings(path, &exists), withLastDir("/music/"));
    EXPECT_TRUE(exists);

    RecorderSettings s;
    s.quality = 3;
    s.vbr = true;
    ASSERT_TRUE(writeSettings(path, s, &error));
    // Runs on the file that writeSettings has just updated: the folder must change while quality
    // and vbr stay as that call wrote them.
    ASSERT_TRUE(writeLastDir(path, "/other/", &error));
    s.lastDir = "/other/";
    expectSame(readSettings(path), s);
}

// Puts both writers through three failures: a path that leads through a regular file, a path that
// is itself a folder, and a write that is cut short. Each must return false with a message naming
// the path, and what was on the disk before must be unchanged.
TEST(Settings, FailedWriteLeavesTheFileAsItWas) {
    using Writer = bool (*)(const std::string&, std::string*);
    const Writer writers[] = {
        [](const std::string& p, std::string* e) {
            return writeSettings(p, RecorderSettings{}, e);
        },
        [](const std::string& p, std::string* e) {
            // The long value makes the new content larger than the size limit set further down,
            // which is the size of the old file.
            return writeLastDir(p, std::string(500, 'x'), e);
        },
    };
    const std::string before = "; mine\n[Recorder]\nQuality=4\n";
    for (Writer write : writers) {
        // Each writer gets a fresh folder, which the count of entries at the end of the loop
        // relies on.
        TempFolder folder;
        // Through a regular file: ENOTDIR, whoever runs it.
        const std::string plain = folder.file("plain");
        writeFileText(plain, "x");
        const std::string through = plain + "/vantrel.ini";
        std::string error;
        EXPECT_FALSE(write(through, &error));
        EXPECT_EQ(error, "Unable to write to " + through);
        EXPECT_EQ(readFileText(plain), "x");

        // A folder where the file should be.
        const std::string folderPath = folder.file("dir.ini");
        std::filesystem::create_directory(folderPath);
        error.clear();
        EXPECT_FALSE(write(folderPath, &error));
        EXPECT_EQ(error, "Unable to write to " + folderPath);
        EXPECT_TRUE(std::filesystem::is_empty(folderPath));

        // The disk refuses the new content half way.
        const std::string path = folder.file("vantrel.ini");
        writeFileText(path, before);
        // The limit is the size of the old content, 28 bytes, so the file as it stands fits but
        // the new text of either writer does not. The message is compared inside the lambda, which
        // hands back a single bool.
        EXPECT_TRUE(vantrel::test::runWithFileSizeLimit(before.size(), [&] {
            std::string childError;
            return !write(path, &childError) && childError == "Unable to write to " + path;
        }));
        EXPECT_EQ(readFileText(path), before);
        // The three entries are plain, dir.ini and vantrel.ini. A fourth would be a partial copy
        // left behind by the failed write.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 3);
    }
}

// A line break in a value or a lone carriage return in a comment must never
// come back as an entry of its own.
TEST(Settings, LineBreaksNeverBecomeEntries) {
    TempFolder folder;
    const std::string path = folder.file("vantrel.ini");
    std::string error;
    RecorderSettings s;
    s.quality = 3;
    ASSERT_TRUE(writeSettings(path, s, &error));
    // Written as they stand, these values would put lines such as Quality=9, Volume=77 or VBR=1
    // into the file. One uses a line feed, one a lone carriage return and one the pair.
    for (const char* dir :
         {"/a\nQuality=9\n/", "/a\rVolume=77\r/", "/a\r\n[Recorder]\r\nVBR=1\r\n/"}) {
        ASSERT_TRUE(writeLastDir(path, dir, &error));
        // The folder in s is still the default, so the write reports success and yet no folder is
        // read back for such a path.
        expectSame(readSettings(path), s);
    }

    // The lone carriage return is part of the comment; the real line ends here are pairs. After
    // the rewrite, the text behind it must still not be read as a LastDir entry.
    writeFileText(path, "; by hand\rLastDir=/injected/\r\n[Recorder]\r\nQuality=4\r\n");
    s.quality = 5;
    ASSERT_TRUE(writeSettings(path, s, &error));
    expectSame(readSettings(path), s);
}

// Rewriting a file must not change what its other lines mean: here a stray
// BOM inside the file starts a key of the unnamed section, which would read
// back as a BOM and a [Recorder] line once written at the very start.
TEST(Settings, WritingKeepsWhatOtherLinesMean) {
    TempFolder folder;
    const std::string path = folder.file("vantrel.ini");
    // The first line keeps the BOM away from the start of the file. The second line is therefore
    // an entry and not a section header, so Quality=4 lies outside [Recorder] and the read gives
    // the defaults.
    writeFileText(path, "junk\n\xEF\xBB\xBF[Recorder]x=1\nQuality=4\n");
    expectSame(readSettings(path), RecorderSettings{});

    RecorderSettings s;
    s.quality = 5;
    std::string error;
    ASSERT_TRUE(writeSettings(path, s, &error));
    expectSame(readSettings(path), s);
    // The second write takes the output of the first as its input, so a meaning that shifts only
    // when the file is rewritten again shows up here.
    ASSERT_TRUE(writeSettings(path, s, &error));
    expectSame(readSettings(path), s);
}

}  // namespace

namespace {

// Whatever follows a NUL byte is not read, and the next write keeps it.
TEST(Settings, TextAfterANulByteIsKept) {
    TempFolder folder;
    const std::string path = folder.file("vantrel.ini");
    // The length must be given because the text begins with a NUL byte, where a string built from
    // the pointer alone would end. It is 1 for the NUL, 11 and 10 for the next two lines, 16 for
    // the comment and 2 for the last bytes.
    const std::string tail("\0[Recorder]\nVolume=77\n; notes of mine\n\xFF\x01", 40);
    writeFileText(path, "[Recorder]\nQuality=4\n" + tail);
    EXPECT_EQ(readSettings(path).level, RecorderSettings{}.level);
    ASSERT_TRUE(writeSettings(path, with([](RecorderSettings& s) { s.quality = 7; }), nullptr));
    // A second writer follows the first, so the tail has to survive being carried over twice.
    ASSERT_TRUE(writeLastDir(path, "/music/", nullptr));
    const std::string written = readFileText(path);
    ASSERT_GE(written.size(), tail.size());
    EXPECT_EQ(written.substr(written.size() - tail.size()), tail);
    // The first NUL in the file is the one that opens the tail, so the new entries went in before
    // it, where they are still read.
    EXPECT_EQ(written.find('\0'), written.size() - tail.size());
    EXPECT_EQ(readSettings(path).quality, 7);
    EXPECT_EQ(readSettings(path).lastDir, "/music/");
}

// A file the user made read-only (even for root, as CI runs) is not
// replaced: Apply is told, and the folder of the last save is kept only in
// memory without a word.
TEST(Settings, AReadOnlyFileIsNotReplaced) {
    TempFolder folder;
    const std::string path = folder.file("vantrel.ini");
    const std::string before = "[Recorder]\nQuality=4\n";
    writeFileText(path, before);
    // These bits stop neither root nor a rename into a writable folder, so the system by itself
    // would not refuse the write.
    std::filesystem::permissions(path, std::filesystem::perms(0444));
    std::string error;
    EXPECT_FALSE(writeSettings(path, RecorderSettings{}, &error));
    EXPECT_EQ(error, "Unable to write to " + path);
    // Unlike writeSettings, this call returns true although nothing is written, as the unchanged
    // content below shows.
    EXPECT_TRUE(writeLastDir(path, "/music/", &error));
    EXPECT_EQ(readFileText(path), before);
    EXPECT_EQ(std::filesystem::status(path).permissions(), std::filesystem::perms(0444));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 1);
}

// Copies a kill left during an earlier write go at the next write; one being
// written now, and names not of that pattern, stay.
TEST(Settings, CopiesLeftByAKilledWriteAreRemoved) {
    TempFolder folder;
    const std::string path = folder.file("vantrel.ini");
    writeFileText(path, "[Recorder]\nQuality=4\n");
    // A leftover copy is recognised by the full name of the settings file followed by .tmp and
    // digits.
    for (const char* name : {"vantrel.ini.tmp1", "vantrel.ini.tmp16777215"})
        writeFileText(folder.file(name), "half");
    // Each name stays for its own reason: another file's name, no digits at all, a letter after
    // the digits, a letter in their place, a lock held on it, and a symbolic link.
    const std::vector<std::string> keep = {"other.ini.tmp12",    "vantrel.ini.tmp",
                                           "vantrel.ini.tmp12a", "vantrel.ini.tmpx",
                                           "vantrel.ini.tmp42",  "vantrel.ini.tmp7"};
    for (const std::string& name : keep) writeFileText(folder.file(name), "not stale");
    // A flock belongs to the open file description, so a second open of the same file conflicts
    // with it even inside one process. The descriptor must stay open until writeLastDir has
    // returned, since closing it releases the lock.
    const int live = ::open(folder.file("vantrel.ini.tmp42").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_EQ(::flock(live, LOCK_EX), 0);  // another writer at work
    // The loop above made a regular file of this name. It has to go first, because create_symlink
    // fails if the name is taken.
    std::filesystem::remove(folder.file("vantrel.ini.tmp7"));
    std::filesystem::create_symlink(path, folder.file("vantrel.ini.tmp7"));

    ASSERT_TRUE(writeLastDir(path, "/music/", nullptr));
    ::close(live);
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
        left.push_back(entry.path().filename());
    // A directory iterator promises no order, so both lists are sorted before they are compared.
    std::sort(left.begin(), left.end());
    std::vector<std::string> want = keep;
    want.push_back("vantrel.ini");
    std::sort(want.begin(), want.end());
    EXPECT_EQ(left, want);
}

}  // namespace
