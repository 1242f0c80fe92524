#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace vantrel::tag {

using TagBlock = std::array<std::uint8_t, 128>;

// One ID3v1 tag (with the 1.1 track rule) held in memory. Texts are UTF-8 in,
// stored as Latin-1 bytes; a character outside Latin-1 becomes '?'.
class Id3v1Tag {
public:
    void setTitle(const std::string& text);
    void setArtist(const std::string& text);
    void setAlbum(const std::string& text);
    void setComment(const std::string& text);
    void setYear(const std::string& text);
    void setTrack(std::uint8_t value) { track_ = value; }  // 0: none
    void setGenre(std::uint8_t value) { genre_ = value; }  // 255: none

    const std::string& title() const { return title_; }      // Latin-1 bytes, at most 30
    const std::string& artist() const { return artist_; }    // at most 30
    const std::string& album() const { return album_; }      // at most 30
    const std::string& year() const { return year_; }        // at most 4
    const std::string& comment() const { return comment_; }  // at most 30
    std::uint8_t track() const { return track_; }
    std::uint8_t genre() const { return genre_; }

    // Writes the tag block at the end of the file, replacing an existing tag.
    bool writeTag(const std::string& fileName) const;
    // Cuts an existing tag off the file; true also when it had none.
    static bool removeTag(const std::string& fileName);

    // The 128-byte block writeTag appends.
    TagBlock block() const;

private:
    std::string title_;
    std::string artist_;
    std::string album_;
    std::string year_;
    std::string comment_;
    std::uint8_t track_ = 0;
    std::uint8_t genre_ = 255;
};

// The three file routines; each gives nothing or false on any failure.
std::optional<TagBlock> readLastBlock(const std::string& fileName);
bool truncateLastBlock(const std::string& fileName);
bool appendBlock(const std::string& fileName, const TagBlock& block);

}  // namespace vantrel::tag
