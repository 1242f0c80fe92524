#pragma once

#include <memory>

#include "audio/AudioCapture.h"

namespace vantrel::audio {

// Capture through a PulseAudio server (or PipeWire's PulseAudio service).
//
// Inputs are the server's sources as listed at RecordInit: the other sources
// first (the default source leading), then the monitors (the default output's
// monitor leading); listed again, a source keeps its place and new ones
// follow. "On" picks the source that RecordStart records from (the default
// source when none is on), "off" only deselects; the level sets the source's
// volume, linear in amplitude, until the capture stops or the connection
// closes: then the user's volume comes back, unless it was changed elsewhere
// meanwhile. Sound the server dropped is told and delivered as silence.
//
// Callbacks run on the server connection's own thread, one at a time, in
// order; a hole in the stream is delivered as silence. The capture-ended
// handler runs on that same thread: it must only hand over (post to another
// thread) or call ChannelStop, ChannelIsActive and ChannelGetLevel.
// RecordFree and Free must not be called from that thread.
class PulseCapture : public AudioCapture {
public:
    // serverBufferMs: how much sound the server keeps for us while we do not
    // take it (0: as much as the server likes, tens of seconds).
    explicit PulseCapture(std::uint32_t serverBufferMs = 0);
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
    void SetSoundDroppedHandler(SoundDroppedHandler handler) override;
    std::string RecordGetInputId(int input) override;

    // The server's name of an input's source (empty past the last input).
    std::string SourceName(int input) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace vantrel::audio
