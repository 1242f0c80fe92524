#include "BufferCapture.h"

namespace vantrel::bench {

std::optional<std::string> BufferCapture::RecordGetInputName(int input) {
    if (input != 0) return std::nullopt;
    return "Prepared sound";
}

std::uint32_t BufferCapture::RecordGetInput(int input) {
    return input == 0 ? audio::InputTypeLine : audio::NoInput;
}

bool BufferCapture::RecordStart(std::uint32_t freq, std::uint32_t flags, audio::RecordProc proc,
                                void* user) {
    if (thread_.joinable() || freq != 44100 || (flags & audio::RecordMono)) return false;
    stop_ = false;
    delivered_ = false;
    thread_ = std::thread([this, proc, user] { Run(proc, user); });
    return true;
}

void BufferCapture::Run(audio::RecordProc proc, void* user) {
    const std::int16_t* at = pcm_.data();
    for (std::size_t frames : blockFrames_) {
        if (stop_.load()) break;
        const std::size_t bytes = frames * 2 * sizeof(std::int16_t);
        level_ = audio::LevelOfBlock(at, bytes, 2);
        if (!proc(at, std::uint32_t(bytes), user)) break;
        at += frames * 2;
    }
    std::lock_guard lock(mutex_);
    delivered_ = true;
    cv_.notify_all();
}

void BufferCapture::WaitDelivered() {
    std::unique_lock lock(mutex_);
    cv_.wait(lock, [this] { return delivered_; });
}

std::uint32_t BufferCapture::ChannelIsActive(std::uint32_t handle) {
    std::lock_guard lock(mutex_);
    return handle == audio::RecordChannel && thread_.joinable() && !delivered_
               ? audio::ActivePlaying
               : audio::ActiveStopped;
}

bool BufferCapture::ChannelStop(std::uint32_t handle) {
    if (handle != audio::RecordChannel) return false;
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    return true;
}

}  // namespace vantrel::bench
