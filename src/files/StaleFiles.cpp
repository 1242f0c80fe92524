/*
 * Tells abandoned temporary files from those being written by means of flock, and deletes the
 * abandoned ones. A writer keeps the lock from lockWhileWriting; heldByWriter and removeStaleFiles
 * try to take the same lock, and failing to get it marks the file as in use.
 */
#include "files/StaleFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "files/FileIo.h"

namespace vantrel::files {

// A flock belongs to the open file, not the process, so a second open of the same file conflicts
// even within one process. A held lock fails at once instead of waiting.
bool lockWhileWriting(int fd) {
    int rc;
    do {
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    return rc == 0;
}

bool heldByWriter(int dirFd, const char* name) {
    // O_NONBLOCK keeps the open from waiting on a pipe.
    const UniqueFd file(::openat(dirFd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    // Closing the file gives back the lock taken to ask.
    return file.isOpen() && !lockWhileWriting(file.get()) && errno == EWOULDBLOCK;
}

void removeStaleFiles(const std::string& folder,
                      const std::function<bool(std::string_view)>& ours) {
    const UniqueFd folderFd = openFd(folder.empty() ? "." : folder, O_RDONLY | O_DIRECTORY);
    if (!folderFd.isOpen()) return;
    const int dirFd = folderFd.get();
    // closedir closes the descriptor it was given, so the listing gets a duplicate and dirFd stays
    // usable for openat.
    UniqueFd listFd(::dup(dirFd));
    DIR* dir = listFd.isOpen() ? ::fdopendir(listFd.get()) : nullptr;
    if (!dir) return;
    listFd.release();  // the listing owns it now
    while (const dirent* entry = ::readdir(dir)) {
        if (!ours(entry->d_name)) continue;
        const UniqueFd file(
            ::openat(dirFd, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        if (!file.isOpen()) continue;
        struct stat st {};
        struct stat named {};
        // Still the same file under that name, ours, and no writer holds it.
        const bool stale = ::fstat(file.get(), &st) == 0 && S_ISREG(st.st_mode) &&
                           st.st_uid == ::geteuid() && lockWhileWriting(file.get()) &&
                           ::fstatat(dirFd, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
                           named.st_ino == st.st_ino && named.st_dev == st.st_dev;
        // The name was compared after locking, so a file its writer has just renamed away is
        // spared.
        if (stale) ::unlinkat(dirFd, entry->d_name, 0);
    }
    ::closedir(dir);
}

}  // namespace vantrel::files
