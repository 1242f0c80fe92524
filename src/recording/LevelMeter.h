#pragma once

#include <algorithm>
#include <cstdint>

#include "recording/LevelIcon.h"

namespace vantrel::recording {

// How the tray shows the level while recording (the Recorder key TrayMeter).
enum class TrayMeter {
    Live,  // rises at once, holds, falls back slowly
    Calm,  // at most one change a second: the loudest of that second
    Off,   // the recording icon with no level, steady
};

// Decides which level icon the tray shows, fed with every captured block.
// Every icon change costs the tray host, the session bus and the X server or
// compositor a repaint, several times what it costs us; so the icon changes
// only when what it tells changes: sound comes in, it is loud, it clips.
// A rise shows with the block that brought it, so a loud onset or a single
// clipped block is never missed; the level then holds a second after the
// sound last reached it and falls back a band each quarter second, so a swinging level reads as its
// peaks and a steady or silent one changes nothing. Capture thread: no allocation, no lock. Time is
// counted in sound bytes, so that a pause stops it.
class LevelMeter {
public:
    static constexpr std::uint64_t HoldDivisor = 1;  // hold: a second
    static constexpr std::uint64_t FallDivisor = 4;  // a band each quarter second
    static constexpr std::uint64_t CalmDivisor = 1;  // calm: one change a second
    static constexpr int NoChange = -1;

    // bytesPerSecond: of the captured sound (rate x channels x 2). The icon
    // shown at the start is 0, the meter with no level.
    LevelMeter(std::uint64_t bytesPerSecond, TrayMeter mode)
        : mode_(mode),
          hold_(std::max<std::uint64_t>(bytesPerSecond / HoldDivisor, 1)),
          fall_(std::max<std::uint64_t>(bytesPerSecond / FallDivisor, 1)),
          second_(std::max<std::uint64_t>(bytesPerSecond / CalmDivisor, 1)) {}

    // The peaks (0..128) of the block that ends soundBytes into the
    // recording; the icon to show now, or NoChange.
    int offer(int left, int right, std::uint64_t soundBytes) {
        const int now[2] = {levelBand(left), levelBand(right)};
        switch (mode_) {
            case TrayMeter::Live:
                follow(now, soundBytes);
                break;
            case TrayMeter::Calm:
                if (!gather(now, soundBytes)) return NoChange;
                break;
            case TrayMeter::Off:
                return NoChange;
        }
        const int icon = LevelBands * held_[0] + held_[1];
        if (icon == shown_) return NoChange;
        shown_ = icon;
        return icon;
    }

private:
    // Each channel holds its band while the sound reaches it again; the
    // falls of both happen on the same quarter-second ticks, so that they
    // make one change.
    void follow(const int now[2], std::uint64_t soundBytes) {
        const std::uint64_t quarter = soundBytes / fall_;
        const bool tick = quarter != lastQuarter_;
        lastQuarter_ = quarter;
        for (int c = 0; c < 2; ++c) {
            if (now[c] >= held_[c]) {
                held_[c] = now[c];
                holdUntil_[c] = soundBytes + hold_;
            } else if (tick && soundBytes >= holdUntil_[c]) {
                --held_[c];
            }
        }
    }

    // True at the end of each second, with the loudest of it held.
    bool gather(const int now[2], std::uint64_t soundBytes) {
        for (int c = 0; c < 2; ++c) loudest_[c] = std::max(loudest_[c], now[c]);
        const std::uint64_t second = soundBytes / second_;
        if (second == calmSecond_) return false;
        calmSecond_ = second;
        for (int c = 0; c < 2; ++c) {
            held_[c] = loudest_[c];
            loudest_[c] = 0;
        }
        return true;
    }

    const TrayMeter mode_;
    const std::uint64_t hold_;
    const std::uint64_t fall_;
    const std::uint64_t second_;
    int held_[2] = {0, 0};
    int loudest_[2] = {0, 0};
    std::uint64_t holdUntil_[2] = {0, 0};
    std::uint64_t lastQuarter_ = 0;
    std::uint64_t calmSecond_ = 0;
    int shown_ = 0;
};

}  // namespace vantrel::recording
