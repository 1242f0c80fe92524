#pragma once

#include <string>

#include "recording/RecordingSetup.h"

namespace vantrel::settings {

// The settings file's values, with the built-in defaults: the recorder's
// setup (Channel, ChannelName, ChannelTitle, Quality, Volume, Stereo, VBR,
// SilenceNotice, SilenceStop, TrayMeter, CallLayout) and what the program
// keeps besides.
struct RecorderSettings : recording::RecordingSetup {
    bool hideWizardWelcome = false;  // HideWiz1
    std::string lastDir;
    // A key that starts and stops recording from any window, as Qt writes
    // it ("Ctrl+Alt+R"); empty: none. Only ever written by hand.
    std::string shortcut;
};

// The settings file: in the application folder, or where files::Folders.h says.
std::string settingsFilePath();

// Reads section Recorder; a missing or unreadable file, or a missing key,
// gives the defaults. exists is set to whether the file was read.
RecorderSettings readSettings(const std::string& path, bool* exists = nullptr);

// Writes Channel, ChannelName, ChannelTitle, Quality, Volume, Stereo, VBR, HideWiz1 and
// CallLayout (that one only when it is not the default or the file has it; not LastDir nor
// what is only ever written by hand), keeping every other line of the file, and
// whatever follows a NUL byte, which is not read. The file is replaced atomically; on failure it is
// left as it was and error holds "Unable to write to <path>". A read-only file is a failure.
bool writeSettings(const std::string& path, const RecorderSettings& settings, std::string* error);
// Writes LastDir alone, in the same way; a folder whose name holds a line
// break is written as empty. A read-only file is left alone without a
// failure: the folder is then remembered only while the program runs.
bool writeLastDir(const std::string& path, const std::string& lastDir, std::string* error);

}  // namespace vantrel::settings
