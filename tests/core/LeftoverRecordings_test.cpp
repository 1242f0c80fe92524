#include "files/LeftoverRecordings.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "files/StaleFiles.h"
#include "support/FileFixtures.h"

using vantrel::files::findLeftoverRecordings;
using vantrel::test::TempFolder;
using vantrel::test::writeFileText;

namespace {

TEST(LeftoverRecordings, OnlyRegularRecordingsByNumber) {
    TempFolder folder;
    const auto file = [&](const std::string& name) { return folder.file(name); };
    for (const char* name : {"tmpfile10.mp3", "tmpfile2.mp3", "tmpfile1.mp3",
                             "tmpfile12345678901234567890123.mp3", "tmpfile9.mp3"})
        writeFileText(file(name), "\xFF\xFB audio");
    // Empty: still found, so that the user is told rather than it going unseen.
    writeFileText(file("tmpfile3.mp3"), "");
    // Not recordings of ours.
    std::filesystem::create_directory(file("tmpfile4.mp3"));
    writeFileText(file("tmpfile4.mp3/tmpfile1.mp3"), "inside a folder");
    std::filesystem::create_symlink(file("tmpfile1.mp3"), file("tmpfile5.mp3"));
    std::filesystem::create_symlink(file("gone.mp3"), file("tmpfile6.mp3"));
    ASSERT_EQ(::mkfifo(file("tmpfile7.mp3").c_str(), 0600), 0);
    for (const char* name : {"tmpfile0.mp3", "tmpfile08.mp3", "tmpfile.mp3", "tmpfile-1.mp3",
                             "tmpfile+1.mp3", "tmpfile1.mp3.part", "TMPFILE11.MP3", "tmpfile12.MP3",
                             "tmpfile13.wav", "xtmpfile14.mp3", "tmpfile1 .mp3", "song.mp3"})
        writeFileText(file(name), "audio");

    const std::vector<std::string> want = {
        file("tmpfile1.mp3"), file("tmpfile2.mp3"),  file("tmpfile3.mp3"),
        file("tmpfile9.mp3"), file("tmpfile10.mp3"), file("tmpfile12345678901234567890123.mp3")};
    EXPECT_EQ(findLeftoverRecordings(folder.path()), want);
    // A trailing separator makes no double one.
    EXPECT_EQ(findLeftoverRecordings(folder.path() + "/"), want);
}

// A recording being written, by this process or another instance, holds the
// writer's lock: it is no leftover until its writer closes it.
TEST(LeftoverRecordings, ARecordingBeingWrittenIsNone) {
    TempFolder folder;
    writeFileText(folder.file("tmpfile1.mp3"), "audio");
    writeFileText(folder.file("tmpfile2.mp3"), "audio");
    const int writer = ::open(folder.file("tmpfile2.mp3").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_TRUE(vantrel::files::lockWhileWriting(writer));
    EXPECT_EQ(findLeftoverRecordings(folder.path()),
              std::vector<std::string>{folder.file("tmpfile1.mp3")});
    ::close(writer);
    EXPECT_EQ(findLeftoverRecordings(folder.path()).size(), 2u);
}

TEST(LeftoverRecordings, NoFolderGivesNone) {
    TempFolder folder;
    writeFileText(folder.file("tmp"), "a file where the folder should be");
    writeFileText(folder.file("tmpfile1.mp3"), "audio");
    std::filesystem::create_directory(folder.file("empty"));
    std::filesystem::create_symlink(folder.path(), folder.file("link"));
    // The folder itself reached through a link is still read: only entries
    // are not followed.
    EXPECT_EQ(findLeftoverRecordings(folder.file("link")).size(), 1u);
    for (const std::string& path : {folder.file("missing"), folder.file("tmp"),
                                    folder.file("tmp/sub"), folder.file("empty"), std::string()})
        EXPECT_TRUE(findLeftoverRecordings(path).empty()) << path;
}

}  // namespace
