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

// A capture with one input that hands a prepared stereo buffer to the sink on
// its own thread, in the given block sizes, as fast as the sink takes it,
// computing each block's peaks as a backend does. After the last block it
// delivers nothing more.
class BufferCapture : public audio::AudioCapture {
public:
    BufferCapture(const std::vector<std::int16_t>& pcm, const std::vector<std::size_t>& blockFrames)
        : pcm_(pcm), blockFrames_(blockFrames) {}
    ~BufferCapture() override { stop(); }

    // Returns once every block was handed over (or capture was stopped).
    void WaitDelivered();

    bool open() override { return true; }
    bool close() override {
        stop();
        return true;
    }
    std::vector<audio::Input> inputs() const override;
    bool setInput(int index, bool, std::optional<int> = std::nullopt) override {
        return index == 0;
    }
    bool start(std::uint32_t sampleRate, int channels, audio::BlockSink sink) override;
    audio::Activity activity() const override;
    audio::Peaks peaks() const override { return peaks_.load(); }
    bool pause() override { return false; }
    bool resume() override { return false; }
    void stop() override;
    void setEndedHandler(audio::EndedHandler) override {}

private:
    void Run(const audio::BlockSink& sink);

    const std::vector<std::int16_t>& pcm_;
    const std::vector<std::size_t>& blockFrames_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<audio::Peaks> peaks_{audio::Peaks{}};
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    bool delivered_ = false;
};

}  // namespace vantrel::bench
