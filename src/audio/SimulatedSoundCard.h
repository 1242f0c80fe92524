#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "audio/AudioCapture.h"

namespace vantrel::audio {

// What an input of the simulated card produces, before its level is applied.
struct SignalSpec {
    enum class Kind {
        Silence,
        Sine,     // frequency and amplitude per channel
        Noise,    // white noise at the amplitude
        Counter,  // each 16-bit sample value is the previous one + 1 (wraps): shows gaps and
                  // repeats
        WavFile,  // 16-bit PCM WAV file, looped
    };
    Kind kind = Kind::Sine;
    double frequencyLeft = 440.0;
    double frequencyRight = 440.0;
    double amplitudeLeft = 0.5;  // fraction of full scale, 0..1
    double amplitudeRight = 0.5;
    std::string wavPath;
};

struct SimulatedInput {
    std::string name;
    std::uint32_t type = InputTypeUndefined;
    SignalSpec signal;
};

struct SimulatedOptions {
    // Default: a microphone, a line in, an analog "Stereo Mix" and the mix of what is playing.
    std::vector<SimulatedInput> inputs = DefaultInputs();

    enum class Pace {
        RealTime,  // blocks at the pace of the sample rate
        Fast,      // as fast as the callback takes them
        Manual,    // only when the test calls Pump()
    };
    Pace pace = Pace::RealTime;
    // Sizes of successive blocks in bytes, cycled; each is cut down to whole frames.
    // Empty: 20 ms blocks.
    std::vector<std::uint32_t> blockBytes;

    std::uint32_t version = InterfaceVersion;
    bool failRecordInit = false;
    bool failInit = false;
    bool failRecordStart = false;
    // Capture ends by itself once this many bytes were delivered (0: never).
    std::uint64_t endAfterBytes = 0;

    static std::vector<SimulatedInput> DefaultInputs();
};

// A sound card made of generators, for tests, demos and machines without sound.
// Keeps the same guarantees as the sound-server backend: callbacks on its own
// thread, one at a time, in order; none after ChannelStop or ChannelPause return.
//
// Inputs need RecordInit first. RecordStart captures the input switched on
// last, else the first one switched on, else input 0 (silence when the card
// has no inputs); it fails when that input's WAV file cannot be read. The
// level scales the samples as the server scales a source volume of
// level / 100: (s * (level * 65536 / 100)) >> 16. A mono capture of a stereo
// generator hears (left + right) / 2. Each capture starts its generator
// afresh (the counter at 0); a pause does not lose or skip samples.
// ChannelStop and ChannelPause may be called from inside the callback (the
// capture then ends or pauses when it returns); the capture-ended handler runs
// on the card's thread and may call ChannelStop.
class SimulatedSoundCard : public AudioCapture {
public:
    explicit SimulatedSoundCard(SimulatedOptions options = {});
    ~SimulatedSoundCard() override;

    // Options may be changed between calls (not while capture runs).
    SimulatedOptions& options() { return options_; }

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

    // Manual pace: delivers n blocks on the card's thread and returns once
    // they were handed to the callback (or capture ended).
    void Pump(int blocks = 1);
    // Capture ends by itself now, as if the device went away; returns once the
    // channel is inactive (the handler may still be running).
    void EndCapture();
    // The next block is lost as a server drops sound nobody took: the
    // dropped handler is told, the block is silence of that length and the
    // generator moves on past it.
    void LoseSound(std::uint32_t milliseconds);

    // What the test can look at.
    bool IsRecordInitialised() const;
    bool IsInputOn(int input) const;
    int InputLevel(int input) const;        // 0..100, 100 at start
    int SelectedInput() const;              // the one input switched on last, -1 when none
    std::uint32_t SampleRate() const;       // of the running or last capture
    std::uint32_t Channels() const;         // 1 or 2
    std::uint64_t BytesDelivered() const;   // by the running or last capture
    std::uint64_t BlocksDelivered() const;  // by the running or last capture
    int CallbackCount() const;              // callbacks started since construction

private:
    struct Impl;
    SimulatedOptions options_;
    std::unique_ptr<Impl> impl_;
};

}  // namespace vantrel::audio
