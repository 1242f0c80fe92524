#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace vantrel::files {

// Temporary files that a write makes beside its target and renames over it.
// The writer holds a lock on such a file while it exists, so that one left
// by a killed run can be told from one being written now.

// Takes the writer's lock on the file just made (open as fd).
bool lockWhileWriting(int fd);

// Whether a writer, in this process or another, holds its lock on the file
// name in the folder open as dirFd. Links are not followed.
bool heldByWriter(int dirFd, const char* name);

// Removes the regular files of ours in folder whose names ours accepts and
// that no one is writing now. Links and folders are never touched.
void removeStaleFiles(const std::string& folder, const std::function<bool(std::string_view)>& ours);

}  // namespace vantrel::files
