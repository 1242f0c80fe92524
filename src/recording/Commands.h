#pragma once

#include "recording/RecorderState.h"

namespace vantrel::recording {

// What the user can ask of the program, from the tray, its menu, the control
// window or the settings window.
enum class Command {
    Record,        // the menu's Record
    Stop,          // the menu's Stop
    RecordOrStop,  // the tray's click, the control window's first button
    Pause,         // pauses or resumes
    Config,
    DoubleClick,  // the tray's double-click
    Help,
    Exit,
};

// What a command does in a state; None: it is refused without a word.
enum class Effect {
    None,
    Start,
    Stop,
    Pause,
    Resume,
    OpenSettings,
    // The settings cannot open while recording: said in a notice.
    SettingsRefused,
    OpenHelp,
    Exit,
    // The recording goes through the save window first.
    StopThenExit,
};

// The one table of what each command does in each state of the recorder.
// The tray menu and the control window show a command enabled where it does
// something; the recorder and the tray refuse the rest.
Effect effectOf(Command command, RecorderState state);

// The state whose commands the menu and the buttons show. While the
// optimizer holds the input its own window is in front and the tray is off;
// a closed recorder is the program ending: both keep the idle look.
RecorderState shownAs(RecorderState state);

}  // namespace vantrel::recording
