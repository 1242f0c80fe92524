#pragma once

#include <memory>

#include "audio/AudioCapture.h"

namespace vantrel::audio {

// Capture through a PulseAudio server (or PipeWire's PulseAudio service).
//
// Inputs are the server's sources as listed at RecordInit: the other sources
// first (the default source leading), then the monitors (the default output's
// monitor leading). "On" picks the source that RecordStart records from (the
// default source when none is on), "off" only deselects; the level sets the
// source's volume, linear in amplitude, and the source keeps it.
//
// Callbacks run on the server connection's own thread, one at a time, in
// order; a hole in the stream is delivered as silence. The capture-ended
// handler runs on that same thread: it must only hand over (post to another
// thread) or call ChannelStop, ChannelIsActive and ChannelGetLevel.
// RecordFree and Free must not be called from that thread.
class PulseCapture : public AudioCapture {
public:
    PulseCapture();
    ~PulseCapture() override;

    std::uint32_t GetVersion() override;
    bool RecordInit(int device) override;
    bool Init(int device, std::uint32_t freq, std::uint32_t flags, void* window) override;
    std::optional<std::string> RecordGetInputName(int input) override;
    std::uint32_t RecordGetInput(int input) override;
    bool RecordSetInput(int input, std::uint32_t setting) override;
    bool RecordStart(std::uint32_t freq, std::uint32_t flags, RecordProc proc, void* user) override;
    std::uint32_t ChannelIsActive(std::uint32_t handle) override;
    std::uint32_t ChannelGetLevel(std::uint32_t handle) override;
    bool ChannelPause(std::uint32_t handle) override;
    bool ChannelResume(std::uint32_t handle) override;
    bool ChannelStop(std::uint32_t handle) override;
    bool RecordFree() override;
    bool Stop() override;
    bool Free() override;
    void SetCaptureEndedHandler(CaptureEndedHandler handler) override;

    // The server's name of an input's source (empty past the last input).
    std::string SourceName(int input) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace vantrel::audio
