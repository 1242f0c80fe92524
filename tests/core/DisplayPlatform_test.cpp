// The platform the program asks the toolkit for, and where its notices show.

#include "app/DisplayPlatform.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vantrel::app;

namespace {

// A case's name in the test's name.
const auto caseName = [](const auto& info) { return std::string(info.param.name); };

struct PlatformCase {
    const char* name;
    DisplayEnvironment environment;
    std::vector<std::string> args;
    std::string expected;
};

const PlatformCase PlatformCases[] = {
    // Xwayland there: the program's windows and notices can be placed.
    {"WaylandWithXwayland", {"", "wayland-0", "wayland", ":0"}, {}, "xcb;wayland"},
    {"WaylandDisplayAlone", {"", "wayland-0", "", ":1"}, {}, "xcb;wayland"},
    {"WaylandSessionTypeAlone", {"", "", "wayland", ":0"}, {"--window"}, "xcb;wayland"},
    // No X display: the toolkit's own choice (native Wayland).
    {"WaylandWithoutXwayland", {"", "wayland-0", "wayland", ""}, {}, ""},
    {"X11Session", {"", "", "x11", ":0"}, {}, ""},
    {"NoDisplayAtAll", {"", "", "", ""}, {}, ""},
    // What the user chose stands.
    {"UserChoseWayland", {"wayland", "wayland-0", "wayland", ":0"}, {}, ""},
    {"UserChoseXcb", {"xcb", "wayland-0", "wayland", ":0"}, {}, ""},
    {"PlatformArgument", {"", "wayland-0", "wayland", ":0"}, {"-platform", "wayland"}, ""},
    {"DoubleDashPlatformArgument",
     {"", "wayland-0", "wayland", ":0"},
     {"w", "--platform", "wayland"},
     ""},
};

class ChosenPlatform : public testing::TestWithParam<PlatformCase> {};

TEST_P(ChosenPlatform, FollowsTheSession) {
    const PlatformCase& c = GetParam();
    EXPECT_EQ(chosenPlatform(c.environment, c.args), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Sessions, ChosenPlatform, testing::ValuesIn(PlatformCases), caseName);

struct RouteCase {
    const char* name;
    std::string platform;
    bool service;
    NoticeRoute expected;
};

const RouteCase RouteCases[] = {
    {"NativeWayland", "wayland", true, NoticeRoute::DesktopNotification},
    {"NativeWaylandEgl", "wayland-egl", true, NoticeRoute::DesktopNotification},
    // Without a service the notice still shows, as a window of ours.
    {"NativeWaylandWithoutService", "wayland", false, NoticeRoute::ByTray},
    {"X11", "xcb", true, NoticeRoute::ByTray},
    {"X11WithoutService", "xcb", false, NoticeRoute::ByTray},
    {"Offscreen", "offscreen", true, NoticeRoute::ByTray},
};

class NoticeRouteChoice : public testing::TestWithParam<RouteCase> {};

TEST_P(NoticeRouteChoice, FollowsPlatformAndService) {
    const RouteCase& c = GetParam();
    int asked = 0;
    EXPECT_EQ(noticeRoute(c.platform,
                          [&] {
                              ++asked;
                              return c.service;
                          }),
              c.expected);
    // The bus is asked only where the answer counts.
    EXPECT_EQ(asked, c.platform.rfind("wayland", 0) == 0 ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Platforms, NoticeRouteChoice, testing::ValuesIn(RouteCases), caseName);

}  // namespace
