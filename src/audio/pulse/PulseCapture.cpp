#include "audio/pulse/PulseCapture.h"

#include <pulse/pulseaudio.h>
#include <pulse/rtclock.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "audio/InputTable.h"

namespace vantrel::audio {

namespace {

// How long we wait for the server before giving up on it.
constexpr pa_usec_t ServerTimeout = 2 * PA_USEC_PER_SEC;
// Fragment size (pa_buffer_attr.fragsize): the server wakes us once per
// fragment, and each wake-up costs far more than copying the sound. The tray
// meter shows a rise with the block that brought it, so a loud onset or a
// clipped block waits at most one fragment to be measured and shown: 100 ms
// keeps it within 150 ms of the sound. The encoding does not care: the
// recording batches it. A fragment that arrives longer (after a stall) is
// handed on in pieces of at most LongestBlockTime, so each piece still gets
// its own peak.
constexpr pa_usec_t FragmentTime = 100 * PA_USEC_PER_MSEC;
constexpr pa_usec_t LongestBlockTime = 100 * PA_USEC_PER_MSEC;
// What the server keeps for us while we do not read (see maxlength).
constexpr pa_usec_t ServerKeepTime = 8 * PA_USEC_PER_SEC;
// How often the server's count of captured sound is held against the clock,
// and how far it may fall behind, beyond two fragments of jitter, before we
// take it for sound the server dropped.
constexpr pa_usec_t GapCheckInterval = PA_USEC_PER_SEC;
constexpr pa_usec_t GapSlack = 250 * PA_USEC_PER_MSEC;
// The silence for a long gap is handed on a slice at a time, with a pause
// between slices in which the loop's lock is free: a stop or a pause waits
// for one slice, not for the whole gap.
constexpr pa_usec_t GapSliceTime = 250 * PA_USEC_PER_MSEC;
constexpr pa_usec_t GapSlicePause = 2 * PA_USEC_PER_MSEC;
// A volume read back may differ from the one set by rounding.
constexpr pa_volume_t VolumeSlack = PA_VOLUME_NORM / 1000;

struct Source {
    std::string name;
    std::string description;
    InputType type = InputType::Other;
    std::uint32_t index = 0;
    std::uint8_t channels = 2;
    bool monitor = false;
    bool leading = false;    // the default source, or the default output's monitor
    bool isDefault = false;  // the server's default source
};

// A source's volume before we set it, and the one we set last.
struct SavedVolume {
    bool known = false;  // the server has told us the user's volume
    pa_cvolume user{};
    pa_cvolume ours{};
};

bool sameVolume(const pa_cvolume& a, const pa_cvolume& b) {
    if (a.channels != b.channels) return false;
    for (std::uint8_t c = 0; c < a.channels; ++c)
        if (std::max(a.values[c], b.values[c]) - std::min(a.values[c], b.values[c]) > VolumeSlack)
            return false;
    return true;
}

InputType typeOfSource(const pa_source_info& info) {
    if (info.monitor_of_sink != PA_INVALID_INDEX) return InputType::WhatYouHear;
    if (const pa_source_port_info* port = info.active_port) {
        switch (port->type) {
            case PA_DEVICE_PORT_TYPE_MIC:
            case PA_DEVICE_PORT_TYPE_HEADSET:
                return InputType::Microphone;
            case PA_DEVICE_PORT_TYPE_LINE:
                return InputType::Line;
            default:
                break;
        }
        // Servers that leave the port type unknown still name their ports.
        const std::string name = port->name ? port->name : "";
        if (name.find("mic") != std::string::npos) return InputType::Microphone;
        if (name.find("line") != std::string::npos) return InputType::Line;
        return InputType::Other;
    }
    const char* form = pa_proplist_gets(info.proplist, PA_PROP_DEVICE_FORM_FACTOR);
    if (form && std::strcmp(form, "microphone") == 0) return InputType::Microphone;
    return InputType::Other;
}

// Takes the loop's lock unless we are on the loop's own thread, where
// callbacks already hold it.
class LoopLock {
public:
    explicit LoopLock(pa_threaded_mainloop* loop)
        : loop_(loop && !pa_threaded_mainloop_in_thread(loop) ? loop : nullptr) {
        if (loop_) pa_threaded_mainloop_lock(loop_);
    }
    ~LoopLock() {
        if (loop_) pa_threaded_mainloop_unlock(loop_);
    }
    LoopLock(const LoopLock&) = delete;
    LoopLock& operator=(const LoopLock&) = delete;

private:
    pa_threaded_mainloop* loop_;
};

}  // namespace

struct PulseCapture::Impl {
    pa_threaded_mainloop* loop = nullptr;
    pa_context* context = nullptr;
    // The sources in the table's order.
    std::vector<Source> sources;
    InputTable table;

    pa_stream* stream = nullptr;
    BlockSink sink;
    int channels = 2;
    std::size_t longestBlock = 0;
    std::size_t chunkOffset = 0;  // bytes of the peeked fragment already handed on
    std::vector<char> silence;
    pa_sample_spec spec{};
    pa_usec_t serverBuffer = 0;  // 0: ServerKeepTime

    // Sound the server dropped: where in the stream (bytes from its start)
    // and how much silence stands in for it there.
    std::uint64_t position = 0;  // bytes of the stream taken so far
    std::uint64_t gapAt = 0;
    std::uint64_t gapBytes = 0;
    bool checking = false;  // a timing request is on its way
    bool anchored = false;  // lastCheck and lastWriteIndex hold a reading
    bool overflowTold = false;
    // A callback held us longer than the server keeps sound for us; the next
    // timing request asked after it (askedAfterStall) finds the drop.
    bool stallPending = false;
    pa_usec_t lastDeliver = 0;  // when the server last woke us; 0 before the first
    bool askedAfterStall = false;
    pa_usec_t lastAsk = 0;    // our clock
    pa_usec_t lastCheck = 0;  // the timing reports' clock
    std::int64_t lastWriteIndex = 0;
    std::uint64_t gapSlackBytes = 0;
    std::uint64_t fullBytes = 0;             // the server's buffer for us, less a fragment
    pa_time_event* gapSliceEvent = nullptr;  // the next slice of a gap's silence

    // Guarded by the loop's lock.
    std::map<std::string, SavedVolume> savedVolumes;
    std::map<std::string, SavedVolume> restoringVolumes;
    int restoring = 0;  // requests of a restore still unanswered

    std::atomic<Activity> state{Activity::Stopped};
    std::atomic<Peaks> peaks{Peaks{}};

    std::mutex handlerMutex;
    EndedHandler handler;
    DroppedHandler droppedHandler;

    bool connected() const { return context && pa_context_get_state(context) == PA_CONTEXT_READY; }

    // Waits (lock held, not on the loop thread) until done() or the timeout.
    template <class Done>
    bool waitFor(Done done, pa_usec_t timeout) {
        if (pa_threaded_mainloop_in_thread(loop)) return done();
        struct Timer {
            pa_threaded_mainloop* loop;
            bool fired = false;
        } timer{loop};
        pa_time_event* event = pa_context_rttime_new(
            context, pa_rtclock_now() + timeout,
            [](pa_mainloop_api*, pa_time_event*, const struct timeval*, void* userdata) {
                auto* t = static_cast<Timer*>(userdata);
                t->fired = true;
                pa_threaded_mainloop_signal(t->loop, 0);
            },
            &timer);
        while (!done() && !timer.fired) pa_threaded_mainloop_wait(loop);
        if (event) pa_threaded_mainloop_get_api(loop)->time_free(event);
        return done();
    }

    // Waits for an operation; a late answer can no longer reach us.
    bool waitOperation(pa_operation* op) {
        if (!op) return false;
        pa_operation_set_state_callback(
            op,
            [](pa_operation*, void* userdata) {
                pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(userdata), 0);
            },
            loop);
        const bool done = waitFor(
            [op] { return pa_operation_get_state(op) != PA_OPERATION_RUNNING; }, ServerTimeout);
        if (!done) pa_operation_cancel(op);
        pa_operation_unref(op);
        return done;
    }

    bool connect() {
        loop = pa_threaded_mainloop_new();
        if (!loop) return false;
        context = pa_context_new(pa_threaded_mainloop_get_api(loop), "Vantrel");
        if (!context) return false;
        pa_context_set_state_callback(context, &Impl::contextState, this);
        if (pa_threaded_mainloop_start(loop) < 0) return false;
        LoopLock lock(loop);
        if (pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) return false;
        waitFor(
            [this] {
                const pa_context_state_t s = pa_context_get_state(context);
                return s == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(s);
            },
            ServerTimeout);
        return connected() && listSources();
    }

    bool listSources() {
        struct Defaults {
            std::string sink, source;
        } defaults;
        const bool named = waitOperation(pa_context_get_server_info(
            context,
            [](pa_context*, const pa_server_info* info, void* userdata) {
                auto* d = static_cast<Defaults*>(userdata);
                if (info && info->default_sink_name) d->sink = info->default_sink_name;
                if (info && info->default_source_name) d->source = info->default_source_name;
            },
            &defaults));
        if (!named) return false;

        struct Listing {
            Defaults* defaults;
            std::vector<Source> found;
        } listing{&defaults, {}};
        const bool listed = waitOperation(pa_context_get_source_info_list(
            context,
            [](pa_context*, const pa_source_info* info, int eol, void* userdata) {
                if (eol || !info) return;
                auto* l = static_cast<Listing*>(userdata);
                Source s;
                s.name = info->name ? info->name : "";
                s.description = info->description ? info->description : s.name;
                s.type = typeOfSource(*info);
                s.index = info->index;
                s.channels = info->channel_map.channels ? info->channel_map.channels
                                                        : info->sample_spec.channels;
                s.monitor = info->monitor_of_sink != PA_INVALID_INDEX;
                s.leading = s.monitor ? (info->monitor_of_sink_name &&
                                         l->defaults->sink == info->monitor_of_sink_name)
                                      : s.name == l->defaults->source;
                s.isDefault = s.name == l->defaults->source;
                l->found.push_back(std::move(s));
            },
            &listing));
        if (!listed) return false;

        // New sources follow in this order: real inputs first, then
        // monitors, the default of each group leading.
        std::sort(listing.found.begin(), listing.found.end(), [](const Source& a, const Source& b) {
            if (a.monitor != b.monitor) return !a.monitor;
            if (a.leading != b.leading) return a.leading;
            return a.index < b.index;
        });
        std::vector<Input> found;
        for (const Source& s : listing.found)
            found.push_back({int(found.size()), s.description, s.name, s.type, s.isDefault});
        std::vector<Source> ordered;
        for (const std::size_t i : table.relist(std::move(found)))
            ordered.push_back(listing.found[i]);
        sources = std::move(ordered);
        return true;
    }

    void disconnect() {
        if (loop) {
            {
                LoopLock lock(loop);
                teardownStream();
                restoreVolumes(true);
                if (context) {
                    pa_context_set_state_callback(context, nullptr, nullptr);
                    pa_context_disconnect(context);
                    pa_context_unref(context);
                    context = nullptr;
                }
            }
            pa_threaded_mainloop_stop(loop);
            pa_threaded_mainloop_free(loop);
            loop = nullptr;
        }
        sources.clear();
        table.clear();
        state = Activity::Stopped;
        savedVolumes.clear();
        restoringVolumes.clear();
        restoring = 0;
    }

    // Before our first level on a source, ask for the user's volume; the
    // answer comes before that of any later request.
    void setVolume(const std::string& name, const pa_cvolume& volume) {
        waitRestores();
        auto [saved, fresh] = savedVolumes.try_emplace(name);
        saved->second.ours = volume;
        if (fresh) {
            pa_operation* op = pa_context_get_source_info_by_name(
                context, name.c_str(),
                [](pa_context*, const pa_source_info* info, int eol, void* userdata) {
                    auto* d = static_cast<Impl*>(userdata);
                    if (eol || !info || !info->name) return;
                    const auto it = d->savedVolumes.find(info->name);
                    if (it == d->savedVolumes.end() || it->second.known) return;
                    it->second.user = info->volume;
                    it->second.known = true;
                },
                this);
            if (op) pa_operation_unref(op);
        }
        // The server applies requests in order, so a capture started after
        // this already hears the new level; no need to wait for the answer.
        if (pa_operation* op = pa_context_set_source_volume_by_name(context, name.c_str(), &volume,
                                                                    nullptr, nullptr))
            pa_operation_unref(op);
    }

    // Puts the user's volume back on every source we set one on, unless it
    // was changed elsewhere meanwhile. With wait (not on the loop thread),
    // returns once the server has done it.
    void restoreVolumes(bool wait) {
        std::map<std::string, SavedVolume> saved;
        saved.swap(savedVolumes);
        if (!connected()) return;
        for (auto& [name, volume] : saved) {
            if (!volume.known) continue;
            pa_operation* op = pa_context_get_source_info_by_name(context, name.c_str(),
                                                                  &Impl::restoreAnswer, this);
            if (!op) continue;
            pa_operation_unref(op);
            ++restoring;
            restoringVolumes[name] = volume;
        }
        if (wait) waitRestores();
    }

    void waitRestores() {
        if (restoring > 0)
            waitFor([this] { return restoring == 0 || !connected(); }, ServerTimeout);
    }

    void restoreDone() {
        if (--restoring == 0) restoringVolumes.clear();
        pa_threaded_mainloop_signal(loop, 0);
    }

    static void restoreAnswer(pa_context* c, const pa_source_info* info, int eol, void* userdata) {
        auto* d = static_cast<Impl*>(userdata);
        if (!eol && info && info->name) {
            const auto it = d->restoringVolumes.find(info->name);
            if (it == d->restoringVolumes.end() || !sameVolume(info->volume, it->second.ours))
                return;
            ++d->restoring;
            pa_operation* op = pa_context_set_source_volume_by_name(
                c, info->name, &it->second.user,
                [](pa_context*, int, void* userdata) {
                    static_cast<Impl*>(userdata)->restoreDone();
                },
                d);
            if (op)
                pa_operation_unref(op);
            else
                --d->restoring;
            return;
        }
        d->restoreDone();
    }

    // Loop lock held (or on the loop thread). After this no callback of the
    // stream runs again.
    void teardownStream() {
        state = Activity::Stopped;
        if (gapSliceEvent) {
            pa_threaded_mainloop_get_api(loop)->time_free(gapSliceEvent);
            gapSliceEvent = nullptr;
        }
        if (!stream) return;
        pa_stream_set_read_callback(stream, nullptr, nullptr);
        pa_stream_set_overflow_callback(stream, nullptr, nullptr);
        pa_stream_set_underflow_callback(stream, nullptr, nullptr);
        if (pa_stream_get_state(stream) == PA_STREAM_CREATING) {
            // A start that gave up waiting: the server may still make the
            // stream, and would record into it. End it when it appears (the
            // connection holds it until then).
            pa_stream_set_state_callback(
                stream,
                [](pa_stream* s, void*) {
                    if (pa_stream_get_state(s) == PA_STREAM_READY) pa_stream_disconnect(s);
                },
                nullptr);
        } else {
            pa_stream_set_state_callback(stream, nullptr, nullptr);
            if (pa_stream_get_state(stream) == PA_STREAM_READY) pa_stream_disconnect(stream);
        }
        pa_stream_unref(stream);
        stream = nullptr;
        chunkOffset = 0;
        gapBytes = 0;
    }

    void endedByItself() {
        if (state == Activity::Stopped) return;
        teardownStream();
        restoreVolumes(false);
        EndedHandler told;
        {
            std::lock_guard lock(handlerMutex);
            told = handler;
        }
        if (told) told();
    }

    static void contextState(pa_context* c, void* userdata) {
        auto* d = static_cast<Impl*>(userdata);
        pa_threaded_mainloop_signal(d->loop, 0);
        if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(c))) d->endedByItself();
    }

    static void streamState(pa_stream* s, void* userdata) {
        auto* d = static_cast<Impl*>(userdata);
        pa_threaded_mainloop_signal(d->loop, 0);
        if (s == d->stream && !PA_STREAM_IS_GOOD(pa_stream_get_state(s))) d->endedByItself();
    }

    static void streamRead(pa_stream* s, std::size_t readable, void* userdata) {
        static_cast<Impl*>(userdata)->deliver(s, readable);
    }

    // The server tells of an overflow: look at once how much it dropped.
    static void streamOverflow(pa_stream* s, void* userdata) {
        auto* d = static_cast<Impl*>(userdata);
        if (s != d->stream) return;
        d->overflowTold = true;
        d->checkForGap(s, true);
    }

    // Hands one block to the sink; false when delivering must end here
    // (stopped, refused or paused).
    bool hand(pa_stream* s, const void* block, std::size_t bytes) {
        peaks = peaksOfBlock(asBlock(block, bytes), channels);
        const pa_usec_t before = pa_rtclock_now();
        const bool goOn = sink(asBlock(block, bytes));
        // Held so long that the server's buffer for us ran over: by the time a
        // timing answer comes, we may have taken all it kept.
        if (pa_rtclock_now() - before >= pa_bytes_to_usec(fullBytes, &spec)) stallPending = true;
        if (s != stream) return false;  // stopped from inside the sink
        if (!goOn) {
            teardownStream();
            restoreVolumes(false);
            return false;
        }
        return state == Activity::Recording;
    }

    const void* silenceOf(std::size_t bytes) {
        if (silence.size() < bytes) silence.assign(bytes, 0);
        return silence.data();
    }

    enum class Fill {
        Done,   // no silence due here (any more)
        Later,  // a slice was handed on; the rest comes after a pause
        Ended,  // delivering must end here
    };

    // The silence standing in for dropped sound, once the stream has reached
    // it, at most a slice of it now.
    Fill fillGap(pa_stream* s) {
        std::uint64_t slice = pa_usec_to_bytes(GapSliceTime, &spec);
        while (gapBytes > 0 && position >= gapAt) {
            if (slice == 0) {
                fillLater();
                return Fill::Later;
            }
            const std::size_t piece = std::size_t(std::min<std::uint64_t>(longestBlock, gapBytes));
            gapBytes -= piece;
            slice -= std::min<std::uint64_t>(slice, piece);
            if (!hand(s, silenceOf(piece), piece)) return Fill::Ended;
        }
        return Fill::Done;
    }

    void fillLater() {
        if (gapSliceEvent) return;
        gapSliceEvent = pa_context_rttime_new(
            context, pa_rtclock_now() + GapSlicePause,
            [](pa_mainloop_api* api, pa_time_event* event, const struct timeval*, void* userdata) {
                auto* d = static_cast<Impl*>(userdata);
                api->time_free(event);
                d->gapSliceEvent = nullptr;
                if (d->stream) d->deliver(d->stream);
            },
            this);
    }

    // readable: what the server has sent us, as it told; taking no more
    // spares an empty look (each call into libpulse asks the kernel for our
    // process id).
    void deliver(pa_stream* s, std::size_t readable = SIZE_MAX) {
        // Not woken for longer than the server keeps sound (the whole process
        // was stopped): ask at once, while what it kept still waits for us.
        const pa_usec_t woken = pa_rtclock_now();
        if (lastDeliver && woken - lastDeliver >= pa_bytes_to_usec(fullBytes, &spec))
            stallPending = true;
        lastDeliver = woken;
        checkForGap(s, false);
        while (s == stream && state == Activity::Recording) {
            if (fillGap(s) != Fill::Done || readable == 0) return;
            const void* data = nullptr;
            std::size_t length = 0;
            if (pa_stream_peek(s, &data, &length) < 0 || length == 0) return;
            while (chunkOffset < length) {
                std::size_t piece = std::min(longestBlock, length - chunkOffset);
                if (gapBytes > 0 && gapAt > position)
                    piece = std::size_t(std::min<std::uint64_t>(piece, gapAt - position));
                // A hole: what the server lost is delivered as silence.
                const void* block =
                    data ? static_cast<const char*>(data) + chunkOffset : silenceOf(piece);
                // Counted before the call: a stop from inside it starts the next capture afresh.
                chunkOffset += piece;
                position += piece;
                if (!hand(s, block, piece) || fillGap(s) != Fill::Done) return;
            }
            pa_stream_drop(s);
            chunkOffset = 0;
            readable -= std::min(readable, length);
        }
    }

    // Every GapCheckInterval (or at once), asks the server how far its
    // capture got and how much of it waits for us.
    void checkForGap(pa_stream* s, bool now) {
        if (checking || state != Activity::Recording) return;
        if (anchored && !now && !stallPending && pa_rtclock_now() - lastAsk < GapCheckInterval)
            return;
        pa_operation* op = pa_stream_update_timing_info(s, &Impl::timingAnswer, this);
        if (!op) return;
        pa_operation_unref(op);
        checking = true;
        askedAfterStall = stallPending;
        stallPending = false;
        lastAsk = pa_rtclock_now();
    }

    // The server drops what its full buffer cannot take and never counts it:
    // when the buffer was full, the time that passed beyond what it counted
    // is the gap.
    static void timingAnswer(pa_stream* s, int success, void* userdata) {
        auto* d = static_cast<Impl*>(userdata);
        if (s != d->stream) return;
        d->checking = false;
        const pa_timing_info* info = success ? pa_stream_get_timing_info(s) : nullptr;
        if (!info || info->write_index_corrupt || info->read_index_corrupt ||
            d->state != Activity::Recording)
            return;
        const pa_usec_t now = pa_timeval_load(&info->timestamp);
        const bool full = d->overflowTold || d->askedAfterStall ||
                          info->write_index - info->read_index >= std::int64_t(d->fullBytes);
        if (d->anchored && full && now > d->lastCheck) {
            const std::uint64_t due = pa_usec_to_bytes(now - d->lastCheck, &d->spec);
            const std::uint64_t came =
                std::uint64_t(std::max<std::int64_t>(0, info->write_index - d->lastWriteIndex));
            if (due > came + d->gapSlackBytes) {
                const std::size_t frame = pa_frame_size(&d->spec);
                const std::uint64_t lost = (due - came) / frame * frame;
                // What follows the gap is what the server took in last.
                d->gapAt = std::max<std::uint64_t>(
                    d->position, std::uint64_t(std::max<std::int64_t>(0, info->write_index)));
                d->gapBytes += lost;
                DroppedHandler told;
                {
                    std::lock_guard lock(d->handlerMutex);
                    told = d->droppedHandler;
                }
                if (told) told(std::uint32_t(pa_bytes_to_usec(lost, &d->spec) / PA_USEC_PER_MSEC));
            }
        }
        d->overflowTold = false;
        d->lastCheck = now;
        d->lastWriteIndex = info->write_index;
        d->anchored = true;
    }

    // Pause or resume: the flag stops deliveries at once, corking stops the
    // server sending; what already arrived waits for the resume.
    bool cork(bool pause) {
        if (!loop) return false;
        LoopLock lock(loop);
        if (!stream || state == Activity::Stopped) return false;
        const Activity wanted = pause ? Activity::Paused : Activity::Recording;
        if (state == wanted) return true;
        state = wanted;
        // Time spent paused is no gap: the next reading starts afresh.
        anchored = false;
        stallPending = false;
        lastDeliver = 0;
        if (pa_operation* op = pa_stream_cork(stream, pause ? 1 : 0, nullptr, nullptr))
            pa_operation_unref(op);
        return true;
    }

    bool startStream(std::uint32_t sampleRate) {
        spec = {PA_SAMPLE_S16LE, sampleRate, static_cast<std::uint8_t>(channels)};
        stream = pa_stream_new(context, "Recording", &spec, nullptr);
        if (!stream) return false;
        chunkOffset = 0;
        position = gapAt = gapBytes = 0;
        checking = anchored = overflowTold = false;
        pa_stream_set_state_callback(stream, &Impl::streamState, this);
        pa_stream_set_read_callback(stream, &Impl::streamRead, this);
        pa_stream_set_overflow_callback(stream, &Impl::streamOverflow, this);
        pa_stream_set_underflow_callback(stream, &Impl::streamOverflow, this);

        const std::size_t frame = pa_frame_size(&spec);
        longestBlock = std::max(frame, pa_usec_to_bytes(LongestBlockTime, &spec) / frame * frame);
        // maxlength: what the server keeps for us while we do not read. Our
        // callback never waits for the disk, so it only fills when the whole
        // process is stopped; it must stay below what the recording buffers
        // (12 s), or the burst that follows a stop would overrun that buffer
        // and end the recording. What the server drops beyond it comes back
        // as silence. The playback fields do not apply to a record stream.
        pa_buffer_attr attr;
        attr.maxlength = static_cast<std::uint32_t>(
            pa_usec_to_bytes(serverBuffer ? serverBuffer : ServerKeepTime, &spec));
        attr.tlength = attr.prebuf = attr.minreq = static_cast<std::uint32_t>(-1);
        attr.fragsize = static_cast<std::uint32_t>(pa_usec_to_bytes(FragmentTime, &spec));

        // None chosen: the server's default source as it is now.
        const int input = table.chosen();
        const char* device =
            input >= 0 && input < int(sources.size()) ? sources[input].name.c_str() : nullptr;
        // A removed source ends the capture rather than moving it elsewhere.
        const auto streamFlags =
            static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_DONT_MOVE);
        if (pa_stream_connect_record(stream, device, &attr, streamFlags) < 0) return false;
        waitFor(
            [this] {
                const pa_stream_state_t s = pa_stream_get_state(stream);
                return s == PA_STREAM_READY || !PA_STREAM_IS_GOOD(s);
            },
            ServerTimeout);
        if (pa_stream_get_state(stream) != PA_STREAM_READY) return false;
        const pa_buffer_attr* granted = pa_stream_get_buffer_attr(stream);
        const std::uint64_t fragment = granted ? granted->fragsize : attr.fragsize;
        const std::uint64_t buffer = granted ? granted->maxlength : attr.maxlength;
        gapSlackBytes = 2 * fragment + pa_usec_to_bytes(GapSlack, &spec);
        fullBytes = buffer > 2 * fragment ? buffer - 2 * fragment : buffer;
        return true;
    }
};

PulseCapture::PulseCapture(std::uint32_t serverBufferMs) : impl_(std::make_unique<Impl>()) {
    impl_->serverBuffer = pa_usec_t{serverBufferMs} * PA_USEC_PER_MSEC;
}

PulseCapture::~PulseCapture() { impl_->disconnect(); }

bool PulseCapture::open() {
    if (impl_->loop) {
        if (pa_threaded_mainloop_in_thread(impl_->loop)) return false;
        LoopLock lock(impl_->loop);
        if (impl_->connected()) return impl_->state != Activity::Stopped || impl_->listSources();
    }
    impl_->disconnect();
    if (impl_->connect()) return true;
    impl_->disconnect();
    return false;
}

bool PulseCapture::close() {
    Impl& d = *impl_;
    if (d.loop && pa_threaded_mainloop_in_thread(d.loop)) {
        d.teardownStream();  // the connection cannot be closed from its own thread
        d.restoreVolumes(false);
        return false;
    }
    d.disconnect();
    return true;
}

std::vector<Input> PulseCapture::inputs() const { return impl_->table.inputs(); }

bool PulseCapture::setInput(int index, bool on, std::optional<int> level) {
    Impl& d = *impl_;
    if (!d.loop || index < 0 || index >= int(d.sources.size())) return false;
    LoopLock lock(d.loop);
    if (!d.connected() || !d.table.switchInput(index, on)) return false;
    if (level) {
        const Source& source = d.sources[index];
        pa_cvolume volume;
        pa_cvolume_set(&volume, source.channels,
                       pa_sw_volume_from_linear(clampLevel(*level) / 100.0));
        d.setVolume(source.name, volume);
    }
    return true;
}

bool PulseCapture::start(std::uint32_t sampleRate, int channels, BlockSink sink) {
    Impl& d = *impl_;
    if (!sink || sampleRate < 8000 || sampleRate > 48000 || (channels != 1 && channels != 2) ||
        !d.loop || pa_threaded_mainloop_in_thread(d.loop))
        return false;
    LoopLock lock(d.loop);
    if (!d.connected() || d.state != Activity::Stopped) return false;
    d.teardownStream();
    d.sink = std::move(sink);
    d.channels = channels;
    d.peaks = Peaks{};
    if (!d.startStream(sampleRate)) {
        d.teardownStream();
        d.restoreVolumes(true);
        return false;
    }
    d.state = Activity::Recording;
    return true;
}

Activity PulseCapture::activity() const { return impl_->state.load(); }

Peaks PulseCapture::peaks() const {
    if (impl_->state == Activity::Stopped) return {};
    return impl_->peaks.load();
}

bool PulseCapture::pause() { return impl_->cork(true); }

bool PulseCapture::resume() { return impl_->cork(false); }

void PulseCapture::stop() {
    Impl& d = *impl_;
    if (!d.loop) return;
    LoopLock lock(d.loop);
    d.teardownStream();
    d.restoreVolumes(!pa_threaded_mainloop_in_thread(d.loop));
}

void PulseCapture::setEndedHandler(EndedHandler handler) {
    std::lock_guard lock(impl_->handlerMutex);
    impl_->handler = std::move(handler);
}

void PulseCapture::setDroppedHandler(DroppedHandler handler) {
    std::lock_guard lock(impl_->handlerMutex);
    impl_->droppedHandler = std::move(handler);
}

}  // namespace vantrel::audio
