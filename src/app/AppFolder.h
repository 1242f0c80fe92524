#pragma once

#include <string>

namespace vantrel::app {

// The folder of the executable, always ending in the separator. Tests and
// demos point it elsewhere with VANTREL_APP_DIR.
std::string appFolder();
// The temporary folder, without a trailing separator: AppFolder + "tmp", or
// the user's own one where the application folder is not theirs (Folders.h).
std::string tempFolder();

// Empties and re-creates the temporary folder; reports nothing. Never follows
// a symbolic link: a link is removed as a link.
void prepareTempFolder();

}  // namespace vantrel::app
