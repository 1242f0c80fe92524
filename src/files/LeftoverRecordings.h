#pragma once

#include <string>
#include <vector>

namespace vantrel::files {

// The recordings an earlier run left in the temporary folder (it was killed
// or crashed before the save dialog): the regular tmpfile<N>.mp3 files, empty
// ones too (the caller explains those), full paths, by N ascending. Links are
// not followed, and a file a writer holds (a recording in progress, of any
// instance) is not one; a missing or unreadable folder gives none.
std::vector<std::string> findLeftoverRecordings(const std::string& tempFolder);

}  // namespace vantrel::files
