#pragma once

#include <utility>

#include "audio/AudioCapture.h"

namespace vantrel::test {

// Hands every call to another capture; derive and override what to watch.
class ForwardingCapture : public audio::AudioCapture {
public:
    explicit ForwardingCapture(audio::AudioCapture& inner) : inner_(inner) {}

    std::uint32_t GetVersion() override { return inner_.GetVersion(); }
    bool RecordInit(int device) override { return inner_.RecordInit(device); }
    bool Init(int device, std::uint32_t freq, std::uint32_t flags, void* window) override {
        return inner_.Init(device, freq, flags, window);
    }
    std::optional<std::string> RecordGetInputName(int input) override {
        return inner_.RecordGetInputName(input);
    }
    std::string RecordGetInputId(int input) override { return inner_.RecordGetInputId(input); }
    std::uint32_t RecordGetInput(int input) override { return inner_.RecordGetInput(input); }
    bool RecordSetInput(int input, std::uint32_t setting) override {
        return inner_.RecordSetInput(input, setting);
    }
    bool RecordStart(std::uint32_t freq, std::uint32_t flags, audio::RecordProc proc,
                     void* user) override {
        return inner_.RecordStart(freq, flags, proc, user);
    }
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
    void SetSoundDroppedHandler(SoundDroppedHandler handler) override {
        inner_.SetSoundDroppedHandler(std::move(handler));
    }

protected:
    audio::AudioCapture& inner_;
};

}  // namespace vantrel::test
