#include "recording/Recorder.h"

#include <unistd.h>

#include "audio/DefaultInput.h"
#include "files/AppFolder.h"
#include "files/LeftoverRecordings.h"
#include "recording/Commands.h"
#include "recording/LevelIcon.h"
#include "recording/Mp3Tail.h"
#include "recording/SpaceAhead.h"

namespace vantrel::recording {

Recorder::Recorder(audio::AudioCapture& capture, QObject* parent)
    : QObject(parent),
      capture_(capture),
      pipeline_(std::make_unique<RecordingControl>(capture, static_cast<RecordingEvents&>(*this))),
      iconIndex_(IconIdle),
      meterIndex_(IconIdle) {}

Recorder::~Recorder() {
    // Nobody is told: those listening may be gone already.
    const QSignalBlocker quiet(this);
    close();
    // No callback of the pipeline may arrive once this object is gone.
    pipeline_.reset();
}

bool Recorder::open() {
    if (capture_.open()) {
        if (state_ == RecorderState::Closed || state_ == RecorderState::Lent)
            setState(RecorderState::Idle);
        return true;
    }
    capture_.close();
    return false;
}

void Recorder::close() {
    if (state_ == RecorderState::Closed) return;
    // While lent the probe has the device, and closes it itself.
    if (state_ != RecorderState::Lent) releaseDevice();
    setState(RecorderState::Closed);
}

void Recorder::releaseDevice() {
    try {
        capture_.close();
    } catch (...) {
        // Closing goes on whatever the capture library says.
    }
}

std::unique_ptr<LevelProbe> Recorder::lendDevice() {
    if (state_ != RecorderState::Idle) return nullptr;
    releaseDevice();
    setState(RecorderState::Lent);
    return std::make_unique<LevelProbe>(capture_);
}

bool Recorder::takeDeviceBack(std::unique_ptr<LevelProbe> probe) {
    // The probe closes the device as it goes.
    probe.reset();
    if (open()) return true;
    setState(RecorderState::Closed);
    return false;
}

bool Recorder::recordingInProgress() const {
    // A recording whose capture ended by itself is still one until it is stopped.
    return state_ == RecorderState::Recording || state_ == RecorderState::Paused ||
           pipeline_->hasRecording();
}

std::vector<InputChoice> Recorder::inputs() {
    // Inputs that came or went since the list was last read.
    if (!recordingInProgress() && state_ != RecorderState::Lent) capture_.open();
    return inputChoices(capture_.inputs());
}

void Recorder::setStandIn(const std::string& forId, const std::string& id,
                          const std::string& name) {
    standIn_ = {forId, id, name};
}

void Recorder::toggle() {
    if (effectOf(Command::RecordOrStop, state_) == Effect::None) return;
    if (recordingInProgress()) {
        stop();
    } else if (setup_.inputId.empty()) {
        emit failed(QStringLiteral("Recording Channel not specified."));
    } else {
        start();
    }
}

void Recorder::start() {
    if (effectOf(Command::Record, state_) != Effect::Start || pipeline_->hasRecording()) return;
    setIcon(0);
    // A server that went away (restarted, updated) is connected afresh, and
    // the chosen input is looked up there by its identity.
    const std::vector<audio::Input> listed =
        capture_.open() ? capture_.inputs() : std::vector<audio::Input>{};
    int input = audio::findInputById(listed, setup_.inputId);
    std::string inputName = setup_.inputName;
    if (!setup_.inputId.empty() && setup_.inputId == standIn_.forId) {
        if (input >= 0) {
            standIn_ = {};  // back: from now on it is recorded, or refused when gone
        } else {
            input = audio::findInputById(listed, standIn_.id);
            inputName = standIn_.name;
        }
    }
    const auto refuse = [this](const QString& text) {
        setIcon(IconIdle);
        emit failed(text);
    };
    if (input < 0) return refuse(QStringLiteral("Unable to start recording."));

    const RecordingOptions options{setup_, input, files::tempFolder(), liveMeterWanted_};
    // Made again, as private, if it was removed while we ran.
    if (!files::remakeTempFolder(options.tempFolder))
        return refuse(QStringLiteral("Unable to create MP3 file."));
    switch (pipeline_->start(options)) {
        case StartResult::Started:
            running_ = setup_;
            running_.inputName = inputName;
            setState(RecorderState::Recording);
            return;
        case StartResult::FileFailed:
            return refuse(QStringLiteral("Unable to create MP3 file."));
        case StartResult::CaptureFailed:
        case StartResult::EncoderFailed:
            return refuse(QStringLiteral("Unable to start recording."));
    }
}

void Recorder::stop() {
    if (!pipeline_->hasRecording()) return;
    stopBegun_ = pipeline_->currentId();
    stopping_ = true;
    const QString path = QString::fromStdString(pipeline_->recordFileName());
    // The last writes go on off this thread (a stalled disk holds them as
    // long as it stalls); what they come to arrives queued.
    pipeline_->stop([this, path](const StopResult& stopped) {
        QMetaObject::invokeMethod(
            this, [this, path, stopped] { stopFinished(path, stopped); }, Qt::QueuedConnection);
    });
    // The file is the save window's from here on: a recording started later
    // has a name of its own.
    pipeline_->clearRecordFileName();
    // Saving from now on, so that nothing starts meanwhile.
    enterSaving();
}

void Recorder::stopFinished(const QString& path, const StopResult& stopped) {
    pipeline_->waitForStop();  // its thread has told us and ends
    stopping_ = false;
    if (!stopped.holdsSound) {
        // Nothing a player could play: said so, not offered as an MP3.
        ::unlink(path.toStdString().c_str());
        setIcon(IconIdle);
        setState(RecorderState::Idle);
        emit notice(QStringLiteral("The recording holds no sound, so there is nothing to save."),
                    QString());
        return;
    }
    offers_.push_front({path, false});
    // The file is closed and kept: it is offered all the same.
    if (!stopped.ok) emit failed(QString::fromStdString(stopped.error));
    emit offerRecording(path);
}

void Recorder::togglePause() {
    switch (effectOf(Command::Pause, state_)) {
        case Effect::Pause:
            if (capture_.pause()) setState(RecorderState::Paused);
            return;
        case Effect::Resume:
            if (capture_.resume()) setState(RecorderState::Recording);
            return;
        default:
            return;
    }
}

void Recorder::offerLeftovers(const std::vector<std::string>& tempFolders) {
    // A recording left by a run that was killed or crashed would be lost when
    // the folder is emptied: offer each one for saving first, cut back to its
    // last whole frame. One without sound is said so, not offered.
    int silent = 0;
    for (const std::string& folder : tempFolders) {
        leftoverFolders_.push_back(files::listEntries(folder));
        for (const std::string& path : files::findLeftoverRecordings(folder)) {
            if (holdsSound(path, /*cutShort*/ true))
                offers_.push_back({QString::fromStdString(path), true});
            else
                ++silent;
        }
    }
    if (silent == 1)
        emit notice(
            QStringLiteral("A recording from an earlier run held no sound and was removed."),
            QString());
    else if (silent > 1)
        emit notice(
            QStringLiteral("%1 recordings from an earlier run held no sound and were removed.")
                .arg(silent),
            QString());
    // The folders are emptied once every recording in them has been saved or let go.
    if (offers_.empty()) return finishOffers();
    if (state_ == RecorderState::Idle) offerNext(true);
}

QString Recorder::offeredFile() const { return offers_.empty() ? QString() : offers_.front().path; }

void Recorder::saveFinished() {
    if (state_ != RecorderState::Saving || offers_.empty()) return;
    offers_.pop_front();
    if (!offers_.empty()) return offerNext(true);
    finishOffers();
    setIcon(IconIdle);
    setState(RecorderState::Idle);
}

void Recorder::finishOffers() {
    if (!offers_.empty()) return;
    // Only what stood there at the start: a recording begun since, by this
    // instance or another, is not the leftovers'.
    for (const files::FolderEntries& listed : leftoverFolders_) files::removeEntries(listed);
    leftoverFolders_.clear();
}

void Recorder::enterSaving() {
    setIcon(IconSaving);
    setState(RecorderState::Saving);
}

void Recorder::setState(RecorderState state) {
    if (state == state_) return;
    state_ = state;
    emit stateChanged(state);
}

void Recorder::offerNext(bool tell) {
    enterSaving();
    if (!tell) return;
    const Offer& offer = offers_.front();
    if (offer.leftover)
        emit notice(
            QStringLiteral(
                "A recording from an earlier run was recovered.\rSave it now or it is lost."),
            QString());
    emit offerRecording(offer.path);
}

void Recorder::setIcon(int index) {
    setTrayIcon(index);
    setMeter(index);
}

void Recorder::setTrayIcon(int index) {
    if (index == iconIndex_) return;
    iconIndex_ = index;
    emit iconChanged(index);
}

void Recorder::setMeter(int index) {
    if (index == meterIndex_) return;
    meterIndex_ = index;
    emit meterChanged(index);
}

bool Recorder::current(std::uint64_t recordingId) const {
    return pipeline_->hasRecording() && recordingId == pipeline_->currentId() &&
           recordingId != stopBegun_;
}

template <class Fn>
void Recorder::whenCurrent(std::uint64_t recordingId, Fn fn) {
    QMetaObject::invokeMethod(
        this,
        [this, recordingId, fn = std::move(fn)] {
            if (current(recordingId)) fn();
        },
        Qt::QueuedConnection);
}

void Recorder::levelIconChanged(std::uint64_t recordingId, int iconIndex) {
    whenCurrent(recordingId, [this, iconIndex] {
        // A live tray meter is the window's live meter too.
        if (running_.trayMeter == TrayMeter::Live) return setIcon(iconIndex);
        setTrayIcon(iconIndex);
    });
}

void Recorder::windowLevelChanged(std::uint64_t recordingId, int iconIndex) {
    whenCurrent(recordingId, [this, iconIndex] { setMeter(iconIndex); });
}

void Recorder::endWithNotice(std::uint64_t recordingId, const QString& text) {
    QMetaObject::invokeMethod(
        this,
        [this, recordingId, text] {
            emit notice(text, QString());
            if (current(recordingId)) stop();
        },
        Qt::QueuedConnection);
}

void Recorder::encodingFailed(std::uint64_t recordingId) {
    endWithNotice(
        recordingId,
        QStringLiteral("Failed to encode to disk MP3 file. Please check your disk space."));
}

void Recorder::diskFellBehind(std::uint64_t recordingId) {
    endIfCurrent(recordingId, QStringLiteral("Recording stopped: the disk could not keep up. "
                                             "What was recorded until then is kept."));
}

void Recorder::captureEnded(std::uint64_t recordingId) {
    endIfCurrent(recordingId, QStringLiteral("Recording stopped: the sound input went away."));
}

void Recorder::endIfCurrent(std::uint64_t recordingId, const QString& text) {
    whenCurrent(recordingId, [this, text] {
        emit notice(text, QString());
        stop();
    });
}

void Recorder::soundDropped(std::uint64_t recordingId, std::uint32_t milliseconds) {
    whenCurrent(recordingId, [this, milliseconds] {
        emit notice(QStringLiteral("The sound server dropped %1 s\rof the recording: silence is "
                                   "in\rits place.")
                        .arg(milliseconds / 1000.0, 0, 'f', 1),
                    QString());
    });
}

void Recorder::diskRunningLow(std::uint64_t recordingId, int minutes) {
    whenCurrent(recordingId, [this, minutes] {
        emit notice(QString::fromStdString(spaceAheadText(minutes)), QString());
    });
}

void Recorder::sourceLost(std::uint64_t recordingId, audio::InputType lost) {
    whenCurrent(recordingId, [this, lost] {
        emit notice(lost == audio::InputType::Microphone
                        ? QStringLiteral("The microphone went away.\rThe call goes on with what "
                                         "is playing.")
                        : QStringLiteral("What is playing can no longer be recorded.\rThe call "
                                         "goes on with the microphone."),
                    QString());
    });
}

void Recorder::levelAlerted(std::uint64_t recordingId, LevelAlert alert, double seconds) {
    whenCurrent(recordingId, [this, alert, seconds] {
        const QString text = QString::fromStdString(
            LevelAlertText(alert, running_.inputName, seconds, running_.watch));
        // The wrong input is mended in the settings, once this recording is saved.
        const bool wrongInput = alert == LevelAlert::NothingComingIn;
        emit notice(text, wrongInput ? SettingsLink : QString());
        if (alert == LevelAlert::SilenceStop) stop();
    });
}

}  // namespace vantrel::recording
