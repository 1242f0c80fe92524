#pragma once

#include <string>
#include <vector>

namespace vantrel::app {

// The recordings an earlier run left in the temporary folder (it was killed
// or crashed before the save dialog): the regular, non-empty tmpfile<N>.mp3
// files, full paths, by N ascending. Links are not followed; a missing or
// unreadable folder gives none.
std::vector<std::string> FindLeftoverRecordings(const std::string& tempFolder);

}  // namespace vantrel::app
