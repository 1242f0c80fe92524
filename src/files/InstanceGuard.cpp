#include "files/InstanceGuard.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <map>

namespace vantrel::files {

namespace {

// A folder only we can reach: a real folder (not a link), ours, closed to
// everyone else.
bool isPrivateFolder(const std::string& path) {
    struct stat st {};
    if (path.empty() || path.front() != '/') return false;
    if (lstat(path.c_str(), &st) != 0) return false;
    return S_ISDIR(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 077) == 0;
}

std::string homeFolder() {
    const char* home = std::getenv("HOME");
    if (home && *home == '/') return home;
    if (const passwd* pw = getpwuid(geteuid()); pw && pw->pw_dir) return pw->pw_dir;
    return {};
}

// Creates path (mode 0700) when missing; it must then be a real folder of ours.
bool makePrivateFolder(const std::string& path) {
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid())
        return false;
    if ((st.st_mode & 077) != 0 && chmod(path.c_str(), 0700) != 0) return false;
    return true;
}

std::string lockFolder() {
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && isPrivateFolder(runtime))
        return runtime;
    // No usable runtime folder: a private folder in the user's own cache.
    std::string cache;
    if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && *xdg == '/') {
        cache = xdg;
    } else {
        const std::string home = homeFolder();
        if (home.empty()) return {};
        cache = home + "/.cache";
    }
    struct stat st {};
    if (lstat(cache.c_str(), &st) != 0) {
        if (mkdir(cache.c_str(), 0700) != 0) return {};
    } else if (!S_ISDIR(st.st_mode)) {
        return {};
    }
    const std::string folder = cache + "/vantrel";
    return makePrivateFolder(folder) ? folder : std::string();
}

std::string lockFileName(const std::string& name) {
    std::string safe;
    for (const char c : name) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '-' || c == '.';
        safe += plain ? c : '_';
    }
    if (safe.empty() || safe.front() == '.') safe.insert(safe.begin(), '_');
    return safe + ".lock";
}

// Descriptors of the locks taken, kept open until the process ends.
std::map<std::string, int>& heldLocks() {
    static auto* held = new std::map<std::string, int>;
    return *held;
}

}  // namespace

std::string instanceGuardPath(const std::string& name) {
    const std::string folder = lockFolder();
    return folder.empty() ? std::string() : folder + "/" + lockFileName(name);
}

GuardResult acquireInstanceGuard(const std::string& name) {
    return acquireLockFile(instanceGuardPath(name));
}

namespace {

std::string tempFolderLockPath(std::string folder) {
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder + ".lock";
}

}  // namespace

GuardResult acquireTempFolderLock(const std::string& tempFolder) {
    return acquireLockFile(tempFolderLockPath(tempFolder));
}

void releaseTempFolderLock(const std::string& tempFolder) {
    const auto held = heldLocks().find(tempFolderLockPath(tempFolder));
    if (held == heldLocks().end()) return;
    close(held->second);
    heldLocks().erase(held);
}

GuardResult acquireLockFile(const std::string& path) {
    if (path.empty()) return GuardResult::Unavailable;
    if (const auto held = heldLocks().find(path); held != heldLocks().end()) {
        // Still ours only while the name leads to the file we locked.
        struct stat lockedSt {
        }, namedSt{};
        if (fstat(held->second, &lockedSt) == 0 && lstat(path.c_str(), &namedSt) == 0 &&
            lockedSt.st_ino == namedSt.st_ino && lockedSt.st_dev == namedSt.st_dev)
            return GuardResult::Acquired;
        close(held->second);
        heldLocks().erase(held);
    }
    // Not blocking on a pipe planted under the name.
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    if (fd < 0) return errno == ELOOP ? GuardResult::Refused : GuardResult::Unavailable;
    struct stat st {};
    const bool known = fstat(fd, &st) == 0;
    if (!known || !S_ISREG(st.st_mode) || st.st_uid != geteuid()) {
        const bool foreign = known && st.st_uid != geteuid();
        close(fd);
        return foreign ? GuardResult::Refused : GuardResult::Unavailable;
    }
    // Whatever the umask made of it: the next run must be able to open it.
    if ((st.st_mode & 07777) != 0600) fchmod(fd, 0600);
    int rc;
    do {
        rc = flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        const bool held = errno == EWOULDBLOCK;
        close(fd);
        return held ? GuardResult::AlreadyRunning : GuardResult::Unavailable;
    }
    heldLocks()[path] = fd;
    return GuardResult::Acquired;
}

}  // namespace vantrel::files
