#include "app/SavePath.h"

#include <gtest/gtest.h>

using namespace vantrel::app;

namespace {

TEST(SavePath, Rules) {
    struct Case {
        const char* path;
        const char* folder;
        bool unspecified;
        const char* target;
    };
    const Case cases[] = {
        {"/m/Please Specify a File Name Here", "/m/", true,
         "/m/Please Specify a File Name Here.mp3"},
        {"/m/please specify a file name here", "/m/", false,
         "/m/please specify a file name here.mp3"},
        {"/m/x Please Specify", "/m/", true, "/m/x Please Specify.mp3"},
        {"", "", true, ".mp3"},
        {"/m/song", "/m/", false, "/m/song.mp3"},
        {"/m/song.wav", "/m/", false, "/m/song.wav.mp3"},  // ".mp3" unless it ends in it
        {"/m/Interview 2024.03.15", "/m/", false, "/m/Interview 2024.03.15.mp3"},
        {"/m/song.MP3", "/m/", false, "/m/song.MP3"},
        {"/m/song.", "/m/", false, "/m/song..mp3"},
        {"/m/   ", "/m/", true, "/m/   .mp3"},  // blanks only
        {"/m/ \t", "/m/", true, "/m/ \t.mp3"},
        {"/m/.hidden", "/m/", false, "/m/.hidden.mp3"},
        {"/m.d/song", "/m.d/", false, "/m.d/song.mp3"},
        {"/song", "/", false, "/song.mp3"},
        {"song", "", false, "song.mp3"},
    };
    for (const Case& c : cases) {
        const QString path = QString::fromUtf8(c.path);
        EXPECT_EQ(folderPart(path), QString::fromUtf8(c.folder)) << c.path;
        EXPECT_EQ(isUnspecifiedName(path), c.unspecified) << c.path;
        EXPECT_EQ(targetPath(path), QString::fromUtf8(c.target)) << c.path;
    }
}

}  // namespace
