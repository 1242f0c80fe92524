#include "recording/TrayMenuState.h"

namespace vantrel::recording {

TrayMenuState MenuStateFor(audio::Activity activity) {
    TrayMenuState state;
    if (activity == audio::Activity::Stopped) return state;
    state.recordEnabled = false;
    state.stopEnabled = true;
    state.configEnabled = false;
    state.pauseEnabled = true;
    state.pauseCaption = activity == audio::Activity::Paused ? "&Resume" : "&Pause";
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
