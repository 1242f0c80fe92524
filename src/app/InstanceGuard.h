#pragma once

#include <string>

namespace vantrel::app {

enum class GuardResult { Acquired, AlreadyRunning, Unavailable };

// A per-user lock held for the life of the process and released by the
// system when it ends, crash included. Unavailable when the lock file cannot
// be made; the caller then runs without the guard.
GuardResult acquireInstanceGuard(const std::string& name = "Vantrel 200421");

// An exclusive lock on the file at path (made when missing), held for the
// life of the process like the guard.
GuardResult acquireLockFile(const std::string& path);

// One owner per temporary folder, whatever the guard above decided (two
// sessions can use different lock folders): the lock file beside it,
// tempFolder + ".lock". False when another process owns the folder; then it
// must be left alone. A lock file that cannot be made counts as owned.
bool acquireTempFolderOwnership(const std::string& tempFolder);

// The lock file used for name, or empty when no private folder is usable.
// Creates the private folder when it has to.
std::string instanceGuardPath(const std::string& name = "Vantrel 200421");

}  // namespace vantrel::app
