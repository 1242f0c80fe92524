#pragma once

namespace vantrel::ui {

// Ends the program after a start-up failure: leaves the event loop, or, when
// none runs yet, marks the start as failed so that main returns. Tests look at
// ProgramEnded() instead of losing the process.
void EndProgram(int code = 1);
bool ProgramEnded();
int ProgramEndCode();
void ResetProgramEnded();

}  // namespace vantrel::ui
