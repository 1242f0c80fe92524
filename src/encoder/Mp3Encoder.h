#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

struct lame_global_struct;

namespace vantrel::encoder {

enum class Channels { Mono, Stereo };

// What a recording sets. The rest is fixed for every recording: CRC on,
// private, copyright and original bits off, libmp3lame's quality 5, VBR
// quality 4, the output rate left to the encoder.
struct Mp3Settings {
    int sampleRate = 44100;  // Hz, of the PCM handed in
    Channels channels = Channels::Stereo;
    int bitrate = 128;     // kbit/s; under VBR the lowest
    int maxBitrate = 320;  // kbit/s; VBR only
    // Variable bit rate, with a VBR header frame first in the stream.
    bool vbr = false;
};

struct LameCloser {
    void operator()(lame_global_struct* lame) const;
};
using LameHandle = std::unique_ptr<lame_global_struct, LameCloser>;

// libmp3lame set up and initialised as an Mp3Encoder sets it up, for
// comparisons with a plain libmp3lame encode; null when it refuses.
LameHandle openLame(const Mp3Settings& settings);

// One MP3 stream over libmp3lame: open, encode chunk after chunk, flush,
// then take the finished VBR header frame. Not for two threads at once.
class Mp3Encoder {
public:
    // Nothing when libmp3lame refuses the settings.
    static std::optional<Mp3Encoder> open(const Mp3Settings& settings);

    const Mp3Settings& settings() const { return settings_; }
    int channelCount() const { return settings_.channels == Channels::Mono ? 1 : 2; }
    // Values (all channels, interleaved) of one chunk: whole MP3 frames.
    std::size_t chunkSamples() const { return chunkSamples_; }
    // The most the encoder emits for one chunk or for the flush.
    std::size_t bufferSize() const { return output_.size(); }

    // Encodes one chunk of at most chunkSamples() values of whole sample
    // frames. The MP3 bytes stay valid until the next call; nothing when
    // refused or when libmp3lame fails.
    std::optional<std::span<const std::uint8_t>> encode(std::span<const std::int16_t> chunk);
    // The last frames, once the final chunk was encoded.
    std::optional<std::span<const std::uint8_t>> flush();
    // After flush(): the finished VBR header frame, as long as the placeholder
    // that began the stream, to be written over it; empty without VBR.
    std::span<const std::uint8_t> lameTagFrame();

private:
    Mp3Encoder(LameHandle lame, const Mp3Settings& settings);

    LameHandle lame_;
    Mp3Settings settings_;
    std::size_t chunkSamples_ = 0;
    std::vector<std::uint8_t> output_;
};

}  // namespace vantrel::encoder
