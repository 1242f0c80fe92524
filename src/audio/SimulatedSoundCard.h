#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "audio/AudioCapture.h"
#include "audio/SignalGenerator.h"

namespace vantrel::audio {

struct SimulatedInput {
    std::string name;
    InputType type = InputType::Other;
    SignalSpec signal;
};

struct SimulatedOptions {
    // Default: a microphone, a line in, an analog "Stereo Mix", the mix of what is playing
    // and the call input.
    std::vector<SimulatedInput> inputs = defaultInputs();

    enum class Pace {
        RealTime,  // blocks at the pace of the sample rate
        Fast,      // as fast as the sink takes them
        Manual,    // only when a test card lets it (pump())
    };
    Pace pace = Pace::RealTime;
    // Sizes of successive blocks in bytes, cycled; each is cut down to whole frames.
    // Empty: 20 ms blocks.
    std::vector<std::uint32_t> blockBytes;

    bool failOpen = false;
    bool failStart = false;
    // Capture ends by itself once this many bytes were delivered (0: never).
    std::uint64_t endAfterBytes = 0;

    // The call input mixes the first microphone (its clock the card's) with
    // the first mix of what is playing, whose clock runs this much fast
    // (0.005: 0.5 %; negative: slow).
    double followedClockDrift = 0;
    // What is playing goes away once the capture delivered this many bytes (0: never).
    std::uint64_t loseFollowedAfterBytes = 0;

    static std::vector<SimulatedInput> defaultInputs();
};

// A sound card made of generators, for tests, demos and machines without sound.
// Keeps the same guarantees as the sound-server backend: sink calls on its own
// thread, one at a time, in order; none after stop() or pause() return.
//
// Inputs are the options' inputs as listed by open() (an input's id is its
// name; the first one is the default). start() captures the input chosen as
// every backend chooses it, else the default (silence when the card has no
// inputs); it fails when that input's WAV file cannot be read or the input
// is no longer among the options. The level scales the samples as the server
// scales a source volume of level / 100: (s * (level * 65536 / 100)) >> 16.
// A mono capture of a stereo generator hears (left + right) / 2. Each capture
// starts its generator afresh (the counter at 0); a pause does not lose or
// skip samples. stop() and pause() may be called from inside the sink (the
// capture then ends or pauses when it returns); the ended handler runs on the
// card's thread and may call stop().
class SimulatedSoundCard : public AudioCapture {
public:
    explicit SimulatedSoundCard(SimulatedOptions options = {});
    ~SimulatedSoundCard() override;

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

protected:
    // What a card that tests drive (a subclass) reaches: the options, which
    // may be changed between calls (not while capture runs; the inputs are
    // read by open()), and the card's state (SimulatedCardState.h).
    struct Impl;
    SimulatedOptions& options() { return options_; }
    Impl& state() const { return *impl_; }

private:
    SimulatedOptions options_;
    std::unique_ptr<Impl> impl_;
};

}  // namespace vantrel::audio
