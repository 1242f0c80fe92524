#include "audio/pulse/CaptureStream.h"

#include <algorithm>

#include "audio/pulse/ServerConnection.h"

namespace vantrel::audio {

namespace {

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
// The silence for a long gap is handed on a slice at a time, with a pause
// between slices in which the loop's lock is free: a stop or a pause waits
// for one slice, not for the whole gap.
constexpr pa_usec_t GapSliceTime = 250 * PA_USEC_PER_MSEC;
constexpr pa_usec_t GapSlicePause = 2 * PA_USEC_PER_MSEC;

}  // namespace

CaptureStream::CaptureStream(ServerConnection& connection, pa_usec_t serverBuffer, Events events)
    : connection_(connection),
      serverBuffer_(serverBuffer ? serverBuffer : ServerKeepTime),
      events_(std::move(events)) {}

bool CaptureStream::start(std::uint32_t sampleRate, int channels, const char* device,
                          BlockSink sink) {
    sink_ = std::move(sink);
    channels_ = channels;
    peaks_ = Peaks{};
    spec_ = {PA_SAMPLE_S16LE, sampleRate, static_cast<std::uint8_t>(channels)};
    stream_ = pa_stream_new(connection_.context(), "Recording", &spec_, nullptr);
    if (!stream_) return false;
    const std::size_t frame = pa_frame_size(&spec_);
    chunkOffset_ = 0;
    position_ = gapAt_ = gapBytes_ = 0;
    detector_.emplace(sampleRate, std::uint32_t(frame));
    pa_stream_set_state_callback(stream_, &CaptureStream::streamState, this);
    pa_stream_set_read_callback(stream_, &CaptureStream::streamRead, this);
    pa_stream_set_overflow_callback(stream_, &CaptureStream::streamOverflow, this);
    pa_stream_set_underflow_callback(stream_, &CaptureStream::streamOverflow, this);

    longestBlock_ = std::max(frame, pa_usec_to_bytes(LongestBlockTime, &spec_) / frame * frame);
    // maxlength: what the server keeps for us while we do not read. Our
    // callback never waits for the disk, so it only fills when the whole
    // process is stopped; it must stay below what the recording buffers
    // (12 s), or the burst that follows a stop would overrun that buffer
    // and end the recording. What the server drops beyond it comes back
    // as silence. The playback fields do not apply to a record stream.
    pa_buffer_attr attr;
    attr.maxlength = static_cast<std::uint32_t>(pa_usec_to_bytes(serverBuffer_, &spec_));
    attr.tlength = attr.prebuf = attr.minreq = static_cast<std::uint32_t>(-1);
    attr.fragsize = static_cast<std::uint32_t>(pa_usec_to_bytes(FragmentTime, &spec_));

    // A removed source ends the capture rather than moving it elsewhere.
    const auto streamFlags =
        static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_DONT_MOVE);
    if (pa_stream_connect_record(stream_, device, &attr, streamFlags) < 0) return false;
    connection_.waitFor([this] {
        const pa_stream_state_t s = pa_stream_get_state(stream_);
        return s == PA_STREAM_READY || !PA_STREAM_IS_GOOD(s);
    });
    // Torn down meanwhile: a call's other stream ended the capture.
    if (!stream_ || pa_stream_get_state(stream_) != PA_STREAM_READY) return false;
    const pa_buffer_attr* granted = pa_stream_get_buffer_attr(stream_);
    detector_->setBuffer(granted ? granted->maxlength : attr.maxlength,
                         granted ? granted->fragsize : attr.fragsize);
    state_ = Activity::Recording;
    return true;
}

void CaptureStream::teardown() {
    state_ = Activity::Stopped;
    if (gapSliceEvent_) {
        connection_.freeEvent(gapSliceEvent_);
        gapSliceEvent_ = nullptr;
    }
    if (!stream_) return;
    pa_stream_set_read_callback(stream_, nullptr, nullptr);
    pa_stream_set_overflow_callback(stream_, nullptr, nullptr);
    pa_stream_set_underflow_callback(stream_, nullptr, nullptr);
    if (pa_stream_get_state(stream_) == PA_STREAM_CREATING) {
        // A start that gave up waiting: the server may still make the
        // stream, and would record into it. End it when it appears (the
        // connection holds it until then).
        pa_stream_set_state_callback(
            stream_,
            [](pa_stream* s, void*) {
                if (pa_stream_get_state(s) == PA_STREAM_READY) pa_stream_disconnect(s);
            },
            nullptr);
    } else {
        pa_stream_set_state_callback(stream_, nullptr, nullptr);
        if (pa_stream_get_state(stream_) == PA_STREAM_READY) pa_stream_disconnect(stream_);
    }
    pa_stream_unref(stream_);
    stream_ = nullptr;
    chunkOffset_ = 0;
    gapBytes_ = 0;
}

// The flag stops deliveries at once, corking stops the server sending; what
// already arrived waits for the resume.
bool CaptureStream::cork(bool pause) {
    if (!stream_ || state_ == Activity::Stopped) return false;
    const Activity wanted = pause ? Activity::Paused : Activity::Recording;
    if (state_ == wanted) return true;
    state_ = wanted;
    detector_->restart();
    if (pa_operation* op = pa_stream_cork(stream_, pause ? 1 : 0, nullptr, nullptr))
        pa_operation_unref(op);
    return true;
}

void CaptureStream::streamState(pa_stream* s, void* userdata) {
    auto* self = static_cast<CaptureStream*>(userdata);
    self->connection_.signal();
    if (s == self->stream_ && !PA_STREAM_IS_GOOD(pa_stream_get_state(s))) self->events_.ended();
}

void CaptureStream::streamRead(pa_stream* s, std::size_t readable, void* userdata) {
    static_cast<CaptureStream*>(userdata)->deliver(s, readable);
}

// The server tells of an overflow: look at once how much it dropped.
void CaptureStream::streamOverflow(pa_stream* s, void* userdata) {
    auto* self = static_cast<CaptureStream*>(userdata);
    if (s != self->stream_) return;
    self->detector_->overflowTold();
    self->checkForGap(s, true);
}

// Hands one block to the sink; false when delivering must end here (stopped,
// refused or paused).
bool CaptureStream::hand(pa_stream* s, const void* block, std::size_t bytes) {
    peaks_ = peaksOfBlock(asBlock(block, bytes), channels_);
    const pa_usec_t before = pa_rtclock_now();
    const bool goOn = sink_(asBlock(block, bytes));
    detector_->held(pa_rtclock_now() - before);
    if (s != stream_) return false;  // stopped from inside the sink
    if (!goOn) {
        teardown();
        events_.refused();
        return false;
    }
    return state_ == Activity::Recording;
}

const void* CaptureStream::silenceOf(std::size_t bytes) {
    if (silence_.size() < bytes) silence_.assign(bytes, 0);
    return silence_.data();
}

// The silence standing in for dropped sound, once the stream has reached it,
// at most a slice of it now.
CaptureStream::Fill CaptureStream::fillGap(pa_stream* s) {
    std::uint64_t slice = pa_usec_to_bytes(GapSliceTime, &spec_);
    while (gapBytes_ > 0 && position_ >= gapAt_) {
        if (slice == 0) {
            fillLater();
            return Fill::Later;
        }
        const std::size_t piece = std::size_t(std::min<std::uint64_t>(longestBlock_, gapBytes_));
        gapBytes_ -= piece;
        slice -= std::min<std::uint64_t>(slice, piece);
        if (!hand(s, silenceOf(piece), piece)) return Fill::Ended;
    }
    return Fill::Done;
}

void CaptureStream::fillLater() {
    if (gapSliceEvent_) return;
    gapSliceEvent_ = connection_.after(
        GapSlicePause,
        [](pa_mainloop_api* api, pa_time_event* event, const struct timeval*, void* userdata) {
            auto* self = static_cast<CaptureStream*>(userdata);
            api->time_free(event);
            self->gapSliceEvent_ = nullptr;
            if (self->stream_) self->deliver(self->stream_);
        },
        this);
}

// readable: what the server has sent us, as it told; taking no more spares an
// empty look (each call into libpulse asks the kernel for our process id).
void CaptureStream::deliver(pa_stream* s, std::size_t readable) {
    detector_->woken(pa_rtclock_now());
    checkForGap(s, false);
    while (s == stream_ && state_ == Activity::Recording) {
        if (fillGap(s) != Fill::Done || readable == 0) return;
        const void* data = nullptr;
        std::size_t length = 0;
        if (pa_stream_peek(s, &data, &length) < 0 || length == 0) return;
        while (chunkOffset_ < length) {
            std::size_t piece = std::min(longestBlock_, length - chunkOffset_);
            if (gapBytes_ > 0 && gapAt_ > position_)
                piece = std::size_t(std::min<std::uint64_t>(piece, gapAt_ - position_));
            // A hole: what the server lost is delivered as silence.
            const void* block =
                data ? static_cast<const char*>(data) + chunkOffset_ : silenceOf(piece);
            // Counted before the call: a stop from inside it starts the next capture afresh.
            chunkOffset_ += piece;
            position_ += piece;
            if (!hand(s, block, piece) || fillGap(s) != Fill::Done) return;
        }
        pa_stream_drop(s);
        chunkOffset_ = 0;
        readable -= std::min(readable, length);
    }
}

// Every so often (or at once), asks the server how far its capture got and
// how much of it waits for us.
void CaptureStream::checkForGap(pa_stream* s, bool atOnce) {
    if (state_ != Activity::Recording || !detector_->shouldAsk(pa_rtclock_now(), atOnce)) return;
    pa_operation* op = pa_stream_update_timing_info(s, &CaptureStream::timingAnswer, this);
    if (!op) return;
    pa_operation_unref(op);
    detector_->asked(pa_rtclock_now());
}

void CaptureStream::timingAnswer(pa_stream* s, int success, void* userdata) {
    auto* self = static_cast<CaptureStream*>(userdata);
    if (s != self->stream_) return;
    const pa_timing_info* info = success ? pa_stream_get_timing_info(s) : nullptr;
    if (!info || info->write_index_corrupt || info->read_index_corrupt ||
        self->state_ != Activity::Recording) {
        self->detector_->noAnswer();
        return;
    }
    const std::optional<DropDetector::Drop> drop = self->detector_->answer(
        {pa_timeval_load(&info->timestamp), info->write_index, info->read_index}, self->position_);
    if (!drop) return;
    self->gapAt_ = drop->at;
    self->gapBytes_ += drop->bytes;
    self->events_.dropped(drop->milliseconds);
}

}  // namespace vantrel::audio
