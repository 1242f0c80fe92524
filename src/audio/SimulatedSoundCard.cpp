/*
 * Plays the part of a sound card: a thread renders blocks from signal generators and hands them to
 * the caller's sink. open() lists the inputs, start() copies the options into the shared state and
 * launches run(), which sizes a block, waits until it is due, renders, scales and delivers it. The
 * mutex m guards that state and is let go around calls to the sink and the handlers, so these may
 * call back into the card. Since a stop can slip in there, run() looks at stopRequested again once
 * it holds the lock. One condition variable wakes both the card's thread and a pause() waiting for
 * a sink call to end.
 */
#include "audio/SimulatedSoundCard.h"

#include <algorithm>
#include <utility>

#include "audio/InputTable.h"
#include "audio/SimulatedCardState.h"

namespace vantrel::audio {

namespace {

// Sound lost in one go comes as silence in sink calls of at most this much,
// as the server backend fills a hole: no one call carries a long gap, and a
// stop can come between them.
constexpr std::uint32_t SilenceSliceMs = 250;

// Gain in 16.16 fixed point, applied as the sound server applies a software
// volume to 16-bit samples: (s * gain) >> 16, rounded down, clamped.
std::int32_t gainFromLevel(int level) { return level * 0x10000 / FullLevel; }

// At level 50 the gain is 32768, so 1001 becomes 500 and -3 becomes -2. Level 100 gives 65536,
// which leaves samples as they are.
std::int16_t applyGain(std::int16_t s, std::int32_t gain) {
    const std::int64_t v = (std::int64_t{s} * gain) >> 16;
    return static_cast<std::int16_t>(std::clamp<std::int64_t>(v, -32768, 32767));
}

}  // namespace

std::vector<SimulatedInput> SimulatedOptions::defaultInputs() {
    using Kind = SignalSpec::Kind;
    // The order counts: open() makes the first input the default, and a call takes the first input
    // of each type it needs. The call input's own signal is not rendered; start() uses those two
    // sources instead.
    return {
        {"Microphone", InputType::Microphone, {Kind::Sine, 440.0, 440.0, 0.25, 0.25, {}}},
        {"Line In", InputType::Line, {Kind::Sine, 1000.0, 1500.0, 0.5, 0.5, {}}},
        {"Stereo Mix", InputType::AnalogMix, {Kind::Sine, 660.0, 880.0, 0.5, 0.5, {}}},
        {"What You Hear", InputType::WhatYouHear, {Kind::Sine, 523.25, 659.25, 0.5, 0.5, {}}},
        {CallInputName, InputType::Call, {Kind::Silence, 0, 0, 0, 0, {}}},
    };
}

bool SimulatedSoundCard::Impl::onCardThread() const {
    return std::this_thread::get_id() == threadId;
}

// Levels go by id, not index, so they hold when a new listing moves an input.
int SimulatedSoundCard::Impl::levelOf(const std::string& id) const {
    const auto it = levels.find(id);
    return it != levels.end() ? it->second : FullLevel;
}

// Sizes of 4410 and 1000 bytes in stereo give 1102, 250, 1102 frames and so on, the odd two bytes
// cut off. With no sizes, 44100 Hz gives 882. At least one frame comes back, so a size below one
// frame still moves the capture on.
std::size_t SimulatedSoundCard::Impl::framesOfBlock(std::uint64_t index) const {
    const std::size_t frameBytes = 2u * std::size_t(channels);
    if (blockBytes.empty()) return std::max<std::size_t>(1, rate / 50);
    const std::size_t b = blockBytes[index % blockBytes.size()];
    return std::max<std::size_t>(1, b / frameBytes);
}

// Called with m held. A pause outranks every pace; due matters only in real time.
bool SimulatedSoundCard::Impl::mayDeliver(Clock::time_point due) const {
    if (state.load() == Activity::Paused) return false;
    switch (pace) {
        case SimulatedOptions::Pace::Fast:
            return true;
        case SimulatedOptions::Pace::Manual:
            return pumpAllowance > 0;
        case SimulatedOptions::Pace::RealTime:
            return Clock::now() >= due;
    }
    return false;
}

// Called with m held, and holds it again on return, but lets it go during the join: run() needs
// the lock to see stopRequested and leave. Other state may have changed meanwhile. On the card's
// own thread a join would wait for itself, so the thread stays joinable for a later stop or
// start() to collect.
void SimulatedSoundCard::Impl::stopCapture(std::unique_lock<std::mutex>& lk) {
    if (thread.joinable()) stopRequested = true;
    state = Activity::Stopped;
    cv.notify_all();
    if (!thread.joinable() || onCardThread()) return;
    // Moved out before the lock is let go, so that a second caller does not join the same thread.
    std::thread t = std::move(thread);
    lk.unlock();
    t.join();
    lk.lock();
}

void SimulatedSoundCard::Impl::run() {
    std::vector<std::int16_t> buffer;
    std::uint64_t blockIndex = 0;
    std::unique_lock lk(m);
    for (;;) {
        std::size_t frames = framesOfBlock(blockIndex);
        // The last block is cut to fit. With 10000 bytes in stereo and blocks of 882 frames, two
        // blocks make 7056 bytes, the third gets 736 frames, and the next pass finds nothing left
        // and ends. A remainder smaller than a frame is not delivered.
        if (endAfterBytes) {
            const std::uint64_t left =
                endAfterBytes > bytes ? (endAfterBytes - bytes) / (2u * std::uint64_t(channels))
                                      : 0;
            frames = std::size_t(std::min<std::uint64_t>(frames, left));
            if (frames == 0) endRequested = true;
        }
        for (;;) {
            if (stopRequested || endRequested) break;
            // A block is due when its last frame would have been recorded: 882 frames at 44100 Hz
            // are due after 20 ms, the next after 40. Counting from paceStart keeps rounding from
            // adding up. It is worked out anew on each pass because resume() moves paceStart.
            const auto due = paceStart + std::chrono::nanoseconds((framesSincePaceStart + frames) *
                                                                  1'000'000'000ull / rate);
            if (mayDeliver(due)) break;
            // Only real time has a moment to wake for. Paused or at another pace the thread sleeps
            // until notified, so whoever changes the state or the allowance must notify cv.
            if (pace == SimulatedOptions::Pace::RealTime && state.load() != Activity::Paused)
                cv.wait_until(lk, due);
            else
                cv.wait(lk);
        }
        // Stop is looked at before the end, so a stopped capture does not call the ended handler.
        if (stopRequested) return;
        if (endRequested) return endByItself(lk);

        // Taken and zeroed in one go, so a loss is told and filled once. It replaces the block's
        // length: 500 ms at 44100 Hz are 22050 frames.
        const std::uint32_t lost = std::exchange(loseMilliseconds, 0);
        if (lost) frames = std::size_t(std::uint64_t(rate) * lost / 1000);
        if (mixer && !lost) {
            renderCall(buffer, frames, lk);
            if (stopRequested) return;
        } else {
            buffer.resize(frames * std::size_t(channels));
            generator.render(buffer.data(), frames);
            // Lost sound is rendered all the same and silenced by gain 0, so the generator moves
            // on by the length of the gap. The level is looked up for each block, so a change is
            // heard from the next one.
            const std::int32_t gain = captured && !lost ? gainFromLevel(levelOf(*captured)) : 0;
            for (auto& s : buffer) s = applyGain(s, gain);
        }
        // The pace follows the frames asked for, while a mixed call may bring another number to
        // deliver; the two are kept apart from here on.
        const std::size_t leadFramesNow = frames;
        frames = buffer.size() / std::size_t(channels);
        if (lost && droppedHandler) {
            // Copied under the lock, as the handler may be replaced once the lock is let go. It
            // hears of the loss before the silence reaches the sink.
            const DroppedHandler told = droppedHandler;
            lk.unlock();
            told(lost);
            lk.lock();
            if (stopRequested) return;
        }
        // A loss of 600 ms at 44100 Hz goes out as 11025, 11025 and 4410 frames. An ordinary block
        // goes out whole.
        const std::size_t slice =
            lost ? std::max<std::size_t>(1, std::size_t{rate} * SilenceSliceMs / 1000) : frames;
        bool goOn = true;
        for (std::size_t done = 0; done < frames && goOn;) {
            // A pause between slices holds the rest until the resume.
            cv.wait(lk, [&] { return stopRequested || state.load() != Activity::Paused; });
            if (stopRequested) break;
            const std::size_t n = std::min(slice, frames - done);
            const auto block = asBlock(buffer.data() + done * std::size_t(channels),
                                       n * std::size_t(channels) * 2);
            peaks = peaksOfBlock(block, channels);
            // Set before the lock is let go: a pause() that gets the lock next sees the flag and
            // waits for this call to finish.
            inCallback = true;
            ++callbacks;
            lk.unlock();
            goOn = sink(block);
            lk.lock();
            inCallback = false;
            cv.notify_all();
            bytes += block.size();
            done += n;
        }
        ++blocks;
        ++blockIndex;
        framesSincePaceStart += leadFramesNow;
        // A block uses up one allowance however many slices it took, a lost one too.
        if (pumpAllowance > 0) --pumpAllowance;
        cv.notify_all();
        if (stopRequested) return;
        // A sink that returns false ends the capture without the ended handler. The finished
        // thread stays joinable until the next stop or start().
        if (!goOn) {
            state = Activity::Stopped;
            cv.notify_all();
            return;
        }
    }
}

// The state is Stopped before the handler runs, so the handler already sees the capture as over.
// The lock is not taken again: run() returns straight after.
void SimulatedSoundCard::Impl::endByItself(std::unique_lock<std::mutex>& lk) {
    state = Activity::Stopped;
    cv.notify_all();
    EndedHandler told = handler;
    lk.unlock();
    if (told) told();
}

// Both sources delivered at once, at the card's time; the followed one
// renders as many frames as its own clock made meanwhile.
void SimulatedSoundCard::Impl::renderCall(std::vector<std::int16_t>& buffer, std::size_t frames,
                                          std::unique_lock<std::mutex>& lk) {
    const std::size_t sc = std::size_t(mixer->sourceChannels());
    std::vector<std::int16_t> lead(frames * sc);
    generator.render(lead.data(), frames);
    leadFrames += frames;
    followedDue += double(frames) * (1 + followedClockDrift);
    // The running total is cut to whole frames, so fractions carry over. With a drift of 0.005 and
    // blocks of 882 the source owes 886.41, 1772.82, then 2659.23 frames in all, and renders 886,
    // 886, then 887.
    const auto followedNow = std::size_t(std::uint64_t(followedDue) - followedFrames);
    followedFrames += followedNow;
    std::vector<std::int16_t> followed(followedNow * sc);
    followedGenerator.render(followed.data(), followedNow);
    // The card's time at the end of this block, in microseconds: 882 frames at 44100 Hz make
    // 20000. Both sources get the same stamp, whatever number of frames each brings.
    const auto at = std::int64_t(leadFrames * 1'000'000 / rate);
    const std::span<const std::int16_t> mixed = mixer->add(CallMixer::Source::Lead, lead, at);
    // Copied before the mixer is called again, so nothing here relies on a span outliving the next
    // call.
    buffer.assign(mixed.begin(), mixed.end());
    const std::span<const std::int16_t> more =
        mixer->add(CallMixer::Source::Followed, followed, at);
    buffer.insert(buffer.end(), more.begin(), more.end());
    // bytes does not yet count the block being built, so the loss comes in the first block begun
    // after the limit was reached. Asking the mixer whether the source is lost already keeps this
    // to one time.
    if (loseFollowedAfterBytes && bytes >= loseFollowedAfterBytes &&
        !mixer->lost(CallMixer::Source::Followed)) {
        const std::span<const std::int16_t> rest = mixer->lose(CallMixer::Source::Followed);
        buffer.insert(buffer.end(), rest.begin(), rest.end());
        if (const SourceLostHandler told = sourceLostHandler) {
            lk.unlock();
            told(InputType::WhatYouHear);
            lk.lock();
        }
    }
}

SimulatedSoundCard::SimulatedSoundCard(SimulatedOptions options)
    : options_(std::move(options)), impl_(std::make_unique<Impl>()) {}

SimulatedSoundCard::~SimulatedSoundCard() {
    std::unique_lock lk(impl_->m);
    impl_->stopCapture(lk);
    if (impl_->thread.joinable()) impl_->thread.detach();  // destroyed from its own sink
}

bool SimulatedSoundCard::open() {
    if (options_.failOpen) return false;
    // The name doubles as the id, by which start() finds the signal again. Inputs of the same name
    // would share a level and the first one's signal.
    std::vector<Input> found;
    for (const SimulatedInput& input : options_.inputs)
        found.push_back({int(found.size()), input.name, input.name, input.type, found.empty()});
    std::lock_guard lk(impl_->m);
    // A running capture keeps the list it started with.
    if (impl_->open && impl_->state.load() != Activity::Stopped) return true;
    impl_->open = true;
    impl_->table.relist(std::move(found));
    return true;
}

// Levels and the order of ids seen are kept, so opening again brings both back; which inputs were
// on is forgotten.
bool SimulatedSoundCard::close() {
    std::unique_lock lk(impl_->m);
    impl_->stopCapture(lk);
    impl_->open = false;
    impl_->table.clear();
    return true;
}

std::vector<Input> SimulatedSoundCard::inputs() const { return impl_->table.inputs(); }

// Switching inputs does not touch a running capture, as start() alone reads the choice. A level is
// stored even for an input switched off, and without one the earlier level stays.
bool SimulatedSoundCard::setInput(int index, bool on, std::optional<int> level) {
    std::lock_guard lk(impl_->m);
    const std::optional<Input> input = impl_->table.at(index);
    if (!impl_->open || !input) return false;
    impl_->table.switchInput(index, on);
    if (level) impl_->levels[input->id] = clampLevel(*level);
    // A running call hears a new level at once, as a source's volume is.
    if (level && impl_->mixer && input->type == InputType::Call) impl_->mixer->setLevel(*level);
    return true;
}

bool SimulatedSoundCard::start(std::uint32_t sampleRate, int channels, BlockSink sink) {
    Impl& d = *impl_;
    std::unique_lock lk(d.m);
    if (options_.failStart || !d.open || !sink || sampleRate < 8000 || sampleRate > 48000 ||
        (channels != 1 && channels != 2))
        return false;
    if (d.thread.joinable()) {
        // Only a capture that already ended leaves its thread to be joined here.
        if (d.state.load() != Activity::Stopped || d.onCardThread()) return false;
        d.stopCapture(lk);
    }
    // With nothing switched on, chosen() gives -1 and at() finds no input, which leads to the
    // default one.
    std::optional<Input> input = d.table.at(d.table.chosen());
    if (!input) {
        const std::vector<Input> listed = d.table.inputs();
        const auto fallback =
            std::find_if(listed.begin(), listed.end(), [](const Input& i) { return i.isDefault; });
        if (fallback != listed.end()) input = *fallback;
    }
    SignalSpec signal{SignalSpec::Kind::Silence, 0, 0, 0, 0, {}};
    if (input) {
        const auto source =
            std::find_if(options_.inputs.begin(), options_.inputs.end(),
                         [&input](const SimulatedInput& i) { return i.name == input->id; });
        if (source == options_.inputs.end()) return false;  // gone since it was listed
        signal = source->signal;
    }
    d.channels = channels;
    d.rate = sampleRate;
    d.mixer.reset();
    if (input && input->type == InputType::Call) {
        // The call's sources: the first microphone and the first mix of what is playing.
        const auto signalOf = [this](InputType type) {
            const auto found =
                std::find_if(options_.inputs.begin(), options_.inputs.end(),
                             [type](const SimulatedInput& i) { return i.type == type; });
            return found != options_.inputs.end()
                       ? found->signal
                       : SignalSpec{SignalSpec::Kind::Silence, 0, 0, 0, 0, {}};
        };
        // The level goes to the mixer here because run() does not scale a mixed block itself.
        d.mixer =
            std::make_unique<CallMixer>(sampleRate, channels, d.callLayout, d.levelOf(input->id));
        const int sc = d.mixer->sourceChannels();
        if (!d.generator.prepare(signalOf(InputType::Microphone), sampleRate, sc) ||
            !d.followedGenerator.prepare(signalOf(InputType::WhatYouHear), sampleRate, sc))
            return false;
        d.followedClockDrift = options_.followedClockDrift;
        d.loseFollowedAfterBytes = options_.loseFollowedAfterBytes;
        d.followedDue = 0;
        d.followedFrames = d.leadFrames = 0;
    } else if (!d.generator.prepare(signal, sampleRate, channels)) {
        return false;
    }
    d.captured = input ? std::optional(input->id) : std::nullopt;
    d.sink = std::move(sink);
    d.pace = options_.pace;
    d.blockBytes = options_.blockBytes;
    d.endAfterBytes = options_.endAfterBytes;
    d.bytes = d.blocks = d.pumpAllowance = 0;
    // Must be cleared before the launch: joining an ended thread above sets stopRequested, and the
    // new thread would leave at once.
    d.stopRequested = d.endRequested = d.inCallback = false;
    d.peaks = Peaks{};
    d.paceStart = Impl::Clock::now();
    d.framesSincePaceStart = 0;
    d.state = Activity::Recording;
    // The new thread first waits for m, which is held until start() returns, so it does not run
    // before threadId is set.
    d.thread = std::thread([&d] { d.run(); });
    d.threadId = d.thread.get_id();
    return true;
}

Activity SimulatedSoundCard::activity() const { return impl_->state.load(); }

Peaks SimulatedSoundCard::peaks() const {
    // A sink call still running while the capture is being stopped sees its own block.
    if (impl_->state.load() == Activity::Stopped && !impl_->onCardThread()) return {};
    return impl_->peaks.load();
}

// Waits for a sink call under way, so none is running when it returns. Called from the sink it
// cannot wait for itself; the pause then holds from the next slice or block.
bool SimulatedSoundCard::pause() {
    Impl& d = *impl_;
    std::unique_lock lk(d.m);
    if (d.state.load() == Activity::Stopped) return false;
    d.state = Activity::Paused;
    d.cv.notify_all();
    if (!d.onCardThread()) d.cv.wait(lk, [&d] { return !d.inCallback; });
    return true;
}

bool SimulatedSoundCard::resume() {
    Impl& d = *impl_;
    std::lock_guard lk(d.m);
    if (d.state.load() == Activity::Stopped) return false;
    if (d.state.load() == Activity::Paused) {
        d.state = Activity::Recording;
        // The pace starts over. Otherwise the time paused would count as time recorded, and after
        // 5 seconds 250 blocks of 20 ms would be due at once.
        d.paceStart = Impl::Clock::now();
        d.framesSincePaceStart = 0;
        d.cv.notify_all();
    }
    return true;
}

void SimulatedSoundCard::stop() {
    std::unique_lock lk(impl_->m);
    impl_->stopCapture(lk);
}

// This and the next two setters may be called while capture runs: the card's thread copies a
// handler under m just before calling it, so a call under way keeps the old one.
void SimulatedSoundCard::setEndedHandler(EndedHandler handler) {
    std::lock_guard lk(impl_->m);
    impl_->handler = std::move(handler);
}

void SimulatedSoundCard::setDroppedHandler(DroppedHandler handler) {
    std::lock_guard lk(impl_->m);
    impl_->droppedHandler = std::move(handler);
}

void SimulatedSoundCard::setSourceLostHandler(SourceLostHandler handler) {
    std::lock_guard lk(impl_->m);
    impl_->sourceLostHandler = std::move(handler);
}

// Read by start() alone; a running call keeps the layout it began with.
void SimulatedSoundCard::setCallLayout(CallLayout layout) {
    std::lock_guard lk(impl_->m);
    impl_->callLayout = layout;
}

}  // namespace vantrel::audio
