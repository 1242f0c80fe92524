#include "app/AppFolder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "app/Folders.h"

namespace vantrel::app {

namespace {

std::string withSeparator(std::string folder) {
    if (folder.empty() || folder.back() != '/') folder += '/';
    return folder;
}

// "Attributes to normal": the owner may write (and, for a folder, enter).
bool makeOwnerWritable(int dirFd, const char* name, const struct stat& st) {
    const mode_t wanted = S_ISDIR(st.st_mode) ? S_IRWXU : S_IWUSR;
    if ((st.st_mode & wanted) == wanted) return true;
    return fchmodat(dirFd, name, (st.st_mode & 07777) | wanted, 0) == 0;
}

// Deletes the entries of the folder open as dirFd; true when all went.
// Links are never followed: they are unlinked like files.
bool deleteEntries(int dirFd) {
    const int listFd = dup(dirFd);
    if (listFd < 0) return false;
    DIR* dir = fdopendir(listFd);
    if (!dir) {
        close(listFd);
        return false;
    }
    bool all = true;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        struct stat st {};
        if (fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            all = all && errno == ENOENT;
            continue;
        }
        if (S_ISDIR(st.st_mode)) {
            if (!makeOwnerWritable(dirFd, name.c_str(), st)) {
                all = false;
                continue;
            }
            const int sub =
                openat(dirFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (sub < 0) {
                all = false;
                continue;
            }
            const bool emptied = deleteEntries(sub);
            close(sub);
            if (!emptied || unlinkat(dirFd, name.c_str(), AT_REMOVEDIR) != 0) all = false;
            continue;
        }
        // A link has no attributes of its own here; a file must take the
        // change before it goes, as the folder's other users expect.
        if (S_ISREG(st.st_mode) && !makeOwnerWritable(dirFd, name.c_str(), st)) {
            all = false;
            continue;
        }
        if (unlinkat(dirFd, name.c_str(), 0) != 0 && errno != ENOENT) all = false;
    }
    closedir(dir);
    return all;
}

void deleteTree(const std::string& folder) {
    struct stat st {};
    if (lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return;
    if ((st.st_mode & S_IRWXU) != S_IRWXU) chmod(folder.c_str(), (st.st_mode & 07777) | S_IRWXU);
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return;
    const bool emptied = deleteEntries(fd);
    close(fd);
    if (emptied) rmdir(folder.c_str());
}

}  // namespace

std::string appFolder() {
    const char* overridden = std::getenv("VANTREL_APP_DIR");
    if (overridden && *overridden) return withSeparator(overridden);
    return withSeparator(executableFolder());
}

std::string tempFolder() { return currentFolders().temp; }

void prepareTempFolder() {
    const Folders folders = currentFolders();
    deleteTree(folders.temp);
    if (folders.perUser) {
        makePrivateFolders(folders.temp);
        return;
    }
    std::error_code ec;
    std::filesystem::create_directories(folders.temp, ec);
}

}  // namespace vantrel::app
