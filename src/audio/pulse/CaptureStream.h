#pragma once

#include <pulse/pulseaudio.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "audio/AudioCapture.h"
#include "audio/DropDetector.h"

namespace vantrel::audio {

class ServerConnection;

// One record stream and its delivery to the sink: the server's fragments cut
// into blocks, holes and dropped sound delivered as silence where they were.
// Every call with the loop's lock held (or on its thread), except activity()
// and peaks().
class CaptureStream {
public:
    // What the stream tells its owner, on the loop's thread.
    struct Events {
        std::function<void()> ended;    // the stream failed or its source went away
        std::function<void()> refused;  // the sink returned false; the stream is torn down
        std::function<void(std::uint32_t milliseconds)> dropped;
    };

    // serverBuffer: how much sound the server keeps for us while we do not
    // take it (0: our own choice).
    CaptureStream(ServerConnection& connection, pa_usec_t serverBuffer, Events events);
    CaptureStream(const CaptureStream&) = delete;
    CaptureStream& operator=(const CaptureStream&) = delete;

    // Records from device (nullptr: the server's default source) into sink;
    // waits at most ServerTimeout for the server. False leaves a stream to tear down.
    bool start(std::uint32_t sampleRate, int channels, const char* device, BlockSink sink);
    // After this no callback of the stream runs again.
    void teardown();
    // Pause or resume; false when no stream runs.
    bool cork(bool pause);

    Activity activity() const { return state_.load(); }
    Peaks peaks() const { return peaks_.load(); }

private:
    enum class Fill {
        Done,   // no silence due here (any more)
        Later,  // a slice was handed on; the rest comes after a pause
        Ended,  // delivering must end here
    };

    static void streamState(pa_stream* s, void* userdata);
    static void streamRead(pa_stream* s, std::size_t readable, void* userdata);
    static void streamOverflow(pa_stream* s, void* userdata);
    static void timingAnswer(pa_stream* s, int success, void* userdata);

    void deliver(pa_stream* s, std::size_t readable = SIZE_MAX);
    bool hand(pa_stream* s, const void* block, std::size_t bytes);
    const void* silenceOf(std::size_t bytes);
    Fill fillGap(pa_stream* s);
    void fillLater();
    void checkForGap(pa_stream* s, bool atOnce);

    ServerConnection& connection_;
    const pa_usec_t serverBuffer_;
    const Events events_;

    pa_stream* stream_ = nullptr;
    BlockSink sink_;
    int channels_ = 2;
    pa_sample_spec spec_{};
    std::size_t longestBlock_ = 0;
    std::size_t chunkOffset_ = 0;  // bytes of the peeked fragment already handed on
    std::vector<char> silence_;

    // Sound the server dropped: where in the stream (bytes from its start)
    // and how much silence stands in for it there.
    std::optional<DropDetector> detector_;
    std::uint64_t position_ = 0;  // bytes of the stream taken so far
    std::uint64_t gapAt_ = 0;
    std::uint64_t gapBytes_ = 0;
    pa_time_event* gapSliceEvent_ = nullptr;  // the next slice of a gap's silence

    std::atomic<Activity> state_{Activity::Stopped};
    std::atomic<Peaks> peaks_{Peaks{}};
};

}  // namespace vantrel::audio
