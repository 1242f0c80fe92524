/*
 * Turns the stored settings into the setup the recorder starts with, and carries later changes
 * back to the file. The constructor reads the file into stored_; startRecorder matches that copy
 * against the listed inputs through startupSetup. apply replaces the copy only after a successful
 * write, while the save folder goes its own way through rememberSaveDir.
 */
#include "settings/SettingsStore.h"

#include "audio/DefaultInput.h"
#include "recording/Recorder.h"

namespace vantrel::settings {

StartupSetup startupSetup(const settings::RecorderSettings& stored,
                          const std::vector<audio::Input>& listed) {
    StartupSetup result{stored, {}, {}, {}};
    recording::RecordingSetup& setup = result.setup;
    const audio::StartupInput start =
        audio::startupInput(listed, stored.inputPlace, stored.inputId);
    if (!start.missing) {
        setup.inputId = audio::inputIdAt(listed, start.index);
        // An index below zero means no input to take, so listed must not be indexed and the name
        // stays empty.
        setup.inputName = start.index >= 0 ? listed[std::size_t(start.index)].name : std::string();
        setup.inputPlace = start.index;
        return result;
    }
    // Recorded again once it is back, and Apply keeps it.
    setup.inputName = stored.inputName.empty() ? stored.inputId : stored.inputName;
    // -1 marks the input as not listed; apply looks for it to keep the file's place.
    setup.inputPlace = -1;
    result.notice =
        QStringLiteral("The input %1 is missing.\r").arg(QString::fromStdString(setup.inputName));
    if (start.index < 0) {
        result.notice += QStringLiteral("Nothing can be recorded until it is back.");
        return result;
    }
    const audio::Input& standIn = listed[std::size_t(start.index)];
    result.standInId = standIn.id;
    result.standInName = standIn.name;
    result.notice += QStringLiteral("Until it is back, %1 is recorded instead.")
                         .arg(QString::fromStdString(standIn.name));
    return result;
}

SettingsStore::SettingsStore(const std::string& path)
    : SettingsStore(std::function<std::string()>([path] { return path; })) {}

// Members are initialised in the header's order: path_ has to be set before stored_ calls it, and
// stored_ before its lastDir is read.
SettingsStore::SettingsStore(std::function<std::string()> path)
    : path_(std::move(path)),
      stored_(settings::readSettings(path_())),
      lastSaveDir_(QString::fromStdString(stored_.lastDir)) {}

QString SettingsStore::startRecorder(recording::Recorder& recorder) const {
    // As the device listed them when it was opened, a moment ago.
    const StartupSetup start = startupSetup(stored_, recorder.listedInputs());
    if (!start.standInId.empty())
        recorder.setStandIn(start.setup.inputId, start.standInId, start.standInName);
    recorder.setSetup(start.setup);
    return start.notice;
}

bool SettingsStore::apply(const recording::RecordingSetup& setup, QString* error) {
    settings::RecorderSettings written = stored_;
    // Assigning through the base replaces the recorder's part alone; shortcut and welcome flag
    // stay as in stored_.
    static_cast<recording::RecordingSetup&>(written) = setup;
    // With place 2 in the file and that input still missing, setup brings -1 and 2 is written
    // again.
    if (setup.inputPlace < 0 && !setup.inputId.empty() && setup.inputId == stored_.inputId)
        written.inputPlace = stored_.inputPlace;
    const std::string path = path_();
    if (!settings::writeSettings(path, written, nullptr)) {
        if (error) *error = unableToWrite(path);
        return false;
    }
    stored_ = written;
    return true;
}

bool SettingsStore::rememberSaveDir(const QString& dir, QString* error) {
    // Set before the write, so the folder holds for this run even when the file cannot be written.
    lastSaveDir_ = dir;
    const std::string path = path_();
    bool written = false;
    try {
        written = settings::writeLastDir(path, dir.toStdString(), nullptr);
    } catch (...) {
    }
    if (!written && error) *error = unableToWrite(path);
    return written;
}

QString SettingsStore::unableToWrite(const std::string& path) {
    return QStringLiteral("Unable to write to %1").arg(QString::fromStdString(path));
}

}  // namespace vantrel::settings
