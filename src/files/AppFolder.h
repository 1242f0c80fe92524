#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace vantrel::files {

// The folder of the executable, always ending in the separator. Tests and
// demos point it elsewhere with VANTREL_APP_DIR.
std::string appFolder();
// The folder this instance records into, without a trailing separator: the
// one it claimed (claimTempFolder) while the folders chosen are still the
// ones it claimed among, else AppFolder + "tmp" or the user's own one where
// the application folder is not theirs (Folders.h). Empty when the claim
// found no folder fit to record into.
std::string tempFolder();

// Why the usual temporary folder is not the one this instance records into.
enum class TempFolderRefusal {
    None,
    InUse,     // another instance owns it
    NotOurs,   // it or its lock is a link or another user's
    Unusable,  // it or its lock cannot be made or taken
};

struct TempFolderClaim {
    std::string folder;  // where this instance records; empty when nowhere
    TempFolderRefusal refusal = TempFolderRefusal::None;
    // Folders of instances that ended while they held recordings (their
    // locks were free): this instance holds them now and offers what is left.
    std::vector<std::string> orphans;
};

// Takes a temporary folder for the life of this instance: the usual one
// when no other instance owns it (its lock, folder + ".lock", is ours);
// otherwise one of the user's own, in the user's state folder, taken the
// same way. Every folder taken is a real folder of the user's, closed to
// everyone else (0700). Nothing is removed here.
TempFolderClaim claimTempFolder();

// Makes the folder claimed again when it went while the program ran, with
// its parents and its lock, private as at the claim; true when it is ours
// to record into then.
bool remakeTempFolder(const std::string& folder);

// What stood in a folder at one moment, each entry by name and identity;
// a file a writer holds is not listed.
struct FolderEntries {
    struct Entry {
        std::string name;
        dev_t device;
        ino_t inode;
    };
    std::string folder;
    std::vector<Entry> entries;
};
FolderEntries listEntries(const std::string& folder);

// Removes the entries listed that are still the same files, folders with
// their trees; never a file a writer holds (StaleFiles.h), nor anything that
// came since. Links are removed as links, never followed.
void removeEntries(const FolderEntries& listed);

// Empties and re-creates the temporary folder, private; reports nothing.
// Never follows a symbolic link (a link is removed as a link), and leaves a
// file a writer holds.
void prepareTempFolder();

}  // namespace vantrel::files
