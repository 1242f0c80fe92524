#pragma once

#include <sys/types.h>

#include <cerrno>
#include <cstddef>
#include <functional>
#include <string>
#include <utility>

namespace vantrel::files {

// Owns a file descriptor: closes it on every way out of a routine.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    ~UniqueFd() { reset(); }
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }

    int get() const { return fd_; }
    bool isOpen() const { return fd_ >= 0; }
    int release() { return std::exchange(fd_, -1); }
    void reset(int fd = -1);
    // Closes now, so that a late write error still reaches the caller.
    bool close();

private:
    int fd_ = -1;
};

// open(2) with O_CLOEXEC added.
UniqueFd openFd(const std::string& path, int flags, mode_t mode = 0);

// Writes all of data through write (write(2)'s contract, with pwrite's
// offset; -1 for the file position): a short write is retried, so is EINTR.
// False with errno set, EIO when the file takes nothing.
template <class Write>
bool writeFully(Write&& write, const void* data, std::size_t size, long offset = -1) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const long n = write(p, size, offset);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = EIO;
            return false;
        }
        p += n;
        size -= static_cast<std::size_t>(n);
        if (offset >= 0) offset += n;
    }
    return true;
}

// WriteFully with write(2), or pwrite(2) at an offset.
bool writeAll(int fd, const void* data, std::size_t size, long offset = -1);
// All of size bytes with pread(2); false at the end of the file too.
bool readAllAt(int fd, void* data, std::size_t size, long offset);

// Makes the entries of a folder durable; a folder that cannot be opened is
// left to the file system.
void syncFolder(const std::string& folder, const std::function<int(int)>& sync);

// The durable replace of target by a new file, temp, beside it, open as
// file: fill writes the content, which is synced; the file is closed and
// renamed over target, and the folder synced. Target is the old file or the
// new one, never half written, and survives a power cut once this returns
// true. On failure temp is removed and errno says why.
bool replaceDurably(UniqueFd file, const std::string& temp, const std::string& target,
                    const std::function<bool(int fd)>& fill, const std::function<int(int)>& sync);

}  // namespace vantrel::files
