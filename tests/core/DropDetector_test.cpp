#include "audio/DropDetector.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

using vantrel::audio::DropDetector;
using Drop = DropDetector::Drop;

namespace {

// 44.1 kHz stereo; the server keeps one second for us and wakes us every
// 100 ms: its buffer counts as full from 0.8 s on, and a reading may fall
// 0.45 s behind the clock before the shortfall counts as dropped.
constexpr std::uint32_t Rate = 44100;
constexpr std::uint32_t Frame = 4;
constexpr std::int64_t Second = Rate * Frame;
constexpr std::uint64_t Buffer = Second;
constexpr std::uint64_t Fragment = Second / 10;
constexpr std::int64_t Full = Second * 8 / 10;

constexpr std::uint64_t ms(std::uint64_t n) { return n * 1000; }
constexpr std::int64_t bytes(std::int64_t milliseconds) { return milliseconds * Second / 1000; }

struct Step {
    enum Kind { Woken, Held, Overflow, Restart, Answer, Unanswered } kind;
    std::uint64_t time = 0;  // woken at, held for, or the reading's time (also asked at)
    std::int64_t writeIndex = 0;
    std::int64_t readIndex = 0;
    std::uint64_t position = 0;
    std::optional<Drop> drop = std::nullopt;  // what the answer finds
};

Step woken(std::uint64_t at) { return {Step::Woken, at}; }
Step held(std::uint64_t duration) { return {Step::Held, duration}; }
Step overflow() { return {Step::Overflow}; }
Step restart() { return {Step::Restart}; }
Step unanswered(std::uint64_t at) { return {Step::Unanswered, at}; }
// A reading with so much waiting for us; position: what we took so far.
Step reading(std::uint64_t at, std::int64_t written, std::int64_t waiting,
             std::optional<Drop> drop = std::nullopt, std::int64_t position = -1) {
    return {Step::Answer,
            at,
            written,
            written - waiting,
            std::uint64_t(position < 0 ? written - waiting : position),
            drop};
}

struct DropCase {
    const char* name;
    std::vector<Step> steps;
};

void run(DropDetector& detector, const Step& step) {
    switch (step.kind) {
        case Step::Woken:
            return detector.woken(step.time);
        case Step::Held:
            return detector.held(step.time);
        case Step::Overflow:
            return detector.overflowTold();
        case Step::Restart:
            return detector.restart();
        case Step::Unanswered:
            detector.asked(step.time);
            return detector.noAnswer();
        case Step::Answer:
            detector.asked(step.time);
            EXPECT_EQ(detector.answer({step.time, step.writeIndex, step.readIndex}, step.position),
                      step.drop)
                << "reading at " << step.time << " us";
            return;
    }
}

}  // namespace

// The server drops what its full buffer cannot take and does not count it:
// only while the buffer was full (it says so, it told of an overflow, or we
// were held past what it keeps) does time beyond what it counted become a
// drop, and then all of it, in whole frames, placed after what it took last.
TEST(DropDetector, FindsWhatAFullServerDidNotCount) {
    const DropCase cases[] = {
        {"steady stream",
         {reading(ms(1000), bytes(1000), Fragment), reading(ms(2000), bytes(2000), Fragment),
          reading(ms(3000), bytes(3000), Fragment)}},
        {"a first reading only anchors, however far behind",
         {overflow(), reading(ms(5000), 0, Full)}},
        {"full, a second not counted",
         {reading(ms(1000), bytes(1000), 0),
          reading(ms(4000), bytes(3000), Full, Drop{std::uint64_t(bytes(3000)), Buffer, 1000},
                  bytes(2000))}},
        {"behind but not full: the server is late, nothing lost",
         {reading(ms(1000), bytes(1000), 0), reading(ms(4000), bytes(3000), Full - 4)}},
        {"full, behind within the slack",
         {reading(ms(1000), bytes(1000), 0), reading(ms(2000), bytes(1600), Full)}},
        {"full, just past the slack",
         {reading(ms(1000), bytes(1000), 0),
          reading(ms(2000), bytes(1500), Full, Drop{std::uint64_t(bytes(1500)), 88200, 500})}},
        {"an overflow told counts as full",
         {reading(ms(1000), bytes(1000), 0), overflow(),
          reading(ms(3000), bytes(2000), 0, Drop{std::uint64_t(bytes(2000)), Buffer, 1000})}},
        {"an overflow counts for one reading only",
         {reading(ms(1000), bytes(1000), 0), overflow(), reading(ms(2000), bytes(2000), 0),
          reading(ms(4000), bytes(3000), 0)}},
        {"held as long as the server keeps sound: the next reading counts as full",
         {reading(ms(1000), bytes(1000), 0), held(ms(800)),
          reading(ms(3000), bytes(2000), 0, Drop{std::uint64_t(bytes(2000)), Buffer, 1000})}},
        {"held a little less: not full",
         {reading(ms(1000), bytes(1000), 0), held(ms(799)), reading(ms(3000), bytes(2000), 0)}},
        {"not woken for as long as the server keeps sound: full",
         {woken(ms(1000)), reading(ms(1000), bytes(1000), 0), woken(ms(1800)),
          reading(ms(3000), bytes(2000), 0, Drop{std::uint64_t(bytes(2000)), Buffer, 1000})}},
        {"a stall counts for the reading asked after it only",
         {reading(ms(1000), bytes(1000), 0), held(ms(900)), reading(ms(2000), bytes(2000), 0),
          reading(ms(4000), bytes(3000), 0)}},
        {"paused: the reading after the resume only anchors",
         {reading(ms(1000), bytes(1000), 0), restart(), reading(ms(9000), bytes(2000), Full)}},
        {"a pause forgets a stall",
         {reading(ms(1000), bytes(1000), 0), held(ms(900)), restart(),
          reading(ms(2000), bytes(1000), 0), reading(ms(4000), bytes(2000), 0)}},
        {"the server's clock did not move",
         {reading(ms(1000), bytes(1000), 0), reading(ms(1000), bytes(1000), Full)}},
        {"an unusable answer changes nothing",
         {reading(ms(1000), bytes(1000), 0), unanswered(ms(2000)),
          reading(ms(4000), bytes(3000), Full, Drop{std::uint64_t(bytes(3000)), Buffer, 1000})}},
        {"we already took more than the server counted: the silence goes where we are",
         {reading(ms(1000), bytes(1000), 0),
          reading(ms(4000), bytes(3000), Full, Drop{std::uint64_t(bytes(3500)), Buffer, 1000},
                  bytes(3500))}},
        {"whole frames only, rounded down",
         {reading(ms(1000), bytes(1000), 0),
          reading(ms(4000), bytes(2000) + 2, Full,
                  Drop{std::uint64_t(bytes(2000) + 2), std::uint64_t(bytes(2000) - 4), 1999})}},
        {"the server's count went back: all of the time is lost",
         {reading(ms(1000), bytes(1000), 0),
          reading(ms(2000), bytes(500), Full, Drop{std::uint64_t(bytes(1000)), Buffer, 1000},
                  bytes(1000))}},
    };
    for (const DropCase& c : cases) {
        SCOPED_TRACE(c.name);
        DropDetector detector(Rate, Frame);
        detector.setBuffer(Buffer, Fragment);
        for (const Step& step : c.steps) run(detector, step);
    }
}

namespace {

struct AskCase {
    const char* name;
    std::vector<Step> before;
    std::uint64_t now;
    bool atOnce;
    bool asks;
};

}  // namespace

// A reading is asked for once a second, at once when a stall or an overflow
// may have lost sound or nothing anchors the count, and never while one is
// on its way.
TEST(DropDetector, AsksForReadingsWhenTheyCanTellSomething) {
    const AskCase cases[] = {
        {"nothing read yet", {}, 0, false, true},
        {"half a second after the last",
         {reading(ms(1000), bytes(1000), 0)},
         ms(1500),
         false,
         false},
        {"a second after the last", {reading(ms(1000), bytes(1000), 0)}, ms(2000), false, true},
        {"at once", {reading(ms(1000), bytes(1000), 0)}, ms(1001), true, true},
        {"after a stall",
         {reading(ms(1000), bytes(1000), 0), held(ms(800))},
         ms(1001),
         false,
         true},
        {"after a pause", {reading(ms(1000), bytes(1000), 0), restart()}, ms(1001), false, true},
        {"an unusable answer does not anchor", {unanswered(ms(1000))}, ms(1001), false, true},
    };
    for (const AskCase& c : cases) {
        SCOPED_TRACE(c.name);
        DropDetector detector(Rate, Frame);
        detector.setBuffer(Buffer, Fragment);
        for (const Step& step : c.before) run(detector, step);
        EXPECT_EQ(detector.shouldAsk(c.now, c.atOnce), c.asks);
    }
    // One reading at a time, even at once.
    DropDetector detector(Rate, Frame);
    detector.setBuffer(Buffer, Fragment);
    detector.asked(0);
    EXPECT_FALSE(detector.shouldAsk(ms(5000), true));
    detector.noAnswer();
    EXPECT_TRUE(detector.shouldAsk(ms(5000), false));
}
