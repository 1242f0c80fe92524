#include "app/FileMove.h"
#include "support/FileFixtures.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace fs = std::filesystem;
using vantrel::app::MoveFileReplacing;
using vantrel::test::ReadFileText;
using vantrel::test::WriteFileText;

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
    struct Case { const char* name; bool acrossFileSystems; bool targetExists; };
    const Case cases[] = {{"same, new", false, false}, {"same, replace", false, true},
                          {"across, new", true, false}, {"across, replace", true, true}};
    for (const Case& c : cases) {
        const fs::path folder = (c.acrossFileSystems ? there_ : here_) / c.name;
        fs::create_directories(folder);
        const fs::path from = here_ / "rec.mp3";
        const fs::path to = folder / "out.mp3";
        const std::string data(200000, 'r');
        WriteFileText(from, data);
        fs::permissions(from, fs::perms(0640));
        if (c.targetExists) WriteFileText(to, "older");
        std::string error;
        EXPECT_TRUE(MoveFileReplacing(from, to, &error)) << c.name << ": " << error;
        EXPECT_FALSE(fs::exists(from)) << c.name;
        EXPECT_EQ(ReadFileText(to), data) << c.name;
        EXPECT_EQ(fs::status(to).permissions(), fs::perms(0640)) << c.name;
        EXPECT_EQ(std::distance(fs::directory_iterator(folder), {}), 1) << c.name << ": leftovers";
    }
}

TEST_F(FileMoveTest, FailuresKeepSourceAndTarget) {
    WriteFileText(here_ / "plain", "a file, not a folder");
    fs::create_directories(there_ / "folder.mp3");
    fs::create_directories(here_ / "folder.mp3");
    struct Case { fs::path to; int code; };
    const Case cases[] = {
        {here_ / "folder.mp3", EISDIR},       // never replace a folder
        {there_ / "folder.mp3", EISDIR},
        {here_ / "plain/x.mp3", ENOTDIR},     // a path through a file
        {there_ / "gone/x.mp3", ENOENT},      // the folder is gone
        {here_ / (std::string(300, 'n') + ".mp3"), ENAMETOOLONG},
    };
    const fs::path from = here_ / "rec.mp3";
    WriteFileText(from, "recording");
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(MoveFileReplacing(from, c.to, &error)) << c.to;
        EXPECT_EQ(error, std::strerror(c.code)) << c.to;
        EXPECT_EQ(ReadFileText(from), "recording");
    }
    EXPECT_TRUE(fs::is_empty(there_ / "folder.mp3"));
    EXPECT_TRUE(fs::is_empty(here_ / "folder.mp3"));
    std::string error;
    EXPECT_FALSE(MoveFileReplacing((here_ / "missing").string(), (here_ / "x").string(), &error));
    EXPECT_EQ(error, std::strerror(ENOENT));
}

// The disk fills up half-way through the copy: the old target stays whole,
// no partial file is left beside it, and the recording is still there.
TEST_F(FileMoveTest, FullDiskAcrossFileSystemsLeavesNoHalfWrittenTarget) {
    const fs::path from = here_ / "big.mp3";
    const fs::path to = there_ / "saved.mp3";
    const std::string data(300000, 'r');
    WriteFileText(from, data);
    WriteFileText(to, "the earlier save");

    const bool failedWithReason = vantrel::test::RunWithFileSizeLimit(100000, [&] {
        std::string error;
        return !MoveFileReplacing(from, to, &error) && error == std::strerror(EFBIG);
    });
    EXPECT_TRUE(failedWithReason);
    EXPECT_EQ(ReadFileText(to), "the earlier save");
    EXPECT_EQ(ReadFileText(from), data);
    EXPECT_EQ(std::distance(fs::directory_iterator(there_), {}), 1);
}

}  // namespace
