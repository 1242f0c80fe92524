#pragma once

#include <optional>
#include <string>

#include "recording/RecorderState.h"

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

// The menu in a state of the recorder. While Saving every item is off, since
// hosts that draw their own copy of the menu open it whatever we say.
TrayMenuState menuStateFor(RecorderState recorder);

}  // namespace vantrel::recording
