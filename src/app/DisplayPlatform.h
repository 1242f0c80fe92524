#pragma once

#include <functional>
#include <string>
#include <vector>

namespace vantrel::app {

// What the session offers when the program starts.
struct DisplayEnvironment {
    std::string qpaPlatform;     // QT_QPA_PLATFORM
    std::string waylandDisplay;  // WAYLAND_DISPLAY
    std::string sessionType;     // XDG_SESSION_TYPE
    std::string x11Display;      // DISPLAY
};

DisplayEnvironment currentDisplayEnvironment();

// The platform the toolkit is told to use ("-platform" with this value), or
// empty to leave its own choice. In a Wayland session with an X display the
// program runs on X11: a Wayland client cannot place its windows, and the
// notice slides out at the tray and the windows keep their place only where
// they can. Xwayland still falls back to Wayland if the X display will not
// open. Whatever the user chose (QT_QPA_PLATFORM, -platform) stands.
std::string chosenPlatform(const DisplayEnvironment& environment,
                           const std::vector<std::string>& args);

// How the program's notices show: sliding out by the tray, or as the
// desktop's own notifications where the program cannot place a window (a
// native Wayland client) and a notification service is there to take them.
// The service is asked for only there: the question goes over the bus.
enum class NoticeRoute { ByTray, DesktopNotification };
NoticeRoute noticeRoute(const std::string& platformName,
                        const std::function<bool()>& notificationService);

}  // namespace vantrel::app
