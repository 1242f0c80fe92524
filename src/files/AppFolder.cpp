#include "files/AppFolder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <optional>

#include "files/FileIo.h"
#include "files/Folders.h"
#include "files/InstanceGuard.h"
#include "files/StaleFiles.h"

namespace vantrel::files {

namespace {

// Instances of one user that can record at once, each into a folder of its own.
constexpr int MaxInstances = 9;

std::string withSeparator(std::string folder) {
    if (folder.empty() || folder.back() != '/') folder += '/';
    return folder;
}

std::string parentOf(const std::string& folder) {
    const auto slash = folder.rfind('/');
    return slash == std::string::npos || slash == 0 ? std::string() : folder.substr(0, slash);
}

// "Attributes to normal": the owner may write (and, for a folder, enter).
bool makeOwnerWritable(int dirFd, const char* name, const struct stat& st) {
    const mode_t wanted = S_ISDIR(st.st_mode) ? S_IRWXU : S_IWUSR;
    if ((st.st_mode & wanted) == wanted) return true;
    return fchmodat(dirFd, name, (st.st_mode & 07777) | wanted, 0) == 0;
}

bool deleteEntries(int dirFd);

// Deletes one entry of the folder open as dirFd, a folder with its tree;
// true when it went. Links are never followed: they are unlinked like files.
// A file a writer holds stays, and so does every folder above it.
bool deleteEntry(int dirFd, const char* name, const struct stat& st) {
    if (S_ISDIR(st.st_mode)) {
        if (!makeOwnerWritable(dirFd, name, st)) return false;
        const UniqueFd sub(::openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!sub.isOpen()) return false;
        return deleteEntries(sub.get()) && unlinkat(dirFd, name, AT_REMOVEDIR) == 0;
    }
    if (S_ISREG(st.st_mode)) {
        if (heldByWriter(dirFd, name)) return false;
        // A link has no attributes of its own here; a file must take the
        // change before it goes, as the folder's other users expect.
        if (!makeOwnerWritable(dirFd, name, st)) return false;
    }
    return unlinkat(dirFd, name, 0) == 0 || errno == ENOENT;
}

// Calls each(name, stat) for the entries of the folder open as dirFd.
template <class Each>
bool forEachEntry(int dirFd, Each&& each) {
    UniqueFd listFd(dup(dirFd));
    DIR* dir = listFd.isOpen() ? fdopendir(listFd.get()) : nullptr;
    if (!dir) return false;
    listFd.release();  // the listing owns it now
    bool all = true;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        struct stat st {};
        if (fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            all = all && errno == ENOENT;
            continue;
        }
        all = each(name, st) && all;
    }
    closedir(dir);
    return all;
}

// Deletes the entries of the folder open as dirFd; true when all went.
bool deleteEntries(int dirFd) {
    return forEachEntry(dirFd, [dirFd](const std::string& name, const struct stat& st) {
        return deleteEntry(dirFd, name.c_str(), st);
    });
}

// The folder itself, once its lock is ours: a real folder of the user's,
// made when missing (create), closed to everyone else whatever the umask.
TempFolderRefusal makeOwnFolder(const std::string& folder, bool create) {
    if (create && mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return TempFolderRefusal::Unusable;
    const UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st {};
    if (!fd.isOpen()) {
        const bool link = lstat(folder.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
        return link ? TempFolderRefusal::NotOurs : TempFolderRefusal::Unusable;
    }
    if (fstat(fd.get(), &st) != 0) return TempFolderRefusal::Unusable;
    if (st.st_uid != geteuid()) return TempFolderRefusal::NotOurs;
    if ((st.st_mode & 07777) != 0700 && fchmod(fd.get(), 0700) != 0)
        return TempFolderRefusal::Unusable;
    return TempFolderRefusal::None;
}

// The lock's folder first, then the lock, then the folder; None once all
// three are ours.
TempFolderRefusal takeTempFolder(const std::string& folder, bool create) {
    const std::string parent = parentOf(folder);
    if (folder.empty() || (!parent.empty() && !makePrivateFolders(parent)))
        return TempFolderRefusal::Unusable;
    switch (acquireTempFolderLock(folder)) {
        case GuardResult::Acquired:
            break;
        case GuardResult::AlreadyRunning:
            return TempFolderRefusal::InUse;
        case GuardResult::Refused:
            return TempFolderRefusal::NotOurs;
        case GuardResult::Unavailable:
            return TempFolderRefusal::Unusable;
    }
    const TempFolderRefusal made = makeOwnFolder(folder, create);
    if (made != TempFolderRefusal::None) releaseTempFolderLock(folder);
    return made;
}

// The folder this process claimed, and the usual one it was claimed instead of.
struct Claimed {
    std::string usual;
    std::string folder;
};
std::optional<Claimed>& claimed() {
    static std::optional<Claimed> claim;
    return claim;
}

}  // namespace

std::string appFolder() {
    const char* overridden = std::getenv("VANTREL_APP_DIR");
    if (overridden && *overridden) return withSeparator(overridden);
    return withSeparator(executableFolder());
}

std::string tempFolder() {
    const std::string usual = currentFolders().temp;
    if (claimed() && claimed()->usual == usual) return claimed()->folder;
    return usual;
}

TempFolderClaim claimTempFolder() {
    const FolderFacts facts = currentFolderFacts();
    const std::string usual = chooseFolders(facts).temp;
    // The others are the user's own, so that no one else can see or spoil
    // what is recorded there.
    const std::string own = userTempFolder(facts).empty() ? usual : userTempFolder(facts);
    std::vector<std::string> candidates{usual};
    if (own != usual) candidates.push_back(own);
    for (int n = 2; n <= MaxInstances; ++n) candidates.push_back(own + "-" + std::to_string(n));

    TempFolderClaim claim;
    for (const std::string& candidate : candidates) {
        const TempFolderRefusal refused = takeTempFolder(candidate, /*create*/ true);
        if (candidate == usual) claim.refusal = refused;
        if (refused == TempFolderRefusal::None) {
            claim.folder = candidate;
            break;
        }
    }
    // An instance that ended left its folder's lock free: what it recorded
    // is this one's to offer.
    for (const std::string& candidate : candidates) {
        struct stat st {};
        if (candidate == claim.folder || lstat(candidate.c_str(), &st) != 0 ||
            !S_ISDIR(st.st_mode) ||
            takeTempFolder(candidate, /*create*/ false) != TempFolderRefusal::None)
            continue;
        if (listEntries(candidate).entries.empty())
            releaseTempFolderLock(candidate);
        else
            claim.orphans.push_back(candidate);
    }
    claimed() = Claimed{usual, claim.folder};
    return claim;
}

bool remakeTempFolder(const std::string& folder) {
    return takeTempFolder(folder, /*create*/ true) == TempFolderRefusal::None;
}

FolderEntries listEntries(const std::string& folder) {
    FolderEntries listed{folder, {}};
    const UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir.isOpen()) return listed;
    const int dirFd = dir.get();
    forEachEntry(dirFd, [&listed, dirFd](const std::string& name, const struct stat& st) {
        // A recording being written is its writer's, never part of what stood there.
        if (!S_ISREG(st.st_mode) || !heldByWriter(dirFd, name.c_str()))
            listed.entries.push_back({name, st.st_dev, st.st_ino});
        return true;
    });
    return listed;
}

void removeEntries(const FolderEntries& listed) {
    const UniqueFd dir(::open(listed.folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir.isOpen()) return;
    for (const FolderEntries::Entry& entry : listed.entries) {
        struct stat st {};
        if (fstatat(dir.get(), entry.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            st.st_dev == entry.device && st.st_ino == entry.inode)
            deleteEntry(dir.get(), entry.name.c_str(), st);
    }
}

void prepareTempFolder() {
    const std::string temp = tempFolder();
    if (temp.empty()) return;
    struct stat st {};
    if (lstat(temp.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) removeEntries(listEntries(temp));
    const std::string parent = parentOf(temp);
    if (parent.empty() || makePrivateFolders(parent)) makeOwnFolder(temp, /*create*/ true);
}

}  // namespace vantrel::files
