#include "support/CaptureTap.h"

namespace vantrel::test {

std::vector<std::uint8_t> CaptureTap::Captured() const {
    std::lock_guard lock(mutex_);
    return captured_;
}

void CaptureTap::ClearCaptured() {
    std::lock_guard lock(mutex_);
    captured_.clear();
}

bool CaptureTap::RecordStart(std::uint32_t freq, std::uint32_t flags, audio::RecordProc proc,
                             void* user) {
    proc_ = proc;
    user_ = user;
    flags_ = flags;
    if (!inner_.RecordStart(freq, flags, &CaptureTap::Tap, this)) return false;
    if (AfterRecordStart) AfterRecordStart();
    return true;
}

std::thread::id CaptureTap::CallbackThread() const {
    std::lock_guard lock(mutex_);
    return thread_;
}

bool CaptureTap::Tap(const void* buffer, std::uint32_t length, void* self) {
    auto* tap = static_cast<CaptureTap*>(self);
    const bool took = tap->proc_(buffer, length, tap->user_);
    std::lock_guard lock(tap->mutex_);
    tap->thread_ = std::this_thread::get_id();
    if (took) {
        const auto* bytes = static_cast<const std::uint8_t*>(buffer);
        tap->captured_.insert(tap->captured_.end(), bytes, bytes + length);
    }
    return took;
}

}  // namespace vantrel::test
