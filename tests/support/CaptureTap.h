#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "support/ForwardingCapture.h"

namespace vantrel::test {

// Forwards every call to a real capture and keeps a copy of each block the
// sink took (returned true for), so a test can rebuild exactly what was
// captured.
class CaptureTap : public ForwardingCapture {
public:
    explicit CaptureTap(audio::AudioCapture& inner) : ForwardingCapture(inner) {}

    std::vector<std::uint8_t> captured() const;
    // The channels of the last start().
    int startChannels() const { return channels_; }
    void clearCaptured();
    // The thread the last sink call ran on.
    std::thread::id sinkThread() const;
    // Runs right after a successful start(), before it returns to the
    // caller: blocks delivered here reach a recording that is not ready yet.
    std::function<void()> afterStart;

    bool start(std::uint32_t sampleRate, int channels, audio::BlockSink sink) override;

private:
    int channels_ = 0;
    mutable std::mutex mutex_;
    std::vector<std::uint8_t> captured_;
    std::thread::id thread_;
};

}  // namespace vantrel::test
