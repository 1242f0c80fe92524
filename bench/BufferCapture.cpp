/*
 * Feeds a prepared stereo buffer to a sink from a worker thread. start() launches Run(), which
 * ends by setting delivered_ under mutex_ to wake WaitDelivered(); stop() raises stop_, which
 * Run() checks before each block, and joins.
 */
#include "BufferCapture.h"

namespace vantrel::bench {

std::vector<audio::Input> BufferCapture::inputs() const {
    return {{0, "Prepared sound", "prepared", audio::InputType::Line, true}};
}

bool BufferCapture::start(std::uint32_t sampleRate, int channels, audio::BlockSink sink) {
    // A finished thread stays joinable until joined, so another start is refused until stop() has
    // run.
    if (thread_.joinable() || sampleRate != 44100 || channels != 2) return false;
    stop_ = false;
    delivered_ = false;
    thread_ = std::thread([this, sink = std::move(sink)] { Run(sink); });
    return true;
}

void BufferCapture::Run(const audio::BlockSink& sink) {
    const std::int16_t* at = pcm_.data();
    for (std::size_t frames : blockFrames_) {
        if (stop_.load()) break;
        // 882 stereo frames are 1764 samples, or 3528 bytes.
        const auto block = audio::asBlock(at, frames * 2 * sizeof(std::int16_t));
        peaks_ = audio::peaksOfBlock(block, 2);
        if (!sink(block)) break;
        at += frames * 2;
    }
    // Reached after a break too, so a refused block also releases the waiter.
    std::lock_guard lock(mutex_);
    delivered_ = true;
    cv_.notify_all();
}

void BufferCapture::WaitDelivered() {
    std::unique_lock lock(mutex_);
    cv_.wait(lock, [this] { return delivered_; });
}

audio::Activity BufferCapture::activity() const {
    std::lock_guard lock(mutex_);
    return thread_.joinable() && !delivered_ ? audio::Activity::Recording
                                             : audio::Activity::Stopped;
}

void BufferCapture::stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
}

}  // namespace vantrel::bench
