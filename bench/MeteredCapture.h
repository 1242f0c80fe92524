#pragma once

#include <cstdint>
#include <functional>

#include "support/ForwardingCapture.h"

namespace vantrel::bench {

// Forwards every call to a real capture and, after each block the callback
// took, tells an observer how many bytes were delivered so far (on the
// capture thread).
class MeteredCapture : public test::ForwardingCapture {
public:
    using Observer = std::function<void(std::uint64_t bytes)>;
    MeteredCapture(audio::AudioCapture& inner, Observer observer)
        : ForwardingCapture(inner), observer_(std::move(observer)) {}

    bool RecordStart(std::uint32_t freq, std::uint32_t flags, audio::RecordProc proc,
                     void* user) override {
        proc_ = proc;
        user_ = user;
        bytes_ = 0;
        return inner_.RecordStart(freq, flags, &MeteredCapture::Meter, this);
    }

private:
    static bool Meter(const void* buffer, std::uint32_t length, void* self) {
        auto* me = static_cast<MeteredCapture*>(self);
        const bool goOn = me->proc_(buffer, length, me->user_);
        me->bytes_ += length;
        me->observer_(me->bytes_);
        return goOn;
    }

    Observer observer_;
    audio::RecordProc proc_ = nullptr;
    void* user_ = nullptr;
    std::uint64_t bytes_ = 0;
};

}  // namespace vantrel::bench
