#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vantrel::test {

// Writes interleaved 16-bit PCM as a WAV file; false when it cannot.
bool writeWav16(const std::string& path, const std::vector<std::int16_t>& samples,
                std::uint32_t sampleRate, int channels);

}  // namespace vantrel::test
