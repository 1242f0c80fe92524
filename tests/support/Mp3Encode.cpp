#include "support/Mp3Encode.h"

#include <algorithm>
#include <random>

namespace vantrel::test {

using namespace vantrel::encoder;

CoderEncode EncodeWithCoder(TLameCoder& coder, const std::vector<std::int16_t>& pcm,
                            bool writeBack) {
    CoderEncode out;
    out.prepare = coder.PrepareStream();
    if (out.prepare != BE_ERR_SUCCESSFUL) return out;
    std::vector<std::uint8_t> buffer(coder.BufferSize);
    std::uint32_t bytes = 0;
    auto note = [&](BE_ERR rc) {
        if (rc != BE_ERR_SUCCESSFUL && out.encode == BE_ERR_SUCCESSFUL) out.encode = rc;
    };
    auto keep = [&](BE_ERR rc) {
        note(rc);
        out.mp3.insert(out.mp3.end(), buffer.begin(), buffer.begin() + bytes);
    };
    std::size_t at = 0;
    for (; at + coder.Samples <= pcm.size(); at += coder.Samples)
        keep(coder.EncodeChunk(pcm.data() + at, buffer.data(), bytes));
    out.framesIn = at / (coder.Mode == MONO ? 1 : 2);
    keep(coder.FlushStream(buffer.data(), bytes));
    note(coder.GetLameTagFrame(buffer.data(), coder.BufferSize, bytes));
    out.tagFrame.assign(buffer.begin(), buffer.begin() + bytes);
    if (writeBack && bytes <= out.mp3.size())
        std::copy(out.tagFrame.begin(), out.tagFrame.end(), out.mp3.begin());
    note(coder.CloseStream());
    return out;
}

std::vector<std::int16_t> MakeNoise(double amplitude, int channels, std::size_t frames,
                                    unsigned seed) {
    std::mt19937 random(seed);
    const int peak = int(amplitude * 32767.0);
    std::uniform_int_distribution<int> value(-peak, peak);
    std::vector<std::int16_t> pcm(frames * std::size_t(channels));
    for (auto& v : pcm) v = std::int16_t(value(random));
    return pcm;
}

}  // namespace vantrel::test
