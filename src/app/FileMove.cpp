#include "app/FileMove.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace vantrel::app {

namespace {

bool Fail(std::string* error, int code) {
    if (error) *error = std::strerror(code);
    return false;
}

bool WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t n = write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Copies the open source into fd; false with errno set on failure.
bool CopyData(int source, int fd) {
    std::vector<char> buffer(1 << 16);
    for (;;) {
        const ssize_t n = read(source, buffer.data(), buffer.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) return true;
        if (!WriteAll(fd, buffer.data(), static_cast<size_t>(n))) return false;
    }
}

std::string FolderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

// The copy across file systems: a temporary file beside the target, made
// durable, then renamed over it; the source goes last.
bool CopyAcross(const std::string& from, const std::string& to, std::string* error) {
    const int source = open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (source < 0) return Fail(error, errno);
    struct stat st {};
    if (fstat(source, &st) != 0) {
        const int code = errno;
        close(source);
        return Fail(error, code);
    }
    const auto slash = to.rfind('/');
    std::string temp = to.substr(0, slash == std::string::npos ? 0 : slash + 1) + ".vantrel-XXXXXX";
    const int fd = mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
        const int code = errno;
        close(source);
        return Fail(error, code);
    }
    bool ok = CopyData(source, fd) && fchmod(fd, st.st_mode & 0777) == 0 && fsync(fd) == 0;
    int code = ok ? 0 : errno;
    close(source);
    if (close(fd) != 0 && ok) {
        ok = false;
        code = errno;
    }
    if (ok && rename(temp.c_str(), to.c_str()) != 0) {
        ok = false;
        code = errno;
    }
    if (!ok) {
        unlink(temp.c_str());
        return Fail(error, code);
    }
    // The saved file is complete and in place; make the rename durable too.
    if (const int dir = open(FolderOf(to).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
        fsync(dir);
        close(dir);
    }
    // A source that cannot be removed stays in the temporary folder, which
    // the next start empties; the save itself succeeded.
    unlink(from.c_str());
    return true;
}

}  // namespace

bool MoveFileReplacing(const std::string& from, const std::string& to, std::string* error) {
    struct stat st {};
    if (lstat(to.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return Fail(error, EISDIR);
    if (lstat(from.c_str(), &st) != 0) return Fail(error, errno);
    if (S_ISDIR(st.st_mode)) return Fail(error, EISDIR);
    if (rename(from.c_str(), to.c_str()) == 0) return true;
    if (errno != EXDEV) return Fail(error, errno);
    return CopyAcross(from, to, error);
}

}  // namespace vantrel::app
