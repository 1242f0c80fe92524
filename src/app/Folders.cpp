/*
 * Works out where the program keeps its settings, temporary files and data. CurrentFolders has
 * CurrentFolderFacts gather the state of the running system and hands it to ChooseFolders, which
 * touches no file and decides from those facts alone. A folder given to SetExecutableFolder is
 * kept in a static and affects only the calls made after it.
 */
#include "app/Folders.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace vantrel::app {

namespace {

std::string WithSeparator(std::string folder) {
    if (folder.empty() || folder.back() != '/') folder += '/';
    return folder;
}

std::string& StandInFolder() {
    static std::string folder;
    return folder;
}

std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// XDG folders given as relative paths are ignored, as desktops do; empty when
// neither the variable nor a home gives one.
std::string XdgBase(const std::string& value, const std::string& home, const char* fallback) {
    if (!value.empty() && value.front() == '/') return WithSeparator(value);
    if (home.empty() || home.front() != '/') return {};
    // The fallback must bring its own trailing slash, because ChooseFolders appends names directly
    // to the result.
    return WithSeparator(home) + fallback;
}

// Keeps the trailing slash of the result: "/usr/bin/" gives "/usr/", "/usr" gives "/", and "bin"
// gives an empty string.
std::string ParentFolder(const std::string& folder) {
    std::string path = folder;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

}  // namespace

std::string ExecutableFolder() {
    if (!StandInFolder().empty()) return StandInFolder();
    std::error_code ec;
    // The link names the real binary, so a start through a symbolic link or PATH still finds the
    // folder it lies in.
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return "./";
    const std::string path = exe.string();
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
}

void SetExecutableFolder(const std::string& folder) {
    // An empty folder is stored as it is, since WithSeparator would turn it into "/";
    // ExecutableFolder then reads the link again.
    StandInFolder() = folder.empty() ? folder : WithSeparator(folder);
}

bool IsSystemLayout(const std::string& executableFolder) {
    std::string folder = executableFolder;
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    if (folder.size() < 4 || folder.compare(folder.size() - 4, 4, "/bin") != 0) return false;
    struct stat st {};
    // For "/usr/bin/" this looks for "/usr/share/vantrel".
    const std::string data = ParentFolder(folder) + "share/vantrel";
    return stat(data.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsWritableFolder(const std::string& folder) {
    // AT_EACCESS checks with the effective ids, the ones that count when files are created; that
    // takes both write and search permission on the folder.
    return faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

bool MakePrivateFolders(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
    const std::string parent = ParentFolder(path);
    // Parents are made first, by recursion up to a folder that exists. Folders already there keep
    // their mode; new ones get 0700.
    if (!parent.empty() && parent != "/" && !MakePrivateFolders(parent)) return false;
    // EEXIST is let through because another process may make the folder after the first stat; the
    // second stat then confirms that it is a folder.
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

Folders ChooseFolders(const FolderFacts& facts) {
    if (!facts.appDirOverride.empty()) {
        const std::string folder = WithSeparator(facts.appDirOverride);
        return {folder, folder + "tmp", folder, false};
    }
    const std::string exe = WithSeparator(facts.executableFolder);
    const std::string data = facts.systemLayout ? ParentFolder(exe) + "share/vantrel/" : exe;
    const std::string config = XdgBase(facts.xdgConfigHome, facts.home, ".config/");
    const std::string state = XdgBase(facts.xdgStateHome, facts.home, ".local/state/");
    // Without a home there is no folder of the user's to turn to.
    if ((!facts.systemLayout && facts.executableFolderWritable) || config.empty() || state.empty())
        return {exe, exe + "tmp", data, false};
    // A system layout ends up here even when its folder is writable, as it is for root.
    return {config + "vantrel/", state + "vantrel/tmp", data, true};
}

FolderFacts CurrentFolderFacts() {
    FolderFacts facts;
    facts.appDirOverride = Environment("VANTREL_APP_DIR");
    facts.executableFolder = ExecutableFolder();
    facts.systemLayout = IsSystemLayout(facts.executableFolder);
    facts.executableFolderWritable = IsWritableFolder(facts.executableFolder);
    facts.xdgConfigHome = Environment("XDG_CONFIG_HOME");
    facts.xdgStateHome = Environment("XDG_STATE_HOME");
    facts.home = Environment("HOME");
    // The password database stands in for an unset or relative HOME. If it has no entry either,
    // home stays empty and ChooseFolders keeps to the executable's folder unless both XDG
    // variables hold absolute paths.
    if (facts.home.empty() || facts.home.front() != '/') {
        const passwd* pw = getpwuid(geteuid());
        facts.home = pw && pw->pw_dir ? pw->pw_dir : "";
    }
    return facts;
}

Folders CurrentFolders() { return ChooseFolders(CurrentFolderFacts()); }

}  // namespace vantrel::app
