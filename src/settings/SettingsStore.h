#pragma once

#include <QString>
#include <functional>
#include <string>
#include <vector>

#include "audio/AudioCapture.h"
#include "recording/RecordingSetup.h"
#include "settings/Settings.h"

namespace vantrel::recording {
class Recorder;
}

namespace vantrel::settings {

// The recorder's setup at start-up, from the settings file and the inputs
// listed as the device opened: the input by its identity, else by its place
// in a file that names none, else the default one. A remembered input that is
// not there stays the choice, named as the file names it; another records in
// its place until it is back.
struct StartupSetup {
    recording::RecordingSetup setup;
    // What records while the remembered input is missing; empty id: none.
    std::string standInId;
    std::string standInName;
    // What the user is told at start-up; empty when nothing is missing.
    QString notice;
};
StartupSetup startupSetup(const settings::RecorderSettings& stored,
                          const std::vector<audio::Input>& listed);

// The settings file and what it holds for the program: read once at start,
// written on Apply and when the save window closes. The windows edit the
// recorder's setup and hand it here; none of them reads or writes the file.
class SettingsStore {
public:
    // Reads the file at path; a missing or unreadable one gives the defaults.
    explicit SettingsStore(const std::string& path);
    // The same, asking path for the file's place at every read and write:
    // settings::settingsFilePath makes the user's folder afresh if it went away.
    explicit SettingsStore(std::function<std::string()> path);

    // Puts the setup read at start into the recorder, the start-up input
    // rule applied to the inputs it listed; returns what the user is told
    // about a missing input (empty: nothing).
    QString startRecorder(recording::Recorder& recorder) const;

    // Writes the setup as applied, with the welcome flag; false (error says
    // "Unable to write to <path>") leaves the file as it was. An input
    // listed as missing (no place) keeps the place the file gave it.
    bool apply(const recording::RecordingSetup& setup, QString* error);

    // Whether the level optimizer skips its welcome page; written on Apply.
    bool hidesWizardWelcome() const { return stored_.hideWizardWelcome; }
    void setHideWizardWelcome(bool hide) { stored_.hideWizardWelcome = hide; }

    // The key that starts and stops recording from any window; empty: none.
    QString shortcut() const { return QString::fromStdString(stored_.shortcut); }

    // The folder the save window opens in.
    const QString& lastSaveDir() const { return lastSaveDir_; }
    // The save window closed: remembers dir and writes it; false when the
    // file could not be written (error as for apply).
    bool rememberSaveDir(const QString& dir, QString* error);

private:
    static QString unableToWrite(const std::string& path);

    std::function<std::string()> path_;
    // The file as last read or written, with the welcome flag as it is now.
    settings::RecorderSettings stored_;
    QString lastSaveDir_;
};

}  // namespace vantrel::settings
