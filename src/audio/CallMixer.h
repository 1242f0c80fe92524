#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "audio/AudioCapture.h"

namespace vantrel::audio {

// Mixes the two sources of a call: the lead (the microphone), whose clock the
// recording keeps, and the followed source (what is playing), resampled all
// the time to keep in step with the lead although its device runs on a clock
// of its own. How far the followed source runs ahead of or behind the lead is
// measured from what each has delivered by when, and the resampler's ratio is
// nudged so that this stays what it was after the first second.
//
// Sound of each source goes in as it arrives; mixed sound comes out as soon as
// both sources have delivered it, so a frame of one is always mixed with the
// frame of the other captured at the same moment. A source that falls silent
// for long (or is lost) no longer holds the other back: its part is silence.
// Not thread-safe: both sources must be added from one thread.
class CallMixer {
public:
    enum class Source { Lead, Followed };

    // channels: of the mixed sound (1 or 2); level scales both sources as
    // an input's level does.
    CallMixer(std::uint32_t rate, int channels, CallLayout layout, int level = FullLevel);
    ~CallMixer();
    CallMixer(const CallMixer&) = delete;
    CallMixer& operator=(const CallMixer&) = delete;

    // Channels each source is to be captured with: the recording's (split,
    // each source's two are averaged here, so that its level does not depend
    // on how a server makes stereo mono).
    int sourceChannels() const { return sourceChannels_; }

    // Takes sound of one source (interleaved, sourceChannels()), delivered at
    // atMicroseconds on a clock shared by both sources. Returns the mixed sound
    // now ready (interleaved, channels); valid until the next call.
    std::span<const std::int16_t> add(Source source, std::span<const std::int16_t> samples,
                                      std::int64_t atMicroseconds);
    // The source ended: what the other delivered comes out at once, and from
    // now on alone.
    std::span<const std::int16_t> lose(Source source);
    bool lost(Source source) const;

    // Scales what is mixed from now on, as an input's level does.
    void setLevel(int level);

    // The followed source's input frames per output frame, as now set.
    double ratio() const;
    // Frames of either source mixed with silence because the other had
    // nothing for them (stalled or lost).
    std::uint64_t paddedFrames() const { return padded_; }

private:
    struct Resampler;

    void mixReady();
    void follow(std::int64_t atMicroseconds);
    void setRatio(double ratio);

    const std::uint32_t rate_;
    const int channels_;
    const CallLayout layout_;
    std::int32_t gain_;
    const int sourceChannels_;
    std::unique_ptr<Resampler> resampler_;

    // Waiting to be mixed (interleaved, sourceChannels_).
    std::vector<std::int16_t> lead_;
    std::vector<std::int16_t> followed_;
    std::vector<std::int16_t> resampled_;
    std::vector<std::int16_t> out_;
    bool leadLost_ = false;
    bool followedLost_ = false;
    std::uint64_t padded_ = 0;

    // Frames each source has delivered (the followed one after resampling)
    // and when it last did.
    std::uint64_t leadFrames_ = 0;
    std::uint64_t followedFrames_ = 0;
    std::int64_t leadAt_ = 0;
    std::int64_t followedAt_ = 0;
    bool leadStarted_ = false;
    bool followedStarted_ = false;
    // The follower: the smoothed lead of the lead over the followed source
    // (frames), its value after the first second, and the integral term.
    double smoothed_ = 0;
    std::int64_t smoothedAt_ = 0;
    bool smoothing_ = false;
    double reference_ = 0;
    std::int64_t referenceDue_ = 0;
    bool referenced_ = false;
    double integral_ = 0;
    std::uint32_t ratioNum_ = 0;
};

}  // namespace vantrel::audio
