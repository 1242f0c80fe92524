/*
 * Lists finished recordings still lying in the temporary folder. findLeftoverRecordings walks the
 * folder once, lets numberOf sort out the names, drops whatever is not a regular file or is still
 * being written, and orders the rest by number before returning their paths.
 */
#include "files/LeftoverRecordings.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <string_view>
#include <utility>

#include "files/StaleFiles.h"

namespace vantrel::files {

namespace {

constexpr std::string_view kPrefix = "tmpfile";
constexpr std::string_view kSuffix = ".mp3";

// The N of a name the recorder gives (no sign, no leading zero, at least 1),
// or an empty view.
std::string_view numberOf(std::string_view name) {
    // Prefix and suffix take 11 characters, so a longer name has at least one between them and
    // digits[0] below exists. "tmpfile12.mp3" gives "12".
    if (name.size() <= kPrefix.size() + kSuffix.size() || !name.starts_with(kPrefix) ||
        !name.ends_with(kSuffix))
        return {};
    const std::string_view digits =
        name.substr(kPrefix.size(), name.size() - kPrefix.size() - kSuffix.size());
    if (digits[0] == '0' ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return {};
    return digits;
}

}  // namespace

std::vector<std::string> findLeftoverRecordings(const std::string& tempFolder) {
    std::vector<std::pair<std::string, std::string>> found;  // N, path
    DIR* dir = ::opendir(tempFolder.c_str());
    if (!dir) return {};
    const std::string base =
        tempFolder.empty() || tempFolder.back() == '/' ? tempFolder : tempFolder + '/';
    while (const dirent* entry = ::readdir(dir)) {
        // The view points into entry, which the next readdir may overwrite; found therefore stores
        // a string of its own.
        const std::string_view number = numberOf(entry->d_name);
        if (number.empty()) continue;
        std::string path = base + entry->d_name;
        struct stat st {};
        if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
            !heldByWriter(::dirfd(dir), entry->d_name))
            found.emplace_back(std::string(number), std::move(path));
    }
    ::closedir(dir);
    // Numbers of any length: shorter is smaller, then digit by digit.
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
        // Comparing lengths works because numberOf refuses leading zeros: "9" comes before "10".
        // Nothing is converted, so no number can overflow.
        return a.first.size() != b.first.size() ? a.first.size() < b.first.size()
                                                : a.first < b.first;
    });
    std::vector<std::string> paths;
    paths.reserve(found.size());
    for (auto& [number, path] : found) paths.push_back(std::move(path));
    return paths;
}

}  // namespace vantrel::files
