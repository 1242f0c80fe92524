#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace vantrel::audio {

enum class InputType {
    Other,
    Microphone,
    Line,
    WhatYouHear,  // the mix of what is playing
    AnalogMix,
    Call,  // the microphone and what is playing, together
};

// How a call's two sources share the recording's channels.
enum class CallLayout {
    Mixed,  // both on every channel
    Split,  // the microphone left, what is playing right (mono: mixed)
};

struct Input {
    int index = -1;    // place in the list
    std::string name;  // as shown to the user
    // What stays the same while its name or place may not (the server's name
    // of a source).
    std::string id;
    InputType type = InputType::Other;
    // Recorded when no input is switched on.
    bool isDefault = false;

    bool operator==(const Input&) const = default;
};

// The input both backends list to record a call: the default microphone
// and what the default output plays, mixed.
inline constexpr const char* CallInputId = "vantrel.call";
inline constexpr const char* CallInputName = "Call (microphone and what is playing)";

// The level at which an input gives its sound unchanged (see setInput).
inline constexpr int FullLevel = 100;

enum class Activity { Stopped, Recording, Paused };

// Peaks of one block, 0..128 per channel (mono gives both the same).
struct Peaks {
    int left = 0;
    int right = 0;

    bool operator==(const Peaks&) const = default;
};

// Takes one block of interleaved 16-bit little-endian samples. Called on the
// backend's own thread, one call at a time, blocks in order with no gap.
// Returning false ends capture.
using BlockSink = std::function<bool(std::span<const std::byte> block)>;

// Told once, on a backend thread, when capture ends by itself (the server
// went away, the input was removed). Not called for stop() or a sink that
// returned false.
using EndedHandler = std::function<void()>;

// Told on a backend thread when sound was lost before we took it (the
// server's buffer overflowed while we were stalled); the lost stretch is
// delivered as silence where it was, so the recording keeps its timing.
// Same rules as the ended handler.
using DroppedHandler = std::function<void(std::uint32_t milliseconds)>;

// Told on a backend thread when one source of a call ended by itself (its
// type: Microphone or WhatYouHear); capture goes on with the other. Same
// rules as the ended handler.
using SourceLostHandler = std::function<void(InputType lost)>;

// The sound capture as the program sees it. Every call is made from the
// user-interface thread except peaks(), which may also be called from inside
// the sink.
class AudioCapture {
public:
    virtual ~AudioCapture() = default;

    // Opens the device and lists its inputs. Called again while open (and no
    // capture runs) it lists them afresh: an input listed before keeps its
    // place, new ones come after, gone ones leave; every input is off then.
    virtual bool open() = 0;
    // Ends any capture and closes the device. From the backend's own thread
    // it only ends the capture and returns false.
    virtual bool close() = 0;

    // The inputs as listed by the last open(); empty when closed.
    virtual std::vector<Input> inputs() const = 0;
    // On makes the input the one capture records from (the one switched on
    // last, else the first one on, else the default); off only deselects.
    // A level (0..100) scales the input's sound. False past the last input
    // or when not open.
    virtual bool setInput(int index, bool on, std::optional<int> level = std::nullopt) = 0;

    // Captures 16-bit sound at sampleRate (8000..48000) with 1 or 2 channels.
    virtual bool start(std::uint32_t sampleRate, int channels, BlockSink sink) = 0;
    virtual Activity activity() const = 0;
    // Of the most recent block; never blocks. Nothing captured: zero.
    virtual Peaks peaks() const = 0;
    virtual bool pause() = 0;
    virtual bool resume() = 0;
    // When it returns no sink call runs and none follows.
    virtual void stop() = 0;

    virtual void setEndedHandler(EndedHandler handler) = 0;
    virtual void setDroppedHandler(DroppedHandler) {}
    virtual void setSourceLostHandler(SourceLostHandler) {}
    // How the next start() lays out a call input.
    virtual void setCallLayout(CallLayout) {}
};

// Switches every input off, then the one at index on at level (none when
// index is out of range: capture then records the default).
void useOnlyInput(AudioCapture& capture, int index, int level);

// Peak of one channel as the interface reports it.
inline int peakFromSample(int maxAbsSample) {
    const int p = static_cast<int>(static_cast<std::uint32_t>(maxAbsSample) * 128u / 32768u);
    return p > 128 ? 128 : p;
}

// The loudest sample (0..32768) at the even and at the odd places of a block
// of 16-bit little-endian samples: the two channels of stereo sound.
struct LanePeaks {
    int even = 0;
    int odd = 0;
};

// This runs for every captured block (twice), so it goes a run of samples at
// a time through fixed-length loops that the compiler turns into vector
// instructions; the last run is padded with silence, which changes neither
// peak. A run is an even number of samples, so each starts on an even place.
inline LanePeaks lanePeaks(std::span<const std::byte> block) {
    constexpr std::size_t Run = 256;
    constexpr std::size_t Lanes = 32;
    std::int16_t run[Run];
    std::int16_t low[Lanes] = {};
    std::int16_t high[Lanes] = {};
    for (std::size_t at = 0; at + 1 < block.size();) {
        const std::size_t n = std::min(Run, (block.size() - at) / 2);
        std::memcpy(run, block.data() + at, n * 2);
        std::fill(run + n, run + Run, std::int16_t{0});
        if constexpr (std::endian::native == std::endian::big)
            for (std::int16_t& s : run)
                s = static_cast<std::int16_t>((s & 0xFF) << 8 | (s >> 8 & 0xFF));
        for (std::size_t i = 0; i < Run; i += Lanes)
            for (std::size_t l = 0; l < Lanes; ++l) {
                low[l] = std::min(low[l], run[i + l]);
                high[l] = std::max(high[l], run[i + l]);
            }
        at += n * 2;
    }
    LanePeaks peaks;
    for (std::size_t l = 0; l < Lanes; ++l) {
        int& p = l % 2 ? peaks.odd : peaks.even;
        p = std::max({p, -int{low[l]}, int{high[l]}});
    }
    return peaks;
}

// The peaks of a block of interleaved 16-bit samples.
inline Peaks peaksOfBlock(std::span<const std::byte> block, int channels) {
    const LanePeaks lanes = lanePeaks(block);
    if (channels != 2) {
        const int peak = peakFromSample(std::max(lanes.even, lanes.odd));
        return {peak, peak};
    }
    return {peakFromSample(lanes.even), peakFromSample(lanes.odd)};
}

// A byte view of sound held elsewhere.
inline std::span<const std::byte> asBlock(const void* data, std::size_t bytes) {
    return {static_cast<const std::byte*>(data), bytes};
}

}  // namespace vantrel::audio
