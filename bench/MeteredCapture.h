#pragma once

#include <cstdint>
#include <functional>

#include "support/ForwardingCapture.h"

namespace vantrel::bench {

// Forwards every call to a real capture and, after each block the sink
// took, tells an observer how many bytes were delivered so far (on the
// capture thread).
class MeteredCapture : public test::ForwardingCapture {
public:
    using Observer = std::function<void(std::uint64_t bytes)>;
    MeteredCapture(audio::AudioCapture& inner, Observer observer)
        : ForwardingCapture(inner), observer_(std::move(observer)) {}

    bool start(std::uint32_t sampleRate, int channels, audio::BlockSink sink) override {
        bytes_ = 0;
        return inner_.start(sampleRate, channels,
                            [this, sink = std::move(sink)](std::span<const std::byte> block) {
                                const bool goOn = sink(block);
                                bytes_ += block.size();
                                observer_(bytes_);
                                return goOn;
                            });
    }

private:
    Observer observer_;
    std::uint64_t bytes_ = 0;
};

}  // namespace vantrel::bench
