#include "audio/DropDetector.h"

#include <algorithm>

namespace vantrel::audio {

namespace {

constexpr std::uint64_t Second = 1'000'000;
// How often the server's count of captured sound is held against the clock,
// and how far it may fall behind, beyond two fragments of jitter, before we
// take it for sound the server dropped.
constexpr std::uint64_t CheckInterval = Second;
constexpr std::uint64_t Slack = 250'000;

}  // namespace

DropDetector::DropDetector(std::uint32_t sampleRate, std::uint32_t frameBytes)
    : rate_(sampleRate), frameBytes_(frameBytes) {}

void DropDetector::setBuffer(std::uint64_t bufferBytes, std::uint64_t fragmentBytes) {
    slackBytes_ = 2 * fragmentBytes + bytesOf(Slack);
    fullBytes_ = bufferBytes > 2 * fragmentBytes ? bufferBytes - 2 * fragmentBytes : bufferBytes;
}

// Not woken for longer than the server keeps sound (the whole process was
// stopped): ask at once, while what it kept still waits for us.
void DropDetector::woken(std::uint64_t now) {
    if (lastWoken_ && now - lastWoken_ >= durationOf(fullBytes_)) stallPending_ = true;
    lastWoken_ = now;
}

// Held so long that the server's buffer for us ran over: by the time an
// answer comes, we may have taken all it kept.
void DropDetector::held(std::uint64_t duration) {
    if (duration >= durationOf(fullBytes_)) stallPending_ = true;
}

void DropDetector::overflowTold() { overflowTold_ = true; }

void DropDetector::restart() {
    anchored_ = false;
    stallPending_ = false;
    lastWoken_ = 0;
}

bool DropDetector::shouldAsk(std::uint64_t now, bool atOnce) const {
    if (asking_) return false;
    return !anchored_ || atOnce || stallPending_ || now - lastAsk_ >= CheckInterval;
}

void DropDetector::asked(std::uint64_t now) {
    asking_ = true;
    askedAfterStall_ = stallPending_;
    stallPending_ = false;
    lastAsk_ = now;
}

void DropDetector::noAnswer() { asking_ = false; }

std::optional<DropDetector::Drop> DropDetector::answer(const Reading& reading,
                                                       std::uint64_t position) {
    asking_ = false;
    std::optional<Drop> drop;
    const bool full = overflowTold_ || askedAfterStall_ ||
                      reading.writeIndex - reading.readIndex >= std::int64_t(fullBytes_);
    if (anchored_ && full && reading.timestamp > lastReading_) {
        const std::uint64_t due = bytesOf(reading.timestamp - lastReading_);
        const std::uint64_t came =
            std::uint64_t(std::max<std::int64_t>(0, reading.writeIndex - lastWriteIndex_));
        if (due > came + slackBytes_) {
            const std::uint64_t lost = (due - came) / frameBytes_ * frameBytes_;
            // What follows the gap is what the server took in last.
            const std::uint64_t at =
                std::max(position, std::uint64_t(std::max<std::int64_t>(0, reading.writeIndex)));
            drop = Drop{at, lost, std::uint32_t(durationOf(lost) / 1000)};
        }
    }
    overflowTold_ = false;
    lastReading_ = reading.timestamp;
    lastWriteIndex_ = reading.writeIndex;
    anchored_ = true;
    return drop;
}

// Whole frames, rounded down, as the server reckons them.
std::uint64_t DropDetector::bytesOf(std::uint64_t duration) const {
    return duration * rate_ / Second * frameBytes_;
}

std::uint64_t DropDetector::durationOf(std::uint64_t bytes) const {
    return bytes / frameBytes_ * Second / rate_;
}

}  // namespace vantrel::audio
