#include "recording/LevelWatch.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace vantrel::recording {

LevelWatch::LevelWatch(const LevelWatchLimits& limits) : limits_(limits) {}

void LevelWatch::raise(LevelAlert alert, std::vector<LevelAlert>& out) {
    const unsigned bit = 1u << static_cast<unsigned>(alert);
    if (raised_ & bit) return;
    raised_ |= bit;
    out.push_back(alert);
}

std::vector<LevelAlert> LevelWatch::feed(int left, int right, double seconds) {
    std::vector<LevelAlert> out;
    const double start = recorded_;
    recorded_ += seconds;
    const int peak = std::max(left, right);

    // Wrong input: nothing at all in the first seconds. A muted source
    // delivers exact zeros; a quiet room never does.
    if (peak > 0) heardAnything_ = true;
    if (!heardAnything_ && recorded_ >= limits_.silentStartSeconds)
        raise(LevelAlert::NothingComingIn, out);

    // Clipping: several blocks at the top of the scale close together; one
    // short peak is not worth a word.
    if (peak >= limits_.clipPeak) {
        clipTimes_.push_back(start);
        std::erase_if(clipTimes_, [&](double t) { return t < recorded_ - limits_.clipSeconds; });
        if (static_cast<int>(clipTimes_.size()) >= limits_.clipBlocks)
            raise(LevelAlert::Clipping, out);
    }

    // Too quiet: sound that stays low. Silence between words neither counts
    // nor breaks the run; one louder block does.
    if (peak > limits_.silencePeak && peak < limits_.quietPeak) {
        quietRun_ += seconds;
        if (quietRun_ >= limits_.quietSeconds) raise(LevelAlert::TooQuiet, out);
    } else if (peak >= limits_.quietPeak) {
        quietRun_ = 0;
    }

    // Forgotten: a long stretch of silence.
    if (peak <= limits_.silencePeak) {
        silentRun_ += seconds;
        if (silentRun_ >= limits_.longSilenceSeconds) raise(LevelAlert::LongSilence, out);
        if (limits_.silenceStopSeconds > 0 && silentRun_ >= limits_.silenceStopSeconds)
            raise(LevelAlert::SilenceStop, out);
    } else {
        silentRun_ = 0;
    }
    return out;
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
