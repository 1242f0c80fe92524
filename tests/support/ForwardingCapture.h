/*
 * A pass-through capture that serves as the base for test doubles: each call goes straight to
 * inner_, so a derived class overrides just the calls it wants to observe or alter.
 */
#pragma once

#include <utility>

#include "audio/AudioCapture.h"

namespace vantrel::test {

// Hands every call to another capture; derive and override what to watch.
class ForwardingCapture : public audio::AudioCapture {
public:
    // Only a reference is kept, so the inner capture must outlive this object.
    explicit ForwardingCapture(audio::AudioCapture& inner) : inner_(inner) {}

    bool open() override { return inner_.open(); }
    bool close() override { return inner_.close(); }
    std::vector<audio::Input> inputs() const override { return inner_.inputs(); }
    // Default arguments follow the static type of the call, so this one serves callers that use
    // this class directly.
    bool setInput(int index, bool on, std::optional<int> level = std::nullopt) override {
        return inner_.setInput(index, on, level);
    }
    bool start(std::uint32_t sampleRate, int channels, audio::BlockSink sink) override {
        return inner_.start(sampleRate, channels, std::move(sink));
    }
    audio::Activity activity() const override { return inner_.activity(); }
    audio::Peaks peaks() const override { return inner_.peaks(); }
    bool pause() override { return inner_.pause(); }
    bool resume() override { return inner_.resume(); }
    void stop() override { inner_.stop(); }
    // The handler goes to the inner capture and is not kept here; a derived class that wants to
    // see these events has to wrap the handler in its own override.
    void setEndedHandler(audio::EndedHandler handler) override {
        inner_.setEndedHandler(std::move(handler));
    }
    void setDroppedHandler(audio::DroppedHandler handler) override {
        inner_.setDroppedHandler(std::move(handler));
    }
    void setSourceLostHandler(audio::SourceLostHandler handler) override {
        inner_.setSourceLostHandler(std::move(handler));
    }
    void setCallLayout(audio::CallLayout layout) override { inner_.setCallLayout(layout); }

protected:
    audio::AudioCapture& inner_;
};

}  // namespace vantrel::test
