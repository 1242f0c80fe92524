#pragma once

#include <cstdint>
#include <span>

namespace vantrel::test {

// Amplitude (in sample units) of a tone in one channel of interleaved 16-bit
// sound, taken 50 ms at a time: a pitch bent by a hair, as a resampler that
// follows a clock bends it, is not counted as loss.
double toneAmplitude(std::span<const std::int16_t> sound, int channels, int channel, double hz,
                     std::uint32_t rate);

// Follows a steady tone in one channel window by window (10 ms each) through
// its phase against the same tone played at rate.
struct ToneTrack {
    // The largest change, after the first second, of when the tone's sound
    // was made (by a clock running `drift` fast) less when the recording
    // places it; seconds.
    double worstOffset = 0;
    // The largest step in the tone's phase from one window to the next,
    // beyond the steady advance, in parts of one sample's phase: a dropped or
    // repeated sample steps it by 1.
    double worstStep = 0;
    std::size_t windows = 0;
};
ToneTrack trackTone(std::span<const std::int16_t> sound, int channels, int channel, double hz,
                    std::uint32_t rate, double drift);

}  // namespace vantrel::test
