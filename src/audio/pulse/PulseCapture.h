#pragma once

#include <memory>

#include "audio/AudioCapture.h"

namespace vantrel::audio {

// Capture through a PulseAudio server (or PipeWire's PulseAudio service).
//
// Inputs are the server's sources as listed at open(): the other sources
// first (the default source leading), then the monitors (the default output's
// monitor leading); listed again, a source keeps its place and new ones
// follow. The chosen input is the source start() records from (the server's
// default source when none is on); the level sets the source's volume, linear
// in amplitude, until the capture stops or the connection closes: then the
// user's volume comes back, unless it was changed elsewhere meanwhile. Sound
// the server dropped is told and delivered as silence.
//
// The last input is the call: the default source and the default output's
// monitor as they are at start(), each in a stream of its own, mixed here
// (CallMixer) in the layout set last. Its level scales the mix; one stream
// ending by itself is told to the source-lost handler and the other goes on.
//
// The sink runs on the server connection's own thread, one call at a time, in
// order; a hole in the stream is delivered as silence. The ended handler runs
// on that same thread: it must only hand over (post to another thread) or
// call stop(), activity() and peaks(). close() must not be called from that
// thread.
class PulseCapture : public AudioCapture {
public:
    // serverBufferMs: how much sound the server keeps for us while we do not
    // take it (0: as much as the server likes, tens of seconds).
    explicit PulseCapture(std::uint32_t serverBufferMs = 0);
    ~PulseCapture() override;

    bool open() override;
    bool close() override;
    std::vector<Input> inputs() const override;
    bool setInput(int index, bool on, std::optional<int> level = std::nullopt) override;
    bool start(std::uint32_t sampleRate, int channels, BlockSink sink) override;
    Activity activity() const override;
    Peaks peaks() const override;
    bool pause() override;
    bool resume() override;
    void stop() override;
    void setEndedHandler(EndedHandler handler) override;
    void setDroppedHandler(DroppedHandler handler) override;
    void setSourceLostHandler(SourceLostHandler handler) override;
    void setCallLayout(CallLayout layout) override;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace vantrel::audio
