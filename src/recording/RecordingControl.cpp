#include "recording/RecordingControl.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

#include "files/FileIo.h"
#include "files/StaleFiles.h"
#include "recording/ChunkCutter.h"
#include "recording/Mp3Tail.h"
#include "recording/PresetTable.h"
#include "recording/SoundRing.h"
#include "recording/SpaceAhead.h"

namespace vantrel::recording {

namespace {

// The buffer between capture and writer holds this much of the largest
// preset (48 kHz stereo), whatever the recording's own preset.
constexpr std::size_t BufferBytes = 12 * 48000 * 2 * 2;
// The writer wakes once this much sound waits: long enough that the encoder
// works through many chunks with warm caches, short enough that little is
// lost to a crash.
constexpr std::uint32_t BatchesPerSecond = 2;
// The file reaches the disk at least this often (in seconds of sound).
constexpr std::uint32_t SyncSeconds = 2;
// The free space is looked at this often (in seconds of sound).
constexpr std::uint32_t SpaceCheckSeconds = 60;
// Sound left below a batch (a pause, the end of a stall) is written after this.
constexpr auto StragglerDelay = std::chrono::seconds(1);
// How long a burst may wait for the writer before the disk counts as behind.
constexpr auto BurstWait = std::chrono::seconds(2);

std::string errorText(int error) { return std::generic_category().message(error); }

// VBR runs from 32 kbit/s up to the preset's rate (at least 32).
encoder::Mp3Settings encoderSettings(const Preset& preset, const RecordingOptions& options) {
    encoder::Mp3Settings settings;
    settings.sampleRate = static_cast<int>(preset.sampleRate);
    settings.channels = options.stereo ? encoder::Channels::Stereo : encoder::Channels::Mono;
    settings.vbr = options.vbr;
    settings.bitrate = options.vbr ? 32 : static_cast<int>(preset.bitrate);
    settings.maxBitrate = options.vbr ? std::max(static_cast<int>(preset.bitrate), 32)
                                      : static_cast<int>(preset.bitrate);
    return settings;
}

}  // namespace

DiskCalls DiskCalls::system() {
    return {[](int fd, const void* data, std::size_t size, long offset) -> long {
                return offset < 0 ? ::write(fd, data, size) : ::pwrite(fd, data, size, offset);
            },
            [](int fd) { return ::fdatasync(fd); }};
}

std::optional<std::uint64_t> freeBytesIn(const std::string& folder) {
    struct statvfs fs {};
    if (::statvfs(folder.c_str(), &fs) != 0) return std::nullopt;
    return std::uint64_t{fs.f_bavail} * fs.f_frsize;
}

namespace {

// A short write is retried; false (errno set) when the file takes no more.
bool writeAll(const DiskCalls& disk, int fd, const std::uint8_t* data, std::size_t size,
              long offset = -1) {
    return files::writeFully(
        [&](const void* p, std::size_t n, long at) { return disk.write(fd, p, n, at); }, data, size,
        offset);
}

// A file that cannot be synced at all (not a disk file) is not a failure.
bool sync(const DiskCalls& disk, int fd) {
    while (disk.sync(fd) != 0) {
        if (errno == EINTR) continue;
        return errno == EINVAL || errno == EROFS;
    }
    return true;
}

}  // namespace

struct RecordingControl::State {
    State(audio::AudioCapture& c, RecordingEvents& e, std::uint64_t i, std::uint32_t rate,
          std::uint32_t channels, const DiskCalls& d, bool wait, const RecordingOptions& options)
        : capture(c),
          events(e),
          id(i),
          disk(d),
          waitForRoom(wait),
          bytesPerSecond(std::uint64_t{rate} * channels * 2),
          ring(BufferBytes),
          icons(bytesPerSecond, options.trayMeter),
          windowIcons(bytesPerSecond, options.windowMeter && options.trayMeter != TrayMeter::Live
                                          ? TrayMeter::Live
                                          : TrayMeter::Off),
          watch(options.watch) {}

    // Capture thread: the block into the buffer, and the level icon.
    bool takeBlock(const void* block, std::size_t length) {
        if (failed.load(std::memory_order_acquire)) return false;
        const audio::Peaks peaks = capture.peaks();
        if (!buffer(block, length)) return false;
        const std::uint64_t total = delivered.load(std::memory_order_relaxed) + length;
        delivered.store(total, std::memory_order_relaxed);
        const int icon = icons.offer(peaks.left, peaks.right, total);
        if (icon != LevelMeter::NoChange) events.levelIconChanged(id, icon);
        const int windowIcon = windowIcons.offer(peaks.left, peaks.right, total);
        if (windowIcon != LevelMeter::NoChange) events.windowLevelChanged(id, windowIcon);
        const double seconds = static_cast<double>(length) / static_cast<double>(bytesPerSecond);
        // The watch judges the block itself: the peaks above are too coarse for silence.
        for (const LevelAlert alert :
             watch.feed(samplePeak(audio::asBlock(block, length)), seconds))
            events.levelAlerted(id, alert, watch.recorded());
        return true;
    }

    bool buffer(const void* block, std::size_t length) {
        if (waitForRoom && !awaitRoom(length)) return false;
        if (!ring.put(block, length) && !(awaitBurst(length) && ring.put(block, length))) {
            // Told from here and now: the writer may be held in a write for
            // as long as the disk stalls. Not when the writer failed (it
            // told) or a stop released the wait.
            if (!failed.load(std::memory_order_acquire) && !stopBegun()) events.diskFellBehind(id);
            return false;
        }
        // A lock and a wake-up only once a batch waits.
        if (ring.used() >= batchBytes()) {
            std::lock_guard lock(mutex);
            wake.notify_one();
        }
        return true;
    }

    bool stopBegun() {
        std::lock_guard lock(mutex);
        return ending;
    }

    // For a capture faster than real time: keeps the buffer as full as real
    // time would (two batches), so that the writer works as it does then.
    bool awaitRoom(std::size_t length) {
        const std::size_t limit = std::max(2 * batchBytes(), length);
        if (ring.used() + length <= limit) return true;
        std::unique_lock lock(mutex);
        awaitingRoom = true;
        wake.notify_one();
        room.wait(lock, [&] { return failed || ending || ring.used() + length <= limit; });
        awaitingRoom = false;
        return !failed && !ending;
    }

    // A burst (what the server kept while the process was stopped, or the
    // silence for what it dropped) can outrun the writer for a moment: the
    // disk is behind only when the writer cannot make room in that moment.
    bool awaitBurst(std::size_t length) {
        std::unique_lock lock(mutex);
        awaitingRoom = true;
        wake.notify_one();
        const bool roomy = room.wait_for(lock, BurstWait, [&] {
            return failed || ending || ring.used() + length <= ring.capacity();
        });
        awaitingRoom = false;
        return roomy && !failed && !ending;
    }

    std::size_t batchBytes() const { return bytesPerSecond / BatchesPerSecond; }

    // Writer thread, until the stop's final writes are done.
    void run() {
        files::syncFolder(folder, syncFolder);
        checkSpace();
        std::unique_lock lock(mutex);
        for (;;) {
            const auto ready = [this] {
                return stopping || awaitingRoom || ring.used() >= batchBytes();
            };
            bool timedOut = false;
            // Sound not yet durable waits at most StragglerDelay.
            if (ring.used() > 0 || batchPcm > 0 || unsyncedMp3 > 0)
                timedOut = !wake.wait_for(lock, StragglerDelay, ready);
            else
                wake.wait(lock, ready);
            const bool last = stopping;  // capture had stopped: this drain takes all
            lock.unlock();
            finalDrain = last;
            drain(timedOut);
            if (last) {
                if (!failed && !flush(false)) fail();  // finish() syncs after its own writes
                return finish();
            }
            lock.lock();
            if (waitForRoom || awaitingRoom) room.notify_all();
        }
    }

    // Encodes and writes what waits, a batch at a time, each batch's room
    // freed once it is written; syncs every SyncSeconds of sound and, when
    // settle is set, whatever is unsynced.
    void drain(bool settle) {
        while (!failed) {
            const std::size_t taken =
                ring.take(batchBytes() - batchPcm, [this](const void* data, std::size_t length) {
                    if (failed) return;
                    if (!encode(data, length)) return fail();
                    batchPcm += length;
                    if (batchPcm == batchBytes() && !flush(false)) fail();
                });
            if (taken == 0) break;
            roomMade();
        }
        if (!failed && settle && !flush(true)) fail();
    }

    // A callback waiting for room (a burst, or a capture faster than real
    // time) may go on.
    void roomMade() {
        std::lock_guard lock(mutex);
        if (waitForRoom || awaitingRoom) room.notify_all();
    }

    // The stop's last writes, after the final drain: the encoder's last
    // frames, the VBR header frame written back, the sync and the close;
    // then done is told.
    void finish() {
        StopResult result;
        const auto fail = [&result](int error) {
            if (!result.ok) return;
            result.ok = false;
            result.error = errorText(error);
        };
        if (stopError) fail(stopError);
        const auto last = encoder->flush();
        // After a write the disk refused, the rest would only follow a torn frame.
        if (last && !last->empty() && !failed && !writeAll(disk, fd, last->data(), last->size()))
            fail(errno);
        if (encoder->settings().vbr) {
            // The first frame was a placeholder; the finished one carries the length.
            const auto tag = encoder->lameTagFrame();
            if (!tag.empty() && !writeAll(disk, fd, tag.data(), tag.size(), 0)) fail(errno);
        }
        if (!sync(disk, fd)) fail(errno);
        if (::close(fd) != 0) fail(errno);
        fd = -1;
        // A failed write leaves a torn frame and a header counting frames the
        // file lacks.
        result.holdsSound = holdsSound(path, failed || !result.ok);
        if (done) done(result);
    }

    bool encode(const void* pcm, std::size_t length) {
        return cutter->feed(pcm, length, [this](const std::int16_t* chunk) {
            const auto mp3 = encoder->encode({chunk, encoder->chunkSamples()});
            if (!mp3) return false;
            batch.insert(batch.end(), mp3->begin(), mp3->end());
            return true;
        });
    }

    // Writes the batch's MP3 bytes; syncs when SyncSeconds of sound are
    // unsynced, or when forced and anything is.
    bool flush(bool force) {
        if (!batch.empty() && !writeAll(disk, fd, batch.data(), batch.size())) return false;
        pcmSinceSpaceCheck += batchPcm;
        if (pcmSinceSpaceCheck >= SpaceCheckSeconds * bytesPerSecond) {
            pcmSinceSpaceCheck = 0;
            checkSpace();
        }
        unsyncedPcm += batchPcm;
        unsyncedMp3 += batch.size();
        batch.clear();
        batchPcm = 0;
        if (unsyncedMp3 == 0 || (!force && unsyncedPcm < SyncSeconds * bytesPerSecond)) return true;
        unsyncedPcm = unsyncedMp3 = 0;
        return sync(disk, fd);
    }

    void checkSpace() {
        if (!freeBytes || !spaceAhead || finalDrain) return;
        if (const auto free = freeBytes(folder))
            if (const auto minutes = spaceAhead->check(*free)) events.diskRunningLow(id, *minutes);
    }

    void fail() {
        const int error = errno ? errno : EIO;
        if (failed.exchange(true)) return;
        releaseWaitingCallback();
        // A failure in the drain after the stop is the stop's own to report.
        if (finalDrain)
            stopError = error;
        else
            events.encodingFailed(id);
    }

    // After failed is set: a callback waiting for room gives up.
    void releaseWaitingCallback() {
        std::lock_guard lock(mutex);
        room.notify_all();
    }

    audio::AudioCapture& capture;
    RecordingEvents& events;
    const std::uint64_t id;
    const DiskCalls disk;
    const bool waitForRoom;
    const std::uint64_t bytesPerSecond;

    SoundRing ring;
    // Capture thread only: the tray's meter, and a window's live one.
    LevelMeter icons;
    LevelMeter windowIcons;
    LevelWatch watch;  // capture thread only
    // Written by the capture thread; read by carryBytes.
    std::atomic<std::uint64_t> delivered{0};
    // Set by the writer; the capture ends at its next block.
    std::atomic<bool> failed{false};
    // Writer only: this drain takes what was captured before the stop.
    bool finalDrain = false;
    // Writer only: the final drain's write error, for finish().
    int stopError = 0;
    // Set by stop() before it sets stopping; the writer's afterwards.
    std::string path;
    StopDone done;

    std::mutex mutex;
    std::condition_variable wake;  // the writer: a batch, the stop or a full buffer
    std::condition_variable room;  // a callback waiting for room
    bool ending = false;           // guarded by mutex: the stop has begun
    bool stopping = false;         // guarded by mutex: capture has stopped
    bool awaitingRoom = false;     // guarded by mutex
    std::thread writer;

    // Set up before the writer starts; the writer's alone afterwards.
    std::optional<encoder::Mp3Encoder> encoder;
    int fd = -1;
    std::unique_ptr<ChunkCutter> cutter;
    std::string folder;  // the file's, synced once the writer starts
    std::function<int(int fd)> syncFolder;
    std::function<std::optional<std::uint64_t>(const std::string&)> freeBytes;
    std::vector<std::uint8_t> batch;  // MP3 bytes of the batch being encoded
    std::size_t batchPcm = 0;         // PCM bytes encoded into it
    std::uint64_t unsyncedPcm = 0;
    std::uint64_t unsyncedMp3 = 0;
    std::optional<SpaceAhead> spaceAhead;
    std::uint64_t pcmSinceSpaceCheck = 0;
};

RecordingControl::RecordingControl(audio::AudioCapture& capture, RecordingEvents& events)
    : openEncoder(&encoder::Mp3Encoder::open), capture_(capture), events_(events) {}

RecordingControl::~RecordingControl() {
    if (state_) stop();
    waitForStop();
    capture_.setEndedHandler({});
    capture_.setDroppedHandler({});
    capture_.setSourceLostHandler({});
}

StartResult RecordingControl::start(const RecordingOptions& options) {
    if (state_) return StartResult::CaptureFailed;
    waitForStop();
    const Preset& preset =
        PresetTable[static_cast<std::size_t>(std::clamp(options.quality, PresetFirst, PresetLast))];

    audio::useOnlyInput(capture_, options.inputIndex, options.level);
    capture_.setCallLayout(options.callLayout);

    const std::uint32_t channels = options.stereo ? 2 : 1;
    auto state = std::make_unique<State>(capture_, events_, nextId_++, preset.sampleRate, channels,
                                         disk, waitForRoom, options);
    activeId_ = state->id;
    capture_.setEndedHandler([this] {
        if (const std::uint64_t id = activeId_.load()) events_.captureEnded(id);
    });
    capture_.setDroppedHandler([this](std::uint32_t milliseconds) {
        if (const std::uint64_t id = activeId_.load()) events_.soundDropped(id, milliseconds);
    });
    capture_.setSourceLostHandler([this](audio::InputType lost) {
        if (const std::uint64_t id = activeId_.load()) events_.sourceLost(id, lost);
    });
    const auto sink = [taker = state.get()](std::span<const std::byte> block) {
        return taker->takeBlock(block.data(), block.size());
    };
    if (!capture_.start(preset.sampleRate, int(channels), sink)) {
        activeId_ = 0;
        return StartResult::CaptureFailed;
    }
    // From here the capture runs and may hand blocks to state.get(); the
    // buffer keeps its blocks until the writer starts.
    const auto abandon = [this, &state] {
        state->failed = true;
        state->releaseWaitingCallback();
        capture_.stop();
        activeId_ = 0;
        recordFileName_.clear();
    };

    recordFileName_ = nextTempFileName(options.tempFolder);
    state->fd = ::open(recordFileName_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (state->fd < 0) {
        abandon();
        return StartResult::FileFailed;
    }
    // The user's alone whatever the umask; held while it is written, so that
    // no instance takes it for a leftover.
    ::fchmod(state->fd, 0600);
    files::lockWhileWriting(state->fd);
    state->folder = options.tempFolder;
    state->syncFolder = syncFolder;
    state->freeBytes = freeBytes;

    const encoder::Mp3Settings settings = encoderSettings(preset, options);
    state->encoder = openEncoder(settings);
    state->spaceAhead.emplace(static_cast<std::uint32_t>(settings.maxBitrate));
    if (!state->encoder) {
        ::close(state->fd);
        ::unlink(recordFileName_.c_str());  // still the empty file we created
        abandon();
        return StartResult::EncoderFailed;
    }

    state->cutter = std::make_unique<ChunkCutter>(std::size_t{2} * state->encoder->chunkSamples());
    state->batch.reserve(state->batchBytes() / 2);
    State* running = state.get();
    state->writer = std::thread([running] { running->run(); });
    state_ = std::move(state);
    return StartResult::Started;
}

bool RecordingControl::stop(StopDone done) {
    if (!state_) return false;
    {
        // A callback waiting for room gives up at once, so that the
        // capture's stop does not wait for it.
        std::lock_guard lock(state_->mutex);
        state_->ending = true;
        state_->room.notify_all();
    }
    capture_.stop();
    activeId_ = 0;
    // No callback runs any more: what was captured is all in the buffer.
    finishing_ = std::move(state_);
    finishing_->path = recordFileName_;
    finishing_->done = std::move(done);
    std::lock_guard lock(finishing_->mutex);
    finishing_->stopping = true;
    finishing_->wake.notify_one();
    return true;
}

StopResult RecordingControl::stop() {
    StopResult result;
    if (stop([&result](const StopResult& stopped) { result = stopped; })) waitForStop();
    return result;
}

void RecordingControl::waitForStop() {
    if (!finishing_) return;
    finishing_->writer.join();
    finishing_.reset();
}

bool RecordingControl::hasRecording() const { return state_ != nullptr; }

std::uint64_t RecordingControl::currentId() const { return state_ ? state_->id : 0; }

const std::string& RecordingControl::recordFileName() const { return recordFileName_; }

void RecordingControl::clearRecordFileName() { recordFileName_.clear(); }

const encoder::Mp3Encoder* RecordingControl::encoder() const {
    return state_ && state_->encoder ? &*state_->encoder : nullptr;
}

std::size_t RecordingControl::carryBytes() const {
    if (!state_) return 0;
    return state_->delivered.load(std::memory_order_relaxed) % state_->cutter->chunkBytes();
}

std::string nextTempFileName(const std::string& folder) {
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
