#include "files/FileMove.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "support/FileFixtures.h"

namespace fs = std::filesystem;
using vantrel::files::moveFileReplacing;
using vantrel::files::setSyncForTests;
using vantrel::test::readFileText;
using vantrel::test::writeFileText;

namespace {

// Folders on two file systems: the test's own and a tmpfs.
class FileMoveTest : public testing::Test {
protected:
    void SetUp() override {
        here_ = fs::path(std::getenv("VANTREL_TEST_DIR")) / "move";
        char pattern[] = "/dev/shm/vantrel-move.XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        there_ = pattern;
        fs::create_directories(here_);
        ASSERT_NE(fs::status(here_).type(), fs::file_type::not_found);
    }
    void TearDown() override { fs::remove_all(there_); }

    fs::path here_, there_;
};

TEST_F(FileMoveTest, MovesAndReplaces) {
    struct Case {
        const char* name;
        bool acrossFileSystems;
        bool targetExists;
    };
    const Case cases[] = {{"same, new", false, false},
                          {"same, replace", false, true},
                          {"across, new", true, false},
                          {"across, replace", true, true}};
    for (const Case& c : cases) {
        const fs::path folder = (c.acrossFileSystems ? there_ : here_) / c.name;
        fs::create_directories(folder);
        const fs::path from = here_ / "rec.mp3";
        const fs::path to = folder / "out.mp3";
        const std::string data(200000, 'r');
        writeFileText(from, data);
        fs::permissions(from, fs::perms(0640));
        if (c.targetExists) writeFileText(to, "older");
        std::string error;
        EXPECT_TRUE(moveFileReplacing(from, to, &error)) << c.name << ": " << error;
        EXPECT_FALSE(fs::exists(from)) << c.name;
        EXPECT_EQ(readFileText(to), data) << c.name;
        EXPECT_EQ(fs::status(to).permissions(), fs::perms(0640)) << c.name;
        EXPECT_EQ(std::distance(fs::directory_iterator(folder), {}), 1) << c.name << ": leftovers";
    }
}

TEST_F(FileMoveTest, FailuresKeepSourceAndTarget) {
    writeFileText(here_ / "plain", "a file, not a folder");
    fs::create_directories(there_ / "folder.mp3");
    fs::create_directories(here_ / "folder.mp3");
    struct Case {
        fs::path to;
        int code;
    };
    const Case cases[] = {
        {here_ / "folder.mp3", EISDIR},  // never replace a folder
        {there_ / "folder.mp3", EISDIR},
        {here_ / "plain/x.mp3", ENOTDIR},  // a path through a file
        {there_ / "gone/x.mp3", ENOENT},   // the folder is gone
        {here_ / (std::string(300, 'n') + ".mp3"), ENAMETOOLONG},
    };
    const fs::path from = here_ / "rec.mp3";
    writeFileText(from, "recording");
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(moveFileReplacing(from, c.to, &error)) << c.to;
        EXPECT_EQ(error, std::strerror(c.code)) << c.to;
        EXPECT_EQ(readFileText(from), "recording");
    }
    EXPECT_TRUE(fs::is_empty(there_ / "folder.mp3"));
    EXPECT_TRUE(fs::is_empty(here_ / "folder.mp3"));
    std::string error;
    EXPECT_FALSE(moveFileReplacing((here_ / "missing").string(), (here_ / "x").string(), &error));
    EXPECT_EQ(error, std::strerror(ENOENT));
}

// The disk fills up half-way through the copy: the old target stays whole,
// no partial file is left beside it, and the recording is still there.
TEST_F(FileMoveTest, FullDiskAcrossFileSystemsLeavesNoHalfWrittenTarget) {
    const fs::path from = here_ / "big.mp3";
    const fs::path to = there_ / "saved.mp3";
    const std::string data(300000, 'r');
    writeFileText(from, data);
    writeFileText(to, "the earlier save");

    const bool failedWithReason = vantrel::test::runWithFileSizeLimit(100000, [&] {
        std::string error;
        return !moveFileReplacing(from, to, &error) && error == std::strerror(EFBIG);
    });
    EXPECT_TRUE(failedWithReason);
    EXPECT_EQ(readFileText(to), "the earlier save");
    EXPECT_EQ(readFileText(from), data);
    EXPECT_EQ(std::distance(fs::directory_iterator(there_), {}), 1);
}

// What a sync call found when it was made: the path of the descriptor and
// whether the saved name was there yet.
struct SyncSeen {
    std::string path;
    bool targetThere;
};

std::string pathOf(int fd) {
    return fs::read_symlink("/proc/self/fd/" + std::to_string(fd)).string();
}

// A power cut after the save was reported finds the saved file: its data were
// synced before the rename made the name point at them, and the folder after.
TEST_F(FileMoveTest, DataAndFolderReachTheDiskBeforeTheSaveIsReported) {
    for (const bool across : {false, true}) {
        SCOPED_TRACE(across ? "across file systems" : "same file system");
        const fs::path from = here_ / "rec.mp3";
        const fs::path to = (across ? there_ : here_ / "saved") / "out.mp3";
        fs::create_directories(to.parent_path());
        writeFileText(from, "recording");
        std::vector<SyncSeen> seen;
        setSyncForTests([&](int fd) {
            seen.push_back({pathOf(fd), fs::exists(to)});
            return ::fsync(fd);
        });
        std::string error;
        EXPECT_TRUE(moveFileReplacing(from, to, &error)) << error;
        setSyncForTests({});
        ASSERT_FALSE(seen.empty());
        // Some sync of the data (the recording, or the copy across) came
        // before the name existed, and the target folder's after.
        const auto data = std::find_if(seen.begin(), seen.end(), [&](const SyncSeen& s) {
            return !s.targetThere && !fs::is_directory(s.path) &&
                   s.path.find(across ? there_.string() : from.string()) == 0;
        });
        EXPECT_NE(data, seen.end());
        const auto folder = std::find_if(seen.begin(), seen.end(), [&](const SyncSeen& s) {
            return s.targetThere && s.path == to.parent_path().string();
        });
        EXPECT_NE(folder, seen.end());
        EXPECT_LT(data, folder);
        fs::remove(to);
    }
}

// A disk that cannot take the data (a sync fails): nothing is saved and the
// recording stays where it was.
TEST_F(FileMoveTest, AFailedSyncIsAFailedSave) {
    for (const bool across : {false, true}) {
        const fs::path from = here_ / "rec.mp3";
        const fs::path to = (across ? there_ : here_) / "failed.mp3";
        writeFileText(from, "recording");
        setSyncForTests([](int) {
            errno = EIO;
            return -1;
        });
        std::string error;
        EXPECT_FALSE(moveFileReplacing(from, to, &error)) << across;
        setSyncForTests({});
        EXPECT_EQ(error, std::strerror(EIO));
        EXPECT_EQ(readFileText(from), "recording");
        EXPECT_FALSE(fs::exists(to)) << across;
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(there_), {}), 0) << "a copy was left";
}

// Copies that a kill during an earlier save across file systems left beside
// the target are removed; a copy being written now and names not ours stay.
TEST_F(FileMoveTest, CopiesLeftByAKilledSaveAreRemoved) {
    for (const char* name : {".vantrel-a1B2c3", ".vantrel-XXXXXX"})
        writeFileText(there_ / name, "stale");
    const char* keep[] = {".vantrel-abc",   ".vantrel-abcdefg", ".vantrel-ab.cde",
                          "vantrel-abcdef", ".vantrel-live01",  ".vantrel-linkto",
                          ".vantrel-folder"};
    for (const char* name : keep) writeFileText(there_ / name, "not a stale copy of ours");
    fs::remove(there_ / ".vantrel-linkto");
    fs::create_symlink(there_ / "vantrel-abcdef", there_ / ".vantrel-linkto");
    fs::remove(there_ / ".vantrel-folder");
    fs::create_directory(there_ / ".vantrel-folder");
    // Another save is writing this one now.
    const int live = ::open((there_ / ".vantrel-live01").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_EQ(::flock(live, LOCK_EX), 0);

    for (const bool across : {false, true}) {
        const fs::path from = (across ? here_ : there_) / "rec.mp3";
        writeFileText(from, "recording");
        std::string error;
        EXPECT_TRUE(moveFileReplacing(from, there_ / "out.mp3", &error)) << error;
    }
    ::close(live);
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(there_))
        left.push_back(entry.path().filename());
    std::sort(left.begin(), left.end());
    std::vector<std::string> want(std::begin(keep), std::end(keep));
    want.push_back("out.mp3");
    std::sort(want.begin(), want.end());
    EXPECT_EQ(left, want);
}

}  // namespace
