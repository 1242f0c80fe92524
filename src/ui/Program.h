#pragma once

#include <memory>

#include "audio/AudioCapture.h"
#include "recording/Recorder.h"
#include "recording/RecordingTimer.h"
#include "settings/SettingsStore.h"
#include "ui/GlobalShortcut.h"
#include "ui/SleepInhibitor.h"
#include "ui/TrayController.h"

namespace vantrel::ui {

// The recorder and its faces, started as the program starts them.
class Program {
public:
    // Opens the device, reads the settings and shows the tray icon; null once
    // the failure was shown when the device cannot be opened.
    static std::unique_ptr<Program> start(audio::AudioCapture& capture);

    recording::Recorder& recorder() { return recorder_; }
    settings::SettingsStore& settings() { return *settings_; }
    TrayController& controller() { return *controller_; }
    // Starts and stops as the tray's click would from another process.
    recording::RecordingTimer& timer() { return *timer_; }

    // Claims a temporary folder for this instance (files::claimTempFolder),
    // and once the event loop runs says why it is not the usual one and
    // offers the recordings killed runs left in the folders now ours.
    void offerLeftoversLater();

private:
    // The Shortcut setting's key, driving the tray's click.
    void startShortcut();

    explicit Program(audio::AudioCapture& capture) : recorder_(capture) {}
    // Tells what it sets in the tray's hint.
    void makeTimer();

    recording::Recorder recorder_;
    std::unique_ptr<settings::SettingsStore> settings_;
    std::unique_ptr<TrayController> controller_;
    std::unique_ptr<recording::RecordingTimer> timer_;
    // Goes before the recorder: the program's end releases it.
    std::unique_ptr<SleepInhibitor> sleepInhibitor_;
    // Goes before the controller it drives.
    std::unique_ptr<GlobalShortcut> shortcut_;
};

}  // namespace vantrel::ui
