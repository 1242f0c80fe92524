#pragma once

#include <string>

namespace vantrel::app {

enum class GuardResult { Acquired, AlreadyRunning, Unavailable };

// A per-user lock held for the life of the process and released by the
// system when it ends, crash included. Unavailable when the lock file cannot
// be made; the caller then runs without the guard.
GuardResult AcquireInstanceGuard(const std::string& name = "Vantrel 200421");

// The lock file used for name, or empty when no private folder is usable.
// Creates the private folder when it has to.
std::string InstanceGuardPath(const std::string& name = "Vantrel 200421");

}  // namespace vantrel::app
