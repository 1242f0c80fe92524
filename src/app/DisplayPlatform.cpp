/*
 * Decides which Qt platform to ask for and how notices are shown. The environment is read in one
 * place, and both decisions work only on what they are passed, so they can be tried with made-up
 * values.
 */
#include "app/DisplayPlatform.h"

#include <algorithm>
#include <cstdlib>

namespace vantrel::app {

namespace {

std::string variable(const char* name) {
    const char* value = std::getenv(name);
    // getenv gives null for an unset variable, and a std::string must not be built from null;
    // callers see unset and empty as the same.
    return value ? value : std::string();
}

bool startsWith(const std::string& text, const std::string& start) {
    return text.compare(0, start.size(), start) == 0;
}

}  // namespace

DisplayEnvironment currentDisplayEnvironment() {
    return {variable("QT_QPA_PLATFORM"), variable("WAYLAND_DISPLAY"), variable("XDG_SESSION_TYPE"),
            variable("DISPLAY")};
}

std::string chosenPlatform(const DisplayEnvironment& environment,
                           const std::vector<std::string>& args) {
    if (!environment.qpaPlatform.empty()) return {};
    const bool platformGiven = std::any_of(args.begin(), args.end(), [](const std::string& arg) {
        return arg == "-platform" || arg == "--platform";
    });
    if (platformGiven) return {};
    const bool wayland =
        !environment.waylandDisplay.empty() || environment.sessionType == "wayland";
    if (!wayland || environment.x11Display.empty()) return {};
    return "xcb;wayland";
}

NoticeRoute noticeRoute(const std::string& platformName,
                        const std::function<bool()>& notificationService) {
    // The prefix test also takes names such as "wayland-egl".
    return startsWith(platformName, "wayland") && notificationService()
               ? NoticeRoute::DesktopNotification
               : NoticeRoute::ByTray;
}

}  // namespace vantrel::app
