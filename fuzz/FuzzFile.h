#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vantrel::fuzz {

// A file in a folder of this process's own, removed when the process ends.
// The folder is made under TMPDIR (a memory file system keeps the settings
// file's fsync cheap).
std::string FuzzFilePath(const std::string& name);

void WriteBytes(const std::string& path, const std::uint8_t* data, std::size_t size);
std::vector<std::uint8_t> ReadBytes(const std::string& path);

// Reports a broken invariant and aborts, so that libFuzzer keeps the input.
[[noreturn]] void Fail(const char* what);
inline void Check(bool ok, const char* what) {
    if (!ok) Fail(what);
}

}  // namespace vantrel::fuzz
