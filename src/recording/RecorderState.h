#pragma once

namespace vantrel::recording {

// The recorder as its faces (tray, control window) show it, and as the
// command table reads it.
enum class RecorderState {
    Idle,
    Recording,
    Paused,
    Saving,  // stopped; the save dialog is open
    Lent,    // the level optimizer holds the input; nothing is taken meanwhile
    Closed,  // the input is not open: before the start, or the program ends
};

}  // namespace vantrel::recording
