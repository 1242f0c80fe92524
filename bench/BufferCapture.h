#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "audio/AudioCapture.h"

namespace vantrel::bench {

// A capture with one input that hands a prepared stereo buffer to the
// callback on its own thread, in the given block sizes, as fast as the
// callback takes it, computing each block's level as a backend does. After
// the last block it delivers nothing more.
class BufferCapture : public audio::AudioCapture {
public:
    BufferCapture(const std::vector<std::int16_t>& pcm, const std::vector<std::size_t>& blockFrames)
        : pcm_(pcm), blockFrames_(blockFrames) {}
    ~BufferCapture() override { ChannelStop(audio::RecordChannel); }

    // Returns once every block was handed over (or capture was stopped).
    void WaitDelivered();

    std::uint32_t GetVersion() override { return audio::InterfaceVersion; }
    bool RecordInit(int) override { return true; }
    bool Init(int, std::uint32_t, std::uint32_t, void*) override { return true; }
    std::optional<std::string> RecordGetInputName(int input) override;
    std::uint32_t RecordGetInput(int input) override;
    bool RecordSetInput(int input, std::uint32_t) override { return input == 0; }
    bool RecordStart(std::uint32_t freq, std::uint32_t flags, audio::RecordProc proc,
                     void* user) override;
    std::uint32_t ChannelIsActive(std::uint32_t handle) override;
    std::uint32_t ChannelGetLevel(std::uint32_t) override { return level_.load(); }
    bool ChannelPause(std::uint32_t) override { return false; }
    bool ChannelResume(std::uint32_t) override { return false; }
    bool ChannelStop(std::uint32_t handle) override;
    bool RecordFree() override { return ChannelStop(audio::RecordChannel); }
    bool Stop() override { return true; }
    bool Free() override { return RecordFree(); }
    void SetCaptureEndedHandler(CaptureEndedHandler) override {}

private:
    void Run(audio::RecordProc proc, void* user);

    const std::vector<std::int16_t>& pcm_;
    const std::vector<std::size_t>& blockFrames_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<std::uint32_t> level_{0};
    std::mutex mutex_;
    std::condition_variable cv_;
    bool delivered_ = false;
};

}  // namespace vantrel::bench
