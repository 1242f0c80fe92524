#pragma once

#include <string>

namespace vantrel::app {

// Moves a file to `to`, replacing a file there, across file systems too. An
// existing folder at `to` is never replaced. Across file systems the data go
// to a temporary file beside the target first, so a failure never leaves a
// half-written target. On failure error (when given) holds the reason.
bool MoveFileReplacing(const std::string& from, const std::string& to, std::string* error);

}  // namespace vantrel::app
