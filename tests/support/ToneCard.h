#pragma once

#include "audio/SimulatedSoundCard.h"

namespace vantrel::test {

// A card for the level optimizer, paced by the test. A tone at a quarter of
// the sample rate puts a crest on every fourth sample, so a block's peak is
// the tone's amplitude times the input's level / 100.
enum ToneInput { LoudLeft, LoudRight, Peak120, Peak121, Quiet };

inline audio::SimulatedOptions toneCard() {
    // An amplitude whose crest falls in the middle of the samples that show as this peak.
    const auto peakAmplitude = [](int peak) { return (peak * 256 + 128) / 32767.0; };
    const auto tone = [](const char* name, double left, double right) {
        audio::SignalSpec signal;
        signal.kind = audio::SignalSpec::Kind::Sine;
        signal.frequencyLeft = signal.frequencyRight = 44100.0 / 4;
        signal.amplitudeLeft = left;
        signal.amplitudeRight = right;
        return audio::SimulatedInput{name, audio::InputType::Line, signal};
    };
    audio::SimulatedOptions options;
    options.pace = audio::SimulatedOptions::Pace::Manual;
    options.inputs = {tone("Loud left", 1.0, 0.1), tone("Loud right", 0.1, 1.0),
                      tone("Peak 120", peakAmplitude(120), 0.0),
                      tone("Peak 121", peakAmplitude(121), 0.0), tone("Quiet", 0.1, 0.1)};
    return options;
}

}  // namespace vantrel::test
