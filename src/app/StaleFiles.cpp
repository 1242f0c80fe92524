/*
 * Deletes leftover files from one folder, telling them from files in use by an advisory lock. The
 * cleanup takes that lock through LockWhileWriting without waiting; failure means the file stays.
 * A file's descriptor, and so its lock, is kept until after the unlink.
 */
#include "app/StaleFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace vantrel::app {

bool LockWhileWriting(int fd) {
    int rc;
    do {
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    return rc == 0;
}

void RemoveStaleFiles(const std::string& folder,
                      const std::function<bool(std::string_view)>& ours) {
    const int dirFd =
        ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0) return;
    // The stream takes over the duplicate and closes it in closedir, so dirFd remains usable for
    // openat and unlinkat.
    const int listFd = ::dup(dirFd);
    DIR* dir = listFd < 0 ? nullptr : ::fdopendir(listFd);
    if (!dir) {
        if (listFd >= 0) ::close(listFd);
        ::close(dirFd);
        return;
    }
    while (const dirent* entry = ::readdir(dir)) {
        if (!ours(entry->d_name)) continue;
        // O_NONBLOCK keeps a FIFO of that name from stalling the loop; O_NOFOLLOW makes a symbolic
        // link fail to open.
        const int fd =
            ::openat(dirFd, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat st {};
        struct stat named {};
        // Still the same file under that name, ours, and no writer holds it.
        const bool stale = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
                           st.st_uid == ::geteuid() && LockWhileWriting(fd) &&
                           ::fstatat(dirFd, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
                           named.st_ino == st.st_ino && named.st_dev == st.st_dev;
        if (stale) ::unlinkat(dirFd, entry->d_name, 0);
        ::close(fd);
    }
    ::closedir(dir);
    ::close(dirFd);
}

}  // namespace vantrel::app
