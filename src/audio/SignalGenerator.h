#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>

#include "audio/WavReader.h"

namespace vantrel::audio {

// What an input of the simulated card produces, before its level is applied.
struct SignalSpec {
    enum class Kind {
        Silence,
        Sine,     // frequency and amplitude per channel
        Noise,    // white noise at the amplitude
        Counter,  // each 16-bit sample value is the previous one + 1 (wraps): shows gaps and
                  // repeats
        WavFile,  // 16-bit PCM WAV file, looped
    };
    Kind kind = Kind::Sine;
    double frequencyLeft = 440.0;
    double frequencyRight = 440.0;
    double amplitudeLeft = 0.5;  // fraction of full scale, 0..1
    double amplitudeRight = 0.5;
    std::string wavPath;
};

// Renders a signal as interleaved 16-bit samples, block after block without
// a seam. A mono rendering of a stereo signal is (left + right) / 2.
class SignalGenerator {
public:
    // Starts the signal afresh (the counter at 0, the noise the same each
    // time); false when its WAV file cannot be read.
    bool prepare(const SignalSpec& spec, std::uint32_t rate, int channels);
    void render(std::int16_t* out, std::size_t frames);

private:
    void nextFrame(std::int16_t& left, std::int16_t& right);
    double advance(double phase, double frequency) const;

    SignalSpec spec_;
    std::uint32_t rate_ = 44100;
    int channels_ = 2;
    double phaseLeft_ = 0.0;
    double phaseRight_ = 0.0;
    std::uint16_t counter_ = 0;
    std::minstd_rand rng_;
    WavData wav_;
    std::size_t wavFrame_ = 0;
};

}  // namespace vantrel::audio
