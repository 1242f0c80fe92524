#include "ui/TrayAvailability.h"

#include <QEventLoop>
#include <QSystemTrayIcon>
#include <QTimer>

#include "ui/Prompt.h"

namespace vantrel::ui {

namespace {
constexpr int PollIntervalMs = 200;
}

bool WaitForSystemTray(int seconds) {
    if (QSystemTrayIcon::isSystemTrayAvailable()) return true;
    if (seconds <= 0) return false;

    QEventLoop loop;
    bool found = false;
    QTimer poll;
    poll.setInterval(PollIntervalMs);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (QSystemTrayIcon::isSystemTrayAvailable()) {
            found = true;
            loop.quit();
        }
    });
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    poll.start();
    deadline.start(seconds * 1000);
    loop.exec();
    return found;
}

void ShowNoTrayMessage() {
    Prompt::Ask(nullptr, MessageCaption,
                QStringLiteral(
                    "Vantrel lives in the system tray, but this desktop has no system tray, "
                    "so Vantrel cannot run here.\r\r"
                    "To get one:\r"
                    "- on GNOME, install and enable the \"AppIndicator and KStatusNotifierItem "
                    "Support\" extension;\r"
                    "- on other desktops, add the system tray (notification area) to the panel, "
                    "or start a tray host such as trayer or stalonetray.\r\r"
                    "Then start Vantrel again."),
                Prompt::Icon::Warning, Prompt::Buttons::Ok);
}

}  // namespace vantrel::ui
