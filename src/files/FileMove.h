#pragma once

#include <functional>
#include <string>

namespace vantrel::files {

// Moves a file to `to`, replacing a file there, across file systems too. An
// existing folder at `to` is never replaced. Across file systems the data go
// to a temporary file beside the target first, so a failure never leaves a
// half-written target. On failure error (when given) holds the reason.
// The data are synced before the rename and the folders after it, so a saved
// file survives a power cut once this returns true. Copies of ours that a
// kill left beside the target are removed first.
bool moveFileReplacing(const std::string& from, const std::string& to, std::string* error);

// Gives the file at path the mode a file the user makes now would get (0666
// less the umask): a recording is private only while it is being made.
bool giveNewFileMode(const std::string& path);

// Tests: every sync of a file or folder the move makes goes through sync
// (its result as fsync's); an empty function puts fsync back.
void setSyncForTests(std::function<int(int)> sync);

}  // namespace vantrel::files
