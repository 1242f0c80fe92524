#pragma once

#include <string>

#include "recording/LevelMeter.h"

namespace vantrel::settings {

// The settings file's values, with the built-in defaults.
struct RecorderSettings {
    int channel = -1;
    std::string channelName;  // the input's identity; found before channel
    // The input's name as listed, to name it while it is missing.
    std::string channelTitle;
    int quality = 12;
    int volume = 10;
    bool stereo = true;
    bool vbr = false;
    bool hideWiz1 = false;
    std::string lastDir;
    // Minutes of silence before a notice, and before the recording stops by
    // itself (0: never). Only ever written by hand.
    int silenceNoticeMinutes = 10;
    int silenceStopMinutes = 0;
    // TrayMeter: live, calm or off; anything else is live. Only ever written by hand.
    recording::TrayMeter trayMeter = recording::TrayMeter::Live;
};

// The settings file: in the application folder, or where files::Folders.h says.
std::string settingsFilePath();

// Reads section Recorder; a missing or unreadable file, or a missing key,
// gives the defaults. exists is set to whether the file was read.
RecorderSettings readSettings(const std::string& path, bool* exists = nullptr);

// Writes Channel, ChannelName, ChannelTitle, Quality, Volume, Stereo, VBR and HideWiz1 (not
// LastDir), keeping every other line of the file, and whatever follows a NUL byte, which is not
// read. The file is replaced atomically; on failure it is left as it was and error holds "Unable to
// write to <path>". A read-only file is a failure.
bool writeSettings(const std::string& path, const RecorderSettings& settings, std::string* error);
// Writes LastDir alone, in the same way; a folder whose name holds a line
// break is written as empty. A read-only file is left alone without a
// failure: the folder is then remembered only while the program runs.
bool writeLastDir(const std::string& path, const std::string& lastDir, std::string* error);

}  // namespace vantrel::settings
