#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace vantrel::test {

// A fresh folder under the temporary directory, removed with its content.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& path() const { return path_; }
    // path() + "/" + name.
    std::string file(const std::string& name) const;

private:
    std::string path_;
};

void writeFileBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);
void writeFileText(const std::filesystem::path& path, const std::string& text);
std::string readFileText(const std::filesystem::path& path);

// While it lives, files cannot grow past `bytes`: SIGXFSZ is ignored, so a
// write past the limit fails with EFBIG, as on a full disk (root included).
class FileSizeLimit {
public:
    explicit FileSizeLimit(std::uint64_t bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    std::uint64_t savedCurrent_ = 0;
    void (*savedHandler_)(int) = nullptr;
};

// Runs body in a forked child whose files cannot grow past limit bytes
// (SIGXFSZ ignored, so a write fails with EFBIG). Returns body's result, or
// false when the child did not end normally.
bool runWithFileSizeLimit(std::uint64_t limit, const std::function<bool()>& body);

}  // namespace vantrel::test
