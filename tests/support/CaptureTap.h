#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "audio/AudioCapture.h"

namespace vantrel::test {

// Forwards every call to a real capture and keeps a copy of each block the
// callback was handed, so a test can rebuild exactly what was captured.
class CaptureTap : public audio::AudioCapture {
public:
    explicit CaptureTap(audio::AudioCapture& inner) : inner_(inner) {}

    std::vector<std::uint8_t> Captured() const;
    // The flags of the last RecordStart.
    std::uint32_t StartFlags() const { return flags_; }
    void ClearCaptured();
    // Runs right after a successful RecordStart, before it returns to the
    // caller: blocks delivered here reach a recording that is not ready yet.
    std::function<void()> AfterRecordStart;

    std::uint32_t GetVersion() override { return inner_.GetVersion(); }
    bool RecordInit(int device) override { return inner_.RecordInit(device); }
    bool Init(int device, std::uint32_t freq, std::uint32_t flags, void* window) override {
        return inner_.Init(device, freq, flags, window);
    }
    std::optional<std::string> RecordGetInputName(int input) override {
        return inner_.RecordGetInputName(input);
    }
    std::uint32_t RecordGetInput(int input) override { return inner_.RecordGetInput(input); }
    bool RecordSetInput(int input, std::uint32_t setting) override {
        return inner_.RecordSetInput(input, setting);
    }
    bool RecordStart(std::uint32_t freq, std::uint32_t flags, audio::RecordProc proc,
                     void* user) override;
    std::uint32_t ChannelIsActive(std::uint32_t h) override { return inner_.ChannelIsActive(h); }
    std::uint32_t ChannelGetLevel(std::uint32_t h) override { return inner_.ChannelGetLevel(h); }
    bool ChannelPause(std::uint32_t h) override { return inner_.ChannelPause(h); }
    bool ChannelResume(std::uint32_t h) override { return inner_.ChannelResume(h); }
    bool ChannelStop(std::uint32_t h) override { return inner_.ChannelStop(h); }
    bool RecordFree() override { return inner_.RecordFree(); }
    bool Stop() override { return inner_.Stop(); }
    bool Free() override { return inner_.Free(); }
    void SetCaptureEndedHandler(CaptureEndedHandler handler) override {
        inner_.SetCaptureEndedHandler(std::move(handler));
    }

private:
    static bool Tap(const void* buffer, std::uint32_t length, void* self);

    audio::AudioCapture& inner_;
    audio::RecordProc proc_ = nullptr;
    void* user_ = nullptr;
    std::uint32_t flags_ = 0;
    mutable std::mutex mutex_;
    std::vector<std::uint8_t> captured_;
};

}  // namespace vantrel::test
