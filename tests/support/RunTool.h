#pragma once

#include <string>
#include <vector>

namespace vantrel::test {

struct ToolRun {
    bool started = false;
    int exitCode = -1;   // -1 when it did not end by itself
    std::string output;  // its standard output
    bool ok() const { return started && exitCode == 0; }
};

// Runs a program (looked up in PATH) with its arguments, no shell between,
// standard input empty, standard error passed on; waits for it to end.
// posix_spawn, not QProcess: Qt starts children through a clone that shares
// the parent's memory, where ThreadSanitizer's bookkeeping of the calling
// thread gets lost and later reports races under a held mutex.
ToolRun runTool(const std::vector<std::string>& command);

}  // namespace vantrel::test
