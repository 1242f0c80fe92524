#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace vantrel::test {

enum class MpegVersion { Mpeg1, Mpeg2, Mpeg25 };

// One MPEG audio layer III frame header.
struct Mp3Frame {
    std::size_t offset = 0;  // of the header in the stream
    std::size_t length = 0;  // whole frame in bytes, header included
    MpegVersion version = MpegVersion::Mpeg1;
    bool crc = false;  // protection bit 0: a 16-bit CRC follows the header
    int bitrate = 0;   // kbit/s
    int sampleRate = 0;
    bool padding = false;
    bool privateBit = false;
    int mode = 0;  // 0 stereo, 1 joint stereo, 2 dual channel, 3 mono
    bool copyright = false;
    bool original = false;
    int emphasis = 0;
    bool vbrHeader = false;  // a "Xing" or "Info" frame, which holds no sound
    int samplesPerChannel() const { return version == MpegVersion::Mpeg1 ? 1152 : 576; }
};

// The header at p, if p holds a valid layer III header (free format excluded).
std::optional<Mp3Frame> ParseMp3Frame(const std::uint8_t* p, std::size_t available);

struct Mp3Frames {
    std::vector<Mp3Frame> frames;
    std::size_t end = 0;  // offset of the first byte that does not continue the frame chain
    std::size_t audioFrames() const;  // frames without the VBR header frame
};

// Walks the frame chain from the start (after an ID3v2 tag, if any) up to the
// first byte that is not a whole frame; a trailing ID3v1 tag is left at end.
Mp3Frames ParseMp3Frames(const std::vector<std::uint8_t>& bytes);

}  // namespace vantrel::test
