#pragma once

namespace vantrel::ui {

// How long a start waits for a tray: a tray host can start after Vantrel at
// login.
inline constexpr int TrayWaitSeconds = 5;

// True as soon as the desktop offers a system tray; polls for up to `seconds`
// while the event loop runs. False when none appeared in that time.
bool WaitForSystemTray(int seconds);

// Tells the user that Vantrel lives in the system tray, that none was found
// and how to get one (caption "Vantrel"). Returns when the box is closed.
void ShowNoTrayMessage();

}  // namespace vantrel::ui
