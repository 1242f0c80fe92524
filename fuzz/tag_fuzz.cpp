// Fills a tag from arbitrary bytes and writes it into a file made of the rest
// of the input. A file of at least 128 bytes ends in exactly the one new tag,
// with what came before it (less one old tag) untouched; a shorter file is
// left as it was.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzFile.h"
#include "tag/Id3v1Tag.h"

using vantrel::fuzz::Check;
using vantrel::fuzz::ReadBytes;
using vantrel::tag::Id3v1Tag;

namespace {

using Setter = void (Id3v1Tag::*)(const std::string&);
using Field = const std::string& (Id3v1Tag::*)() const;

// Ties a setter and getter of the tag to the place of the field in the 128-byte block; width and
// offset are in bytes.
struct TextField {
    Setter set;
    Field field;
    std::size_t width;
    std::size_t offset;
};

// The fields lie end to end after the three bytes of "TAG": each offset is the previous one plus
// its width, and 97 + 30 = 127 leaves the last byte for the genre.
constexpr TextField kFields[] = {
    {&Id3v1Tag::setTitle, &Id3v1Tag::title, 30, 3},
    {&Id3v1Tag::setArtist, &Id3v1Tag::artist, 30, 33},
    {&Id3v1Tag::setAlbum, &Id3v1Tag::album, 30, 63},
    {&Id3v1Tag::setYear, &Id3v1Tag::year, 4, 93},
    {&Id3v1Tag::setComment, &Id3v1Tag::comment, 30, 97},
};

// Bytes from 0x80 up fail whether char is signed or not: as negative values they are below 0x20,
// otherwise they are above 0x7E.
bool PrintableAscii(const std::string& text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c < 0x7F; });
}

void CheckSetter(const TextField& f, const std::string& text) {
    Id3v1Tag tag;
    (tag.*f.set)(text);
    const std::string stored = (tag.*f.field)();
    Check(stored.size() <= f.width, "a text field holds more than its width");

    // Trailing blanks and control characters never count.
    Id3v1Tag padded;
    (padded.*f.set)(text + " \t\r\n\x01");
    Check((padded.*f.field)() == stored, "trailing blanks or controls changed the field");

    if (PrintableAscii(text)) {
        // For text of blanks only, find_last_not_of returns npos, and npos + 1 wraps to 0, which
        // gives an empty string.
        const std::string trimmed = text.substr(0, text.find_last_not_of(' ') + 1);
        // Trimming comes before cutting, so a blank may end up last: the year "abc d" is expected
        // as "abc " with its blank.
        Check(stored == trimmed.substr(0, f.width), "plain text not stored as typed");
    }
}

// The block laid out as the format says, checked byte by byte.
void CheckBlock(const Id3v1Tag& tag, const std::uint8_t* block) {
    Check(block[0] == 'T' && block[1] == 'A' && block[2] == 'G', "the tag does not start with TAG");
    for (const TextField& f : kFields) {
        const std::string& text = (tag.*f.field)();
        std::size_t width = f.width;
        // A track number takes the last two bytes of the comment: 97 + 28 = 125 holds a zero and
        // 126 the track. Track 0 means none, and the comment keeps all 30 bytes.
        if (f.field == &Id3v1Tag::comment && tag.track() != 0) width = 28;
        for (std::size_t i = 0; i < width; ++i) {
            // Bytes past the end of the text must be zero, not blanks or remains of an old tag.
            const std::uint8_t want = i < text.size() ? static_cast<std::uint8_t>(text[i]) : 0;
            Check(block[f.offset + i] == want, "a text field is not laid out as set");
        }
    }
    if (tag.track() != 0)
        Check(block[125] == 0 && block[126] == tag.track(), "the track is not laid out as set");
    Check(block[127] == tag.genre(), "the genre byte is not the one set");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string path = vantrel::fuzz::FuzzFilePath("recording.mp3");
    FuzzedDataProvider in(data, size);

    Id3v1Tag tag;
    for (const TextField& f : kFields) {
        // Up to 300 bytes, far beyond the widest field, so that cutting is exercised too.
        const std::string text = in.ConsumeRandomLengthString(300);
        CheckSetter(f, text);
        (tag.*f.set)(text);
    }
    tag.setTrack(in.ConsumeIntegral<std::uint8_t>());
    tag.setGenre(in.ConsumeIntegral<std::uint8_t>());
    // Must come after the other reads, since it takes all that is left as the content of the file.
    const std::vector<std::uint8_t> before = in.ConsumeRemainingBytes<std::uint8_t>();
    vantrel::fuzz::WriteBytes(path, before.data(), before.size());

    const bool wrote = tag.writeTag(path);
    const std::vector<std::uint8_t> after = ReadBytes(path);
    // Too short to hold a tag, so neither writing nor removing may touch the file, and both must
    // return false.
    if (before.size() < 128) {
        Check(!wrote, "a tag was reported written into a file under 128 bytes");
        Check(after == before, "a file under 128 bytes was changed");
        Check(!Id3v1Tag::removeTag(path) && ReadBytes(path) == before,
              "removing a tag from a file under 128 bytes did something");
        return 0;
    }

    Check(wrote, "writing the tag failed");
    const std::size_t oldTag = before.size() - 128;
    const bool hadTag =
        before[oldTag] == 'T' && before[oldTag + 1] == 'A' && before[oldTag + 2] == 'G';
    // The length of the content to be kept. A 500-byte file ending in a tag has a body of 372 and
    // stays at 500 bytes; without a tag the body is 500 and the file grows to 628. Only the last
    // tag is taken off, so another one in front of it counts as content.
    const std::size_t body = hadTag ? oldTag : before.size();
    // Has to pass first: the comparison and CheckBlock below read body + 128 bytes of after
    // without checking its size.
    Check(after.size() == body + 128, "the file did not end in exactly one new tag");
    Check(std::equal(before.begin(), before.begin() + static_cast<std::ptrdiff_t>(body),
                     after.begin()),
          "the content before the tag changed");
    CheckBlock(tag, after.data() + body);

    // The second write finds the tag of the first and must replace it, not append another.
    Check(tag.writeTag(path) && ReadBytes(path) == after, "writing the same tag twice differs");
    Check(Id3v1Tag::removeTag(path), "removing the tag failed");
    const std::vector<std::uint8_t> removed = ReadBytes(path);
    // An old tag is not brought back: the file ends where the body did. The size is compared
    // first, which keeps std::equal within before.
    Check(removed.size() == body && std::equal(removed.begin(), removed.end(), before.begin()),
          "removing the tag did not give back the content before it");
    return 0;
}
