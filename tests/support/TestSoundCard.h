#pragma once

#include <cstdint>

#include "audio/SimulatedSoundCard.h"

namespace vantrel::test {

// The simulated card with what only tests do to it: pace it, end or lose
// sound on purpose, and look inside.
class TestSoundCard : public audio::SimulatedSoundCard {
public:
    using SimulatedSoundCard::options;
    using SimulatedSoundCard::SimulatedSoundCard;

    // Manual pace: delivers n blocks on the card's thread and returns once
    // they were handed to the sink (or capture ended).
    void pump(int blocks = 1);
    // Manual pace: delivers blocks until `seconds` more of sound were
    // captured or capture ended.
    void pumpSeconds(double seconds);
    // Capture ends by itself now, as if the device went away; returns once the
    // card is stopped (the handler may still be running).
    void endCapture();
    // The next block is lost as a server drops sound nobody took: the
    // dropped handler is told, the block is silence of that length and the
    // generator moves on past it.
    void loseSound(std::uint32_t milliseconds);

    bool isOpen() const;
    bool isInputOn(int index) const;
    int inputLevel(int index) const;        // 0..100, 100 at start
    int selectedInput() const;              // the one input switched on last, -1 when none
    std::uint32_t sampleRate() const;       // of the running or last capture
    int channels() const;                   // 1 or 2
    std::uint64_t bytesDelivered() const;   // by the running or last capture
    std::uint64_t blocksDelivered() const;  // by the running or last capture
    int sinkCalls() const;                  // sink calls started since construction
};

}  // namespace vantrel::test
