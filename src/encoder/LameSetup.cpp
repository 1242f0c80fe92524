#include "encoder/LameSetup.h"

#include <lame/lame.h>

#include "encoder/TLameCoder.h"

namespace vantrel::encoder {

namespace {

// Record preset -> lame_set_quality (0 best and slowest .. 9 fastest).
//   NORMAL_QUALITY 5: lame's "good speed, reasonable quality"; every recording
//                     uses it, so it must keep pace with live capture.
//   LOW_QUALITY    7: faster, still clean for speech and monitoring.
//   HIGH_QUALITY   2: near-best noise shaping, about twice the work of 5.
//   VOICE_QUALITY  5: voice differs by rate and mode, which the record sets
//                     already; the algorithm stays that of NORMAL.
//   any other value: as NORMAL.
int LameQuality(std::int32_t preset) {
    switch (preset) {
        case LOW_QUALITY:
            return 7;
        case HIGH_QUALITY:
            return 2;
        default:
            return 5;
    }
}

bool Flag(std::uint32_t b) { return b != 0; }

}  // namespace

void LameCloser::operator()(lame_global_struct* lame) const { lame_close(lame); }

int InputChannels(const EncoderConfig& config) { return config.nMode == MONO ? 1 : 2; }

// The bit rates are taken as libmp3lame takes them: a rate that does not exist
// for the MPEG version of the sample rate becomes the nearest one that does,
// and a few combinations are lowered further (stereo 128 kbit/s at 8000 Hz
// runs at 64). That is not reported: the stream is valid, no preset asks for
// such a rate, and the record's contract returns only the library's refusals.
LameHandle OpenLame(const EncoderConfig& config, BE_ERR& result) {
    if (config.dwConfig != BE_CONFIG_LAME) {
        result = BE_ERR_INVALID_FORMAT;
        return nullptr;
    }
    if (config.nMode < STEREO || config.nMode > MONO) {
        result = BE_ERR_INVALID_FORMAT_PARAMETERS;
        return nullptr;
    }
    LameHandle lame(lame_init());
    if (!lame) {
        result = BE_ERR_NO_MORE_HANDLES;
        return nullptr;
    }
    lame_global_flags* gf = lame.get();
    // A setter that refuses a value keeps lame's default (an input rate of 0
    // would silently become 44100), so any refusal refuses the record.
    // VBR quality alone is clamped to 0..9, as libmp3lame does.
    bool taken = true;
    auto set = [&taken](int rc) { taken = taken && rc == 0; };
    set(lame_set_num_channels(gf, InputChannels(config)));
    set(lame_set_in_samplerate(gf, int(config.dwSampleRate)));
    set(lame_set_out_samplerate(gf, int(config.dwReSampleRate)));  // 0: the encoder picks
    set(lame_set_mode(gf, MPEG_mode(config.nMode)));
    set(lame_set_quality(gf, LameQuality(config.nPreset)));
    if (Flag(config.bEnableVBR)) {
        set(lame_set_VBR(gf, vbr_default));
        lame_set_VBR_q(gf, config.nVBRQuality);
        set(lame_set_VBR_min_bitrate_kbps(gf, int(config.dwBitrate)));
        set(lame_set_VBR_max_bitrate_kbps(gf, int(config.dwMaxBitrate)));
        // Without it the lowest rate is not kept in quiet passages.
        set(lame_set_VBR_hard_min(gf, 1));
    } else {
        set(lame_set_VBR(gf, vbr_off));
        set(lame_set_brate(gf, int(config.dwBitrate)));
    }
    set(lame_set_emphasis(gf, int(config.dwEmphasis)));
    set(lame_set_error_protection(gf, Flag(config.bCRC)));
    set(lame_set_extension(gf, Flag(config.bPrivate)));
    set(lame_set_copyright(gf, Flag(config.bCopyright)));
    set(lame_set_original(gf, Flag(config.bOriginal)));
    set(lame_set_bWriteVbrTag(gf, Flag(config.bWriteVBRHeader)));
    // Frames only: no tag is ever added to the stream.
    lame_set_write_id3tag_automatic(gf, 0);
    if (!taken || lame_init_params(gf) < 0) {
        result = BE_ERR_INVALID_FORMAT_PARAMETERS;
        return nullptr;
    }
    result = BE_ERR_SUCCESSFUL;
    return lame;
}

}  // namespace vantrel::encoder
