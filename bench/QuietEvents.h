#pragma once

#include <condition_variable>
#include <mutex>

#include "recording/RecordingControl.h"

namespace vantrel::bench {

// A recording's effects, as the bench needs them: icons ignored, failures
// and the end of capture remembered.
class QuietEvents : public recording::RecordingEvents {
public:
    void levelIconChanged(std::uint64_t, int) override {}
    void encodingFailed(std::uint64_t) override { Note(failed_); }
    void captureEnded(std::uint64_t) override { Note(ended_); }
    void diskFellBehind(std::uint64_t) override { Note(failed_); }
    void levelAlerted(std::uint64_t, recording::LevelAlert, double) override {}

    bool Failed() {
        std::lock_guard lock(mutex_);
        return failed_;
    }
    // Returns once capture ended by itself or encoding failed.
    void WaitEnded() {
        std::unique_lock lock(mutex_);
        cv_.wait(lock, [this] { return ended_ || failed_; });
    }

private:
    void Note(bool& flag) {
        std::lock_guard lock(mutex_);
        flag = true;
        cv_.notify_all();
    }

    std::mutex mutex_;
    std::condition_variable cv_;
    bool failed_ = false;
    bool ended_ = false;
};

}  // namespace vantrel::bench
