#include "recording/LevelWatch.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "audio/AudioCapture.h"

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
    const audio::LanePeaks lanes = audio::lanePeaks(block);
    return std::max(lanes.even, lanes.odd);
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
