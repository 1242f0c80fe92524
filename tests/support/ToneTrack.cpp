/*
 * Measures a known tone in interleaved sound by correlating it with a pure tone of the same
 * frequency. The size of the complex sum gives the amplitude and its angle gives the phase. One
 * measurement averages the sizes over short pieces; the other joins the angles of successive
 * windows into a continuous curve and reads timing errors and jumps from it.
 */
#include "support/ToneTrack.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

namespace vantrel::test {

namespace {

// The tone's phase in frames [from, to) against a tone of hz that starts at frame 0.
std::complex<double> against(std::span<const std::int16_t> sound, std::size_t channels,
                             std::size_t channel, double hz, std::uint32_t rate, std::size_t from,
                             std::size_t to) {
    std::complex<double> sum;
    const double step = 2 * std::numbers::pi * hz / rate;
    // The reference turns with the absolute frame number, not from the window's start, so a steady
    // tone at hz keeps nearly the same angle wherever the window lies.
    for (std::size_t i = from; i < to; ++i)
        sum += double(sound[i * channels + channel]) * std::polar(1.0, -step * double(i));
    return sum;
}

}  // namespace

double toneAmplitude(std::span<const std::int16_t> sound, int channels, int channel, double hz,
                     std::uint32_t rate) {
    const std::size_t frames = sound.size() / std::size_t(channels);
    const std::size_t piece = rate / 20;
    double total = 0;
    std::size_t pieces = 0;
    // Only whole pieces count, and sound shorter than one gives 0. A tone of amplitude A sums to
    // about A * piece / 2, hence the factor 2.
    for (std::size_t at = 0; at + piece <= frames; at += piece, ++pieces)
        total += 2 *
                 std::abs(against(sound, std::size_t(channels), std::size_t(channel), hz, rate, at,
                                  at + piece)) /
                 double(piece);
    return pieces ? total / double(pieces) : 0;
}

ToneTrack trackTone(std::span<const std::int16_t> sound, int channels, int channel, double hz,
                    std::uint32_t rate, double drift) {
    const std::size_t frames = sound.size() / std::size_t(channels);
    const std::size_t window = rate / 100;
    const double samplePhase = 2 * std::numbers::pi * hz / rate;
    std::vector<double> phase;
    for (std::size_t w = 0; (w + 1) * window <= frames; ++w) {
        double p = std::arg(against(sound, std::size_t(channels), std::size_t(channel), hz, rate,
                                    w * window, (w + 1) * window));
        // arg wraps at half a turn, so whole turns are added to land nearest the last phase: after
        // 3.1, an angle of -3.1 becomes about 3.18.
        if (!phase.empty())
            p += std::round((phase.back() - p) / (2 * std::numbers::pi)) * 2 * std::numbers::pi;
        phase.push_back(p);
    }
    ToneTrack track;
    track.windows = phase.size();
    // The unwrapped phase tells which frame of the source each frame of the
    // recording came from, up to a constant.
    const auto offsetAt = [&](std::size_t w) {
        // At rate 8000 and drift 0.005, frame 8000 in step holds source frame 8040: 8040 / 8040 -
        // 8000 / 8000 = 0.
        const double i = (double(w) + 0.5) * double(window);
        const double j = i + phase[w] / samplePhase;
        return j / (rate * (1 + drift)) - i / rate;
    };
    const std::size_t settled = 100;
    // Too short to judge: both worst values stay 0, so a caller must check windows as well.
    if (phase.size() <= settled + 1) return track;
    const double start = offsetAt(settled);
    for (std::size_t w = settled; w + 1 < phase.size(); ++w) {
        track.worstOffset = std::max(track.worstOffset, std::abs(offsetAt(w) - start));
        track.worstStep = std::max(
            track.worstStep, std::abs(phase[w + 1] - 2 * phase[w] + phase[w - 1]) / samplePhase);
    }
    return track;
}

}  // namespace vantrel::test
