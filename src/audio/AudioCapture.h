#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace vantrel::audio {

// The capture channel is always addressed by this handle.
inline constexpr std::uint32_t RecordChannel = 1;

// RecordSetInput settings.
inline constexpr std::uint32_t InputOff = 0x10000;
inline constexpr std::uint32_t InputOn = 0x20000;
inline constexpr std::uint32_t InputLevel = 0x40000;

// RecordStart flags.
inline constexpr std::uint32_t RecordStereo = 0;
inline constexpr std::uint32_t RecordMono = 2;

// RecordGetInput: the top byte is the input's type.
inline constexpr std::uint32_t InputTypeMask = 0xFF000000;
inline constexpr std::uint32_t InputTypeUndefined = 0x00000000;
inline constexpr std::uint32_t InputTypeMicrophone = 0x01000000;
inline constexpr std::uint32_t InputTypeLine = 0x02000000;
inline constexpr std::uint32_t InputTypeWhatYouHear = 0x08000000;  // mix of what is playing
inline constexpr std::uint32_t InputTypeAnalogMix = 0x0A000000;
inline constexpr std::uint32_t NoInput = 0xFFFFFFFF;  // RecordGetInput past the last input

// The version every backend reports and the program expects.
inline constexpr std::uint32_t InterfaceVersion = 0x00080001;

// ChannelIsActive answers.
inline constexpr std::uint32_t ActiveStopped = 0;
inline constexpr std::uint32_t ActivePlaying = 1;
inline constexpr std::uint32_t ActiveStalled = 2;
inline constexpr std::uint32_t ActivePaused = 3;

// Called on the backend's own thread, one call at a time, blocks in order
// with no gap. Returning false ends capture.
using RecordProc = bool (*)(const void* buffer, std::uint32_t length, void* user);

// The capture library as the program sees it. Every call is made from the
// user-interface thread except ChannelGetLevel, which may also be called from
// inside the callback.
class AudioCapture {
public:
    virtual ~AudioCapture() = default;

    virtual std::uint32_t GetVersion() = 0;
    // Opens the device and lists its inputs. Called again while open (and no
    // capture runs) it lists them afresh: an input listed before keeps its
    // place, new ones come after, gone ones leave.
    virtual bool RecordInit(int device) = 0;
    virtual bool Init(int device, std::uint32_t freq, std::uint32_t flags, void* window) = 0;

    // The input's name, or nothing past the last input.
    virtual std::optional<std::string> RecordGetInputName(int input) = 0;
    // What stays the same for an input while its name or place may not (the
    // server's name of a source); empty past the last input.
    virtual std::string RecordGetInputId(int input) {
        return RecordGetInputName(input).value_or("");
    }
    // The input's type in the top byte, or NoInput past the last input.
    virtual std::uint32_t RecordGetInput(int input) = 0;
    virtual bool RecordSetInput(int input, std::uint32_t setting) = 0;

    virtual bool RecordStart(std::uint32_t freq, std::uint32_t flags, RecordProc proc,
                             void* user) = 0;

    virtual std::uint32_t ChannelIsActive(std::uint32_t handle) = 0;
    // Peaks of the most recent block: left in the low word, right in the high
    // word, 0..128 each; never blocks.
    virtual std::uint32_t ChannelGetLevel(std::uint32_t handle) = 0;
    virtual bool ChannelPause(std::uint32_t handle) = 0;
    virtual bool ChannelResume(std::uint32_t handle) = 0;
    // When it returns no callback runs and none follows.
    virtual bool ChannelStop(std::uint32_t handle) = 0;

    virtual bool RecordFree() = 0;
    virtual bool Stop() = 0;
    virtual bool Free() = 0;

    // Told once, on a backend thread, when capture ends by itself (the server
    // went away, the input was removed). Not called for ChannelStop or a
    // callback that returned false.
    using CaptureEndedHandler = std::function<void()>;
    virtual void SetCaptureEndedHandler(CaptureEndedHandler handler) = 0;

    // Told on a backend thread when sound was lost before we took it (the
    // server's buffer overflowed while we were stalled); the lost stretch is
    // delivered as silence where it was, so the recording keeps its timing.
    // Same rules as the capture-ended handler.
    using SoundDroppedHandler = std::function<void(std::uint32_t milliseconds)>;
    virtual void SetSoundDroppedHandler(SoundDroppedHandler) {}
};

// Peak of one channel as the interface reports it.
inline std::uint32_t PeakFromSample(int maxAbsSample) {
    const std::uint32_t p = static_cast<std::uint32_t>(maxAbsSample) * 128u / 32768u;
    return p > 128u ? 128u : p;
}

// ChannelGetLevel's answer for a block of interleaved 16-bit samples
// (mono gives both channels the same).
inline std::uint32_t LevelOfBlock(const void* block, std::size_t bytes, std::uint32_t channels) {
    int peak[2] = {0, 0};
    const auto* p = static_cast<const unsigned char*>(block);
    for (std::size_t i = 0; i + 1 < bytes; i += 2) {
        const int s = static_cast<std::int16_t>(p[i] | p[i + 1] << 8);
        int& m = peak[channels == 2 ? (i / 2) & 1 : 0];
        m = s < 0 ? (-s > m ? -s : m) : (s > m ? s : m);
    }
    if (channels != 2) peak[1] = peak[0];
    return PeakFromSample(peak[0]) | PeakFromSample(peak[1]) << 16;
}

}  // namespace vantrel::audio
