#include "app/AppFolder.h"
#include "app/Settings.h"

namespace vantrel::app {

// Apart from the file logic, which works on any path it is given.
std::string SettingsFilePath() { return AppFolder() + "vantrel.ini"; }

}  // namespace vantrel::app
