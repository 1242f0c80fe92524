#pragma once

class QWidget;

namespace vantrel::ui {

// Gives a window the keyboard: only for a window the user's own click or key
// opened just now. Every such window goes through here, so that what a
// compositor needs for it is done in one place. On Wayland, Qt's tray item
// keeps the token a host hands before a click (ProvideXdgActivationToken) in
// XDG_ACTIVATION_TOKEN, where its Wayland platform spends it; without one the
// platform asks the compositor for a token tied to the user's last input.
void takeKeyboard(QWidget& window);

}  // namespace vantrel::ui
