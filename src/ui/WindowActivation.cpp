#include "ui/WindowActivation.h"

#include <QWidget>
#include <utility>

namespace vantrel::ui {

namespace {
QString& pendingToken() {
    static QString token;
    return token;
}
}  // namespace

void setActivationToken(const QString& token) { pendingToken() = token; }

void takeKeyboard(QWidget& window) {
    // Qt's Wayland platform activates with the token in this variable, and
    // takes it out once spent; other platforms ignore it.
    if (!pendingToken().isEmpty())
        qputenv("XDG_ACTIVATION_TOKEN", std::exchange(pendingToken(), QString()).toUtf8());
    window.raise();
    window.activateWindow();
}

}  // namespace vantrel::ui
