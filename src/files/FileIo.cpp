/*
 * Wraps descriptor calls so that partial transfers, interrupts and late errors are handled in one
 * place. replaceDurably builds on the rest: it fills and syncs a temporary file, closes it,
 * renames it over the target and then syncs the folder.
 */
#include "files/FileIo.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

namespace vantrel::files {

void UniqueFd::reset(int fd) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
}

bool UniqueFd::close() {
    // Released first, so the destructor cannot close the same number again, even when this close
    // fails.
    const int fd = release();
    return fd < 0 || ::close(fd) == 0;
}

UniqueFd openFd(const std::string& path, int flags, mode_t mode) {
    return UniqueFd(::open(path.c_str(), flags | O_CLOEXEC, mode));
}

bool writeAll(int fd, const void* data, std::size_t size, long offset) {
    return writeFully(
        [fd](const void* p, std::size_t n, long at) -> long {
            // A negative offset writes at the file position; otherwise pwrite leaves that position
            // alone.
            return at < 0 ? ::write(fd, p, n) : ::pwrite(fd, p, n, at);
        },
        data, size, offset);
}

bool readAllAt(int fd, void* data, std::size_t size, long offset) {
    char* p = static_cast<char*>(data);
    while (size > 0) {
        const ssize_t n = ::pread(fd, p, size, offset);
        if (n < 0 && errno == EINTR) continue;
        // Zero means end of file and leaves errno as it was.
        if (n <= 0) return false;
        p += n;
        size -= static_cast<std::size_t>(n);
        offset += n;
    }
    return true;
}

void syncFolder(const std::string& folder, const std::function<int(int)>& sync) {
    // A bare file name has an empty parent path, which stands for the current folder.
    const UniqueFd dir = openFd(folder.empty() ? "." : folder, O_RDONLY | O_DIRECTORY);
    if (dir.isOpen()) sync(dir.get());
}

bool replaceDurably(UniqueFd file, const std::string& temp, const std::string& target,
                    const std::function<bool(int fd)>& fill, const std::function<int(int)>& sync) {
    bool ok = fill(file.get()) && sync(file.get()) == 0;
    // Saved now, since close and unlink may change errno.
    int error = ok ? 0 : errno;
    if (!file.close() && ok) {
        ok = false;
        error = errno;
    }
    if (ok && std::rename(temp.c_str(), target.c_str()) != 0) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        ::unlink(temp.c_str());
        errno = error;
        return false;
    }
    // The new file is complete and in place; make the rename durable too.
    syncFolder(std::filesystem::path(target).parent_path().string(), sync);
    return true;
}

}  // namespace vantrel::files
