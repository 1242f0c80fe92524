#pragma once

#include <string>

namespace vantrel::files {

// Whether the desktop would open a file of mimeType with some application: a
// default or added association in a mimeapps.list, or an entry of an
// applications folder's mimeinfo.cache, naming a desktop entry that exists
// and that no list of higher precedence removed. Follows XDG_CONFIG_HOME,
// XDG_CONFIG_DIRS, XDG_DATA_HOME and XDG_DATA_DIRS.
bool hasMimeHandler(const std::string& mimeType);

// What Help opens: vantrel.chm in dataFolder when it is there and something
// opens it, otherwise the HTML help's index page, which a browser always can.
std::string helpFile(const std::string& dataFolder);

}  // namespace vantrel::files
