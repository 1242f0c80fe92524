#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace vantrel::recording {

// What the level watch may say about a recording while it runs.
enum class LevelAlert {
    NothingComingIn,  // the first seconds were digital silence
    Clipping,         // the input hit the top of the scale again and again
    TooQuiet,         // sound, but the loudest of it only a few percent of the scale
    LongSilence,      // a long stretch of silence: maybe forgotten
    SilenceStop,      // the user's silence limit was reached: stop and offer
};

// Every threshold of the level watch, in one place. Levels are a block's
// sample peak in 16-bit units (0..32768), measured on what was captured, so
// after the input level: every backend scales the samples by level / 100, and
// a source at -50 dBFS, which a person hears, arrives at the default level 10
// at -70 dBFS, a peak of about 10.
struct LevelWatchLimits {
    // Silence is digital silence or its last bits: a muted or missing source
    // gives zeros, and a path with nothing in it flips at most the lowest
    // bits (dither, the rounding of a volume). 2 is -84 dBFS, 14 dB under
    // the quietest sound that must count as sound (the -50 dBFS source above).
    int silencePeak = 2;
    // Wrong input: only silence from the start for this long.
    double silentStartSeconds = 5.0;
    // A clipped wave sits at full scale: within 1/128 of it (-0.07 dBFS).
    int clipPeak = 32512;
    // Clipping blocks within clipSeconds that count as clipping: one short
    // peak is not worth a word.
    int clipBlocks = 3;
    double clipSeconds = 4.0;
    // Too quiet: the loudest block of the recording stays under 4 % of the
    // scale (-28 dBFS, 28 dB of it unused) for this many seconds of sound.
    // Once anything reached it, quiet passages belong to the recording.
    int quietPeak = 1280;
    double quietSeconds = 30.0;
    // Forgotten: this long of silence; set by the settings file.
    double longSilenceSeconds = 10 * 60.0;
    double silenceStopSeconds = 0.0;  // 0: never stops by itself
};

// The loudest sample of a block of interleaved 16-bit little-endian samples,
// 0..32768, whatever the channels.
int samplePeak(std::span<const std::byte> block);

// Watches the peaks of a recording's blocks and says, once per recording and
// kind, when something looks wrong. It never changes the recording itself.
// Not thread-safe: one recording's blocks, fed in order by one thread.
class LevelWatch {
public:
    explicit LevelWatch(const LevelWatchLimits& limits = {});

    // One block: its sample peak and how long it lasts. Returns the alerts
    // it raised.
    std::vector<LevelAlert> feed(int peak, double seconds);

    // Seconds of sound fed so far (time paused is not fed).
    double recorded() const { return recorded_; }

private:
    void raise(LevelAlert alert, std::vector<LevelAlert>& out);

    LevelWatchLimits limits_;
    double recorded_ = 0;
    bool heardAnything_ = false;
    bool heardLoud_ = false;         // a block reached quietPeak
    std::vector<double> clipTimes_;  // start times of recent clipping blocks
    double soundHeard_ = 0;          // seconds of blocks that were not silence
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
