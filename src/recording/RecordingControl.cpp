#include "recording/RecordingControl.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <system_error>

#include "recording/ChunkCutter.h"
#include "recording/LevelIcon.h"
#include "recording/Mp3Tail.h"
#include "recording/PresetTable.h"

namespace vantrel::recording {

using encoder::BE_ERR;
using encoder::TLameCoder;

namespace {

// A short write is retried; false (errno set) when the file takes no more.
bool WriteAll(int fd, const std::uint8_t* data, std::size_t size, off_t offset = -1) {
    while (size > 0) {
        const ssize_t n = offset < 0 ? ::write(fd, data, size) : ::pwrite(fd, data, size, offset);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = EIO;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
        if (offset >= 0) offset += n;
    }
    return true;
}

std::string ErrorText(int error) { return std::generic_category().message(error); }

}  // namespace

struct RecordingControl::State {
    State(audio::AudioCapture& c, RecordingEvents& e, std::uint64_t i)
        : capture(c), events(e), id(i) {}

    // Encodes and writes the whole chunks of carry + block, then shows the
    // level. Runs on the capture thread, or on the starting thread for the
    // blocks held back before the state was complete.
    bool Process(const void* block, std::size_t length) {
        if (failed) return false;
        const bool ok = cutter->Feed(block, length, [this](const std::int16_t* pcm) {
            std::uint32_t bytes = 0;
            if (encoder->EncodeChunk(pcm, mp3.data(), bytes) != encoder::BE_ERR_SUCCESSFUL)
                return false;
            return WriteAll(fd, mp3.data(), bytes);
        });
        if (!ok) {
            failed = true;
            events.EncodingFailed(id);
            return false;
        }
        const std::uint32_t level = capture.ChannelGetLevel(audio::RecordChannel);
        const int icon = LevelIcon(static_cast<int>(level & 0xFFFF), static_cast<int>(level >> 16));
        if (icon != lastIcon) {
            lastIcon = icon;
            events.LevelIconChanged(id, icon);
        }
        return true;
    }

    audio::AudioCapture& capture;
    RecordingEvents& events;
    const std::uint64_t id;

    std::unique_ptr<TLameCoder> encoder;
    int fd = -1;
    std::unique_ptr<ChunkCutter> cutter;
    std::vector<std::uint8_t> mp3;
    bool failed = false;
    int lastIcon = -1;

    // Capture starts before the file and the encoder exist. Blocks arriving
    // until then wait here; the starting thread encodes them and sets ready
    // under the same lock, so no block is lost or overtaken.
    std::atomic<bool> ready{false};
    std::mutex earlyMutex;
    std::vector<std::vector<std::uint8_t>> early;
};

RecordingControl::RecordingControl(audio::AudioCapture& capture, RecordingEvents& events)
    : PrepareEncoder([](TLameCoder& coder) { return coder.PrepareStream(); }),
      capture_(capture),
      events_(events) {}

RecordingControl::~RecordingControl() {
    if (state_) Stop();
    capture_.SetCaptureEndedHandler({});
}

StartResult RecordingControl::Start(const RecordingOptions& options) {
    if (state_) return StartResult::CaptureFailed;
    const Preset& preset = PresetTable[static_cast<std::size_t>(std::clamp(options.preset, 0, 19))];

    for (int input = 0; capture_.RecordSetInput(input, audio::InputOff); ++input) {
    }
    capture_.RecordSetInput(options.inputIndex,
                            audio::InputOn | audio::InputLevel |
                                static_cast<std::uint32_t>(std::clamp(options.level, 0, 100)));

    auto state = std::make_unique<State>(capture_, events_, nextId_++);
    activeId_ = state->id;
    capture_.SetCaptureEndedHandler([this] {
        if (const std::uint64_t id = activeId_.load()) events_.CaptureEnded(id);
    });
    if (!capture_.RecordStart(preset.sampleRate,
                              options.stereo ? audio::RecordStereo : audio::RecordMono,
                              &RecordingControl::EncodeRecordProc, state.get())) {
        activeId_ = 0;
        return StartResult::CaptureFailed;
    }
    // From here the capture runs and may call back with state.get().
    const auto abandon = [this] {
        capture_.ChannelStop(audio::RecordChannel);
        activeId_ = 0;
        recordFileName_.clear();
    };

    recordFileName_ = NextTempFileName(options.tempFolder);
    state->fd = ::open(recordFileName_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (state->fd < 0) {
        abandon();
        return StartResult::FileFailed;
    }

    auto coder = std::make_unique<TLameCoder>();
    coder->SampleRate = preset.sampleRate;
    coder->MaxBitrate = preset.bitrate;
    if (options.vbr) {
        coder->Bitrate = 32;
        coder->MaxBitrate = std::max<std::uint32_t>(coder->MaxBitrate, 32);
        coder->SetEnableVBR(encoder::LameTrue);
        coder->WriteVBRHeader = encoder::LameTrue;
    } else {
        coder->Bitrate = preset.bitrate;
    }
    coder->Mode = options.stereo ? encoder::STEREO : encoder::MONO;
    const BE_ERR prepared = PrepareEncoder(*coder);
    if (prepared == encoder::BE_ERR_SUCCESSFUL && (coder->Samples == 0 || coder->BufferSize == 0))
        coder->CloseStream();
    if (prepared != encoder::BE_ERR_SUCCESSFUL || coder->Samples == 0 || coder->BufferSize == 0) {
        ::close(state->fd);
        ::unlink(recordFileName_.c_str());  // still the empty file we created
        abandon();
        return StartResult::EncoderFailed;
    }

    state->cutter = std::make_unique<ChunkCutter>(std::size_t{2} * coder->Samples);
    state->mp3.resize(coder->BufferSize);
    state->encoder = std::move(coder);

    {
        std::lock_guard lock(state->earlyMutex);
        for (const auto& block : state->early)
            if (!state->Process(block.data(), block.size())) break;
        state->early.clear();
        state->early.shrink_to_fit();
        state->ready.store(true, std::memory_order_release);
    }
    state_ = std::move(state);
    return StartResult::Started;
}

bool RecordingControl::EncodeRecordProc(const void* buffer, std::uint32_t length, void* user) {
    auto* state = static_cast<State*>(user);
    if (!state->ready.load(std::memory_order_acquire)) {
        std::lock_guard lock(state->earlyMutex);
        if (!state->ready.load(std::memory_order_relaxed)) {
            const auto* bytes = static_cast<const std::uint8_t*>(buffer);
            state->early.emplace_back(bytes, bytes + length);
            return true;
        }
    }
    return state->Process(buffer, length);
}

StopResult RecordingControl::Stop() {
    StopResult result;
    if (!state_) return result;
    capture_.ChannelStop(audio::RecordChannel);
    activeId_ = 0;
    // No callback runs any more: the state is ours alone.
    const std::unique_ptr<State> state = std::move(state_);
    const auto fail = [&result](int error) {
        if (!result.ok) return;
        result.ok = false;
        result.error = ErrorText(error);
    };

    TLameCoder& coder = *state->encoder;
    std::uint32_t bytes = 0;
    coder.FlushStream(state->mp3.data(), bytes);
    // After a write the disk refused, the rest would only follow a torn frame.
    if (bytes > 0 && !state->failed && !WriteAll(state->fd, state->mp3.data(), bytes)) fail(errno);
    if (coder.WriteVBRHeader != encoder::LameFalse) {
        // The first frame was a placeholder; the finished one carries the length.
        std::uint32_t tag = 0;
        if (coder.GetLameTagFrame(state->mp3.data(), static_cast<std::uint32_t>(state->mp3.size()),
                                  tag) == encoder::BE_ERR_SUCCESSFUL &&
            tag > 0 && !WriteAll(state->fd, state->mp3.data(), tag, 0))
            fail(errno);
    }
    coder.CloseStream();
    if (::close(state->fd) != 0) fail(errno);
    // A failed write leaves a torn frame and a header counting frames the
    // file lacks.
    result.holdsSound = HoldsSound(recordFileName_, state->failed || !result.ok);
    return result;
}

bool RecordingControl::HasRecording() const { return state_ != nullptr; }

std::uint64_t RecordingControl::CurrentId() const { return state_ ? state_->id : 0; }

const std::string& RecordingControl::RecordFileName() const { return recordFileName_; }

void RecordingControl::ClearRecordFileName() { recordFileName_.clear(); }

const TLameCoder* RecordingControl::Encoder() const {
    return state_ ? state_->encoder.get() : nullptr;
}

std::size_t RecordingControl::CarryBytes() const {
    return state_ ? state_->cutter->CarryBytes() : 0;
}

std::string NextTempFileName(const std::string& folder) {
    std::string base = folder;
    if (!base.empty() && base.back() != '/') base += '/';
    for (unsigned long n = 1;; ++n) {
        std::string name = base + "tmpfile" + std::to_string(n) + ".mp3";
        struct stat st {};
        // Anything of that name counts, a dangling link included.
        if (::lstat(name.c_str(), &st) != 0) return name;
    }
}

}  // namespace vantrel::recording
