/*
 * Checks a capture from inside its own callback and supplies small helpers for capture tests.
 * sink() wraps take(), which updates the atomic counters, stores levels and samples under the
 * mutex, then sleeps for dwell and asks onBlock for the result. Tests can read counters and copies
 * while blocks still arrive. The sink holds a plain pointer to the probe, so the probe must
 * outlive the capture's use of it.
 */
#include "support/CaptureProbe.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace vantrel::test {

audio::BlockSink CaptureProbe::sink() {
    return [this](std::span<const std::byte> block) { return take(block); };
}

bool CaptureProbe::take(std::span<const std::byte> buffer) {
    CaptureProbe& probe = *this;
    const auto length = static_cast<std::uint32_t>(buffer.size());
    // exchange() returns the previous value, so true here means another call has not yet reached
    // the reset near the end.
    if (probe.inCallback.exchange(true)) ++probe.overlaps;
    if (probe.forbidden) ++probe.violations;
    ++probe.calls;
    const std::size_t frameBytes = 2u * std::size_t(probe.channels);
    if (length == 0 || length % frameBytes != 0) ++probe.oddLengths;

    // Copying gives aligned 16-bit samples, which a byte span does not promise; a trailing odd
    // byte is left out.
    std::vector<std::int16_t> block(length / 2);
    std::memcpy(block.data(), buffer.data(), block.size() * 2);
    const audio::Peaks own = levelOf(block.data(), block.size(), probe.channels);
    const audio::Peaks reported = probe.capture->peaks();
    if (own != reported) ++probe.levelMismatches;
    if (own != audio::Peaks{}) ++probe.nonSilent;
    {
        std::lock_guard lock(probe.mutex);
        probe.keptLevels.push_back(reported);
        if (probe.keep) {
            probe.keptSamples.insert(probe.keptSamples.end(), block.begin(), block.end());
            probe.keptBlockLengths.push_back(length);
        }
    }
    // The mutex is already released, so a long dwell does not hold up samples() or levels().
    if (probe.dwell.count() > 0) std::this_thread::sleep_for(probe.dwell);
    const bool goOn = probe.onBlock ? probe.onBlock(probe) : true;
    probe.inCallback = false;
    return goOn;
}

std::vector<std::int16_t> CaptureProbe::samples() {
    std::lock_guard lock(mutex);
    return keptSamples;
}

std::vector<audio::Peaks> CaptureProbe::levels() {
    std::lock_guard lock(mutex);
    return keptLevels;
}

std::vector<std::uint32_t> CaptureProbe::blockLengths() {
    std::lock_guard lock(mutex);
    return keptBlockLengths;
}

bool waitUntil(const std::function<bool()>& pred, double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!pred()) {
        // The deadline is looked at only after pred() failed, so pred() runs at least once even
        // with zero seconds.
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

audio::Peaks levelOf(const std::int16_t* samples, std::size_t count, int channels) {
    int peak[2] = {0, 0};
    for (std::size_t i = 0; i < count; ++i) {
        int& p = peak[channels == 2 ? i & 1 : 0];
        // Widening to int first lets -32768 become 32768, which 16 bits cannot hold.
        p = std::max(p, std::abs(int{samples[i]}));
    }
    if (channels == 1) peak[1] = peak[0];
    return {audio::peakFromSample(peak[0]), audio::peakFromSample(peak[1])};
}

int findInput(const audio::AudioCapture& capture, const std::string& name) {
    for (const audio::Input& input : capture.inputs())
        if (input.name == name) return input.index;
    return -1;
}

}  // namespace vantrel::test
