#pragma once

#include <cstdint>
#include <vector>

#include "encoder/Mp3Encoder.h"

namespace vantrel::test {

struct EncodeResult {
    bool opened = false;  // the encoder took the settings; nothing else ran if not
    bool ok = false;      // opened, and every encode and the flush succeeded
    std::vector<std::uint8_t> mp3;
    std::size_t framesIn = 0;            // PCM frames encoded (whole chunks only)
    std::vector<std::uint8_t> tagFrame;  // the finished VBR header frame, if any
    std::size_t chunkSamples = 0;        // the encoder's, once opened
    std::size_t bufferSize = 0;
};

// Encodes interleaved PCM the way a recording does: whole chunks (a shorter
// tail is dropped), the flush, and the finished VBR header frame written over
// the start when writeBack is set.
EncodeResult encodeMp3(const encoder::Mp3Settings& settings, const std::vector<std::int16_t>& pcm,
                       bool writeBack = true);
// The same for the captured bytes of 16-bit PCM.
EncodeResult encodeMp3(const encoder::Mp3Settings& settings, const std::vector<std::uint8_t>& pcm,
                       bool writeBack = true);

// Uniform noise as 16-bit interleaved PCM, the same for a given seed.
std::vector<std::int16_t> makeNoise(double amplitude, int channels, std::size_t frames,
                                    unsigned seed = 1);

}  // namespace vantrel::test
