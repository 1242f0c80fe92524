#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vantrel::audio {

// The sound of a 16-bit PCM WAV file.
struct WavData {
    int channels = 0;
    std::vector<std::int16_t> samples;  // interleaved
};

// Reads a 16-bit PCM WAV file; nothing when the file is anything else or
// holds no sound.
std::optional<WavData> readWav16(const std::string& path);

}  // namespace vantrel::audio
