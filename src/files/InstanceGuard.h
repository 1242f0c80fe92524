#pragma once

#include <string>

namespace vantrel::files {

// Refused: the lock file is a link or another user's; someone else decides
// who holds it, so it is not ours to use.
enum class GuardResult { Acquired, AlreadyRunning, Unavailable, Refused };

// A per-user lock held for the life of the process and released by the
// system when it ends, crash included. Unavailable when the lock file cannot
// be made; the caller then runs without the guard.
GuardResult acquireInstanceGuard(const std::string& name = "Vantrel 200421");

// An exclusive lock on the regular file of ours at path (made when missing,
// never through a link), held for the life of the process like the guard.
GuardResult acquireLockFile(const std::string& path);

// One owner per temporary folder, whatever the guard above decided (two
// sessions can use different lock folders): the lock file beside it,
// tempFolder + ".lock". Only Acquired makes the caller the owner; anything
// else leaves the folder to whoever holds it.
GuardResult acquireTempFolderLock(const std::string& tempFolder);
// Gives the folder's lock back to whoever asks next.
void releaseTempFolderLock(const std::string& tempFolder);

// The lock file used for name, or empty when no private folder is usable.
// Creates the private folder when it has to.
std::string instanceGuardPath(const std::string& name = "Vantrel 200421");

}  // namespace vantrel::files
