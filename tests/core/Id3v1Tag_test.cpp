/*
 * Checks how tag fields become a 128-byte ID3v1 block and how that block is added to, replaced in
 * or cut from the end of a file. The tests set fields on a tag, take its block as the expected
 * bytes and compare whole files, so damage to the audio part shows up as well. Failure paths, a
 * full disk and an independent reader are covered too, and the last test pins the genre table.
 */
#include "tag/Id3v1Tag.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>

#include "support/FileFixtures.h"
#include "support/Mp3Decode.h"
#include "support/RunTool.h"
#include "tag/GenreNames.h"

using vantrel::tag::Id3v1Tag;
using vantrel::test::ReadFileBytes;
using vantrel::test::TempFolder;
using vantrel::test::writeFileBytes;
using Bytes = std::vector<std::uint8_t>;

namespace {

Bytes toBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

// The first argument is taken by value, so appending to it leaves the caller's bytes alone.
Bytes join(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Filler that never spells TAG.
Bytes filler(std::size_t size) {
    Bytes bytes(size);
    // The remainder runs from 0 to 18, giving the letters a to s. There are no capitals and no t,
    // so neither TAG nor its lower-case form can appear by chance.
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>('a' + i % 19);
    return bytes;
}

// size bytes whose last 128 begin with head.
Bytes endingIn(std::size_t size, const std::string& head) {
    // The size must be at least 128 and head no longer than 128 bytes. With size 500, head starts
    // at offset 372, exactly where a tag would begin.
    Bytes bytes = filler(size);
    std::copy(head.begin(), head.end(), bytes.end() - 128);
    return bytes;
}

Bytes blockOf(const Id3v1Tag& tag) {
    const auto block = tag.block();
    return Bytes(block.begin(), block.end());
}

// Only the title varies, so two samples differ in their title bytes alone and a test can tell
// which one was written.
Id3v1Tag sampleTag(const std::string& title) {
    Id3v1Tag tag;
    tag.setTitle(title);
    tag.setArtist("Artist");
    tag.setAlbum("Album");
    tag.setYear("2004");
    tag.setComment("Comment");
    tag.setGenre(17);
    return tag;
}

enum class Field { Title, Artist, Album, Comment, Year };

// The input goes through the setter chosen by field, and the matching getter must return stored,
// byte for byte.
struct SetterCase {
    const char* name;
    Field field;
    std::string input;   // UTF-8
    std::string stored;  // Latin-1
};

TEST(Id3v1Tag, SettersTrimConvertAndCut) {
    const std::string letters35 = "abcdefghijklmnopqrstuvwxyzABCDEFGHI";
    // Trimming comes before cutting and is not repeated: 29 letters, a blank, "yz" and two blanks
    // trim to 32 characters, and the cut at 30 leaves the blank at the end. A valid character
    // outside Latin-1 becomes one question mark however many bytes it takes. The truncated
    // sequence E2 82 also gives one, while the encoded surrogate gives one for each of its three
    // bytes.
    const SetterCase cases[] = {
        {"inner and leading blanks stay", Field::Title, "  word  ", "  word"},
        {"tab and line break", Field::Title, "word\t\r\n", "word"},
        {"control characters", Field::Artist, "word \x01\x1f", "word"},
        {"35 letters", Field::Title, letters35, letters35.substr(0, 30)},
        {"cut after trimming may end in a blank", Field::Album, std::string(29, 'x') + " yz  ",
         std::string(29, 'x') + " "},
        {"five digits", Field::Year, "20045", "2004"},
        {"letters as typed", Field::Year, "abc", "abc"},
        {"blanks only", Field::Comment, "     ", ""},
        {"blanks only, year", Field::Year, "   ", ""},
        {"Latin-1", Field::Title, "Caf\xC3\xA9 \xC3\x9C\xC3\xBF", "Caf\xE9 \xDC\xFF"},
        {"euro sign", Field::Title, "5 \xE2\x82\xAC", "5 ?"},
        {"CJK", Field::Artist, "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E", "???"},
        {"emoji is one character", Field::Title,
         "a\xF0\x9F\x8E\xB5"
         "b",
         "a?b"},
        {"cut on characters, not bytes", Field::Title, std::string(29, 'a') + "\xC3\xA9\xC3\xA9",
         std::string(29, 'a') + "\xE9"},
        {"thirty accented", Field::Comment,
         [] {
             std::string s;
             // This makes 31 characters in 62 bytes. Thirty must survive, which a limit counted in
             // UTF-8 bytes would not give.
             for (int i = 0; i < 31; ++i) s += "\xC3\xA9";
             return s;
         }(),
         std::string(30, '\xE9')},
        {"no-break space is not a blank", Field::Title, "a\xC2\xA0", "a\xA0"},
        {"broken UTF-8", Field::Title,
         "a\xFF"
         "b\xE2\x82",
         "a?b?"},
        {"surrogate encoded", Field::Title, "\xED\xA0\x80z", "???z"},
    };
    for (const SetterCase& c : cases) {
        SCOPED_TRACE(c.name);
        Id3v1Tag tag;
        // Old values are set first so that a setter has something to overwrite: the year made of
        // blanks must clear 1999, not leave it standing.
        tag.setTitle("previous");
        tag.setYear("1999");
        switch (c.field) {
            case Field::Title:
                tag.setTitle(c.input);
                EXPECT_EQ(tag.title(), c.stored);
                break;
            case Field::Artist:
                tag.setArtist(c.input);
                EXPECT_EQ(tag.artist(), c.stored);
                break;
            case Field::Album:
                tag.setAlbum(c.input);
                EXPECT_EQ(tag.album(), c.stored);
                break;
            case Field::Comment:
                tag.setComment(c.input);
                EXPECT_EQ(tag.comment(), c.stored);
                break;
            case Field::Year:
                tag.setYear(c.input);
                EXPECT_EQ(tag.year(), c.stored);
                break;
        }
    }
}

TEST(Id3v1Tag, BlockLayoutAndTrackRule) {
    const std::string comment30 = "123456789012345678901234567890";
    // Track 0 means no track, and the comment keeps all 30 bytes. Any other track takes over the
    // last two.
    for (const std::uint8_t track : {0, 7}) {
        SCOPED_TRACE(int(track));
        Id3v1Tag tag;
        tag.setTitle(std::string(30, 'T'));  // fills its field: no terminator
        tag.setArtist("Ar");
        tag.setAlbum("   ");
        tag.setYear("2004");
        tag.setComment(comment30);
        tag.setTrack(track);

        Bytes want = toBytes("TAG" + std::string(30, 'T'));
        // Everything not filled in below stays zero, including the album at offsets 63 to 92,
        // since its three blanks are trimmed to nothing.
        want.resize(128, 0);
        want[33] = 'A';
        want[34] = 'r';
        std::copy_n("2004", 4, want.begin() + 93);
        std::copy(comment30.begin(), comment30.end(), want.begin() + 97);
        // The comment starts at 97, so its 29th and 30th characters, "9" and "0", sit at 125 and
        // 126. With track 7 they give way to a zero byte and the track number.
        if (track) {
            want[125] = 0;
            want[126] = track;
        }
        want[127] = 255;  // no SetGenre
        EXPECT_EQ(blockOf(tag), want);
    }
}

// The contents are compared even where result is false, so a refused write must also leave the
// file as it was.
struct FileCase {
    const char* name;
    Bytes before;
    bool result;
    Bytes after;
};

TEST(Id3v1Tag, WriteTagOnFiles) {
    const Id3v1Tag tag = sampleTag("New");
    const Bytes block = blockOf(tag);
    const Bytes oldTag = blockOf(sampleTag("Old"));
    // These 127 bytes start with TAG but are one byte short of a block, so the file must be
    // refused.
    const Bytes tagAt0 = join(toBytes("TAG"), filler(124));
    // A file needs at least 128 bytes to be accepted. If those 128 are themselves a tag, the
    // result is the new block alone. Without a tag the file grows to 256. The marker counts only
    // in capitals and exactly 128 bytes from the end; in the "xTAG" row it sits one byte too late.
    const FileCase cases[] = {
        {"empty file", {}, false, {}},
        {"one byte", filler(1), false, filler(1)},
        {"127 bytes", tagAt0, false, tagAt0},
        {"128 bytes that are a tag", endingIn(128, "TAG"), true, block},
        {"128 bytes, no tag", filler(128), true, join(filler(128), block)},
        {"tag replaced", join(filler(1000), oldTag), true, join(filler(1000), block)},
        {"no tag grows by 128", filler(1000), true, join(filler(1000), block)},
        {"lower case is no tag", endingIn(500, "tag"), true, join(endingIn(500, "tag"), block)},
        {"mixed case is no tag", endingIn(500, "TaG"), true, join(endingIn(500, "TaG"), block)},
        {"last letter lower", endingIn(500, "TAg"), true, join(endingIn(500, "TAg"), block)},
        {"TAG elsewhere is no tag", endingIn(500, "xTAG"), true,
         join(endingIn(500, "xTAG"), block)},
    };
    TempFolder folder;
    const std::string path = folder.file("rec.mp3");
    for (const FileCase& c : cases) {
        SCOPED_TRACE(c.name);
        writeFileBytes(path, c.before);
        EXPECT_EQ(tag.writeTag(path), c.result);
        EXPECT_EQ(ReadFileBytes(path), c.after);
    }
}

TEST(Id3v1Tag, WritingTwiceLeavesOneTagAndTheFileWritable) {
    TempFolder folder;
    const std::string path = folder.file("rec.mp3");
    // None of these modes lets the owner write, so the first writeTag has to add that permission
    // before it can change the file.
    for (const mode_t mode : {0444, 0400, 0044}) {
        SCOPED_TRACE(mode);
        writeFileBytes(path, filler(3000));
        ::chmod(path.c_str(), mode);
        ASSERT_TRUE(sampleTag("First").writeTag(path));
        ASSERT_TRUE(sampleTag("Second").writeTag(path));
        // The second write replaces the first: 3000 bytes end up as 3128, not 3256.
        EXPECT_EQ(ReadFileBytes(path), join(filler(3000), blockOf(sampleTag("Second"))));
        struct stat st {};
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        // The mask drops the file type bits. The other permissions must survive and owner write
        // stays on, so 0444 becomes 0644.
        EXPECT_EQ(st.st_mode & 07777, mode | S_IWUSR);
    }
}

TEST(Id3v1Tag, RemoveTag) {
    TempFolder folder;
    const std::string path = folder.file("rec.mp3");
    const Bytes tagged = join(filler(300), blockOf(sampleTag("x")));
    writeFileBytes(path, tagged);
    EXPECT_TRUE(Id3v1Tag::removeTag(path));
    EXPECT_EQ(ReadFileBytes(path), filler(300));
    // Having nothing to remove counts as success, so callers need not check for a tag first.
    EXPECT_TRUE(Id3v1Tag::removeTag(path));  // no tag: unchanged
    EXPECT_EQ(ReadFileBytes(path), filler(300));
}

TEST(Id3v1Tag, FailuresReturnFalse) {
    TempFolder folder;
    const std::string plain = folder.file("plain");
    writeFileBytes(plain, filler(500));
    const std::string missing = folder.file("missing.mp3");
    const std::string dir = folder.file("dir");
    std::filesystem::create_directory(dir);
    const Id3v1Tag tag = sampleTag("t");
    // Three ways to fail: no such file, a path that uses a plain file as a folder, and a folder in
    // place of a file. Each goes through the tag's methods and the block functions they could hide
    // behind.
    for (const std::string& path : {missing, plain + "/rec.mp3", dir}) {
        SCOPED_TRACE(path);
        EXPECT_FALSE(tag.writeTag(path));
        EXPECT_FALSE(Id3v1Tag::removeTag(path));
        EXPECT_FALSE(vantrel::tag::readLastBlock(path));
        EXPECT_FALSE(vantrel::tag::truncateLastBlock(path));
        EXPECT_FALSE(vantrel::tag::appendBlock(path, vantrel::tag::TagBlock{}));
    }
    // A failed write or append must not create the file it was asked to change.
    EXPECT_FALSE(std::filesystem::exists(missing));
    EXPECT_EQ(ReadFileBytes(plain), filler(500));
    EXPECT_TRUE(std::filesystem::is_empty(dir));
}

TEST(Id3v1Tag, AppendThatRunsOutOfSpaceLeavesNoPartialTag) {
    TempFolder folder;
    const std::string path = folder.file("rec.mp3");
    struct Case {
        const char* name;
        Bytes before;
        Bytes after;  // an old tag is already cut off when the append fails
    };
    // The second row starts at 1128 bytes, drops to 1000 when its old tag is cut, and then fails
    // to grow again. The old tag is not put back; what matters is that neither row keeps the 50
    // bytes that did fit.
    const Case cases[] = {
        {"no tag", filler(1000), filler(1000)},
        {"old tag", join(filler(1000), blockOf(sampleTag("Old"))), filler(1000)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFileBytes(path, c.before);
        // Room for 50 of the 128 bytes.
        const bool failed = vantrel::test::runWithFileSizeLimit(
            1050, [&] { return !sampleTag("New").writeTag(path); });
        EXPECT_TRUE(failed);
        EXPECT_EQ(ReadFileBytes(path), c.after);
    }
}

// Reads the file's ID3v1 tag with mutagen and gives its frames by name.
std::map<std::string, std::string> readWithMutagen(const std::string& path) {
    // Needs Python with mutagen installed. Only the last 128 bytes are parsed, and "or {}" turns a
    // missing tag into empty output. Writing UTF-8 bytes directly keeps the result independent of
    // the locale.
    const vantrel::test::ToolRun reader =
        vantrel::test::runTool({"/usr/bin/python3", "-c",
                                "import sys, mutagen.id3 as m\n"
                                "f = m.ParseID3v1(open(sys.argv[1], 'rb').read()[-128:]) or {}\n"
                                "for k in sorted(f): sys.stdout.buffer.write((k + '=' + str(f[k]) "
                                "+ '\\n').encode('utf-8'))",
                                path});
    EXPECT_TRUE(reader.ok());
    std::map<std::string, std::string> frames;
    std::istringstream lines(reader.output);
    // Each line splits at its first equals sign, so a value may contain further ones, but a line
    // break inside a value would break the pairing.
    for (std::string line; std::getline(lines, line);)
        frames[line.substr(0, line.find('='))] = line.substr(line.find('=') + 1);
    return frames;
}

TEST(Id3v1Tag, RealTagReaderSeesEveryField) {
    struct Case {
        std::uint8_t track;
        std::uint8_t genre;
        std::string title, artist, album, year, comment;  // UTF-8, within Latin-1
    };
    // The rows differ in what they strain: the first has accented text and no track, the second a
    // title that fills its field without a terminator, plus a track number. The texts must fit
    // their fields, because they are expected back unchanged.
    const Case cases[] = {
        {0, 17, "Caf\xC3\xA9 del Mar",
         "\xC3\x9C"
         "ber Artist",
         "Album \xC2\xBD", "2004", "twenty-eight characters ok."},
        {7, vantrel::tag::GenreUnknown, std::string(30, 'T'), "A", "B", "1999", "C o m m e n t"},
    };
    TempFolder folder;
    const std::string path = folder.file("rec.mp3");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        writeFileBytes(path, filler(4000));
        Id3v1Tag tag;
        tag.setTitle(c.title);
        tag.setArtist(c.artist);
        tag.setAlbum(c.album);
        tag.setYear(c.year);
        tag.setComment(c.comment);
        tag.setGenre(c.genre);
        tag.setTrack(c.track);
        ASSERT_TRUE(tag.writeTag(path));

        // The maps are compared whole, so an extra frame fails as surely as a missing one. The
        // genre is expected as its number, not its name.
        std::map<std::string, std::string> want = {
            {"TIT2", c.title}, {"TPE1", c.artist},  {"TALB", c.album},
            {"TDRC", c.year},  {"COMM", c.comment}, {"TCON", std::to_string(c.genre)}};
        // A track of 0 must not show up as a frame at all.
        if (c.track) want["TRCK"] = std::to_string(c.track);
        EXPECT_EQ(readWithMutagen(path), want);
    }
}

TEST(GenreNames, NamesOtherListsSpellDifferently) {
    // These spellings are deliberately exact, odd ones such as "Psychadelic" and "Bebob" included;
    // tidying them in the table breaks this test.
    const std::pair<int, const char*> cases[] = {
        {0, "Blues"},       {40, "AlternRock"}, {67, "Psychadelic"},     {79, "Hard Rock"},
        {80, "Folk"},       {85, "Bebob"},      {92, "Progessive Rock"}, {93, "Psychedelic Rock"},
        {123, "A capella"}, {132, "BritPop"},   {144, "Trash Metal"},    {146, "JPop"},
        {147, "Synthpop"},  {148, "Unknown"}};
    for (const auto& [index, name] : cases)
        EXPECT_EQ(vantrel::tag::GenreNames[index], name) << index;
    // GenreUnknown is used as an index here, so it has to stay within the table.
    EXPECT_EQ(vantrel::tag::GenreNames[vantrel::tag::GenreUnknown], "Unknown");
}

}  // namespace
