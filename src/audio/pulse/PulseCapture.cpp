#include "audio/pulse/PulseCapture.h"

#include <pulse/pulseaudio.h>
#include <pulse/rtclock.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <vector>

namespace vantrel::audio {

namespace {

// How long we wait for the server before giving up on it.
constexpr pa_usec_t ServerTimeout = 2 * PA_USEC_PER_SEC;
// Fragment size (pa_buffer_attr.fragsize): the server wakes us once per
// fragment, and each wake-up costs far more than copying the sound. The level
// meter shows at most one icon per tenth of a second of sound and must move
// ten times a second, at most 150 ms behind the sound: a peak waits at most
// one block to be measured and one more block to be shown, so blocks of
// 75 ms keep it within 150 ms while waking us only 13 times a second (at
// 30 ms it was 33). The encoding does not care: the recording batches it.
// A fragment that arrives longer (after a stall) is handed on in pieces of
// at most LongestBlockTime, so each piece still gets its own peak.
constexpr pa_usec_t FragmentTime = 75 * PA_USEC_PER_MSEC;
constexpr pa_usec_t LongestBlockTime = 75 * PA_USEC_PER_MSEC;

struct Source {
    std::string name;
    std::string description;
    std::uint32_t type = InputTypeUndefined;
    std::uint32_t index = 0;
    std::uint8_t channels = 2;
    bool monitor = false;
    bool leading = false;  // the default source, or the default output's monitor
};

std::uint32_t TypeOfSource(const pa_source_info& info) {
    if (info.monitor_of_sink != PA_INVALID_INDEX) return InputTypeWhatYouHear;
    if (const pa_source_port_info* port = info.active_port) {
        switch (port->type) {
        case PA_DEVICE_PORT_TYPE_MIC:
        case PA_DEVICE_PORT_TYPE_HEADSET: return InputTypeMicrophone;
        case PA_DEVICE_PORT_TYPE_LINE: return InputTypeLine;
        default: break;
        }
        // Servers that leave the port type unknown still name their ports.
        const std::string name = port->name ? port->name : "";
        if (name.find("mic") != std::string::npos) return InputTypeMicrophone;
        if (name.find("line") != std::string::npos) return InputTypeLine;
        return InputTypeUndefined;
    }
    const char* form = pa_proplist_gets(info.proplist, PA_PROP_DEVICE_FORM_FACTOR);
    if (form && std::strcmp(form, "microphone") == 0) return InputTypeMicrophone;
    return InputTypeUndefined;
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
    std::vector<Source> sources;
    // Guarded by the loop's lock.
    std::vector<bool> on;
    int selected = -1;

    pa_stream* stream = nullptr;
    RecordProc proc = nullptr;
    void* user = nullptr;
    std::uint32_t channels = 2;
    std::size_t longestBlock = 0;
    std::size_t chunkOffset = 0;  // bytes of the peeked fragment already handed on
    std::vector<char> silence;

    std::atomic<std::uint32_t> state{ActiveStopped};
    std::atomic<std::uint32_t> levels{0};

    std::mutex handlerMutex;
    CaptureEndedHandler handler;

    bool Connected() const { return context && pa_context_get_state(context) == PA_CONTEXT_READY; }

    // Waits (lock held, not on the loop thread) until done() or the timeout.
    template <class Done>
    bool WaitFor(Done done, pa_usec_t timeout) {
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
    bool WaitOperation(pa_operation* op) {
        if (!op) return false;
        pa_operation_set_state_callback(
            op, [](pa_operation*, void* userdata) { pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(userdata), 0); },
            loop);
        const bool done =
            WaitFor([op] { return pa_operation_get_state(op) != PA_OPERATION_RUNNING; }, ServerTimeout);
        if (!done) pa_operation_cancel(op);
        pa_operation_unref(op);
        return done;
    }

    bool Connect() {
        loop = pa_threaded_mainloop_new();
        if (!loop) return false;
        context = pa_context_new(pa_threaded_mainloop_get_api(loop), "Vantrel");
        if (!context) return false;
        pa_context_set_state_callback(context, &Impl::ContextState, this);
        if (pa_threaded_mainloop_start(loop) < 0) return false;
        LoopLock lock(loop);
        if (pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) return false;
        WaitFor(
            [this] {
                const pa_context_state_t s = pa_context_get_state(context);
                return s == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(s);
            },
            ServerTimeout);
        return Connected() && ListSources();
    }

    bool ListSources() {
        struct Defaults {
            std::string sink, source;
        } defaults;
        const bool named = WaitOperation(pa_context_get_server_info(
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
        const bool listed = WaitOperation(pa_context_get_source_info_list(
            context,
            [](pa_context*, const pa_source_info* info, int eol, void* userdata) {
                if (eol || !info) return;
                auto* l = static_cast<Listing*>(userdata);
                Source s;
                s.name = info->name ? info->name : "";
                s.description = info->description ? info->description : s.name;
                s.type = TypeOfSource(*info);
                s.index = info->index;
                s.channels = info->channel_map.channels ? info->channel_map.channels : info->sample_spec.channels;
                s.monitor = info->monitor_of_sink != PA_INVALID_INDEX;
                s.leading = s.monitor ? (info->monitor_of_sink_name && l->defaults->sink == info->monitor_of_sink_name)
                                      : s.name == l->defaults->source;
                l->found.push_back(std::move(s));
            },
            &listing));
        if (!listed) return false;

        // Real inputs first, then monitors; the default of each group leads.
        std::sort(listing.found.begin(), listing.found.end(), [](const Source& a, const Source& b) {
            if (a.monitor != b.monitor) return !a.monitor;
            if (a.leading != b.leading) return a.leading;
            return a.index < b.index;
        });
        sources = std::move(listing.found);
        on.assign(sources.size(), false);
        selected = -1;
        return true;
    }

    void Disconnect() {
        if (loop) {
            {
                LoopLock lock(loop);
                TeardownStream();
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
        on.clear();
        selected = -1;
        state = ActiveStopped;
    }

    // Loop lock held (or on the loop thread). After this no callback of the
    // stream runs again.
    void TeardownStream() {
        state = ActiveStopped;
        if (!stream) return;
        pa_stream_set_read_callback(stream, nullptr, nullptr);
        pa_stream_set_state_callback(stream, nullptr, nullptr);
        if (pa_stream_get_state(stream) == PA_STREAM_READY) pa_stream_disconnect(stream);
        pa_stream_unref(stream);
        stream = nullptr;
        chunkOffset = 0;
    }

    void EndedByItself() {
        if (state == ActiveStopped) return;
        TeardownStream();
        CaptureEndedHandler told;
        {
            std::lock_guard lock(handlerMutex);
            told = handler;
        }
        if (told) told();
    }

    static void ContextState(pa_context* c, void* userdata) {
        auto* d = static_cast<Impl*>(userdata);
        pa_threaded_mainloop_signal(d->loop, 0);
        if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(c))) d->EndedByItself();
    }

    static void StreamState(pa_stream* s, void* userdata) {
        auto* d = static_cast<Impl*>(userdata);
        pa_threaded_mainloop_signal(d->loop, 0);
        if (s == d->stream && !PA_STREAM_IS_GOOD(pa_stream_get_state(s))) d->EndedByItself();
    }

    static void StreamRead(pa_stream* s, std::size_t, void* userdata) { static_cast<Impl*>(userdata)->Deliver(s); }

    void Deliver(pa_stream* s) {
        while (s == stream && state == ActivePlaying) {
            const void* data = nullptr;
            std::size_t length = 0;
            if (pa_stream_peek(s, &data, &length) < 0 || length == 0) return;
            while (chunkOffset < length) {
                const std::size_t piece = std::min(longestBlock, length - chunkOffset);
                const void* block;
                if (data) {
                    block = static_cast<const char*>(data) + chunkOffset;
                } else {
                    // A hole: what the server lost is delivered as silence.
                    if (silence.size() < piece) silence.assign(piece, 0);
                    block = silence.data();
                }
                levels = LevelOfBlock(block, piece, channels);
                const bool goOn = proc(block, static_cast<std::uint32_t>(piece), user);
                chunkOffset += piece;
                if (s != stream) return;  // stopped from inside the callback
                if (!goOn) {
                    TeardownStream();
                    return;
                }
                if (state != ActivePlaying) return;  // paused: the rest waits in the fragment
            }
            pa_stream_drop(s);
            chunkOffset = 0;
        }
    }

    // Pause or resume: the flag stops deliveries at once, corking stops the
    // server sending; what already arrived waits for the resume.
    bool Cork(bool pause) {
        if (!loop) return false;
        LoopLock lock(loop);
        if (!stream || state == ActiveStopped) return false;
        const std::uint32_t wanted = pause ? ActivePaused : ActivePlaying;
        if (state == wanted) return true;
        state = wanted;
        if (pa_operation* op = pa_stream_cork(stream, pause ? 1 : 0, nullptr, nullptr)) pa_operation_unref(op);
        return true;
    }

    bool StartStream(std::uint32_t freq, std::uint32_t flags) {
        channels = (flags & RecordMono) ? 1 : 2;
        const pa_sample_spec spec{PA_SAMPLE_S16LE, freq, static_cast<std::uint8_t>(channels)};
        stream = pa_stream_new(context, "Recording", &spec, nullptr);
        if (!stream) return false;
        pa_stream_set_state_callback(stream, &Impl::StreamState, this);
        pa_stream_set_read_callback(stream, &Impl::StreamRead, this);

        const std::size_t frame = pa_frame_size(&spec);
        longestBlock = std::max(frame, pa_usec_to_bytes(LongestBlockTime, &spec) / frame * frame);
        // maxlength: the server's default (about 4 MB), what it keeps for us
        // while we do not read; our callback no longer waits for the disk, so
        // it only matters when the whole process is stopped. The playback
        // fields do not apply to a record stream.
        pa_buffer_attr attr;
        attr.maxlength = static_cast<std::uint32_t>(-1);
        attr.tlength = attr.prebuf = attr.minreq = static_cast<std::uint32_t>(-1);
        attr.fragsize = static_cast<std::uint32_t>(pa_usec_to_bytes(FragmentTime, &spec));

        int input = selected;
        if (input < 0) {
            const auto first = std::find(on.begin(), on.end(), true);
            if (first != on.end()) input = int(first - on.begin());
        }
        const char* device = input >= 0 ? sources[input].name.c_str() : nullptr;
        // A removed source ends the capture rather than moving it elsewhere.
        const auto streamFlags = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_DONT_MOVE);
        if (pa_stream_connect_record(stream, device, &attr, streamFlags) < 0) return false;
        WaitFor(
            [this] {
                const pa_stream_state_t s = pa_stream_get_state(stream);
                return s == PA_STREAM_READY || !PA_STREAM_IS_GOOD(s);
            },
            ServerTimeout);
        return pa_stream_get_state(stream) == PA_STREAM_READY;
    }
};

PulseCapture::PulseCapture() : impl_(std::make_unique<Impl>()) {}

PulseCapture::~PulseCapture() { impl_->Disconnect(); }

std::uint32_t PulseCapture::GetVersion() { return InterfaceVersion; }

bool PulseCapture::RecordInit(int device) {
    if (device < -1 || device > 0) return false;
    if (impl_->loop) {
        if (pa_threaded_mainloop_in_thread(impl_->loop)) return false;
        LoopLock lock(impl_->loop);
        if (impl_->Connected()) return true;
    }
    impl_->Disconnect();
    if (impl_->Connect()) return true;
    impl_->Disconnect();
    return false;
}

bool PulseCapture::Init(int device, std::uint32_t, std::uint32_t, void*) { return device >= -1 && device <= 0; }

std::optional<std::string> PulseCapture::RecordGetInputName(int input) {
    if (input < 0 || input >= int(impl_->sources.size())) return std::nullopt;
    return impl_->sources[input].description;
}

std::uint32_t PulseCapture::RecordGetInput(int input) {
    if (input < 0 || input >= int(impl_->sources.size())) return NoInput;
    return impl_->sources[input].type;
}

std::string PulseCapture::SourceName(int input) const {
    if (input < 0 || input >= int(impl_->sources.size())) return {};
    return impl_->sources[input].name;
}

bool PulseCapture::RecordSetInput(int input, std::uint32_t setting) {
    Impl& d = *impl_;
    if (!d.loop || input < 0 || input >= int(d.sources.size())) return false;
    LoopLock lock(d.loop);
    if (!d.Connected()) return false;
    if (setting & InputOff) {
        d.on[input] = false;
        if (d.selected == input) d.selected = -1;
    }
    if (setting & InputOn) {
        d.on[input] = true;
        d.selected = input;
    }
    if (setting & InputLevel) {
        const Source& source = d.sources[input];
        const double gain = std::min<std::uint32_t>(setting & 0xFFFF, 100) / 100.0;
        pa_cvolume volume;
        pa_cvolume_set(&volume, source.channels, pa_sw_volume_from_linear(gain));
        // The server applies requests in order, so a capture started after
        // this already hears the new level; no need to wait for the answer.
        pa_operation* op =
            pa_context_set_source_volume_by_name(d.context, source.name.c_str(), &volume, nullptr, nullptr);
        if (!op) return false;
        pa_operation_unref(op);
    }
    return true;
}

bool PulseCapture::RecordStart(std::uint32_t freq, std::uint32_t flags, RecordProc proc, void* user) {
    Impl& d = *impl_;
    if (!proc || freq < 8000 || freq > 48000 || !d.loop || pa_threaded_mainloop_in_thread(d.loop)) return false;
    LoopLock lock(d.loop);
    if (!d.Connected() || d.state != ActiveStopped) return false;
    d.TeardownStream();
    d.proc = proc;
    d.user = user;
    d.levels = 0;
    if (!d.StartStream(freq, flags)) {
        d.TeardownStream();
        return false;
    }
    d.state = ActivePlaying;
    return true;
}

std::uint32_t PulseCapture::ChannelIsActive(std::uint32_t handle) {
    return handle == RecordChannel ? impl_->state.load() : ActiveStopped;
}

std::uint32_t PulseCapture::ChannelGetLevel(std::uint32_t handle) {
    if (handle != RecordChannel || impl_->state == ActiveStopped) return 0;
    return impl_->levels.load();
}

bool PulseCapture::ChannelPause(std::uint32_t handle) { return handle == RecordChannel && impl_->Cork(true); }

bool PulseCapture::ChannelResume(std::uint32_t handle) { return handle == RecordChannel && impl_->Cork(false); }

bool PulseCapture::ChannelStop(std::uint32_t handle) {
    Impl& d = *impl_;
    if (handle != RecordChannel) return false;
    if (!d.loop) return true;
    LoopLock lock(d.loop);
    d.TeardownStream();
    return true;
}

bool PulseCapture::RecordFree() {
    Impl& d = *impl_;
    if (d.loop && pa_threaded_mainloop_in_thread(d.loop)) {
        d.TeardownStream();  // the connection cannot be closed from its own thread
        return false;
    }
    d.Disconnect();
    return true;
}

bool PulseCapture::Stop() { return true; }

bool PulseCapture::Free() { return RecordFree(); }

void PulseCapture::SetCaptureEndedHandler(CaptureEndedHandler handler) {
    std::lock_guard lock(impl_->handlerMutex);
    impl_->handler = std::move(handler);
}

}  // namespace vantrel::audio
