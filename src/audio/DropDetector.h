#pragma once

#include <cstdint>
#include <optional>

namespace vantrel::audio {

// Finds sound a sound server dropped, from its own timing readings of one
// capture stream. The server drops what its full buffer for us cannot take
// and never counts it: when the buffer was full, the time that passed beyond
// what it counted is the gap.
//
// Times are in microseconds. Our clock (woken, held, shouldAsk) and the
// readings' clock may differ; each is only compared with itself.
class DropDetector {
public:
    // The stream's format, in bytes.
    DropDetector(std::uint32_t sampleRate, std::uint32_t frameBytes);

    // The buffer the server granted: what it keeps for us and how much it
    // hands over per wake-up.
    void setBuffer(std::uint64_t bufferBytes, std::uint64_t fragmentBytes);

    // The server woke us at now.
    void woken(std::uint64_t now);
    // A sink call held us this long.
    void held(std::uint64_t duration);
    // The server told of an overflow: the next reading is taken as full.
    void overflowTold();
    // Time spent paused is no gap: the next reading starts afresh.
    void restart();

    // Whether to ask the server for a reading now (at once: whatever the
    // time since the last). A reading still on its way: no.
    bool shouldAsk(std::uint64_t now, bool atOnce) const;
    // A reading was asked for at now.
    void asked(std::uint64_t now);

    // What the server said: when (its clock), how far its capture got and
    // how far we have read, in bytes from the stream's start.
    struct Reading {
        std::uint64_t timestamp = 0;
        std::int64_t writeIndex = 0;
        std::int64_t readIndex = 0;
    };
    // Sound dropped: where in the stream the silence for it goes (bytes from
    // its start) and how long it is.
    struct Drop {
        std::uint64_t at = 0;
        std::uint64_t bytes = 0;
        std::uint32_t milliseconds = 0;

        bool operator==(const Drop&) const = default;
    };
    // The answer to the reading asked for; position: bytes of the stream
    // taken so far.
    std::optional<Drop> answer(const Reading& reading, std::uint64_t position);
    // The answer came without a usable reading.
    void noAnswer();

    std::uint64_t bytesOf(std::uint64_t duration) const;
    std::uint64_t durationOf(std::uint64_t bytes) const;

private:
    std::uint32_t rate_;
    std::uint32_t frameBytes_;
    std::uint64_t slackBytes_ = 0;
    std::uint64_t fullBytes_ = 0;  // the server's buffer for us, less two fragments

    bool asking_ = false;    // a reading is on its way
    bool anchored_ = false;  // lastReading_ and lastWriteIndex_ hold a reading
    bool overflowTold_ = false;
    // We were held longer than the server keeps sound for us; the next
    // reading asked after it (askedAfterStall_) finds the drop.
    bool stallPending_ = false;
    bool askedAfterStall_ = false;
    std::uint64_t lastWoken_ = 0;  // 0 before the first
    std::uint64_t lastAsk_ = 0;
    std::uint64_t lastReading_ = 0;
    std::int64_t lastWriteIndex_ = 0;
};

}  // namespace vantrel::audio
