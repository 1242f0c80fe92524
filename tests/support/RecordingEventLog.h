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
    enum class Kind { Level, EncodingFailed, CaptureEnded, DiskFellBehind, SoundDropped, Alert };
    struct Event {
        Kind kind;
        std::uint64_t id;
        int icon;  // the level icon; milliseconds dropped; the alert
        double seconds = 0;
    };

    void levelIconChanged(std::uint64_t id, int icon) override { Add({Kind::Level, id, icon}); }
    void encodingFailed(std::uint64_t id) override { Add({Kind::EncodingFailed, id, -1}); }
    void captureEnded(std::uint64_t id) override { Add({Kind::CaptureEnded, id, -1}); }
    void diskFellBehind(std::uint64_t id) override { Add({Kind::DiskFellBehind, id, -1}); }
    void soundDropped(std::uint64_t id, std::uint32_t milliseconds) override {
        Add({Kind::SoundDropped, id, int(milliseconds)});
    }
    void levelAlerted(std::uint64_t id, recording::LevelAlert alert, double seconds) override {
        Add({Kind::Alert, id, static_cast<int>(alert), seconds});
    }

    std::vector<Event> Events() const;
    std::vector<Event> Events(Kind kind, std::uint64_t id) const;
    // Waits until an event of that kind arrived; false after the limit (a hang guard).
    bool WaitFor(Kind kind, std::chrono::seconds limit = std::chrono::seconds(30));

private:
    void Add(const Event& event);

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Event> events_;
};

}  // namespace vantrel::test
