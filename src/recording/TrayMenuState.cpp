/*
 * Maps the recorder's state to the menu's items by changing only what differs from the defaults of
 * TrayMenuState, which are the idle menu.
 */
#include "recording/TrayMenuState.h"

namespace vantrel::recording {

TrayMenuState menuStateFor(RecorderState recorder) {
    TrayMenuState state;
    switch (recorder) {
        case RecorderState::Idle:
            break;
        case RecorderState::Recording:
        case RecorderState::Paused:
            state.recordEnabled = false;
            state.stopEnabled = true;
            state.configEnabled = false;
            state.pauseEnabled = true;
            state.pauseCaption = recorder == RecorderState::Paused ? "&Resume" : "&Pause";
            break;
        // Pause and stop are off by default, so only the other four need switching off.
        case RecorderState::Saving:
            state.recordEnabled = false;
            state.configEnabled = false;
            state.helpEnabled = false;
            state.exitEnabled = false;
            break;
    }
    return state;
}

}  // namespace vantrel::recording
