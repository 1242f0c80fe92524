#include "encoder/Mp3Encoder.h"

#include <lame/lame.h>

#include <algorithm>

namespace vantrel::encoder {

namespace {

// libmp3lame's quality scale, 0 best and slowest to 9 fastest: 5 is its
// "good speed, reasonable quality" and keeps pace with live capture.
constexpr int LameQuality = 5;
constexpr int VbrQuality = 4;
// libmp3lame's worst case: 1.25 bytes per sample per channel plus 7200, and
// never less than 7200 for the flush.
constexpr std::size_t FlushBytes = 7200;

}  // namespace

void LameCloser::operator()(lame_global_struct* lame) const { lame_close(lame); }

// The bit rates are taken as libmp3lame takes them: a rate that does not exist
// for the MPEG version of the sample rate becomes the nearest one that does,
// and a few combinations are lowered further (stereo 128 kbit/s at 8000 Hz
// runs at 64). That is not reported: the stream is valid and no preset asks
// for such a rate.
LameHandle openLame(const Mp3Settings& settings) {
    if (settings.channels != Channels::Mono && settings.channels != Channels::Stereo)
        return nullptr;
    const bool mono = settings.channels == Channels::Mono;
    LameHandle lame(lame_init());
    if (!lame) return nullptr;
    lame_global_flags* gf = lame.get();
    // A setter that refuses a value keeps lame's default (an input rate of 0
    // would silently become 44100), so any refusal refuses the settings.
    bool taken = true;
    auto set = [&taken](int rc) { taken = taken && rc == 0; };
    set(lame_set_num_channels(gf, mono ? 1 : 2));
    set(lame_set_in_samplerate(gf, settings.sampleRate));
    set(lame_set_out_samplerate(gf, 0));  // the encoder picks
    set(lame_set_mode(gf, mono ? MONO : STEREO));
    set(lame_set_quality(gf, LameQuality));
    if (settings.vbr) {
        set(lame_set_VBR(gf, vbr_default));
        lame_set_VBR_q(gf, VbrQuality);
        set(lame_set_VBR_min_bitrate_kbps(gf, settings.bitrate));
        set(lame_set_VBR_max_bitrate_kbps(gf, settings.maxBitrate));
        // Without it the lowest rate is not kept in quiet passages.
        set(lame_set_VBR_hard_min(gf, 1));
    } else {
        set(lame_set_VBR(gf, vbr_off));
        set(lame_set_brate(gf, settings.bitrate));
    }
    set(lame_set_emphasis(gf, 0));
    set(lame_set_error_protection(gf, 1));
    set(lame_set_extension(gf, 0));
    set(lame_set_copyright(gf, 0));
    set(lame_set_original(gf, 0));
    set(lame_set_bWriteVbrTag(gf, settings.vbr ? 1 : 0));
    // Frames only: no tag is ever added to the stream.
    lame_set_write_id3tag_automatic(gf, 0);
    if (!taken || lame_init_params(gf) < 0) return nullptr;
    return lame;
}

std::optional<Mp3Encoder> Mp3Encoder::open(const Mp3Settings& settings) {
    LameHandle lame = openLame(settings);
    if (!lame) return std::nullopt;
    return Mp3Encoder(std::move(lame), settings);
}

Mp3Encoder::Mp3Encoder(LameHandle lame, const Mp3Settings& settings)
    : lame_(std::move(lame)), settings_(settings) {
    // One frame per chunk: the frame size counts samples per channel.
    const auto perChannel = static_cast<std::size_t>(lame_get_framesize(lame_.get()));
    chunkSamples_ = perChannel * static_cast<std::size_t>(channelCount());
    output_.resize(std::max(perChannel + (perChannel + 3) / 4 + FlushBytes, FlushBytes));
}

std::optional<std::span<const std::uint8_t>> Mp3Encoder::encode(
    std::span<const std::int16_t> chunk) {
    const auto channels = static_cast<std::size_t>(channelCount());
    // More than a chunk could outgrow the output buffer.
    if (chunk.size() > chunkSamples_ || chunk.size() % channels != 0) return std::nullopt;
    const int perChannel = static_cast<int>(chunk.size() / channels);
    const int size = static_cast<int>(output_.size());
    const int rc = channels == 1 ? lame_encode_buffer(lame_.get(), chunk.data(), nullptr,
                                                      perChannel, output_.data(), size)
                                 : lame_encode_buffer_interleaved(lame_.get(),
                                                                  const_cast<short*>(chunk.data()),
                                                                  perChannel, output_.data(), size);
    if (rc < 0) return std::nullopt;
    return std::span<const std::uint8_t>(output_.data(), static_cast<std::size_t>(rc));
}

std::optional<std::span<const std::uint8_t>> Mp3Encoder::flush() {
    const int rc = lame_encode_flush(lame_.get(), output_.data(), static_cast<int>(output_.size()));
    if (rc < 0) return std::nullopt;
    return std::span<const std::uint8_t>(output_.data(), static_cast<std::size_t>(rc));
}

std::span<const std::uint8_t> Mp3Encoder::lameTagFrame() {
    const std::size_t n = lame_get_lametag_frame(lame_.get(), output_.data(), output_.size());
    if (n > output_.size()) return {};
    return {output_.data(), n};
}

}  // namespace vantrel::encoder
