#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "audio/AudioCapture.h"

namespace vantrel::recording {

// How the tray menu's items look in one state of the recorder.
struct TrayMenuState {
    // Shown on StatusNotifierItem hosts only, where a click may open the menu.
    bool recordEnabled = true;
    bool pauseEnabled = false;
    // Empty: the pause item keeps the caption it had ("&Resume" after a
    // recording that was paused and then stopped).
    std::optional<std::string> pauseCaption;
    bool stopEnabled = false;
    bool configEnabled = true;
    bool helpEnabled = true;
    bool exitEnabled = true;
};

// Idle, Recording or Paused, from the capture's activity state.
TrayMenuState MenuStateFor(audio::Activity activity);

// While the save dialog is open: every item off, since hosts that draw their
// own copy of the menu open it whatever we say.
TrayMenuState SavingMenuState();

}  // namespace vantrel::recording
