/*
 * Passes blocks through to the caller's sink and copies the ones it accepts. The capture's thread
 * writes the copy and the thread id under mutex_, and the getters read them under the same lock.
 */
#include "support/CaptureTap.h"

namespace vantrel::test {

std::vector<std::uint8_t> CaptureTap::captured() const {
    std::lock_guard lock(mutex_);
    return captured_;
}

void CaptureTap::clearCaptured() {
    std::lock_guard lock(mutex_);
    captured_.clear();
}

bool CaptureTap::start(std::uint32_t sampleRate, int channels, audio::BlockSink sink) {
    channels_ = channels;
    const auto tap = [this, sink = std::move(sink)](std::span<const std::byte> block) {
        // The sink runs before the lock is taken, so a slow sink does not block captured() or
        // sinkThread().
        const bool took = sink(block);
        std::lock_guard lock(mutex_);
        thread_ = std::this_thread::get_id();
        if (took) {
            const auto* bytes = reinterpret_cast<const std::uint8_t*>(block.data());
            captured_.insert(captured_.end(), bytes, bytes + block.size());
        }
        return took;
    };
    if (!inner_.start(sampleRate, channels, tap)) return false;
    if (afterStart) afterStart();
    return true;
}

std::thread::id CaptureTap::sinkThread() const {
    std::lock_guard lock(mutex_);
    return thread_;
}

}  // namespace vantrel::test
