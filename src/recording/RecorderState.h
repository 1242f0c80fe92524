#pragma once

namespace vantrel::recording {

// The recorder as its faces (tray, control window) show it.
enum class RecorderState {
    Idle,
    Recording,
    Paused,
    Saving,  // stopped; the save dialog is open
};

}  // namespace vantrel::recording
