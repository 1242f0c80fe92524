#include "files/FileMove.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

#include "files/FileIo.h"
#include "files/StaleFiles.h"

namespace vantrel::files {

namespace {

constexpr std::string_view kCopyPrefix = ".vantrel-";

std::function<int(int)>& syncCall() {
    static std::function<int(int)> sync = [](int fd) { return ::fsync(fd); };
    return sync;
}

int sync(int fd) { return syncCall()(fd); }

void syncFolder(const std::string& folder) { files::syncFolder(folder, sync); }

// A copy of ours beside a target, as mkostemp names it.
bool isCopyName(std::string_view name) {
    if (name.size() != kCopyPrefix.size() + 6 || !name.starts_with(kCopyPrefix)) return false;
    for (const char c : name.substr(kCopyPrefix.size()))
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
            return false;
    return true;
}

bool fail(std::string* error, int code) {
    if (error) *error = std::strerror(code);
    return false;
}

// Copies the open source into fd; false with errno set on failure.
bool copyData(int source, int fd) {
    std::vector<char> buffer(1 << 16);
    for (;;) {
        const ssize_t n = read(source, buffer.data(), buffer.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) return true;
        if (!writeAll(fd, buffer.data(), static_cast<size_t>(n))) return false;
    }
}

std::string folderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

// The copy across file systems: a temporary file beside the target, made
// durable, then renamed over it; the source goes last.
bool copyAcross(const std::string& from, const std::string& to, std::string* error) {
    const UniqueFd source = openFd(from, O_RDONLY);
    if (!source.isOpen()) return fail(error, errno);
    struct stat st {};
    if (fstat(source.get(), &st) != 0) return fail(error, errno);
    const auto slash = to.rfind('/');
    std::string temp = to.substr(0, slash == std::string::npos ? 0 : slash + 1) +
                       std::string(kCopyPrefix) + "XXXXXX";
    UniqueFd file(mkostemp(temp.data(), O_CLOEXEC));
    if (!file.isOpen()) return fail(error, errno);
    lockWhileWriting(file.get());
    if (!replaceDurably(
            std::move(file), temp, to,
            [&](int fd) {
                return copyData(source.get(), fd) && fchmod(fd, st.st_mode & 0777) == 0;
            },
            sync))
        return fail(error, errno);
    // A source that cannot be removed stays in the temporary folder, which
    // the next start empties; the save itself succeeded.
    unlink(from.c_str());
    return true;
}

}  // namespace

bool moveFileReplacing(const std::string& from, const std::string& to, std::string* error) {
    struct stat st {};
    if (lstat(to.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return fail(error, EISDIR);
    if (lstat(from.c_str(), &st) != 0) return fail(error, errno);
    if (S_ISDIR(st.st_mode)) return fail(error, EISDIR);
    // Copies of a save that a kill cut short go first.
    removeStaleFiles(folderOf(to), isCopyName);
    // The data reach the disk before the new name points at them, and the
    // name before the save is reported.
    {
        const UniqueFd source = openFd(from, O_RDONLY | O_NOFOLLOW);
        if (!source.isOpen()) return fail(error, errno);
        if (sync(source.get()) != 0) return fail(error, errno);
    }
    if (rename(from.c_str(), to.c_str()) != 0) {
        if (errno != EXDEV) return fail(error, errno);
        return copyAcross(from, to, error);
    }
    syncFolder(folderOf(to));
    if (folderOf(from) != folderOf(to)) syncFolder(folderOf(from));
    return true;
}

bool giveNewFileMode(const std::string& path) {
    // Read, not set: umask() would change it for every thread meanwhile.
    mode_t mask = 022;
    if (std::FILE* status = std::fopen("/proc/self/status", "re")) {
        char line[256];
        unsigned int value = 0;
        while (std::fgets(line, sizeof line, status))
            if (std::sscanf(line, "Umask: %o", &value) == 1) {
                mask = static_cast<mode_t>(value);
                break;
            }
        std::fclose(status);
    }
    return chmod(path.c_str(), 0666 & ~mask) == 0;
}

void setSyncForTests(std::function<int(int)> sync) {
    syncCall() = sync ? std::move(sync) : [](int fd) { return ::fsync(fd); };
}

}  // namespace vantrel::files
