#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace vantrel::tag {

// One ID3v1 tag (with the 1.1 track rule) held in memory. Texts are UTF-8 in,
// stored as Latin-1 bytes; a character outside Latin-1 becomes '?'.
class TID3v1 {
public:
    TID3v1() { Reset(); }
    void Reset();

    void SetTitle(const std::string& text);
    void SetArtist(const std::string& text);
    void SetAlbum(const std::string& text);
    void SetComment(const std::string& text);
    void SetYear(const std::string& text);
    void SetGenre(std::uint8_t value) { Genre = value; }

    // Writes the tag block at the end of the file, replacing an existing tag.
    bool WriteTag(const std::string& fileName) const;
    // Cuts an existing tag off the file; true also when it had none.
    bool RemoveTag(const std::string& fileName) const;

    // The 128-byte block WriteTag appends.
    std::array<std::uint8_t, 128> Block() const;

    bool Present = false;
    std::uint8_t Version = 1;
    std::string Title;    // Latin-1 bytes, at most 30
    std::string Artist;   // at most 30
    std::string Album;    // at most 30
    std::string Year;     // at most 4
    std::string Comment;  // at most 30
    std::uint8_t Track = 0;
    std::uint8_t Genre = 255;
};

// The three file routines; each returns false on any failure.
bool ReadLastBlock(const std::string& fileName, std::array<std::uint8_t, 128>& block);
bool TruncateLastBlock(const std::string& fileName);
bool AppendBlock(const std::string& fileName, const std::array<std::uint8_t, 128>& block);

}  // namespace vantrel::tag
