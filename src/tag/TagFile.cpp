#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "files/FileIo.h"
#include "tag/Id3v1Tag.h"

namespace vantrel::tag {

namespace {

constexpr off_t kBlockSize = 128;

// Size in bytes, or -1.
off_t sizeOf(const files::UniqueFd& file) {
    struct stat st {};
    return ::fstat(file.get(), &st) == 0 ? st.st_size : -1;
}

// The ordinary state of a file here: writable by its owner, other bits as
// they were. Whether it worked is not looked at; the open after it tells.
void attributesToNone(const std::string& fileName) {
    std::error_code ignored;
    std::filesystem::permissions(fileName, std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add, ignored);
}

}  // namespace

std::optional<TagBlock> readLastBlock(const std::string& fileName) {
    files::UniqueFd file = files::openFd(fileName, O_RDONLY);
    if (!file.isOpen()) return std::nullopt;
    const off_t size = sizeOf(file);
    if (size < kBlockSize) return std::nullopt;
    TagBlock block{};
    if (!files::readAllAt(file.get(), block.data(), block.size(), size - kBlockSize))
        return std::nullopt;
    if (!file.close()) return std::nullopt;
    return block;
}

bool truncateLastBlock(const std::string& fileName) {
    attributesToNone(fileName);
    files::UniqueFd file = files::openFd(fileName, O_RDWR);
    if (!file.isOpen()) return false;
    const off_t size = sizeOf(file);
    if (size < kBlockSize) return false;
    if (::ftruncate(file.get(), size - kBlockSize) != 0) return false;
    return file.close();
}

bool appendBlock(const std::string& fileName, const TagBlock& block) {
    attributesToNone(fileName);
    files::UniqueFd file = files::openFd(fileName, O_RDWR);
    if (!file.isOpen()) return false;
    const off_t size = sizeOf(file);
    if (size < 0) return false;
    if (!files::writeAll(file.get(), block.data(), block.size(), size)) {
        // A torn tag is worse than none: give the file its old length back.
        [[maybe_unused]] const int restored = ::ftruncate(file.get(), size);
        return false;
    }
    return file.close();
}

}  // namespace vantrel::tag
