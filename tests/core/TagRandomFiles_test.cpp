// Seeded random files of 0 to 300 bytes, some ending in a real tag and some
// in bytes that only look like one, tagged and checked byte by byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "support/FileFixtures.h"
#include "support/Mp3Decode.h"  // ReadFileBytes
#include "tag/Id3v1Tag.h"

using vantrel::tag::Id3v1Tag;
using vantrel::test::ReadFileBytes;
using vantrel::test::TempFolder;
using vantrel::test::writeFileBytes;
using Bytes = std::vector<std::uint8_t>;

namespace {

// What the last 128 bytes may begin with; only the first is a tag.
const std::string_view kEndings[] = {"", "TAG", "tag", "TAg", {"TA\0", 3}, "TAGX", "xTAG"};

struct Fields {
    std::string title, artist, album, year, comment;
    std::uint8_t genre;
};

std::string randomText(std::mt19937& rng, std::size_t maxLength) {
    std::uniform_int_distribution<std::size_t> length(0, maxLength);
    std::uniform_int_distribution<int> letter('!', '~');  // printable, no blank
    std::string text(length(rng), ' ');
    for (char& c : text) c = static_cast<char>(letter(rng));
    return text;
}

// The block laid out by hand from the format's table.
Bytes expectedBlock(const Fields& f) {
    Bytes block(128, 0);
    auto put = [&](std::size_t offset, const std::string& text) {
        std::copy(text.begin(), text.end(), block.begin() + static_cast<std::ptrdiff_t>(offset));
    };
    put(0, "TAG");
    put(3, f.title);
    put(33, f.artist);
    put(63, f.album);
    put(93, f.year);
    put(97, f.comment);
    block[127] = f.genre;
    return block;
}

TEST(TagRandomFiles, SizeRuleAndTagLayoutHoldAndTheContentStays) {
    std::mt19937 rng(20040421);
    std::uniform_int_distribution<std::size_t> sizes(0, 300);
    std::uniform_int_distribution<int> byte(0, 255);
    TempFolder folder;
    const std::string path = folder.file("recording.mp3");

    int tagged = 0, lookalikes = 0, shorts = 0;
    for (int i = 0; i < 400; ++i) {
        Bytes before(sizes(rng));
        for (std::uint8_t& b : before) b = static_cast<std::uint8_t>(byte(rng));
        const std::string_view ending = kEndings[i % std::size(kEndings)];
        if (before.size() >= 128) std::copy(ending.begin(), ending.end(), before.end() - 128);
        writeFileBytes(path, before);

        const Fields f{randomText(rng, 30), randomText(rng, 30),
                       randomText(rng, 30), randomText(rng, 4),
                       randomText(rng, 30), static_cast<std::uint8_t>(byte(rng))};
        Id3v1Tag tag;
        tag.setTitle(f.title);
        tag.setArtist(f.artist);
        tag.setAlbum(f.album);
        tag.setYear(f.year);
        tag.setComment(f.comment);
        tag.setGenre(f.genre);

        SCOPED_TRACE("file " + std::to_string(i) + ", " + std::to_string(before.size()) + " bytes");
        const bool wrote = tag.writeTag(path);
        const Bytes after = ReadFileBytes(path);
        if (before.size() < 128) {
            ++shorts;
            EXPECT_FALSE(wrote);
            EXPECT_EQ(after, before);
            continue;
        }
        const bool hadTag = std::equal(before.end() - 128, before.end() - 125, "TAG");
        hadTag ? ++tagged : ++lookalikes;
        const std::size_t body = hadTag ? before.size() - 128 : before.size();
        ASSERT_TRUE(wrote);
        ASSERT_EQ(after.size(), body + 128);
        EXPECT_TRUE(std::equal(before.begin(), before.begin() + static_cast<std::ptrdiff_t>(body),
                               after.begin()));
        EXPECT_EQ(Bytes(after.end() - 128, after.end()), expectedBlock(f));
    }
    // The seed gives every kind of file, so none of the branches above went untested.
    EXPECT_GT(shorts, 50);
    EXPECT_GT(tagged, 20);
    EXPECT_GT(lookalikes, 100);
}

}  // namespace
