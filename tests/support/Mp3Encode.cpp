/*
 * Runs interleaved PCM through the MP3 encoder for a test and collects what came out. The byte
 * overload turns its input into samples and calls the sample overload, which opens the encoder,
 * feeds it whole chunks, flushes it and only then asks for the tag frame. Each piece of output is
 * appended to one buffer in the order it was produced.
 */
#include "support/Mp3Encode.h"

#include <algorithm>
#include <cstring>
#include <random>

namespace vantrel::test {

EncodeResult encodeMp3(const encoder::Mp3Settings& settings, const std::vector<std::int16_t>& pcm,
                       bool writeBack) {
    EncodeResult out;
    std::optional<encoder::Mp3Encoder> coder = encoder::Mp3Encoder::open(settings);
    if (!coder) return out;
    out.opened = out.ok = true;
    out.chunkSamples = coder->chunkSamples();
    out.bufferSize = coder->bufferSize();
    // A failed call clears ok but does not stop the run, so later output is still collected and a
    // single failure stays visible at the end.
    const auto keep = [&out](const std::optional<std::span<const std::uint8_t>>& bytes) {
        if (!bytes) out.ok = false;
        if (bytes) out.mp3.insert(out.mp3.end(), bytes->begin(), bytes->end());
    };
    const std::size_t n = out.chunkSamples;
    std::size_t at = 0;
    for (; at + n <= pcm.size(); at += n) keep(coder->encode({pcm.data() + at, n}));
    // Counts only what the loop consumed: with 10000 stereo samples and chunks of 2304, four
    // chunks reach 9216, so framesIn is 4608.
    out.framesIn = at / std::size_t(coder->channelCount());
    keep(coder->flush());
    const auto tag = coder->lameTagFrame();
    out.tagFrame.assign(tag.begin(), tag.end());
    // The size check keeps the copy inside the stream; an empty tag frame copies nothing.
    if (writeBack && out.tagFrame.size() <= out.mp3.size())
        std::copy(out.tagFrame.begin(), out.tagFrame.end(), out.mp3.begin());
    return out;
}

EncodeResult encodeMp3(const encoder::Mp3Settings& settings, const std::vector<std::uint8_t>& pcm,
                       bool writeBack) {
    // The integer division drops an odd last byte, so 5 bytes give 2 samples.
    std::vector<std::int16_t> samples(pcm.size() / 2);
    std::memcpy(samples.data(), pcm.data(), samples.size() * 2);
    return encodeMp3(settings, samples, writeBack);
}

std::vector<std::int16_t> makeNoise(double amplitude, int channels, std::size_t frames,
                                    unsigned seed) {
    std::mt19937 random(seed);
    // Rounds toward zero: amplitude 0.5 gives 16383. Amplitude must lie between 0 and 1, or the
    // range turns invalid or no longer fits 16 bits.
    const int peak = int(amplitude * 32767.0);
    std::uniform_int_distribution<int> value(-peak, peak);
    std::vector<std::int16_t> pcm(frames * std::size_t(channels));
    for (auto& v : pcm) v = std::int16_t(value(random));
    return pcm;
}

}  // namespace vantrel::test
