#include "app/Folders.h"
#include "app/Settings.h"

namespace vantrel::app {

// Apart from the file logic, which works on any path it is given. A folder of
// the user's own is made here, so that the first write finds it.
std::string settingsFilePath() {
    const Folders folders = currentFolders();
    if (folders.perUser) makePrivateFolders(folders.settings);
    return folders.settings + "vantrel.ini";
}

}  // namespace vantrel::app
