/*
 * Maps a command and a recorder state to an effect, carrying nothing out itself. effectOf picks
 * the table for the state, and a pair with no entry falls through to None. The switches have no
 * default, so a compiler that checks enum switches can point out a value added later.
 */
#include "recording/Commands.h"

namespace vantrel::recording {

namespace {

Effect whileIdle(Command command) {
    switch (command) {
        case Command::Record:
        case Command::RecordOrStop:
            return Effect::Start;
        case Command::Config:
        case Command::DoubleClick:
            return Effect::OpenSettings;
        case Command::Help:
            return Effect::OpenHelp;
        case Command::Exit:
            return Effect::Exit;
        case Command::Stop:
        case Command::Pause:
            break;
    }
    return Effect::None;
}

// Being paused changes the effect of Pause alone; the other commands act as they do while
// recording.
Effect whileRecording(Command command, bool paused) {
    switch (command) {
        case Command::Stop:
        case Command::RecordOrStop:
            return Effect::Stop;
        case Command::Pause:
            return paused ? Effect::Resume : Effect::Pause;
        case Command::DoubleClick:
            return Effect::SettingsRefused;
        case Command::Help:
            return Effect::OpenHelp;
        case Command::Exit:
            return Effect::StopThenExit;
        case Command::Record:
        // Config is refused silently here, while a double-click gets SettingsRefused and so a
        // notice.
        case Command::Config:
            break;
    }
    return Effect::None;
}

}  // namespace

Effect effectOf(Command command, RecorderState state) {
    switch (state) {
        case RecorderState::Idle:
            return whileIdle(command);
        case RecorderState::Recording:
        case RecorderState::Paused:
            return whileRecording(command, state == RecorderState::Paused);
        case RecorderState::Saving:
            // The save window decides first; reading the help does not disturb it.
            return command == Command::Help ? Effect::OpenHelp : Effect::None;
        // A lent or closed recorder refuses every command, Help and Exit included, although
        // shownAs gives it the idle look.
        case RecorderState::Lent:
        case RecorderState::Closed:
            break;
    }
    return Effect::None;
}

// For display only: effectOf must get the real state when a command is to be carried out, or
// Record would yield Start while the recorder is Lent.
RecorderState shownAs(RecorderState state) {
    if (state == RecorderState::Lent || state == RecorderState::Closed) return RecorderState::Idle;
    return state;
}

}  // namespace vantrel::recording
