/*
 * Reads MP3 data as a chain of frames without decoding any sound. The walker skips a leading ID3v2
 * tag, then parses one header at a time and uses the length worked out from it to find the next.
 * The chain ends at the first bytes that fail to parse or at a frame cut short by the end of the
 * data.
 */
#include "support/Mp3Frames.h"

#include <algorithm>
#include <cstring>

namespace vantrel::test {

namespace {

// Indexed by version row and the header's four bitrate bits, in kbit/s. The 0 at both ends marks
// free format and the forbidden index, which the parser rejects alike.
constexpr int kBitrates[2][16] = {
    {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0},  // MPEG-1
    {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},      // MPEG-2 and 2.5
};
constexpr int kRates[3] = {44100, 48000, 32000};

// Side information follows the header (and its CRC); a VBR header frame holds
// its tag after it.
std::size_t sideInfoBytes(MpegVersion version, int mode) {
    if (version == MpegVersion::Mpeg1) return mode == 3 ? 17 : 32;
    return mode == 3 ? 9 : 17;
}

// The size field holds seven bits per byte and leaves out the 10-byte tag header. Size bytes 0, 0,
// 2, 1 mean 2 * 128 + 1 = 257, so the result is 267. Without a tag it is 0.
std::size_t id3v2Size(const std::vector<std::uint8_t>& b) {
    if (b.size() < 10 || std::memcmp(b.data(), "ID3", 3) != 0) return 0;
    return 10 + ((std::size_t(b[6] & 0x7f) << 21) | (std::size_t(b[7] & 0x7f) << 14) |
                 (std::size_t(b[8] & 0x7f) << 7) | std::size_t(b[9] & 0x7f));
}

}  // namespace

std::optional<Mp3Frame> ParseMp3Frame(const std::uint8_t* p, std::size_t available) {
    // A header starts with eleven set bits: all of the first byte and the top three of the second.
    if (available < 4 || p[0] != 0xff || (p[1] & 0xe0) != 0xe0) return std::nullopt;
    Mp3Frame f;
    switch ((p[1] >> 3) & 3) {
        case 0:
            f.version = MpegVersion::Mpeg25;
            break;
        case 2:
            f.version = MpegVersion::Mpeg2;
            break;
        case 3:
            f.version = MpegVersion::Mpeg1;
            break;
        default:
            return std::nullopt;
    }
    if (((p[1] >> 1) & 3) != 1) return std::nullopt;  // layer III only
    f.crc = (p[1] & 1) == 0;
    const int bitrateIndex = p[2] >> 4, rateIndex = (p[2] >> 2) & 3;
    f.bitrate = kBitrates[f.version == MpegVersion::Mpeg1 ? 0 : 1][bitrateIndex];
    if (f.bitrate == 0 || rateIndex == 3) return std::nullopt;
    // The lower versions halve and quarter the MPEG-1 rates: index 0 gives 44100, 22050 or 11025.
    f.sampleRate = kRates[rateIndex] / (f.version == MpegVersion::Mpeg1   ? 1
                                        : f.version == MpegVersion::Mpeg2 ? 2
                                                                          : 4);
    f.padding = (p[2] >> 1) & 1;
    f.privateBit = p[2] & 1;
    f.mode = p[3] >> 6;
    f.copyright = (p[3] >> 3) & 1;
    f.original = (p[3] >> 2) & 1;
    f.emphasis = p[3] & 3;
    const int slots = f.version == MpegVersion::Mpeg1 ? 144 : 72;
    // The division must round down before the padding byte is added: 128 kbit/s at 44100 Hz gives
    // 417 bytes, or 418 with padding. The smallest length the tables allow is 24, so a walk always
    // moves forward.
    f.length = std::size_t(slots * f.bitrate * 1000 / f.sampleRate) + (f.padding ? 1 : 0);
    // libmp3lame puts the tag where it would be without the CRC; allow both.
    const std::size_t side = 4 + sideInfoBytes(f.version, f.mode);
    for (std::size_t tag : {side, side + (f.crc ? 2 : 0)}) {
        // Keeps the four-byte compare inside both the frame and the readable bytes. For MPEG-1
        // stereo the offsets tried are 36 and, with a CRC, 38.
        if (tag + 4 > std::min(available, f.length)) continue;
        f.vbrHeader = f.vbrHeader || std::memcmp(p + tag, "Xing", 4) == 0 ||
                      std::memcmp(p + tag, "Info", 4) == 0;
    }
    return f;
}

std::size_t Mp3Frames::audioFrames() const {
    return std::size_t(std::count_if(frames.begin(), frames.end(),
                                     [](const Mp3Frame& f) { return !f.vbrHeader; }));
}

Mp3Frames ParseMp3Frames(const std::vector<std::uint8_t>& bytes) {
    Mp3Frames out;
    std::size_t at = id3v2Size(bytes);
    while (at < bytes.size()) {
        auto frame = ParseMp3Frame(bytes.data() + at, bytes.size() - at);
        // A frame whose header is good but whose body runs past the data is not counted, and end
        // stays at its first byte.
        if (!frame || at + frame->length > bytes.size()) break;
        frame->offset = at;
        frame->vbrHeader = frame->vbrHeader && out.frames.empty();  // only the first can be
        at += frame->length;
        out.frames.push_back(*frame);
    }
    out.end = at;
    return out;
}

}  // namespace vantrel::test
