#pragma once

#include <string>

#include "audio/AudioCapture.h"
#include "recording/LevelMeter.h"
#include "recording/LevelWatch.h"

namespace vantrel::recording {

// The settings a recording starts with, from the settings file to the
// pipeline: what the settings window edits, applied or not, and what only the
// file sets. A new setting is a field here, its key in the file mapping and
// its control.
struct RecordingSetup {
    std::string inputId;    // the input's identity; empty: no input chosen
    std::string inputName;  // as listed; names it while it is missing
    int inputPlace = -1;    // its place in the list, for a file that names no identity
    int quality = 12;       // PresetFirst..PresetLast, stored as Quality
    int level = 10;         // LevelMin..LevelMax, stored as Volume
    bool stereo = true;
    bool vbr = false;
    LevelWatchLimits watch;                 // stored in minutes; only ever written by hand
    TrayMeter trayMeter = TrayMeter::Live;  // only ever written by hand
    // How the call input lays out its two sources; no control sets it.
    audio::CallLayout callLayout = audio::CallLayout::Mixed;
};

}  // namespace vantrel::recording
