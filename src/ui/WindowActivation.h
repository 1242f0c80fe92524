#pragma once

#include <QString>

class QWidget;

namespace vantrel::ui {

// Gives a window the keyboard: only for a window the user's own click or key
// opened just now. Every such window goes through here, so that what a
// compositor needs for it is done in one place.
void takeKeyboard(QWidget& window);

// A Wayland activation token a host handed for the user's event (a
// StatusNotifierItem host's ProvideXdgActivationToken); the next
// takeKeyboard spends it. Without one, the toolkit asks the compositor for a
// token tied to the user's last input.
void setActivationToken(const QString& token);

}  // namespace vantrel::ui
