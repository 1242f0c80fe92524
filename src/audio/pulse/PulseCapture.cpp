/*
 * Runs a capture over one server connection, either as a single stream straight to the caller's
 * sink or as a call, where two streams feed a mixer whose output goes to the sink. Sound and
 * stream events arrive on the connection's loop thread; the public methods take the loop lock
 * before they touch streams or mixer. However a capture ends, the streams are torn down first and
 * the volumes restored after. A stream that ends by itself stops the whole capture, unless it
 * belongs to a call whose other stream still runs.
 */
#include "audio/pulse/PulseCapture.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "audio/CallMixer.h"
#include "audio/InputTable.h"
#include "audio/pulse/CaptureStream.h"
#include "audio/pulse/ServerConnection.h"
#include "audio/pulse/SourceList.h"
#include "audio/pulse/SourceVolumes.h"

namespace vantrel::audio {

// The connection, its sources, the volumes we set on them and the stream,
// and what they tell the program.
struct PulseCapture::Impl {
    explicit Impl(pa_usec_t serverBuffer)
        : stream(connection, serverBuffer,
                 {[this] { sourceEnded(CallMixer::Source::Lead); }, [this] { refused(); },
                  [this](std::uint32_t milliseconds) { tellDropped(milliseconds); }}),
          followedStream(
              connection, serverBuffer,
              {[this] { sourceEnded(CallMixer::Source::Followed); }, [this] { refused(); },
               [this](std::uint32_t milliseconds) { tellDropped(milliseconds); }}) {}

    // Declared before the streams, which keep a reference to it: it is built before them and
    // destroyed after them.
    ServerConnection connection;
    // The sources in the table's order.
    std::vector<Source> sources;
    InputTable table;
    SourceVolumes volumes{connection};
    // The one stream, or a call's microphone; a call's monitor of the output.
    CaptureStream stream;
    CaptureStream followedStream;

    // A call: both streams' sound goes through the mixer (on the loop's
    // thread) to the sink. Set up by start(), used only while a stream runs.
    std::unique_ptr<CallMixer> mixer;
    // Takes the mixed sound; a capture without a call gives its sink to the stream directly.
    BlockSink callSink;
    CallLayout callLayout = CallLayout::Mixed;
    // Outlives a call: set while none runs, it goes into the mixer that the next start() builds.
    int callLevel = FullLevel;
    // Atomic because peaks() reads it without the loop lock while the loop thread writes it.
    std::atomic<Peaks> callPeaks{Peaks{}};
    int callChannels = 2;

    // Guards the three handlers only. They are copied under it and called after it is released, so
    // a handler may set a handler without deadlock.
    std::mutex handlerMutex;
    EndedHandler endedHandler;
    DroppedHandler droppedHandler;
    SourceLostHandler sourceLostHandler;

    // In a call the lead stream may have ended while the followed one still records, so the
    // capture counts as stopped only when both are.
    Activity activity() const {
        const Activity lead = stream.activity();
        return lead != Activity::Stopped || !mixer ? lead : followedStream.activity();
    }

    void teardownStreams() {
        stream.teardown();
        followedStream.teardown();
    }

    // One stream's sink refused: the other ends too.
    void refused() {
        teardownStreams();
        // Runs on the loop thread, from inside a stream's delivery, so it must not wait for the
        // volumes.
        volumes.restore(false);
    }

    // What the mixer made of a source's block, handed on.
    bool handMixed(std::span<const std::int16_t> mixed) {
        // No mixed sound yet is no refusal: false here would make the stream tear the capture
        // down.
        if (mixed.empty()) return true;
        const auto block = asBlock(mixed.data(), mixed.size() * sizeof(std::int16_t));
        callPeaks = peaksOfBlock(block, callChannels);
        return callSink(block);
    }

    // Makes the sink for one of a call's streams. Each block goes to the mixer with its source and
    // its arrival time in microseconds, and whatever mix is ready goes on at once. The caller's
    // refusal travels back through the return value to the stream that delivered the block, which
    // then ends both.
    BlockSink callSource(CallMixer::Source source) {
        return [this, source](std::span<const std::byte> block) {
            const std::span<const std::int16_t> samples(
                reinterpret_cast<const std::int16_t*>(block.data()), block.size() / 2);
            return handMixed(mixer->add(source, samples, std::int64_t(pa_rtclock_now())));
        };
    }

    // A stream ended by itself: a call goes on with its other source.
    void sourceEnded(CallMixer::Source source) {
        CaptureStream& ended = source == CallMixer::Source::Lead ? stream : followedStream;
        CaptureStream& other = source == CallMixer::Source::Lead ? followedStream : stream;
        if (ended.activity() == Activity::Stopped) return;  // still starting: start() fails
        // Nothing is left to go on with: no call, or the other source is gone too. The whole
        // capture ends and the ended handler is told instead of the source-lost one.
        if (!mixer || other.activity() == Activity::Stopped || mixer->lost(source))
            return endedByItself();
        // Torn down before the mixer gives the source up, so no block of it can arrive afterwards.
        // What lose() returns still goes to the sink, which may refuse it like any other block.
        ended.teardown();
        if (!handMixed(mixer->lose(source))) {
            refused();
            return;
        }
        SourceLostHandler told;
        {
            std::lock_guard lock(handlerMutex);
            told = sourceLostHandler;
        }
        if (told)
            told(source == CallMixer::Source::Lead ? InputType::Microphone
                                                   : InputType::WhatYouHear);
    }

    bool connect() {
        if (!connection.open([this] { endedByItself(); })) return false;
        LoopLock lock(connection.loop());
        return relist();
    }

    // The old list stays when listing fails. On success the sources are replaced as a whole, and
    // an index into them means the same input as in the table.
    bool relist() {
        std::optional<std::vector<Source>> listed = listSources(connection, table);
        if (!listed) return false;
        sources = std::move(*listed);
        return true;
    }

    // Streams and volumes are dealt with while the server can still be reached, and the loop lock
    // is released before close(). It also works with no open connection: a second teardown finds
    // no stream and returns early.
    void disconnect() {
        if (connection.isOpen()) {
            {
                LoopLock lock(connection.loop());
                teardownStreams();
                volumes.restore(true);
                connection.disconnect();
            }
            connection.close();
        }
        sources.clear();
        table.clear();
        teardownStreams();
        volumes.forget();
    }

    // Ends the capture (loop lock held); with wait (not on the loop thread),
    // returns once the user's volumes are back.
    void stopCapture(bool wait) {
        teardownStreams();
        volumes.restore(wait);
    }

    void endedByItself() {
        // A connection lost while nothing records is not reported, and a capture already stopped
        // is not reported twice.
        if (activity() == Activity::Stopped) return;
        stopCapture(false);
        EndedHandler told;
        {
            std::lock_guard lock(handlerMutex);
            told = endedHandler;
        }
        if (told) told();
    }

    // Each stream reports its own drops, so in a call the handler can be told once for either
    // source.
    void tellDropped(std::uint32_t milliseconds) {
        DroppedHandler told;
        {
            std::lock_guard lock(handlerMutex);
            told = droppedHandler;
        }
        if (told) told(milliseconds);
    }
};

PulseCapture::PulseCapture(std::uint32_t serverBufferMs)
    : impl_(std::make_unique<Impl>(pa_usec_t{serverBufferMs} * PA_USEC_PER_MSEC)) {}

// The streams' callbacks point into impl_, so they must be gone before its members are destroyed.
PulseCapture::~PulseCapture() { impl_->disconnect(); }

bool PulseCapture::open() {
    Impl& d = *impl_;
    if (d.connection.isOpen()) {
        if (d.connection.inLoopThread()) return false;
        LoopLock lock(d.connection.loop());
        // Already connected: the sources are listed again, but not under a running capture. With a
        // lost connection the lock is released at the end of this block, and everything is closed
        // and opened anew below.
        if (d.connection.connected()) return d.activity() != Activity::Stopped || d.relist();
    }
    d.disconnect();
    if (d.connect()) return true;
    d.disconnect();
    return false;
}

// False means that the capture has ended but the connection is still open.
bool PulseCapture::close() {
    Impl& d = *impl_;
    if (d.connection.inLoopThread()) {
        d.stopCapture(false);  // the connection cannot be closed from its own thread
        return false;
    }
    d.disconnect();
    return true;
}

std::vector<Input> PulseCapture::inputs() const { return impl_->table.inputs(); }

bool PulseCapture::setInput(int index, bool on, std::optional<int> level) {
    Impl& d = *impl_;
    if (!d.connection.isOpen() || index < 0 || index >= int(d.sources.size())) return false;
    LoopLock lock(d.connection.loop());
    if (!d.connection.connected() || !d.table.switchInput(index, on)) return false;
    if (level) {
        const Source& source = d.sources[index];
        // A call's level scales its mix: its sources' volumes are the user's.
        if (source.call) {
            // Stored as well as applied, and under the loop lock, which keeps the change apart
            // from the mixing on the loop thread.
            d.callLevel = clampLevel(*level);
            if (d.mixer) d.mixer->setLevel(d.callLevel);  // a running call hears it at once
        } else {
            d.volumes.set(source.name, source.channels, clampLevel(*level));
        }
    }
    return true;
}

bool PulseCapture::start(std::uint32_t sampleRate, int channels, BlockSink sink) {
    Impl& d = *impl_;
    // Rates from 8000 to 48000 inclusive are taken. The loop thread is turned away because
    // starting a stream waits for server answers that arrive on that very thread.
    if (!sink || sampleRate < 8000 || sampleRate > 48000 || (channels != 1 && channels != 2) ||
        !d.connection.isOpen() || d.connection.inLoopThread())
        return false;
    LoopLock lock(d.connection.loop());
    if (!d.connection.connected() || d.activity() != Activity::Stopped) return false;
    d.teardownStreams();
    // Stopping leaves the last call's mixer in place. It goes only now, with both streams torn
    // down, as their sinks use it; without it activity() and peaks() follow the lead stream alone.
    d.mixer.reset();
    // None chosen: the server's default source as it is now.
    const int input = d.table.chosen();
    const bool chosen = input >= 0 && input < int(d.sources.size());
    if (chosen && d.sources[input].call) {
        // The default source as it is now, and the default output's monitor
        // as listed (not every server knows @DEFAULT_MONITOR@).
        const auto monitor =
            std::find_if(d.sources.begin(), d.sources.end(),
                         [](const Source& source) { return source.monitor && source.leading; });
        // Mixer, sink and channel count must be in place before the first stream starts: its sound
        // may arrive while the second is still being set up.
        d.mixer = std::make_unique<CallMixer>(sampleRate, channels, d.callLayout, d.callLevel);
        d.callSink = std::move(sink);
        d.callChannels = channels;
        d.callPeaks = Peaks{};
        // The mixer decides how many channels each source is recorded in; callChannels is what the
        // caller's sink receives.
        const int sc = d.mixer->sourceChannels();
        if (!d.stream.start(sampleRate, sc, nullptr, d.callSource(CallMixer::Source::Lead)) ||
            !d.followedStream.start(
                sampleRate, sc,
                monitor != d.sources.end() ? monitor->name.c_str() : "@DEFAULT_MONITOR@",
                d.callSource(CallMixer::Source::Followed))) {
            // A failed start leaves its stream behind, and the lead may already be recording when
            // the followed one fails, so both are torn down.
            d.stopCapture(true);
            return false;
        }
        return true;
    }
    const char* device = chosen ? d.sources[input].name.c_str() : nullptr;
    if (!d.stream.start(sampleRate, channels, device, std::move(sink))) {
        d.stopCapture(true);
        return false;
    }
    return true;
}

Activity PulseCapture::activity() const { return impl_->activity(); }

Peaks PulseCapture::peaks() const {
    // A stopped capture shows zero peaks, not those of its last block.
    if (impl_->activity() == Activity::Stopped) return {};
    return impl_->mixer ? impl_->callPeaks.load() : impl_->stream.peaks();
}

bool PulseCapture::pause() {
    Impl& d = *impl_;
    if (!d.connection.isOpen()) return false;
    LoopLock lock(d.connection.loop());
    // Both streams must be corked, so the first result is kept aside: putting the calls directly
    // around || would skip the second whenever the first succeeds. One running stream is enough
    // for true.
    const bool lead = d.stream.cork(true);
    return d.followedStream.cork(true) || lead;
}

bool PulseCapture::resume() {
    Impl& d = *impl_;
    if (!d.connection.isOpen()) return false;
    LoopLock lock(d.connection.loop());
    const bool lead = d.stream.cork(false);
    return d.followedStream.cork(false) || lead;
}

void PulseCapture::stop() {
    Impl& d = *impl_;
    if (!d.connection.isOpen()) return;
    LoopLock lock(d.connection.loop());
    // Handlers may call this on the loop thread, where waiting for the volumes is not possible.
    d.stopCapture(!d.connection.inLoopThread());
}

// A call under way uses the copy it took, so the old handler may still run once after this
// returns.
void PulseCapture::setEndedHandler(EndedHandler handler) {
    std::lock_guard lock(impl_->handlerMutex);
    impl_->endedHandler = std::move(handler);
}

void PulseCapture::setDroppedHandler(DroppedHandler handler) {
    std::lock_guard lock(impl_->handlerMutex);
    impl_->droppedHandler = std::move(handler);
}

void PulseCapture::setSourceLostHandler(SourceLostHandler handler) {
    std::lock_guard lock(impl_->handlerMutex);
    impl_->sourceLostHandler = std::move(handler);
}

// The layout is read when start() builds the mixer, so a running call keeps the one it began with.
void PulseCapture::setCallLayout(CallLayout layout) {
    Impl& d = *impl_;
    if (!d.connection.isOpen()) {
        d.callLayout = layout;
        return;
    }
    LoopLock lock(d.connection.loop());
    d.callLayout = layout;
}

}  // namespace vantrel::audio
