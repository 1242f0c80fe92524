#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace vantrel::bench {

// CPU time (user + system) and context switches of a process.
struct Usage {
    double cpuSeconds = 0;
    long voluntarySwitches = 0;
    long involuntarySwitches = 0;
    Usage& operator+=(const Usage& other);
    Usage operator-(const Usage& other) const;
};

// This process so far, all threads.
Usage SelfUsage();

// A line of /proc/self/status in kB (VmRSS, VmHWM); -1 when missing.
long StatusKb(const char* key);

// Starts argv[0] from PATH with its standard input and output on the given
// descriptors (-1: /dev/null) and its error output on /dev/null.
pid_t Spawn(const std::vector<std::string>& argv, int in = -1, int out = -1);

// Waits for a child and gives its own usage; status as wait4 gives it.
Usage WaitChild(pid_t pid, int* status = nullptr);

// Runs a command to its end; false unless it exits with 0.
bool RunQuietly(const std::vector<std::string>& argv, Usage* usage = nullptr);

}  // namespace vantrel::bench
