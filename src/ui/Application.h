#pragma once

namespace vantrel::ui {

// The program: the single-instance guard, then the settings window with its
// tray icon, or the level optimizer alone when the first argument is "w".
int RunVantrel(int argc, char** argv);

}  // namespace vantrel::ui
