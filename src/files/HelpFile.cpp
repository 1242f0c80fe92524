/*
 * Picks the help document to open, preferring the .chm file only when the desktop has an
 * application for its type. hasMimeHandler finds that out by building the applications folders and
 * association lists in order of precedence, reading the lists with readList and checking the
 * desktop entries they name against the disk. Nothing is kept between calls, so a changed
 * environment or newly installed application counts at the next one.
 */
#include "files/HelpFile.h"

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace vantrel::files {

namespace {

// Empty and relative items are dropped: "/a::b:/c" gives "/a" and "/c".
std::vector<std::string> absoluteFolders(const std::string& list) {
    std::vector<std::string> folders;
    std::stringstream in(list);
    for (std::string folder; std::getline(in, folder, ':');)
        if (!folder.empty() && folder.front() == '/') folders.push_back(folder);
    return folders;
}

// A colon-separated list of folders; fallback when the variable names none.
std::vector<std::string> folderList(const char* variable, const std::string& fallback) {
    const char* value = std::getenv(variable);
    std::vector<std::string> folders = absoluteFolders(value ? value : "");
    return folders.empty() ? absoluteFolders(fallback) : folders;
}

// A relative value counts as not set. The result is empty when HOME is no absolute path either,
// and callers then skip the user's folder.
std::string homeBased(const char* variable, const char* underHome) {
    const char* value = std::getenv(variable);
    if (value && *value == '/') return value;
    const char* home = std::getenv("HOME");
    return home && *home == '/' ? std::string(home) + underHome : std::string();
}

bool isFile(const std::string& path) {
    // stat follows links, so a link to a regular file counts as a file.
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The desktop entries an association list names for mimeType, by section.
struct Associations {
    std::vector<std::string> named;    // default and added associations, cache entries
    std::vector<std::string> removed;  // removed associations
};

void split(const std::string& value, std::vector<std::string>& into) {
    std::stringstream ids(value);
    // Skipping empty ids makes the usual closing semicolon harmless: "a.desktop;b.desktop;" gives
    // two.
    for (std::string id; std::getline(ids, id, ';');)
        if (!id.empty()) into.push_back(id);
}

// A list that cannot be opened yields no lines and so an empty result; callers need not check that
// it exists.
Associations readList(const std::string& path, const std::string& mimeType) {
    Associations found;
    std::ifstream in(path);
    std::string line, section;
    while (std::getline(in, line)) {
        // Without this, a section header in a file with CRLF line ends would not equal the names
        // compared below.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line.front() == '#') continue;
        if (line.front() == '[') {
            section = line;
            continue;
        }
        const auto eq = line.find('=');
        // The whole key must equal mimeType; nothing is trimmed, so a space before '=' prevents a
        // match.
        if (eq == std::string::npos || line.compare(0, eq, mimeType) != 0) continue;
        const std::string value = line.substr(eq + 1);
        if (section == "[Removed Associations]") {
            split(value, found.removed);
        } else if (section == "[Default Applications]" || section == "[Added Associations]" ||
                   section == "[MIME Cache]") {
            split(value, found.named);
        }
    }
    return found;
}

}  // namespace

bool hasMimeHandler(const std::string& mimeType) {
    std::vector<std::string> applications;  // by precedence
    if (const std::string user = homeBased("XDG_DATA_HOME", "/.local/share"); !user.empty())
        applications.push_back(user + "/applications");
    for (const std::string& folder : folderList("XDG_DATA_DIRS", "/usr/local/share:/usr/share"))
        applications.push_back(folder + "/applications");

    std::vector<std::string> lists;  // by precedence
    if (const std::string user = homeBased("XDG_CONFIG_HOME", "/.config"); !user.empty())
        lists.push_back(user + "/mimeapps.list");
    for (const std::string& folder : folderList("XDG_CONFIG_DIRS", "/etc/xdg"))
        lists.push_back(folder + "/mimeapps.list");
    for (const std::string& folder : applications) lists.push_back(folder + "/mimeapps.list");
    // The caches come last, so a removal in any mimeapps.list can hide their entries.
    for (const std::string& folder : applications) lists.push_back(folder + "/mimeinfo.cache");

    // The entry may lie in any applications folder, not just the one whose list names it.
    const auto installed = [&](const std::string& id) {
        for (const std::string& folder : applications)
            if (isFile(folder + "/" + id)) return true;
        return false;
    };
    std::set<std::string> removed;
    for (const std::string& list : lists) {
        const Associations found = readList(list, mimeType);
        for (const std::string& id : found.named)
            if (!removed.count(id) && installed(id)) return true;
        // Removals are added after the list's own entries were tried, so they hide an id in later
        // lists only. If the user's list removes a.desktop, a cache naming it no longer counts.
        removed.insert(found.removed.begin(), found.removed.end());
    }
    return false;
}

// dataFolder must end in '/', since the names are appended as they are. The index page is returned
// without checking that it exists.
std::string helpFile(const std::string& dataFolder) {
    const std::string chm = dataFolder + "vantrel.chm";
    if (isFile(chm) && hasMimeHandler("application/vnd.ms-htmlhelp")) return chm;
    return dataFolder + "help/index.html";
}

}  // namespace vantrel::files
