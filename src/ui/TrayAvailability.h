#pragma once

#include <QString>

namespace vantrel::ui {

// How long a start waits for a tray: a tray host can start after Vantrel at
// login.
inline constexpr int TrayWaitSeconds = 5;

// The kinds of tray a desktop offers: a StatusNotifierItem host on the session
// bus (Plasma, Xfce, GNOME's AppIndicator extension, any Wayland desktop), or
// an X11 tray that embeds icons (XEmbed).
enum class TrayHost { None, XEmbed, StatusNotifier };

// A StatusNotifierWatcher with a host registered on the session bus.
bool statusNotifierHostPresent();
// An owner of the X11 tray selection (false when not on X11).
bool xEmbedTrayPresent();
// The tray a new icon would show in; a StatusNotifierItem host wins, as it
// does in Qt.
TrayHost currentTrayHost();

// The tray host as soon as one is there, watching the session bus and the X11
// tray selection for up to `seconds` while the event loop runs; None when no
// host came in that time. Create the tray icon only after this: Qt decides
// between the two protocols once, when it first looks.
TrayHost waitForSystemTray(int seconds);

// Why the control window shows where a tray would, and how to get a tray.
QString noTrayNote();

}  // namespace vantrel::ui
