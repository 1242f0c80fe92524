#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace vantrel::recording {

// How the tray menu's items look for one capture activity state.
struct TrayMenuState {
    bool pauseEnabled = false;
    // Empty: the pause item keeps the caption it had ("&Resume" after a
    // recording that was paused and then stopped).
    std::optional<std::string> pauseCaption;
    bool stopEnabled = false;
    bool configEnabled = true;
};

TrayMenuState MenuStateFor(std::uint32_t activity);

}  // namespace vantrel::recording
