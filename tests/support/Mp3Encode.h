#pragma once

#include <cstdint>
#include <vector>

#include "encoder/TLameCoder.h"

namespace vantrel::test {

struct CoderEncode {
    encoder::BE_ERR prepare = 0;  // PrepareStream's result; nothing else ran if non-zero
    encoder::BE_ERR encode = 0;   // the first non-zero result after it, if any
    std::vector<std::uint8_t> mp3;
    std::size_t framesIn = 0;            // PCM frames encoded (whole chunks only)
    std::vector<std::uint8_t> tagFrame;  // the finished VBR header frame, if any
};

// Encodes interleaved PCM through a configured component the way a recording
// does: whole Samples-sized chunks (a shorter tail is dropped), the flush,
// the finished VBR header frame written over the start when writeBack is set,
// and the close.
CoderEncode EncodeWithCoder(encoder::TLameCoder& coder, const std::vector<std::int16_t>& pcm,
                            bool writeBack = true);

// Uniform noise as 16-bit interleaved PCM, the same for a given seed.
std::vector<std::int16_t> MakeNoise(double amplitude, int channels, std::size_t frames,
                                    unsigned seed = 1);

}  // namespace vantrel::test
