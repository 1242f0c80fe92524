/*
 * Checks how the temporary folder is prepared and how its path follows from VANTREL_APP_DIR. The
 * fixture points that variable at a scratch tree, each test sets up what stands at the temporary
 * path and calls prepareTempFolder, and the results are read back from the disk. A sibling folder
 * outside the application folder shows whether anything was reached through a link. The variable
 * is shared by the whole process, so it has to be put back after each test.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "files/AppFolder.h"
#include "support/FileFixtures.h"

namespace fs = std::filesystem;
using vantrel::files::appFolder;
using vantrel::files::prepareTempFolder;
using vantrel::files::tempFolder;
using vantrel::test::readFileText;
using vantrel::test::writeFileText;

namespace {

class PrepareTempFolderTest : public testing::Test {
protected:
    void SetUp() override {
        // Copied into a string because a later setenv may invalidate the pointer from getenv. The
        // variable must already be set here.
        saved_ = std::getenv("VANTREL_APP_DIR");
        root_ = fs::path(saved_) / "case";
        fs::create_directories(root_ / "app");
        fs::create_directories(root_ / "outside");
        writeFileText(root_ / "outside/keep.txt", "keep");
        setenv("VANTREL_APP_DIR", (root_ / "app/").c_str(), 1);
    }
    void TearDown() override {
        setenv("VANTREL_APP_DIR", saved_.c_str(), 1);
        fs::permissions(root_, fs::perms::owner_all, fs::perm_options::add);
        fs::remove_all(root_);
    }
    fs::path temp() const { return tempFolder(); }
    void expectOutsideUntouched() {
        EXPECT_EQ(readFileText(root_ / "outside/keep.txt"), "keep");
        // Exactly one entry also catches something newly created through a link, which reading
        // keep.txt alone would miss.
        EXPECT_EQ(std::distance(fs::directory_iterator(root_ / "outside"), {}), 1);
    }

    std::string saved_;
    fs::path root_;
};

TEST_F(PrepareTempFolderTest, LeftoverTreeIsEmptiedAndLinksGoAsLinks) {
    const fs::path t = temp();
    fs::create_directories(t / "sub/deeper");
    writeFileText(t / "tmpfile1.mp3", "old recording");
    writeFileText(t / ".hidden", "hidden");
    writeFileText(t / "sub/deeper/.also-hidden", "x");
    writeFileText(t / "sub/readonly.mp3", "ro");
    chmod((t / "sub/readonly.mp3").c_str(), 0444);
    chmod((t / "tmpfile1.mp3").c_str(), 0400);
    // Without write permission on the folder its owner cannot unlink .also-hidden, so emptying the
    // tree takes more than plain removal.
    chmod((t / "sub/deeper").c_str(), 0500);
    fs::create_symlink(root_ / "outside", t / "folderlink");
    fs::create_symlink(root_ / "outside/keep.txt", t / "sub/filelink");
    fs::create_symlink(root_ / "nowhere", t / "dangling");
    // Taken before the call because chmod follows links: changing modes by way of sub/filelink
    // would alter keep.txt itself.
    const fs::perms outsideMode = fs::status(root_ / "outside/keep.txt").permissions();

    prepareTempFolder();

    ASSERT_TRUE(fs::is_directory(fs::symlink_status(t)));
    EXPECT_TRUE(fs::is_empty(t));
    expectOutsideUntouched();
    EXPECT_EQ(fs::status(root_ / "outside/keep.txt").permissions(), outsideMode);
}

TEST_F(PrepareTempFolderTest, WhatStandsAtTheTemporaryPath) {
    enum class Kind { Missing, File, LinkToFolder };
    struct Case {
        Kind kind;
        bool folderAfter;
    };
    for (const Case c :
         {Case{Kind::Missing, true}, Case{Kind::File, false}, Case{Kind::LinkToFolder, false}}) {
        const fs::path t = temp();
        // Clears the previous round's entry; remove_all deletes a link itself, not the folder it
        // leads to.
        fs::remove_all(t);
        if (c.kind == Kind::File) writeFileText(t, "not a folder");
        if (c.kind == Kind::LinkToFolder) fs::create_symlink(root_ / "outside", t);

        prepareTempFolder();

        // symlink_status does not follow links, so a link to a folder counts as no folder here.
        EXPECT_EQ(fs::is_directory(fs::symlink_status(t)), c.folderAfter) << int(c.kind);
        if (c.kind == Kind::File) {
            EXPECT_EQ(readFileText(t), "not a folder");
        }
        expectOutsideUntouched();
    }
}

TEST_F(PrepareTempFolderTest, MissingApplicationFolderIsCreatedWithParents) {
    // Neither new nor nested exists yet, and the missing final slash must be added by appFolder.
    setenv("VANTREL_APP_DIR", (root_ / "new/nested").c_str(), 1);
    EXPECT_EQ(appFolder(), (root_ / "new/nested/").string());
    prepareTempFolder();
    EXPECT_TRUE(fs::is_directory(root_ / "new/nested/tmp"));
}

TEST(AppFolder, EndsInOneSeparator) {
    const std::string saved = std::getenv("VANTREL_APP_DIR");
    struct Case {
        const char* set;
        std::string folder;
    };
    // The root already ends in its separator, so it stays "/" and the temporary path becomes
    // "/tmp", not "//tmp". Only strings are compared; no folder is made.
    const Case cases[] = {
        {"/opt/vantrel", "/opt/vantrel/"}, {"/opt/vantrel/", "/opt/vantrel/"}, {"/", "/"}};
    for (const Case& c : cases) {
        setenv("VANTREL_APP_DIR", c.set, 1);
        EXPECT_EQ(appFolder(), c.folder);
        EXPECT_EQ(tempFolder(), c.folder + "tmp");
    }
    // With the variable unset, the folder holding the running executable is expected instead.
    unsetenv("VANTREL_APP_DIR");
    const std::string exeFolder = fs::read_symlink("/proc/self/exe").parent_path().string() + "/";
    EXPECT_EQ(appFolder(), exeFolder);
    setenv("VANTREL_APP_DIR", saved.c_str(), 1);
}

}  // namespace
