/*
 * Decides where settings, temporary files and help data live. currentFolders gathers facts from
 * the environment, the executable's location and file permissions, then hands them to
 * chooseFolders, which works from those facts alone and touches nothing on disk. Folders used as
 * prefixes end in '/', so names can be appended directly. makePrivateFolders stands apart: it
 * creates a path on request.
 */
#include "files/Folders.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace vantrel::files {

namespace {

// An empty string becomes "/", which is why setExecutableFolder tests for empty before calling
// this.
std::string withSeparator(std::string folder) {
    if (folder.empty() || folder.back() != '/') folder += '/';
    return folder;
}

std::string& standInFolder() {
    static std::string folder;
    return folder;
}

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// XDG folders given as relative paths are ignored, as desktops do; empty when
// neither the variable nor a home gives one.
std::string xdgBase(const std::string& value, const std::string& home, const char* fallback) {
    // Both results must end in '/', so fallback has to bring its own, as ".config/" does.
    if (!value.empty() && value.front() == '/') return withSeparator(value);
    if (home.empty() || home.front() != '/') return {};
    return withSeparator(home) + fallback;
}

// Cuts after the last slash once trailing ones are gone: "/usr/bin/" gives "/usr/", "/" stays "/",
// and a bare name gives an empty string.
std::string parentFolder(const std::string& folder) {
    std::string path = folder;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

}  // namespace

std::string executableFolder() {
    if (!standInFolder().empty()) return standInFolder();
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return "./";
    const std::string path = exe.string();
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
}

void setExecutableFolder(const std::string& folder) {
    standInFolder() = folder.empty() ? folder : withSeparator(folder);
}

bool isSystemLayout(const std::string& executableFolder) {
    std::string folder = executableFolder;
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    // The size test keeps the subtraction from wrapping on short paths. The slash in "/bin"
    // matters too: "/opt/sbin" does not match.
    if (folder.size() < 4 || folder.compare(folder.size() - 4, 4, "/bin") != 0) return false;
    struct stat st {};
    const std::string data = parentFolder(folder) + "share/vantrel";
    return stat(data.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool isWritableFolder(const std::string& folder) {
    // Creating an entry takes search permission on the folder as well as write permission, hence
    // both bits.
    return faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

bool makePrivateFolders(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
    const std::string parent = parentFolder(path);
    // Recursion climbs until a parent exists, or stops at "/" or an empty parent, so folders are
    // made from the top down.
    if (!parent.empty() && parent != "/" && !makePrivateFolders(parent)) return false;
    if (mkdir(path.c_str(), 0700) == 0) {
        // The owner may enter and write whatever the umask took away.
        chmod(path.c_str(), 0700);
    } else if (errno != EEXIST) {
        // EEXIST is no failure yet: another process may have made the folder since the first stat.
        // The last stat decides.
        return false;
    }
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string userTempFolder(const FolderFacts& facts) {
    const std::string state = xdgBase(facts.xdgStateHome, facts.home, ".local/state/");
    return state.empty() ? std::string() : state + "vantrel/tmp";
}

Folders chooseFolders(const FolderFacts& facts) {
    // The override wins over every other fact: "/x" gives settings and data in "/x/" and temp
    // "/x/tmp".
    if (!facts.appDirOverride.empty()) {
        const std::string folder = withSeparator(facts.appDirOverride);
        return {folder, folder + "tmp", folder, false};
    }
    const std::string exe = withSeparator(facts.executableFolder);
    // In a system layout "/usr/bin/" leads to "/usr/share/vantrel/"; otherwise the data sit beside
    // the executable.
    const std::string data = facts.systemLayout ? parentFolder(exe) + "share/vantrel/" : exe;
    const std::string config = xdgBase(facts.xdgConfigHome, facts.home, ".config/");
    const std::string userTemp = userTempFolder(facts);
    // Without a home there is no folder of the user's to turn to.
    if ((!facts.systemLayout && facts.executableFolderWritable) || config.empty() ||
        userTemp.empty())
        return {exe, exe + "tmp", data, false};
    // With home "/home/u" and no XDG variables, settings go to "/home/u/.config/vantrel/" and temp
    // to "/home/u/.local/state/vantrel/tmp". Data stay with the program.
    return {config + "vantrel/", userTemp, data, true};
}

FolderFacts currentFolderFacts() {
    FolderFacts facts;
    facts.appDirOverride = environment("VANTREL_APP_DIR");
    facts.executableFolder = executableFolder();
    // This and the next fact are derived from executableFolder, so it must be filled in first.
    facts.systemLayout = isSystemLayout(facts.executableFolder);
    facts.executableFolderWritable = isWritableFolder(facts.executableFolder);
    facts.xdgConfigHome = environment("XDG_CONFIG_HOME");
    facts.xdgStateHome = environment("XDG_STATE_HOME");
    facts.home = environment("HOME");
    if (facts.home.empty() || facts.home.front() != '/') {
        // A missing or relative HOME gives way to the password entry of the effective user; with
        // no entry either, home stays empty.
        const passwd* pw = getpwuid(geteuid());
        facts.home = pw && pw->pw_dir ? pw->pw_dir : "";
    }
    return facts;
}

Folders currentFolders() { return chooseFolders(currentFolderFacts()); }

}  // namespace vantrel::files
