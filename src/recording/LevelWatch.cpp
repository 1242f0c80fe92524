#include "recording/LevelWatch.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace vantrel::recording {

LevelWatch::LevelWatch(const LevelWatchLimits& limits) : limits_(limits) {}

void LevelWatch::raise(LevelAlert alert, std::vector<LevelAlert>& out) {
    const unsigned bit = 1u << static_cast<unsigned>(alert);
    if (raised_ & bit) return;
    raised_ |= bit;
    out.push_back(alert);
}

std::vector<LevelAlert> LevelWatch::feed(int peak, double seconds) {
    std::vector<LevelAlert> out;
    const double start = recorded_;
    recorded_ += seconds;
    const bool silent = peak <= limits_.silencePeak;

    // Wrong input: nothing but silence in the first seconds. A muted source
    // delivers zeros; a quiet room at any usable level does not.
    if (!silent) heardAnything_ = true;
    if (!heardAnything_ && recorded_ >= limits_.silentStartSeconds)
        raise(LevelAlert::NothingComingIn, out);

    // Clipping: several blocks at the top of the scale close together.
    if (peak >= limits_.clipPeak) {
        clipTimes_.push_back(start);
        std::erase_if(clipTimes_, [&](double t) { return t < recorded_ - limits_.clipSeconds; });
        if (static_cast<int>(clipTimes_.size()) >= limits_.clipBlocks)
            raise(LevelAlert::Clipping, out);
    }

    // Too quiet: a level set too low shows in the loudest part, so only a
    // recording that never got loud is. Silence neither counts nor breaks
    // the time.
    if (peak >= limits_.quietPeak) heardLoud_ = true;
    if (!silent) soundHeard_ += seconds;
    if (!heardLoud_ && soundHeard_ >= limits_.quietSeconds) raise(LevelAlert::TooQuiet, out);

    // Forgotten: a long stretch of silence.
    if (silent) {
        silentRun_ += seconds;
        if (silentRun_ >= limits_.longSilenceSeconds) raise(LevelAlert::LongSilence, out);
        if (limits_.silenceStopSeconds > 0 && silentRun_ >= limits_.silenceStopSeconds)
            raise(LevelAlert::SilenceStop, out);
    } else {
        silentRun_ = 0;
    }
    return out;
}

int samplePeak(std::span<const std::byte> block) {
    // Lowest and highest sample, a whole run at a time: a loop of fixed
    // length that the compiler turns into vector instructions, since this
    // runs for every captured block. The last run is padded with silence,
    // which changes neither.
    std::int16_t low = 0, high = 0;
    constexpr std::size_t Run = 256;
    std::int16_t run[Run];
    for (std::size_t at = 0; at + 1 < block.size();) {
        const std::size_t n = std::min(Run, (block.size() - at) / 2);
        std::memcpy(run, block.data() + at, n * 2);
        std::fill(run + n, run + Run, std::int16_t{0});
        if constexpr (std::endian::native == std::endian::big)
            for (std::int16_t& s : run)
                s = static_cast<std::int16_t>((s & 0xFF) << 8 | (s >> 8 & 0xFF));
        for (const std::int16_t s : run) {
            low = std::min(low, s);
            high = std::max(high, s);
        }
        at += n * 2;
    }
    return std::max(-int{low}, int{high});
}

std::string durationText(double seconds) {
    const long total = std::lround(std::max(0.0, seconds));
    char text[32];
    if (total >= 3600)
        std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", total / 3600, total / 60 % 60,
                      total % 60);
    else
        std::snprintf(text, sizeof text, "%ld:%02ld", total / 60, total % 60);
    return text;
}

namespace {

std::string minutesText(double seconds) {
    const long minutes = std::max(1L, std::lround(seconds / 60));
    return std::to_string(minutes) + (minutes == 1 ? " minute" : " minutes");
}

}  // namespace

std::string LevelAlertText(LevelAlert alert, const std::string& input, double length,
                           const LevelWatchLimits& limits) {
    switch (alert) {
        case LevelAlert::NothingComingIn:
            return "Nothing is coming in from " + input + ".";
        case LevelAlert::Clipping:
            return "The input is clipping.\rLower the level or run Optimize...";
        case LevelAlert::TooQuiet:
            return "The input is very quiet.\rRaise the level or run Optimize...";
        case LevelAlert::LongSilence:
            return "Only silence for " + minutesText(limits.longSilenceSeconds) +
                   ".\rThe recording is " + durationText(length) + " long.";
        case LevelAlert::SilenceStop:
            return "Only silence for " + minutesText(limits.silenceStopSeconds) +
                   ": recording stopped.\rThe silence is kept in the file.";
    }
    return {};
}

}  // namespace vantrel::recording
