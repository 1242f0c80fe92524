#include "present/SavePath.h"

#include <gtest/gtest.h>

using namespace vantrel::present;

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
        {"/m/song.wav", "/m/", false, "/m/song.wav"},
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

// ".mp3" is added unless the name ends in an extension: one to four letters
// or digits, at least one a letter, after a dot that follows the name. A
// dotted date or version keeps its dots and gets ".mp3"; an extension typed
// on purpose is kept as typed.
TEST(SavePath, ExtensionRule) {
    const std::pair<const char*, const char*> cases[] = {
        // Kept as typed.
        {"take.mp3", "take.mp3"},
        {"take.MP3", "take.MP3"},
        {"take.wav", "take.wav"},
        {"take.Flac", "take.Flac"},
        {"take.m4a", "take.m4a"},
        {"take.mp2", "take.mp2"},
        {"Interview 2024.03.15.mp3", "Interview 2024.03.15.mp3"},
        {"/m/dir.d/take.ogg", "/m/dir.d/take.ogg"},
        // Names with dots that are no extension: ".mp3" added.
        {"Interview 2024.03.15", "Interview 2024.03.15.mp3"},
        {"Take 1.2", "Take 1.2.mp3"},
        {"Version 10.04", "Version 10.04.mp3"},
        {"Dr. Smith", "Dr. Smith.mp3"},
        {"Ep. 3", "Ep. 3.mp3"},
        {"Mr.Brown", "Mr.Brown.mp3"},
        {"notes.final", "notes.final.mp3"},
        {"a.b-c", "a.b-c.mp3"},
        {"Caf\u00e9.\u00e9t\u00e9", "Caf\u00e9.\u00e9t\u00e9.mp3"},
        {"song.", "song..mp3"},
        {"song...", "song....mp3"},
        {".wav", ".wav.mp3"},
        {"/m/.hidden", "/m/.hidden.mp3"},
        {"/m/dir.wav/take", "/m/dir.wav/take.mp3"},
        {"take", "take.mp3"},
    };
    for (const auto& [typed, saved] : cases)
        EXPECT_EQ(targetPath(QString::fromUtf8(typed)), QString::fromUtf8(saved)) << typed;
}

}  // namespace
