#include "files/Folders.h"
#include "settings/Settings.h"

namespace vantrel::settings {

// Apart from the file logic, which works on any path it is given. A folder of
// the user's own is made here, so that the first write finds it.
std::string settingsFilePath() {
    const files::Folders folders = files::currentFolders();
    if (folders.perUser) files::makePrivateFolders(folders.settings);
    return folders.settings + "vantrel.ini";
}

}  // namespace vantrel::settings
