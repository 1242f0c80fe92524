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

    void LevelIconChanged(std::uint64_t id, int icon) override { add({Kind::Level, id, icon}); }
    void EncodingFailed(std::uint64_t id) override { add({Kind::EncodingFailed, id, -1}); }
    void CaptureEnded(std::uint64_t id) override { add({Kind::CaptureEnded, id, -1}); }
    void DiskFellBehind(std::uint64_t id) override { add({Kind::DiskFellBehind, id, -1}); }
    void SoundDropped(std::uint64_t id, std::uint32_t milliseconds) override {
        add({Kind::SoundDropped, id, int(milliseconds)});
    }
    void LevelAlerted(std::uint64_t id, recording::LevelAlert alert, double seconds) override {
        add({Kind::Alert, id, static_cast<int>(alert), seconds});
    }

    std::vector<Event> events() const;
    std::vector<Event> events(Kind kind, std::uint64_t id) const;
    // Waits until an event of that kind arrived; false after the limit (a hang guard).
    bool waitFor(Kind kind, std::chrono::seconds limit = std::chrono::seconds(30));

private:
    void add(const Event& event);

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Event> events_;
};

}  // namespace vantrel::test
