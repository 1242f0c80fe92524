#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "audio/AudioCapture.h"
#include "encoder/TLameCoder.h"

namespace vantrel::recording {

// What a recording reads from the settings in force when it starts.
struct RecordingOptions {
    int inputIndex = -1;
    int level = 10;   // 1..100
    int preset = 12;  // 0..19
    bool stereo = true;
    bool vbr = false;
    std::string tempFolder;  // where tmpfile<N>.mp3 is created
};

// Effects of the capture callback that belong on the user-interface thread.
// Called on the capture thread; implementations post them over and drop them
// there when the recording they name is no longer the current one.
class RecordingEvents {
public:
    virtual ~RecordingEvents() = default;
    virtual void LevelIconChanged(std::uint64_t recordingId, int iconIndex) = 0;
    // Encoding or writing a chunk failed; capture ends.
    virtual void EncodingFailed(std::uint64_t recordingId) = 0;
    // Capture ended by itself (the server or the input went away).
    virtual void CaptureEnded(std::uint64_t recordingId) = 0;
};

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

// One recording at a time: input switching, capture, the temporary MP3 file,
// the encoder, and the callback that cuts blocks into chunks. No widgets.
class RecordingControl {
public:
    RecordingControl(audio::AudioCapture& capture, RecordingEvents& events);
    ~RecordingControl();

    // StartRecording steps 2 to 11 (the caller sets the icon and checks the input).
    // Refused (CaptureFailed) while a recording exists, even one whose capture
    // has ended by itself: Stop it first.
    StartResult Start(const RecordingOptions& options);
    // StopRecording steps 1 to 3, with the VBR header frame written back.
    // The file is closed and kept even when the final write fails. The PCM
    // carried (less than one chunk) is dropped. Nothing to stop: ok.
    StopResult Stop();

    // True from a successful Start until Stop.
    bool HasRecording() const;
    // The recording the callback's effects belong to; changes at every Start.
    std::uint64_t CurrentId() const;
    // Full path of the temporary MP3, empty when no recording exists.
    const std::string& RecordFileName() const;
    void ClearRecordFileName();

    // Tests and benchmarks: the callback as the capture library calls it;
    // user is the recording's state that Start handed to RecordStart.
    static bool EncodeRecordProc(const void* buffer, std::uint32_t length, void* user);

    // The encoder of the recording in progress (its settings, Samples and
    // BufferSize), or null. User-interface thread only.
    const encoder::TLameCoder* Encoder() const;
    // Bytes carried to the next block (less than one chunk). Only meaningful
    // while no callback runs (paused, or the capture stopped).
    std::size_t CarryBytes() const;

    // Opens the encoder stream of a new recording; replaceable so that tests
    // can make the encoder refuse. Must leave no stream open when it fails.
    std::function<encoder::BE_ERR(encoder::TLameCoder&)> PrepareEncoder;

private:
    struct State;

    audio::AudioCapture& capture_;
    RecordingEvents& events_;
    std::unique_ptr<State> state_;
    std::string recordFileName_;
    std::uint64_t nextId_ = 1;
    // The recording the capture-ended notice belongs to; 0 when none.
    std::atomic<std::uint64_t> activeId_{0};
};

// The first free tmpfile<N>.mp3 in folder (a file or folder of that name counts).
std::string NextTempFileName(const std::string& folder);

}  // namespace vantrel::recording
