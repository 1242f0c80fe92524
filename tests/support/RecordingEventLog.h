/*
 * Turns each callback of a recording into a stored event that a test can list or wait for. All the
 * overrides go through add(), which appends under the mutex and signals the condition variable, so
 * the list keeps the order in which the calls got the lock. Nothing is removed, so a wait for a
 * kind seen before returns at once.
 */
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

#include "recording/RecordingControl.h"

namespace vantrel::test {

// Keeps every effect a recording sends, from any thread.
class RecordingEventLog : public recording::RecordingEvents {
public:
    enum class Kind {
        Level,
        encodingFailed,
        captureEnded,
        diskFellBehind,
        soundDropped,
        Alert,
        WindowLevel,
        diskRunningLow,
        sourceLost,
    };
    // One callback flattened to plain values. Fields a callback has no value for keep a filler:
    // icon is -1 and seconds is 0.
    struct Event {
        Kind kind;
        std::uint64_t id;
        // For sourceLost this is the lost input type as a number.
        int icon;  // the level icon; milliseconds dropped; the alert; minutes left
        double seconds = 0;
    };

    void levelIconChanged(std::uint64_t id, int icon) override { add({Kind::Level, id, icon}); }
    void windowLevelChanged(std::uint64_t id, int icon) override {
        add({Kind::WindowLevel, id, icon});
    }
    void encodingFailed(std::uint64_t id) override { add({Kind::encodingFailed, id, -1}); }
    void captureEnded(std::uint64_t id) override { add({Kind::captureEnded, id, -1}); }
    void diskFellBehind(std::uint64_t id) override { add({Kind::diskFellBehind, id, -1}); }
    void soundDropped(std::uint64_t id, std::uint32_t milliseconds) override {
        add({Kind::soundDropped, id, int(milliseconds)});
    }
    void sourceLost(std::uint64_t id, audio::InputType lost) override {
        add({Kind::sourceLost, id, static_cast<int>(lost)});
    }
    // The only callback that fills in seconds.
    void levelAlerted(std::uint64_t id, recording::LevelAlert alert, double seconds) override {
        add({Kind::Alert, id, static_cast<int>(alert), seconds});
    }

    void diskRunningLow(std::uint64_t id, int minutes) override {
        add({Kind::diskRunningLow, id, minutes});
    }

    // Both overloads return copies, which do not change as further events arrive.
    std::vector<Event> events() const;
    std::vector<Event> events(Kind kind, std::uint64_t id) const;
    // Waits until an event of that kind arrived; false after the limit (a hang guard).
    bool waitFor(Kind kind, std::chrono::seconds limit = std::chrono::seconds(30));

private:
    void add(const Event& event);

    // Guards events_; mutable so that the const readers can lock it.
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Event> events_;
};

}  // namespace vantrel::test
