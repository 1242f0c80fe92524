#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "support/ForwardingCapture.h"

namespace vantrel::test {

// Forwards every call to a real capture and keeps a copy of each block the
// callback took (returned true for), so a test can rebuild exactly what was
// captured.
class CaptureTap : public ForwardingCapture {
public:
    explicit CaptureTap(audio::AudioCapture& inner) : ForwardingCapture(inner) {}

    std::vector<std::uint8_t> Captured() const;
    // The flags of the last RecordStart.
    std::uint32_t StartFlags() const { return flags_; }
    void ClearCaptured();
    // The thread the last callback ran on.
    std::thread::id CallbackThread() const;
    // Runs right after a successful RecordStart, before it returns to the
    // caller: blocks delivered here reach a recording that is not ready yet.
    std::function<void()> AfterRecordStart;

    bool RecordStart(std::uint32_t freq, std::uint32_t flags, audio::RecordProc proc,
                     void* user) override;

private:
    static bool Tap(const void* buffer, std::uint32_t length, void* self);

    audio::RecordProc proc_ = nullptr;
    void* user_ = nullptr;
    std::uint32_t flags_ = 0;
    mutable std::mutex mutex_;
    std::vector<std::uint8_t> captured_;
    std::thread::id thread_;
};

}  // namespace vantrel::test
