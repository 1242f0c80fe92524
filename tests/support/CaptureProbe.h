#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "audio/AudioCapture.h"

namespace vantrel::test {

// A capture sink that watches the layer's guarantees: it counts calls,
// notices overlapping calls and calls made while forbidden (after a stop or a
// pause returned), compares peaks() with the block's own peaks, and keeps
// what it received. Pass sink() to start().
struct CaptureProbe {
    explicit CaptureProbe(audio::AudioCapture& capture, int channels = 2)
        : capture(&capture), channels(channels) {}

    audio::BlockSink sink();
    bool take(std::span<const std::byte> block);

    audio::AudioCapture* capture;
    int channels;
    bool keep = true;                            // keep the samples and block lengths
    std::chrono::milliseconds dwell{0};          // time spent inside each call
    std::function<bool(CaptureProbe&)> onBlock;  // runs last in each call; its answer is returned

    std::atomic<int> calls{0};
    std::atomic<int> nonSilent{0};
    std::atomic<bool> inCallback{false};
    std::atomic<bool> forbidden{false};
    std::atomic<int> violations{0};       // calls while forbidden
    std::atomic<int> overlaps{0};         // a call while another ran
    std::atomic<int> levelMismatches{0};  // peaks() differed from the block's peaks
    std::atomic<int> oddLengths{0};       // a block of no whole frames

    std::mutex mutex;
    std::vector<std::int16_t> keptSamples;
    std::vector<std::uint32_t> keptBlockLengths;
    std::vector<audio::Peaks> keptLevels;  // peaks() inside each call

    // Copies of what was kept, taken under the mutex.
    std::vector<std::int16_t> samples();
    std::vector<audio::Peaks> levels();
    std::vector<std::uint32_t> blockLengths();
};

// Waits until pred() holds; false when the time ran out. Only a guard
// against hanging: nothing is concluded from how long it took.
bool waitUntil(const std::function<bool()>& pred, double seconds = 20.0);

// Peaks of interleaved 16-bit samples as peaks() reports them.
audio::Peaks levelOf(const std::int16_t* samples, std::size_t count, int channels);

// The first input whose name is this, or -1.
int findInput(const audio::AudioCapture& capture, const std::string& name);

}  // namespace vantrel::test
