/*
 * Lets a test drive a simulated sound card step by step and read its counters. The test thread and
 * the card's own thread share one state object, guarded by its mutex: requests are written there,
 * the condition variable wakes the card, and the caller sleeps until the state shows the result.
 */
#include "support/TestSoundCard.h"

#include "audio/SimulatedCardState.h"

namespace vantrel::test {

using audio::Activity;
using audio::Input;

void TestSoundCard::loseSound(std::uint32_t milliseconds) {
    std::lock_guard lk(state().m);
    state().loseMilliseconds = milliseconds;
}

void TestSoundCard::pump(int blocks) {
    Impl& d = state();
    std::unique_lock lk(d.m);
    // On the card's thread the wait below would block the very thread that has to deliver the
    // blocks.
    if (blocks <= 0 || d.onCardThread() || d.state.load() == Activity::Stopped) return;
    // Counted from what was already delivered: after 10 blocks, pump(3) waits for 13. Leaving the
    // Recording state also ends the wait, as the target may then never come.
    const std::uint64_t target = d.blocks + std::uint64_t(blocks);
    d.pumpAllowance += std::uint64_t(blocks);
    d.cv.notify_all();
    d.cv.wait(lk, [&] { return d.blocks >= target || d.state.load() != Activity::Recording; });
}

void TestSoundCard::pumpSeconds(double seconds) {
    // Two bytes per sample: half a second of 48000 Hz stereo is 192000 bytes. Whole blocks are
    // pumped, so the total may overshoot by part of one.
    const double until =
        double(bytesDelivered()) + seconds * double(sampleRate()) * double(channels()) * 2;
    while (double(bytesDelivered()) < until && activity() != Activity::Stopped) pump(1);
}

void TestSoundCard::endCapture() {
    Impl& d = state();
    std::unique_lock lk(d.m);
    if (!d.thread.joinable() || d.state.load() == Activity::Stopped) return;
    d.endRequested = true;
    d.cv.notify_all();
    // A call from the card's own thread only leaves the request, since that thread cannot wait for
    // itself to stop.
    if (!d.onCardThread()) d.cv.wait(lk, [&d] { return d.state.load() == Activity::Stopped; });
}

bool TestSoundCard::isOpen() const {
    std::lock_guard lk(state().m);
    return state().open;
}

bool TestSoundCard::isInputOn(int index) const { return state().table.isOn(index); }

int TestSoundCard::inputLevel(int index) const {
    std::lock_guard lk(state().m);
    const std::optional<Input> input = state().table.at(index);
    // An index with no input reads as level 0.
    return input ? state().levelOf(input->id) : 0;
}

int TestSoundCard::selectedInput() const { return state().table.selected(); }

std::uint32_t TestSoundCard::sampleRate() const {
    std::lock_guard lk(state().m);
    return state().rate;
}

int TestSoundCard::channels() const {
    std::lock_guard lk(state().m);
    return state().channels;
}

std::uint64_t TestSoundCard::bytesDelivered() const {
    std::lock_guard lk(state().m);
    return state().bytes;
}

std::uint64_t TestSoundCard::blocksDelivered() const {
    std::lock_guard lk(state().m);
    return state().blocks;
}

int TestSoundCard::sinkCalls() const { return state().callbacks.load(); }

}  // namespace vantrel::test
