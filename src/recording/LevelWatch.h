#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vantrel::recording {

// What the level watch may say about a recording while it runs.
enum class LevelAlert {
    NothingComingIn,  // the first seconds were digital silence
    Clipping,         // the input hit the top of the scale again and again
    TooQuiet,         // sound, but only a few percent of the scale for long
    LongSilence,      // a long stretch of silence: maybe forgotten
    SilenceStop,      // the user's silence limit was reached: stop and offer
};

// Every threshold of the level watch, in one place. Peaks are 0..128.
struct LevelWatchLimits {
    double silentStartSeconds = 5.0;
    int clipPeak = 127;  // a clipped wave sits at full scale, which reads 127
    int clipBlocks = 3;  // clipping blocks within clipSeconds that count as clipping
    double clipSeconds = 4.0;
    int quietPeak = 5;  // under 4 % of the scale
    double quietSeconds = 30.0;
    int silencePeak = 1;  // at most this counts as silence
    double longSilenceSeconds = 10 * 60.0;
    double silenceStopSeconds = 0.0;  // 0: never stops by itself
};

// Watches the peaks of a recording's blocks and says, once per recording and
// kind, when something looks wrong. It never changes the recording itself.
// Not thread-safe: one recording's blocks, fed in order by one thread.
class LevelWatch {
public:
    explicit LevelWatch(const LevelWatchLimits& limits = {});

    // One block: its peaks and how long it lasts. Returns the alerts it raised.
    std::vector<LevelAlert> feed(int left, int right, double seconds);

    // Seconds of sound fed so far (time paused is not fed).
    double recorded() const { return recorded_; }

private:
    void raise(LevelAlert alert, std::vector<LevelAlert>& out);

    LevelWatchLimits limits_;
    double recorded_ = 0;
    bool heardAnything_ = false;
    std::vector<double> clipTimes_;  // start times of recent clipping blocks
    double quietRun_ = 0;            // seconds of quiet sound since the last loud block
    double silentRun_ = 0;
    unsigned raised_ = 0;  // bit per alert kind
};

// The notice for an alert. input names the recorded input; length is the
// recording's length so far in seconds.
std::string LevelAlertText(LevelAlert alert, const std::string& input, double length,
                           const LevelWatchLimits& limits = {});

// "1:05:09" or "4:02": hours only when there are any.
std::string durationText(double seconds);

}  // namespace vantrel::recording
