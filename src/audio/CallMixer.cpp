#include "audio/CallMixer.h"

#include <speex/speex_resampler.h>

#include <algorithm>
#include <cmath>

namespace vantrel::audio {

namespace {

// The ratio's denominator: a prime, so that no ratio near 1 but 1 itself
// reduces to a smaller fraction (the resampler would drop its phase within a
// sample then), and below 2^16, as the resampler rescales its phase by the
// product of the old and the new one in 32 bits: steps of 15 ppm.
constexpr std::uint32_t RatioDen = 65'521;
// Clock drift between two sound devices is well under this.
constexpr double MostDrift = 0.02;
// How fast the ratio may move: a process starved of the processor gets its
// sound late and in bursts, which looks like a jump in the offset; followed at
// once, it would bend the pitch audibly. This still takes up a drift of 0.5 %
// within a few seconds.
constexpr double MostRatioChangePerSecond = 0.002;
// The follower: a smoothing of 0.5 s takes out the jitter of deliveries; the
// gains settle a drift of 0.5 % within a few seconds without overshooting by
// more than a few milliseconds.
constexpr double SmoothingSeconds = 2.0;
constexpr double ProportionalGain = 0.3;
constexpr double IntegralGain = 0.03;
// A source that has delivered nothing for this long no longer holds the other back.
constexpr std::uint32_t LongestWaitMs = 2000;

std::int16_t scaled(std::int32_t sample, std::int32_t gain) {
    return static_cast<std::int16_t>(
        std::clamp<std::int64_t>((std::int64_t{sample} * gain) >> 16, -32768, 32767));
}

std::int32_t gainOf(int level) { return std::clamp(level, 0, FullLevel) * 0x10000 / FullLevel; }

std::int16_t clamped(std::int32_t sample) {
    return static_cast<std::int16_t>(std::clamp(sample, -32768, 32767));
}

}  // namespace

struct CallMixer::Resampler {
    SpeexResamplerState* state = nullptr;
    ~Resampler() {
        if (state) speex_resampler_destroy(state);
    }
};

CallMixer::CallMixer(std::uint32_t rate, int channels, CallLayout layout, int level)
    : rate_(rate),
      channels_(channels),
      layout_(layout),
      gain_(gainOf(level)),
      sourceChannels_(channels),
      resampler_(std::make_unique<Resampler>()) {
    int error = 0;
    ratioNum_ = RatioDen + 1;
    resampler_->state =
        speex_resampler_init_frac(spx_uint32_t(sourceChannels_), ratioNum_, RatioDen, rate, rate,
                                  SPEEX_RESAMPLER_QUALITY_DEFAULT, &error);
}

CallMixer::~CallMixer() = default;

void CallMixer::setLevel(int level) { gain_ = gainOf(level); }

double CallMixer::ratio() const { return double(ratioNum_) / RatioDen; }

bool CallMixer::lost(Source source) const {
    return source == Source::Lead ? leadLost_ : followedLost_;
}

std::span<const std::int16_t> CallMixer::add(Source source, std::span<const std::int16_t> samples,
                                             std::int64_t atMicroseconds) {
    out_.clear();
    if (lost(source)) return out_;
    const std::size_t sc = std::size_t(sourceChannels_);
    const std::size_t frames = samples.size() / sc;
    if (source == Source::Lead) {
        lead_.insert(lead_.end(), samples.begin(), samples.begin() + std::ptrdiff_t(frames * sc));
        leadFrames_ += frames;
        leadAt_ = atMicroseconds;
        leadStarted_ = true;
    } else if (resampler_->state) {
        const std::size_t before = followed_.size();
        spx_uint32_t done = 0;
        while (done < frames) {
            spx_uint32_t inFrames = spx_uint32_t(frames - done);
            spx_uint32_t outFrames = inFrames + inFrames / 16 + 16;
            resampled_.resize(std::size_t(outFrames) * sc);
            speex_resampler_process_interleaved_int(resampler_->state,
                                                    samples.data() + std::size_t(done) * sc,
                                                    &inFrames, resampled_.data(), &outFrames);
            followed_.insert(followed_.end(), resampled_.begin(),
                             resampled_.begin() + std::ptrdiff_t(std::size_t(outFrames) * sc));
            if (inFrames == 0 && outFrames == 0) break;
            done += inFrames;
        }
        followedFrames_ += (followed_.size() - before) / sc;
        followedAt_ = atMicroseconds;
        followedStarted_ = true;
    }
    follow(atMicroseconds);
    mixReady();
    return out_;
}

std::span<const std::int16_t> CallMixer::lose(Source source) {
    out_.clear();
    (source == Source::Lead ? leadLost_ : followedLost_) = true;
    mixReady();
    return out_;
}

// Measures how far the lead runs ahead of the followed source, each taken
// as far as it has got by now (what it delivered last, plus what it has
// captured since at its nominal rate), and nudges the ratio.
void CallMixer::follow(std::int64_t at) {
    if (!leadStarted_ || !followedStarted_ || leadLost_ || followedLost_) return;
    const auto position = [this, at](std::uint64_t frames, std::int64_t deliveredAt) {
        return double(frames) + double(rate_) * double(at - deliveredAt) / 1e6;
    };
    const double ahead = position(leadFrames_, leadAt_) - position(followedFrames_, followedAt_);
    if (!smoothing_) {
        smoothing_ = true;
        smoothed_ = ahead;
        smoothedAt_ = at;
        referenceDue_ = at + 1'000'000;
        return;
    }
    const double dt = double(at - smoothedAt_) / 1e6;
    if (dt <= 0) return;
    smoothedAt_ = at;
    smoothed_ += (ahead - smoothed_) * (1 - std::exp(-dt / SmoothingSeconds));
    if (!referenced_) {
        if (at < referenceDue_) return;
        referenced_ = true;
        reference_ = smoothed_;
    }
    // Seconds by which the followed source has moved ahead since the start.
    const double drift = (reference_ - smoothed_) / double(rate_);
    integral_ =
        std::clamp(integral_ + drift * dt, -MostDrift / IntegralGain, MostDrift / IntegralGain);
    const double wanted = 1 + ProportionalGain * drift + IntegralGain * integral_;
    const double now = ratio();
    const double step = MostRatioChangePerSecond * dt;
    setRatio(std::clamp(wanted, now - step, now + step));
}

void CallMixer::setRatio(double ratio) {
    auto num =
        std::uint32_t(std::lround(std::clamp(ratio, 1 - MostDrift, 1 + MostDrift) * RatioDen));
    if (num == RatioDen) ++num;
    if (num == ratioNum_ || !resampler_->state) return;
    if (speex_resampler_set_rate_frac(resampler_->state, num, RatioDen, rate_, rate_) ==
        RESAMPLER_ERR_SUCCESS)
        ratioNum_ = num;
}

// Mixes what both sources have delivered; a source lost, or silent for
// long, gives silence in its place.
void CallMixer::mixReady() {
    const std::size_t sc = std::size_t(sourceChannels_);
    const std::size_t leadReady = lead_.size() / sc;
    const std::size_t followedReady = followed_.size() / sc;
    const std::size_t longest = std::size_t(rate_) * LongestWaitMs / 1000;
    std::size_t frames = std::min(leadReady, followedReady);
    if (followedLost_ || leadLost_)
        frames = followedLost_ ? leadReady : followedReady;
    else if (leadReady > frames + longest)
        frames = leadReady - longest;
    else if (followedReady > frames + longest)
        frames = followedReady - longest;
    if (frames == 0) return;

    const std::size_t both = std::min({frames, leadReady, followedReady});
    padded_ += frames - both;
    // What stood in for a silent source counts as delivered, and the follower
    // starts from where the sources stand now.
    if (frames > leadReady && !leadLost_) {
        leadFrames_ += frames - leadReady;
        referenced_ = smoothing_ = false;
    }
    if (frames > followedReady && !followedLost_) {
        followedFrames_ += frames - followedReady;
        referenced_ = smoothing_ = false;
    }

    out_.resize(frames * std::size_t(channels_));
    const auto sample = [this](const std::vector<std::int16_t>& from, std::size_t at) {
        return scaled(from[at], gain_);
    };
    if (layout_ == CallLayout::Split && channels_ == 2) {
        // Each source as mono, its channels averaged as the server would.
        for (std::size_t f = 0; f < frames; ++f) {
            out_[f * 2] =
                f < leadReady ? clamped((sample(lead_, f * 2) + sample(lead_, f * 2 + 1)) / 2) : 0;
            out_[f * 2 + 1] =
                f < followedReady
                    ? clamped((sample(followed_, f * 2) + sample(followed_, f * 2 + 1)) / 2)
                    : 0;
        }
    } else {
        for (std::size_t i = 0; i < frames * sc; ++i) {
            const std::size_t f = i / sc;
            out_[i] = clamped((f < leadReady ? sample(lead_, i) : 0) +
                              (f < followedReady ? sample(followed_, i) : 0));
        }
    }
    lead_.erase(lead_.begin(), lead_.begin() + std::ptrdiff_t(std::min(frames, leadReady) * sc));
    followed_.erase(followed_.begin(),
                    followed_.begin() + std::ptrdiff_t(std::min(frames, followedReady) * sc));
}

}  // namespace vantrel::audio
