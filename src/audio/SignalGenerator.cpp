/*
 * Makes test signals as 16-bit samples, one frame at a time. prepare() resets the position of
 * every kind of signal, and render() then carries those positions from block to block, so block
 * sizes leave no mark on the sound. The counter is written straight to the output; the other kinds
 * go through nextFrame() as a left and right pair, which render() interleaves or folds to mono.
 */
#include "audio/SignalGenerator.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vantrel::audio {

namespace {

// Full scale is lopsided: -1.0 gives -32768, but 1.0 gives 32768, which the clamp brings down to
// 32767.
std::int16_t toSample(double fractionOfFullScale) {
    const long v = std::lround(fractionOfFullScale * 32768.0);
    return static_cast<std::int16_t>(std::clamp(v, -32768L, 32767L));
}

}  // namespace

// After false the new spec is already in place without its samples, so the caller must not go on
// to render().
bool SignalGenerator::prepare(const SignalSpec& spec, std::uint32_t rate, int channels) {
    spec_ = spec;
    rate_ = rate;
    channels_ = channels;
    phaseLeft_ = phaseRight_ = 0.0;
    counter_ = 0;
    rng_.seed(20040201u);
    wavFrame_ = 0;
    if (spec.kind == SignalSpec::Kind::WavFile) {
        auto wav = readWav16(spec.wavPath);
        if (!wav) return false;
        wav_ = std::move(*wav);
    }
    return true;
}

void SignalGenerator::render(std::int16_t* out, std::size_t frames) {
    if (spec_.kind == SignalSpec::Kind::Counter) {
        // The stream of samples counts, whatever the channel count.
        for (std::size_t i = 0; i < frames * std::size_t(channels_); ++i)
            out[i] = static_cast<std::int16_t>(counter_++);
        return;
    }
    for (std::size_t f = 0; f < frames; ++f) {
        std::int16_t left = 0, right = 0;
        nextFrame(left, right);
        if (channels_ == 1) {
            // The shift rounds down, not towards zero: -3 and 0 give -2.
            out[f] = static_cast<std::int16_t>((int{left} + int{right}) >> 1);
        } else {
            out[2 * f] = left;
            out[2 * f + 1] = right;
        }
    }
}

void SignalGenerator::nextFrame(std::int16_t& left, std::int16_t& right) {
    switch (spec_.kind) {
        case SignalSpec::Kind::Silence:
        case SignalSpec::Kind::Counter:
            break;
        case SignalSpec::Kind::Sine:
            left = toSample(spec_.amplitudeLeft * std::sin(2 * std::numbers::pi * phaseLeft_));
            right = toSample(spec_.amplitudeRight * std::sin(2 * std::numbers::pi * phaseRight_));
            phaseLeft_ = advance(phaseLeft_, spec_.frequencyLeft);
            phaseRight_ = advance(phaseRight_, spec_.frequencyRight);
            break;
        case SignalSpec::Kind::Noise: {
            std::uniform_real_distribution<double> unit(-1.0, 1.0);
            left = toSample(spec_.amplitudeLeft * unit(rng_));
            right = toSample(spec_.amplitudeRight * unit(rng_));
            break;
        }
        case SignalSpec::Kind::WavFile: {
            // wavFrame_ counts frames, so it is scaled by the file's channels to find a sample. A
            // mono file feeds both sides; channels past the second are not heard.
            const std::int16_t* frame = wav_.samples.data() + wavFrame_ * wav_.channels;
            left = frame[0];
            right = wav_.channels > 1 ? frame[1] : frame[0];
            wavFrame_ = (wavFrame_ + 1) % (wav_.samples.size() / wav_.channels);
            break;
        }
    }
}

// The phase is in cycles, not radians, and only its fraction is kept: 0.75 plus 0.5 gives 0.25. A
// phase that kept growing would lose precision in a long capture.
double SignalGenerator::advance(double phase, double frequency) const {
    phase += frequency / rate_;
    return phase - std::floor(phase);
}

}  // namespace vantrel::audio
