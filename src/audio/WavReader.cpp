/*
 * Walks the chunks of a RIFF/WAVE file in order and returns the samples of the first data chunk.
 * The format chunk must come before it, since its channel count decides how the bytes divide into
 * frames.
 */
#include "audio/WavReader.h"

#include <cstring>
#include <fstream>

namespace vantrel::audio {

namespace {

// Each byte goes through uint8_t first: a plain char of 0x80 or more can be negative, and its sign
// bits would spill over the higher bytes.
std::uint32_t le32(const char* p) {
    return std::uint32_t(std::uint8_t(p[0])) | std::uint32_t(std::uint8_t(p[1])) << 8 |
           std::uint32_t(std::uint8_t(p[2])) << 16 | std::uint32_t(std::uint8_t(p[3])) << 24;
}
std::uint16_t le16(const char* p) {
    return std::uint16_t(std::uint8_t(p[0]) | std::uint8_t(p[1]) << 8);
}

}  // namespace

std::optional<WavData> readWav16(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    char riff[12];
    if (!in.read(riff, 12) || std::memcmp(riff, "RIFF", 4) != 0 ||
        std::memcmp(riff + 8, "WAVE", 4) != 0)
        return std::nullopt;
    WavData wav;
    bool haveFormat = false;
    char head[8];
    while (in.read(head, 8)) {
        const std::uint32_t size = le32(head + 4);
        if (std::memcmp(head, "fmt ", 4) == 0) {
            std::vector<char> fmt(size);
            if (size < 16 || !in.read(fmt.data(), size)) return std::nullopt;
            const std::uint16_t format = le16(fmt.data());
            wav.channels = le16(fmt.data() + 2);
            const std::uint16_t bits = le16(fmt.data() + 14);
            if ((format != 1 && format != 0xFFFE) || bits != 16 || wav.channels < 1)
                return std::nullopt;
            haveFormat = true;
        } else if (std::memcmp(head, "data", 4) == 0) {
            if (!haveFormat) return std::nullopt;
            std::vector<char> bytes(size);
            in.read(bytes.data(), size);
            // Counts the bytes read, not the size claimed, so a cut-off file still gives its
            // sound. A partial frame is dropped: 1003 stereo bytes make 250 frames, 500 samples.
            const std::size_t frames = std::size_t(in.gcount()) / (2u * wav.channels);
            wav.samples.resize(frames * wav.channels);
            for (std::size_t i = 0; i < wav.samples.size(); ++i)
                wav.samples[i] = static_cast<std::int16_t>(le16(bytes.data() + 2 * i));
            if (wav.samples.empty()) return std::nullopt;
            return wav;
        } else {
            // An odd chunk is followed by a pad byte: size 5 skips 6.
            in.seekg(size + (size & 1), std::ios::cur);
        }
    }
    return std::nullopt;
}

}  // namespace vantrel::audio
