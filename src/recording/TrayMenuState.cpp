#include "recording/TrayMenuState.h"

#include "audio/AudioCapture.h"

namespace vantrel::recording {

TrayMenuState MenuStateFor(std::uint32_t activity) {
    TrayMenuState state;
    if (activity == audio::ActiveStopped) return state;
    state.recordEnabled = false;
    state.stopEnabled = true;
    state.configEnabled = false;
    state.pauseEnabled = true;
    state.pauseCaption = activity == audio::ActivePaused ? "&Resume" : "&Pause";
    return state;
}

TrayMenuState SavingMenuState() {
    TrayMenuState state;
    state.recordEnabled = false;
    state.configEnabled = false;
    state.helpEnabled = false;
    state.exitEnabled = false;
    return state;
}

}  // namespace vantrel::recording
