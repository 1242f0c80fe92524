/*
 * Gives the process one scratch folder, made when a path is first asked for, and moves whole files
 * in and out. A folder or write that fails ends in Fail.
 */
#include "FuzzFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace vantrel::fuzz {

namespace {

// The string is constructed before RemoveFolder is registered, so at exit the handler runs before
// the string is destroyed.
std::string& Folder() {
    static std::string folder;
    return folder;
}

void RemoveFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(Folder(), ignored);
}

}  // namespace

std::string FuzzFilePath(const std::string& name) {
    if (Folder().empty()) {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/vantrel-fuzz-XXXXXX";
        if (!::mkdtemp(pattern.data())) Fail("cannot make a temporary folder");
        Folder() = pattern;
        // abort runs no exit handlers, so the folder stays behind after Fail.
        std::atexit(RemoveFolder);
    }
    return Folder() + "/" + name;
}

void WriteBytes(const std::string& path, const std::uint8_t* data, std::size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!out.flush()) Fail("cannot write the input file");
}

// A file that cannot be opened reads as empty.
std::vector<std::uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void Fail(const char* what) {
    std::fprintf(stderr, "broken invariant: %s\n", what);
    std::abort();
}

}  // namespace vantrel::fuzz
