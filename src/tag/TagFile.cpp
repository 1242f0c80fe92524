#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "tag/Id3v1Tag.h"

namespace vantrel::tag {

namespace {

constexpr off_t kBlockSize = 128;

// Closes the descriptor on every path out of a routine.
class FileHandle {
public:
    FileHandle(const std::string& fileName, int flags)
        : fd_(::open(fileName.c_str(), flags | O_CLOEXEC)) {}
    ~FileHandle() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;

    bool IsOpen() const { return fd_ >= 0; }
    int Fd() const { return fd_; }
    // Closes now, so that a late write error still reaches the caller.
    bool Close() {
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }

    // Size in bytes, or -1.
    off_t Size() const {
        struct stat st {};
        return ::fstat(fd_, &st) == 0 ? st.st_size : -1;
    }

private:
    int fd_;
};

// The ordinary state of a file here: writable by its owner, other bits as
// they were. Whether it worked is not looked at; the open after it tells.
void AttributesToNone(const std::string& fileName) {
    std::error_code ignored;
    std::filesystem::permissions(fileName, std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add, ignored);
}

}  // namespace

std::optional<TagBlock> readLastBlock(const std::string& fileName) {
    FileHandle file(fileName, O_RDONLY);
    if (!file.IsOpen()) return std::nullopt;
    const off_t size = file.Size();
    if (size < kBlockSize) return std::nullopt;
    TagBlock block{};
    std::size_t done = 0;
    while (done < block.size()) {
        const ssize_t n = ::pread(file.Fd(), block.data() + done, block.size() - done,
                                  size - kBlockSize + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return std::nullopt;
        done += static_cast<std::size_t>(n);
    }
    if (!file.Close()) return std::nullopt;
    return block;
}

bool truncateLastBlock(const std::string& fileName) {
    AttributesToNone(fileName);
    FileHandle file(fileName, O_RDWR);
    if (!file.IsOpen()) return false;
    const off_t size = file.Size();
    if (size < kBlockSize) return false;
    if (::ftruncate(file.Fd(), size - kBlockSize) != 0) return false;
    return file.Close();
}

bool appendBlock(const std::string& fileName, const TagBlock& block) {
    AttributesToNone(fileName);
    FileHandle file(fileName, O_RDWR);
    if (!file.IsOpen()) return false;
    const off_t size = file.Size();
    if (size < 0) return false;
    std::size_t done = 0;
    while (done < block.size()) {
        const ssize_t n = ::pwrite(file.Fd(), block.data() + done, block.size() - done,
                                   size + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A torn tag is worse than none: give the file its old length back.
            [[maybe_unused]] const int restored = ::ftruncate(file.Fd(), size);
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return file.Close();
}

}  // namespace vantrel::tag
