/*
 * Raises the window above its siblings, then requests keyboard focus.
 */
#include "ui/WindowActivation.h"

#include <QWidget>

namespace vantrel::ui {

void takeKeyboard(QWidget& window) {
    window.raise();
    window.activateWindow();
}

}  // namespace vantrel::ui
