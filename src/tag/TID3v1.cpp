/*
 * Keeps the fields of an ID3v1 tag as public members and turns them into the 128-byte block at a
 * file's end. The setters convert UTF-8 to trimmed Latin-1 that fits; a member assigned directly
 * skips that step and is only cut when Block copies it. WriteTag takes the block, has RemoveTag
 * drop an old tag and appends, with the file access left to the three routines the header
 * declares.
 */
#include "tag/TID3v1.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace vantrel::tag {

namespace {

constexpr std::size_t kTextWidth = 30;
constexpr std::size_t kYearWidth = 4;
constexpr char32_t kReplacement = 0xFFFD;

// Decodes UTF-8; each ill-formed piece (its longest valid-looking start)
// becomes one replacement character, so nothing is ever split.
std::vector<char32_t> DecodeUtf8(const std::string& text) {
    std::vector<char32_t> out;
    // A character takes at least one byte, so the byte count is enough room for the whole result.
    out.reserve(text.size());
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        const unsigned char lead = p[i];
        if (lead < 0x80) {
            out.push_back(lead);
            ++i;
            continue;
        }
        std::size_t length = 0;
        char32_t cp = 0;
        unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            cp = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            cp = lead & 0x0F;
            // The narrowed ranges apply to the second byte only. ED A0 80, a surrogate, fails at
            // A0, and its three bytes end up as three replacements.
            if (lead == 0xE0) low = 0xA0;   // no overlong forms
            if (lead == 0xED) high = 0x9F;  // no surrogates
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            cp = lead & 0x07;
            if (lead == 0xF0) low = 0x90;
            if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
        }
        std::size_t used = 1;
        bool ok = length != 0;
        for (; ok && used < length; ++used) {
            // The text ends inside a character: F0 9F 98 at the very end gives one replacement for
            // all three bytes.
            if (i + used >= n) {
                ok = false;
                break;
            }
            const unsigned char c = p[i + used];
            const unsigned char lo = used == 1 ? low : 0x80;
            const unsigned char hi = used == 1 ? high : 0xBF;
            if (c < lo || c > hi) {
                ok = false;
                break;
            }
            // E2 82 AC builds up as 2, then 0x82, then 0x20AC, the euro sign, which CleanText
            // later turns into '?'.
            cp = (cp << 6) | (c & 0x3F);
        }
        out.push_back(ok ? cp : kReplacement);
        // used is at least 1, so the loop moves on even after a bad lead byte.
        i += used;
    }
    return out;
}

// Trailing blanks and control characters go first, then the cut, so a long
// text may end in a blank once cut. Non-Latin-1 characters become '?'.
std::string CleanText(const std::string& text, std::size_t width) {
    std::vector<char32_t> chars = DecodeUtf8(text);
    while (!chars.empty() && chars.back() <= 32) chars.pop_back();
    if (chars.size() > width) chars.resize(width);
    std::string latin1;
    latin1.reserve(chars.size());
    // The replacement character lies above 0xFF too, so an ill-formed piece also ends as a single
    // '?'.
    for (char32_t c : chars) latin1.push_back(c <= 0xFF ? static_cast<char>(c) : '?');
    return latin1;
}

void PutText(std::array<std::uint8_t, 128>& block, std::size_t offset, const std::string& text,
             std::size_t width) {
    // The smaller length guards both sides: a short text is not read past its end, and an overlong
    // member does not spill into the next field.
    std::memcpy(block.data() + offset, text.data(), std::min(text.size(), width));
}

}  // namespace

// The constructor relies on this for the starting state. Track 0 makes Block leave the comment
// whole, and genre 255 stands for none.
void TID3v1::Reset() {
    Present = false;
    Version = 1;
    Title.clear();
    Artist.clear();
    Album.clear();
    Year.clear();
    Comment.clear();
    Track = 0;
    Genre = 255;
}

void TID3v1::SetTitle(const std::string& text) { Title = CleanText(text, kTextWidth); }
void TID3v1::SetArtist(const std::string& text) { Artist = CleanText(text, kTextWidth); }
void TID3v1::SetAlbum(const std::string& text) { Album = CleanText(text, kTextWidth); }
void TID3v1::SetComment(const std::string& text) { Comment = CleanText(text, kTextWidth); }
void TID3v1::SetYear(const std::string& text) { Year = CleanText(text, kYearWidth); }

std::array<std::uint8_t, 128> TID3v1::Block() const {
    // Starts as zeroes because PutText does not pad; a three-letter title leaves bytes 6 to 32 at
    // zero.
    std::array<std::uint8_t, 128> block{};
    block[0] = 'T';
    block[1] = 'A';
    block[2] = 'G';
    PutText(block, 3, Title, kTextWidth);
    PutText(block, 33, Artist, kTextWidth);
    PutText(block, 63, Album, kTextWidth);
    PutText(block, 93, Year, kYearWidth);
    PutText(block, 97, Comment, kTextWidth);
    // ID3v1.1: a track number takes the comment's last two bytes.
    if (Track != 0) {
        // Overwrites the 29th and 30th characters of a full comment in the block; the Comment
        // member itself keeps them.
        block[125] = 0;
        block[126] = Track;
    }
    block[127] = Genre;
    return block;
}

bool TID3v1::RemoveTag(const std::string& fileName) const {
    std::array<std::uint8_t, 128> last{};
    // A failed read is not taken for "no tag": it returns false, and WriteTag stops before
    // appending.
    if (!ReadLastBlock(fileName, last)) return false;
    if (last[0] == 'T' && last[1] == 'A' && last[2] == 'G') return TruncateLastBlock(fileName);
    return true;
}

bool TID3v1::WriteTag(const std::string& fileName) const {
    const std::array<std::uint8_t, 128> block = Block();
    // Removing first keeps a single tag at the end when a file is tagged again.
    if (!RemoveTag(fileName)) return false;
    return AppendBlock(fileName, block);
}

}  // namespace vantrel::tag
