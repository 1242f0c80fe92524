#pragma once

// A session bus of the test's own, in its folder: started before Qt first
// looks for one, stopped by the test when done.

#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/RunTool.h"

namespace vantrel::test {

inline std::string privateSessionBus(const char* command) {
    const std::string dir = std::string(std::getenv("VANTREL_TEST_DIR")) + "/bus";
    return runTool({"bash", VANTREL_TEST_TOOLS "/session-bus.sh", command, dir}).output;
}

// Starts the bus and makes it the session bus; false when it did not start.
inline bool usePrivateSessionBus() {
    const std::string address = privateSessionBus("start");
    const auto at = address.find('=');
    if (at == std::string::npos) {
        std::fprintf(stderr, "no private session bus\n");
        return false;
    }
    ::setenv("DBUS_SESSION_BUS_ADDRESS",
             address.substr(at + 1, address.find('\n') - at - 1).c_str(), 1);
    return true;
}

}  // namespace vantrel::test
