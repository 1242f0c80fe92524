/*
 * Builds a 128-byte ID3v1 block from UTF-8 texts and puts it at the end of a file. The setters
 * decode, trim and cut the texts as they arrive, so the members already fit their fields when
 * block lays them out. writeTag then removes an old tag and appends the new block, leaving the
 * file access to readLastBlock, truncateLastBlock and appendBlock.
 */
#include "tag/Id3v1Tag.h"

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
std::vector<char32_t> decodeUtf8(const std::string& text) {
    std::vector<char32_t> out;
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
        // Length 0 stands for a byte that cannot start a character, such as a stray 0x80 or 0xF5;
        // it is replaced on its own.
        std::size_t length = 0;
        char32_t cp = 0;
        unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            cp = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            cp = lead & 0x0F;
            if (lead == 0xE0) low = 0xA0;   // no overlong forms
            if (lead == 0xED) high = 0x9F;  // no surrogates
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            cp = lead & 0x07;
            if (lead == 0xF0) low = 0x90;
            if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
        }
        // Counts the bytes accepted so far, the lead included. For E2 82 41 it stops at 2: one
        // replacement is stored and 41 is read next as an ordinary 'A'.
        std::size_t used = 1;
        bool ok = length != 0;
        for (; ok && used < length; ++used) {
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
            // Each further byte adds six bits: C3 A9 starts with 3 and gives (3 << 6) | 0x29 =
            // 0xE9.
            cp = (cp << 6) | (c & 0x3F);
        }
        out.push_back(ok ? cp : kReplacement);
        i += used;
    }
    return out;
}

// Trailing blanks and control characters go first, then the cut, so a long
// text may end in a blank once cut. Non-Latin-1 characters become '?'.
std::string cleanText(const std::string& text, std::size_t width) {
    std::vector<char32_t> chars = decodeUtf8(text);
    while (!chars.empty() && chars.back() <= 32) chars.pop_back();
    // Cut while still in characters. Each becomes exactly one byte below, so width also bounds the
    // result in bytes.
    if (chars.size() > width) chars.resize(width);
    std::string latin1;
    latin1.reserve(chars.size());
    for (char32_t c : chars) latin1.push_back(c <= 0xFF ? static_cast<char>(c) : '?');
    return latin1;
}

// Copies no terminator and no padding: the block must be zeroed beforehand, and a text of full
// width runs right up to the next field.
void putText(TagBlock& block, std::size_t offset, const std::string& text, std::size_t width) {
    std::memcpy(block.data() + offset, text.data(), std::min(text.size(), width));
}

}  // namespace

void Id3v1Tag::setTitle(const std::string& text) { title_ = cleanText(text, kTextWidth); }
void Id3v1Tag::setArtist(const std::string& text) { artist_ = cleanText(text, kTextWidth); }
void Id3v1Tag::setAlbum(const std::string& text) { album_ = cleanText(text, kTextWidth); }
void Id3v1Tag::setComment(const std::string& text) { comment_ = cleanText(text, kTextWidth); }
void Id3v1Tag::setYear(const std::string& text) { year_ = cleanText(text, kYearWidth); }

TagBlock Id3v1Tag::block() const {
    // The zeroes fill whatever the texts leave free. The fields adjoin: 3 + 30 = 33, then 63, 93,
    // 97 and finally 127 for the genre.
    TagBlock block{};
    block[0] = 'T';
    block[1] = 'A';
    block[2] = 'G';
    putText(block, 3, title_, kTextWidth);
    putText(block, 33, artist_, kTextWidth);
    putText(block, 63, album_, kTextWidth);
    putText(block, 93, year_, kYearWidth);
    putText(block, 97, comment_, kTextWidth);
    // ID3v1.1: a track number takes the comment's last two bytes.
    if (track_ != 0) {
        // The comment spans bytes 97 to 126, so with a track 28 of its characters remain. The zero
        // at 125 is what tells readers that 126 is a track number.
        block[125] = 0;
        block[126] = track_;
    }
    block[127] = genre_;
    return block;
}

bool Id3v1Tag::removeTag(const std::string& fileName) {
    const std::optional<TagBlock> last = readLastBlock(fileName);
    // Also the way out for a file shorter than 128 bytes, from which readLastBlock gives nothing;
    // writeTag then appends nothing.
    if (!last) return false;
    if ((*last)[0] == 'T' && (*last)[1] == 'A' && (*last)[2] == 'G')
        return truncateLastBlock(fileName);
    return true;
}

bool Id3v1Tag::writeTag(const std::string& fileName) const {
    const TagBlock tag = block();
    // Must come before the append: the old tag is recognised only while it is the file's last
    // block.
    if (!removeTag(fileName)) return false;
    return appendBlock(fileName, tag);
}

}  // namespace vantrel::tag
