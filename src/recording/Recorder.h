#pragma once

#include <QObject>
#include <QString>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "audio/AudioCapture.h"
#include "files/AppFolder.h"
#include "recording/InputChoice.h"
#include "recording/LevelProbe.h"
#include "recording/LevelWatch.h"
#include "recording/RecorderState.h"
#include "recording/RecordingControl.h"
#include "recording/RecordingSetup.h"

namespace vantrel::recording {

// A notice's link that opens the settings window (once the recorder is idle).
inline const QString SettingsLink = QStringLiteral("vantrel:settings");

// The recorder: the capture device, the recording in progress and the
// recordings waiting to be saved, with one explicit state. The tray, the
// control window and the settings window observe it and call it; none of
// them touches the capture device.
//
// Effects of the capture thread arrive here queued and are dropped when the
// recording they belong to is no longer the current one.
class Recorder : public QObject, private RecordingEvents {
    Q_OBJECT
public:
    explicit Recorder(audio::AudioCapture& capture, QObject* parent = nullptr);
    ~Recorder() override;

    // Opens the capture device, Idle from Closed; false when it cannot be opened.
    bool open();
    // Releases the device, Closed; a recording in progress ends without being offered.
    void close();
    // Lends the device to the level optimizer, closed, and the state is Lent:
    // commands are refused until the probe is handed back. Null unless idle.
    std::unique_ptr<LevelProbe> lendDevice();
    // Takes the device back from the probe and opens it again, Idle; false
    // and Closed when that fails.
    bool takeDeviceBack(std::unique_ptr<LevelProbe> probe);

    RecorderState state() const { return state_; }
    // The tray's icon for now: a level meter, idle or saving.
    int iconIndex() const { return iconIndex_; }
    // A window's large meter: the tray's icon, but live whatever the tray's
    // meter is, once wantLiveMeter was called.
    int meterIndex() const { return meterIndex_; }
    // Called when a window shows the meter; the recordings started from now
    // on feed it live (it costs only us, the tray host repaints nothing).
    void wantLiveMeter() { liveMeterWanted_ = true; }
    // Whether a recording exists, even one whose capture ended by itself.
    bool recordingInProgress() const;

    const RecordingSetup& setup() const { return setup_; }
    void setSetup(const RecordingSetup& setup) { setup_ = setup; }

    // The inputs as listed now; read afresh from the server when no
    // recording runs.
    std::vector<InputChoice> inputs();
    // The inputs as listed by the last reading, with their kinds.
    std::vector<audio::Input> listedInputs() const { return capture_.inputs(); }
    // While the input with identity forId is missing, a recording chosen
    // with it records the input id (named name) instead, as the user was
    // told; over once forId is back at a start.
    void setStandIn(const std::string& forId, const std::string& id, const std::string& name);

    // Starts a recording with the setup in force, or stops the one in
    // progress and offers it: the tray's click.
    void toggle();
    void start();
    // Saving at once; the recording is offered (or said to hold no sound)
    // once its last writes are done, which a stalled disk may hold.
    void stop();
    // From stop() until its last writes are done and what they came to is told.
    bool stopping() const { return stopping_; }
    // Pauses a running recording, resumes a paused one.
    void togglePause();

    // Recordings left behind by a run that was killed are offered like a
    // finished one; those that hold no sound are removed and counted. The
    // folders must be this instance's own (files::claimTempFolder): once the
    // recordings are dealt with, what stood in them now is removed.
    void offerLeftovers(const std::vector<std::string>& tempFolders);
    void offerLeftovers(const std::string& tempFolder) {
        offerLeftovers(std::vector<std::string>{tempFolder});
    }

    // The recording being offered while Saving.
    QString offeredFile() const;
    // The save window is done with the offered recording: the next one is
    // offered, or the recorder is idle again.
    void saveFinished();

    // The pipeline, for tests and benchmarks that set its seams.
    RecordingControl& pipeline() { return *pipeline_; }

signals:
    void stateChanged(vantrel::recording::RecorderState state);
    void iconChanged(int index);
    void meterChanged(int index);
    // A recording waits in path for the save window; the state is Saving.
    void offerRecording(const QString& path);
    // A notice for the user; link is what a click on it opens, or empty.
    void notice(const QString& text, const QString& link);
    // Something failed that the user must confirm.
    void failed(const QString& text);

private:
    void levelIconChanged(std::uint64_t recordingId, int iconIndex) override;
    void windowLevelChanged(std::uint64_t recordingId, int iconIndex) override;
    void encodingFailed(std::uint64_t recordingId) override;
    void captureEnded(std::uint64_t recordingId) override;
    void diskFellBehind(std::uint64_t recordingId) override;
    void soundDropped(std::uint64_t recordingId, std::uint32_t milliseconds) override;
    void sourceLost(std::uint64_t recordingId, audio::InputType lost) override;
    void levelAlerted(std::uint64_t recordingId, LevelAlert alert, double seconds) override;
    void diskRunningLow(std::uint64_t recordingId, int minutes) override;
    // Runs fn on this object's thread if recordingId is still the current
    // recording then.
    template <class Fn>
    void whenCurrent(std::uint64_t recordingId, Fn fn);
    void endWithNotice(std::uint64_t recordingId, const QString& text);
    // The notice and the stop, only while the recording is the current one.
    void endIfCurrent(std::uint64_t recordingId, const QString& text);
    // The stop's last writes are done: the recording is offered.
    void stopFinished(const QString& path, const StopResult& stopped);
    bool current(std::uint64_t recordingId) const;

    // The tray's icon and the meter's.
    void setIcon(int index);
    void setTrayIcon(int index);
    void setMeter(int index);
    // The saving icon and state; nothing starts from here.
    void enterSaving();
    void setState(RecorderState state);
    void releaseDevice();
    // Sets the state from the capture's activity (or Saving) and tells.
    // Enters Saving with the first recording waiting; tell: say so (the
    // stop says it itself, after its error).
    void offerNext(bool tell);
    // Removes what the leftovers' folders held once the leftovers are dealt with.
    void finishOffers();

    audio::AudioCapture& capture_;
    std::unique_ptr<RecordingControl> pipeline_;
    RecordingSetup setup_;
    struct StandIn {
        std::string forId;
        std::string id;
        std::string name;
    } standIn_;
    // What the running recording was started with.
    RecordingSetup running_;
    RecorderState state_ = RecorderState::Closed;
    int iconIndex_;
    int meterIndex_;
    bool liveMeterWanted_ = false;
    // Recordings waiting for the save window; the first is being offered.
    struct Offer {
        QString path;
        bool leftover;
    };
    std::deque<Offer> offers_;
    // What the leftovers' folders held when they were offered.
    std::vector<files::FolderEntries> leftoverFolders_;
    // The recording whose stop has begun; its effects are dropped.
    std::uint64_t stopBegun_ = 0;
    bool stopping_ = false;
};

}  // namespace vantrel::recording
