#pragma once

#include <string>

namespace vantrel::files {

// What decides where the settings file, the temporary folder and the help
// live. Gathered from the environment and the file system by
// CurrentFolderFacts; tests fill it in by hand.
struct FolderFacts {
    std::string appDirOverride;    // VANTREL_APP_DIR, empty when not set
    std::string executableFolder;  // ends in '/'
    // The executable sits in <prefix>/bin beside <prefix>/share/vantrel: a
    // package or an administrator installed it for every user.
    bool systemLayout = false;
    bool executableFolderWritable = true;
    std::string xdgConfigHome;  // as set, possibly empty or relative
    std::string xdgStateHome;
    std::string home;
};

struct Folders {
    std::string settings;  // holds vantrel.ini; ends in '/'
    std::string temp;      // the temporary folder, no trailing '/'
    std::string data;      // help/ and vantrel.chm; ends in '/'
    // settings and temp are the user's own folders, made private on creation.
    bool perUser = false;
};

// The application folder holds settings and temporary folder when it was
// named by VANTREL_APP_DIR, or when it is a folder install the user can
// write. A system layout never does, even for root, who can write /usr/bin:
// the user's XDG folders do then, and for a folder the user cannot write.
Folders chooseFolders(const FolderFacts& facts);

// The temporary folder in the user's own state folder, where an instance
// records that cannot use the one chosen above; empty without a home.
std::string userTempFolder(const FolderFacts& facts);

FolderFacts currentFolderFacts();
Folders currentFolders();

// The running executable's folder, ending in '/'.
std::string executableFolder();
// Tests place the executable elsewhere; empty restores the real folder.
void setExecutableFolder(const std::string& folder);

bool isSystemLayout(const std::string& executableFolder);
// Whether this process may create files in folder (effective ids).
bool isWritableFolder(const std::string& folder);

// Creates path and its missing parents, each one only its owner may enter.
// Folders that exist are left as they are. True when path is a folder then.
bool makePrivateFolders(const std::string& path);

}  // namespace vantrel::files
