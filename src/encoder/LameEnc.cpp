/*
 * Offers MP3 encoding through numeric handles on top of libmp3lame. A stream is opened from a
 * configuration record, fed chunks of 16-bit PCM, flushed, optionally asked for its VBR header
 * frame, and closed. Open streams live in one table shared by the whole process. The table's mutex
 * covers only the lookup, not the encoding after it, so callers must not overlap calls on one
 * stream or close it while another call is using it.
 */
#include "encoder/LameEnc.h"

#include <lame/lame.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>

#include "encoder/LameSetup.h"

namespace vantrel::encoder {

namespace {

// The version of this encoder-DLL layer, reported beside libmp3lame's own.
constexpr std::uint8_t kLayerMajor = 1;
constexpr std::uint8_t kLayerMinor = 0;

// libmp3lame's worst case: 1.25 bytes per sample per channel plus 7200, and
// never less than 7200 for the flush.
constexpr std::uint32_t kFlushBytes = 7200;

// Owns the encoder: destroying a Stream closes it through LameHandle's deleter.
struct Stream {
    LameHandle lame;
    int channels = 0;
    std::uint32_t samples = 0;     // values per chunk, all channels
    std::uint32_t bufferSize = 0;  // bytes every output buffer has
};

// Open streams by handle. Handles count up and are never reused, so a stale
// or closed handle is refused instead of reaching another stream.
class StreamTable {
public:
    // A slot is free when its stream is null. Handles start at 1, so the 0 that beInitStream()
    // leaves on failure names no stream. With all 16 slots taken, the new stream is destroyed on
    // return.
    BE_ERR Add(std::unique_ptr<Stream> stream, HBE_STREAM& handle) {
        std::lock_guard lock(mutex_);
        for (Slot& slot : slots_) {
            if (slot.stream) continue;
            slot.stream = std::move(stream);
            slot.handle = ++lastHandle_;
            handle = slot.handle;
            return BE_ERR_SUCCESSFUL;
        }
        return BE_ERR_NO_MORE_HANDLES;
    }
    // The pointer is borrowed and valid only until the stream is closed. The stream is tested as
    // well as the handle because an emptied slot keeps its old number.
    Stream* Find(HBE_STREAM handle) {
        std::lock_guard lock(mutex_);
        for (Slot& slot : slots_)
            if (slot.stream && slot.handle == handle) return slot.stream.get();
        return nullptr;
    }
    // Moving the stream out frees the slot; the caller then destroys it after the lock is
    // released.
    std::unique_ptr<Stream> Remove(HBE_STREAM handle) {
        std::lock_guard lock(mutex_);
        for (Slot& slot : slots_)
            if (slot.stream && slot.handle == handle) return std::move(slot.stream);
        return nullptr;
    }

private:
    struct Slot {
        HBE_STREAM handle = 0;
        std::unique_ptr<Stream> stream;
    };
    std::mutex mutex_;
    std::array<Slot, 16> slots_;
    HBE_STREAM lastHandle_ = 0;
};

// Built on first use, which C++ makes thread-safe for a local static.
StreamTable& Streams() {
    static StreamTable table;
    return table;
}

// libmp3lame returns -1 when the output buffer is too small; other errors are reported as bad
// parameters.
BE_ERR FromLame(int rc) {
    return rc == -1 ? BE_ERR_BUFFER_TOO_SMALL : BE_ERR_INVALID_FORMAT_PARAMETERS;
}

}  // namespace

BE_ERR beInitStream(const EncoderConfig* config, std::uint32_t* samples, std::uint32_t* bufferSize,
                    HBE_STREAM* stream) {
    if (!config) return BE_ERR_INVALID_FORMAT;
    if (!samples || !bufferSize || !stream) return BE_ERR_INVALID_FORMAT_PARAMETERS;
    *samples = 0;
    *bufferSize = 0;
    *stream = 0;
    auto s = std::make_unique<Stream>();
    BE_ERR rc = BE_ERR_SUCCESSFUL;
    s->lame = OpenLame(*config, rc);
    if (!s->lame) return rc;
    // One frame per chunk: frame size counts samples per channel.
    const auto perChannel = std::uint32_t(lame_get_framesize(s->lame.get()));
    s->channels = InputChannels(*config);
    // A stereo frame of 1152 samples per channel gives 2304 values per chunk.
    s->samples = perChannel * std::uint32_t(s->channels);
    // The quarter is rounded up: 1152 samples per channel need 1152 + 288 + 7200 = 8640 bytes.
    s->bufferSize = std::max(perChannel + (perChannel + 3) / 4 + kFlushBytes, kFlushBytes);
    // Copied now because s is null once the table has taken the stream.
    const std::uint32_t chunkSamples = s->samples, chunkBuffer = s->bufferSize;
    HBE_STREAM handle = 0;
    rc = Streams().Add(std::move(s), handle);
    // The caller's outputs are still 0 here; they are filled only on full success.
    if (rc != BE_ERR_SUCCESSFUL) return rc;
    *samples = chunkSamples;
    *bufferSize = chunkBuffer;
    *stream = handle;
    return BE_ERR_SUCCESSFUL;
}

BE_ERR beEncodeChunk(HBE_STREAM stream, std::uint32_t samples, const std::int16_t* pcm,
                     std::uint8_t* output, std::uint32_t* outputBytes) {
    if (!outputBytes) return BE_ERR_INVALID_FORMAT_PARAMETERS;
    *outputBytes = 0;
    Stream* s = Streams().Find(stream);
    if (!s) return BE_ERR_INVALID_HANDLE;
    // More than a chunk could outgrow the output buffer the caller sized.
    if (!pcm || !output || samples > s->samples || samples % std::uint32_t(s->channels) != 0)
        return BE_ERR_INVALID_FORMAT_PARAMETERS;
    // libmp3lame counts samples per channel, so 2304 stereo values are passed as 1152.
    const int perChannel = int(samples) / s->channels;
    // The interleaved call reads left/right pairs, so mono needs the other one, with no right
    // channel.
    const int rc = s->channels == 1
                       ? lame_encode_buffer(s->lame.get(), pcm, nullptr, perChannel, output,
                                            int(s->bufferSize))
                       : lame_encode_buffer_interleaved(s->lame.get(), const_cast<short*>(pcm),
                                                        perChannel, output, int(s->bufferSize));
    // Only negative results are errors. 0 is normal while libmp3lame holds samples back for a
    // later frame.
    if (rc < 0) return FromLame(rc);
    *outputBytes = std::uint32_t(rc);
    return BE_ERR_SUCCESSFUL;
}

// Writes out what the encoder still holds. The stream stays in the table, so beGetLameTagFrame()
// can still use the handle and beCloseStream() is still required. The output must have the
// bufferSize given by beInitStream().
BE_ERR beDeinitStream(HBE_STREAM stream, std::uint8_t* output, std::uint32_t* outputBytes) {
    if (!outputBytes) return BE_ERR_INVALID_FORMAT_PARAMETERS;
    *outputBytes = 0;
    Stream* s = Streams().Find(stream);
    if (!s) return BE_ERR_INVALID_HANDLE;
    if (!output) return BE_ERR_INVALID_FORMAT_PARAMETERS;
    const int rc = lame_encode_flush(s->lame.get(), output, int(s->bufferSize));
    if (rc < 0) return FromLame(rc);
    *outputBytes = std::uint32_t(rc);
    return BE_ERR_SUCCESSFUL;
}

BE_ERR beCloseStream(HBE_STREAM stream) {
    // The removed stream is a temporary, so the encoder is closed in this statement. A second
    // close finds nothing and returns BE_ERR_INVALID_HANDLE.
    return Streams().Remove(stream) ? BE_ERR_SUCCESSFUL : BE_ERR_INVALID_HANDLE;
}

void beVersion(std::uint8_t* version) {
    if (!version) return;
    // Clears the whole record, as only its first four bytes are set below.
    std::memset(version, 0, BE_VERSION_SIZE);
    lame_version_t v{};
    get_lame_version_numerical(&v);
    version[0] = kLayerMajor;
    version[1] = kLayerMinor;
    version[2] = std::uint8_t(v.major);
    version[3] = std::uint8_t(v.minor);
}

BE_ERR beGetLameTagFrame(HBE_STREAM stream, std::uint8_t* output, std::uint32_t size,
                         std::uint32_t* outputBytes) {
    if (!outputBytes) return BE_ERR_INVALID_FORMAT_PARAMETERS;
    *outputBytes = 0;
    Stream* s = Streams().Find(stream);
    if (!s) return BE_ERR_INVALID_HANDLE;
    if (!output && size) return BE_ERR_INVALID_FORMAT_PARAMETERS;
    // Same size as the placeholder frame libmp3lame wrote first; 0 without one.
    const std::size_t n = lame_get_lametag_frame(s->lame.get(), output, size);
    // When the buffer is too small, libmp3lame writes nothing and returns the size it needs, which
    // is then above size.
    if (n > size) return BE_ERR_BUFFER_TOO_SMALL;
    *outputBytes = std::uint32_t(n);
    return BE_ERR_SUCCESSFUL;
}

}  // namespace vantrel::encoder
