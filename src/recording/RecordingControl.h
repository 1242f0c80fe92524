#pragma once

#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "audio/AudioCapture.h"
#include "encoder/Mp3Encoder.h"
#include "recording/LevelMeter.h"
#include "recording/LevelWatch.h"
#include "recording/RecordingSetup.h"

namespace vantrel::recording {

// What a recording starts with: the setup in force, and where it runs.
struct RecordingOptions : RecordingSetup {
    int inputIndex = -1;     // the setup's input as the capture lists it now
    std::string tempFolder;  // where tmpfile<N>.mp3 is created
    // A window shows a live meter too: told apart when the tray's is not live.
    bool windowMeter = false;
};

// Effects of a recording that belong on the user-interface thread. Called on
// the capture thread or the recording's writer thread; implementations post
// them over and drop them there when the recording they name is no longer the
// current one.
class RecordingEvents {
public:
    virtual ~RecordingEvents() = default;
    // The tray's level icon, as its TrayMeter decides: only changes.
    virtual void levelIconChanged(std::uint64_t recordingId, int iconIndex) = 0;
    // The live meter's icon, when a window wants one and the tray's is not
    // live (a live tray's changes are the window's too).
    virtual void windowLevelChanged(std::uint64_t recordingId, int iconIndex) {
        (void)recordingId;
        (void)iconIndex;
    }
    // Encoding or writing a chunk failed; capture ends.
    virtual void encodingFailed(std::uint64_t recordingId) = 0;
    // Capture ended by itself (the server or the input went away).
    virtual void captureEnded(std::uint64_t recordingId) = 0;
    // The disk fell so far behind that the sound waiting for it filled the
    // buffer: capture has ended. Told by the capture thread at once, while
    // the disk may still be stalled; what was captured until then reaches
    // the file as the disk takes it, and the stop waits for that.
    virtual void diskFellBehind(std::uint64_t recordingId) = 0;
    // The server dropped this much sound before we took it; the recording
    // holds silence in its place.
    virtual void soundDropped(std::uint64_t recordingId, std::uint32_t milliseconds) {
        (void)recordingId;
        (void)milliseconds;
    }
    // One source of a call ended by itself; the recording goes on with the other.
    virtual void sourceLost(std::uint64_t recordingId, audio::InputType lost) {
        (void)recordingId;
        (void)lost;
    }
    // The level watch has something to say, after seconds of sound.
    virtual void levelAlerted(std::uint64_t recordingId, LevelAlert alert, double seconds) = 0;
    // The temporary folder's disk holds only this many more minutes of the
    // recording (SpaceAhead decides when that is news).
    virtual void diskRunningLow(std::uint64_t recordingId, int minutes) {
        (void)recordingId;
        (void)minutes;
    }
};

// The file calls a recording makes; replaceable so that tests can stall the
// disk or watch what is made durable when.
struct DiskCalls {
    // As pwrite, or write when offset is -1.
    std::function<long(int fd, const void* data, std::size_t size, long offset)> write;
    // As fdatasync.
    std::function<int(int fd)> sync;
    static DiskCalls system();
};

// As statvfs tells it: what an unprivileged writer may still use.
std::optional<std::uint64_t> freeBytesIn(const std::string& folder);

enum class StartResult {
    Started,
    CaptureFailed,  // "Unable to start recording."
    FileFailed,     // "Unable to create MP3 file."
    EncoderFailed,  // "Unable to start recording."
};

struct StopResult {
    bool ok = true;          // the final write succeeded
    std::string error;       // the write error when it did not
    bool holdsSound = true;  // a sound frame reached the file
};

// Told on the recording's writer thread once a stop's final writes are done.
using StopDone = std::function<void(const StopResult&)>;

// One recording at a time: input switching, capture, the temporary MP3 file
// and the encoder. No widgets.
//
// The capture callback only copies each block into a bounded buffer and picks
// the level icon. A writer thread of the recording's own takes the sound out
// in batches of half a second, cuts it into encoder chunks, encodes
// and appends to the file, and makes the file durable every two seconds of
// sound, and sets the free space against the bit rate at the start and every
// minute of sound; a slow disk stalls that thread, never the capture, and the stop's
// final writes run there too, so that a stalled disk never holds the caller.
// The buffer holds 12 s of the largest preset, freed batch by batch as the
// writer gets through it; when it is full the recording ends (diskFellBehind)
// rather than losing sound in the middle.
class RecordingControl {
public:
    RecordingControl(audio::AudioCapture& capture, RecordingEvents& events);
    ~RecordingControl();

    // Starts a recording: the input selected at its level, capture, the
    // encoder and the temporary file (the caller sets the icon and checks the
    // input).
    // Refused (CaptureFailed) while a recording exists, even one whose capture
    // has ended by itself: stop it first.
    StartResult start(const RecordingOptions& options);
    // Stops capture and finishes the file, with the VBR header frame written
    // back: everything captured until the stop is encoded and written, and the
    // file made durable before it is closed. The file is closed and kept even
    // when the final write fails. The PCM carried (less than one chunk) is
    // dropped.
    // Capture stops before this returns; the writes go on on the writer
    // thread, which tells done once the file is closed. False (done is never
    // told) when there is nothing to stop.
    bool stop(StopDone done);
    // The same, returning once the writes are done. Nothing to stop: ok.
    StopResult stop();
    // Returns once the last stop's writes are done (at once when they are).
    // start() and the destructor wait so too.
    void waitForStop();

    // True from a successful start() until stop().
    bool hasRecording() const;
    // The recording the callback's effects belong to; changes at every start().
    std::uint64_t currentId() const;
    // Full path of the temporary MP3, empty when no recording exists.
    const std::string& recordFileName() const;
    void clearRecordFileName();

    // The encoder of the recording in progress (its settings, chunk and
    // buffer sizes), or null. User-interface thread only.
    const encoder::Mp3Encoder* encoder() const;
    // Bytes captured beyond the last whole chunk: what stop() drops.
    std::size_t carryBytes() const;

    // Opens the encoder of a new recording; replaceable so that tests can
    // make the encoder refuse.
    std::function<std::optional<encoder::Mp3Encoder>(const encoder::Mp3Settings&)> openEncoder;
    // Used by the recordings started from now on.
    DiskCalls disk = DiskCalls::system();
    // As fsync, on the folder of a new recording: its name is made durable
    // by the writer before any sound.
    std::function<int(int fd)> syncFolder = [](int fd) { return ::fsync(fd); };
    // Bytes free to us in the file system of folder; nothing when unknown.
    // Asked on the writer thread.
    std::function<std::optional<std::uint64_t>(const std::string& folder)> freeBytes = &freeBytesIn;
    // Tests and benchmarks whose capture runs faster than real time: the
    // callback waits while two batches wait for the writer, as they would at
    // most in real time, instead of filling the buffer and ending the recording.
    bool waitForRoom = false;

private:
    struct State;

    audio::AudioCapture& capture_;
    RecordingEvents& events_;
    std::unique_ptr<State> state_;
    // A stopped recording whose final writes may still go on.
    std::unique_ptr<State> finishing_;
    std::string recordFileName_;
    std::uint64_t nextId_ = 1;
    // The recording the capture-ended notice belongs to; 0 when none.
    std::atomic<std::uint64_t> activeId_{0};
};

// The first free tmpfile<N>.mp3 in folder (a file or folder of that name counts).
std::string nextTempFileName(const std::string& folder);

}  // namespace vantrel::recording
