#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "audio/CallMixer.h"
#include "audio/InputTable.h"
#include "audio/SignalGenerator.h"
#include "audio/SimulatedSoundCard.h"

namespace vantrel::audio {

// The simulated card's state and its thread. Only the card and a card that
// tests drive (a subclass) see it; everything in it is guarded by m unless
// atomic.
struct SimulatedSoundCard::Impl {
    using Clock = std::chrono::steady_clock;

    mutable std::mutex m;
    std::condition_variable cv;
    std::thread thread;
    std::thread::id threadId;

    bool open = false;
    InputTable table;
    std::map<std::string, int> levels;  // by input id; 100 until set
    EndedHandler handler;
    DroppedHandler droppedHandler;
    SourceLostHandler sourceLostHandler;
    CallLayout callLayout = CallLayout::Mixed;
    std::uint32_t loseMilliseconds = 0;  // the next block is lost (set by a test card)

    // The running capture. The options it runs with are copied at its start.
    std::atomic<Activity> state{Activity::Stopped};
    std::atomic<Peaks> peaks{Peaks{}};
    std::atomic<int> callbacks{0};
    bool stopRequested = false;
    bool endRequested = false;  // ends by itself at the next block (endAfterBytes, a test card)
    bool inCallback = false;
    BlockSink sink;
    std::uint32_t rate = 0;
    int channels = 2;
    std::optional<std::string> captured;  // id of the input captured, none for silence
    SignalGenerator generator;
    // A call: the mixer, and the second source's generator and clock.
    std::unique_ptr<CallMixer> mixer;
    SignalGenerator followedGenerator;
    double followedClockDrift = 0;
    std::uint64_t loseFollowedAfterBytes = 0;
    double followedDue = 0;  // frames of the followed source due so far
    std::uint64_t followedFrames = 0;
    std::uint64_t leadFrames = 0;
    SimulatedOptions::Pace pace = SimulatedOptions::Pace::RealTime;
    std::vector<std::uint32_t> blockBytes;
    std::uint64_t endAfterBytes = 0;
    std::uint64_t bytes = 0;
    std::uint64_t blocks = 0;
    std::uint64_t pumpAllowance = 0;  // manual pace: blocks a test card let go
    Clock::time_point paceStart;
    std::uint64_t framesSincePaceStart = 0;

    bool onCardThread() const;
    int levelOf(const std::string& id) const;
    std::size_t framesOfBlock(std::uint64_t index) const;
    bool mayDeliver(Clock::time_point due) const;
    // Stops a capture and waits for its thread; from the card's own thread
    // only marks it, and the thread ends when the sink returns.
    void stopCapture(std::unique_lock<std::mutex>& lk);
    void run();
    void endByItself(std::unique_lock<std::mutex>& lk);
    // Renders a call's next frames of both sources into buffer, mixed.
    void renderCall(std::vector<std::int16_t>& buffer, std::size_t frames,
                    std::unique_lock<std::mutex>& lk);
};

}  // namespace vantrel::audio
