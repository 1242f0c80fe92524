#pragma once

#include <QString>

namespace vantrel::ui {

// A banner from the desktop's notification service (org.freedesktop.
// Notifications), sent without waiting for the answer: normal urgency, so
// that desktops show it as a banner, with the program's own name and icon.
// False when no session bus is there.
bool sendDesktopNotification(const QString& title, const QString& text, int timeoutSeconds);

}  // namespace vantrel::ui
