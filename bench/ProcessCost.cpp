/*
 * Measures CPU time and context switches of this process and of child commands, turning the rusage
 * from getrusage or wait4 into a Usage. The cost of a span is the difference of two SelfUsage()
 * readings. RunQuietly() chains Spawn() and WaitChild(); a caller using them apart must wait for
 * each pid, or the child stays a zombie.
 */
#include "ProcessCost.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>

extern char** environ;

namespace vantrel::bench {

namespace {

Usage FromRusage(const rusage& r) {
    Usage u;
    // Microseconds are summed before scaling: 1 s 900000 us user and 0 s 300000 us system give 1 +
    // 1.2 = 2.2 s.
    u.cpuSeconds = double(r.ru_utime.tv_sec + r.ru_stime.tv_sec) +
                   double(r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
    u.voluntarySwitches = r.ru_nvcsw;
    u.involuntarySwitches = r.ru_nivcsw;
    return u;
}

}  // namespace

Usage& Usage::operator+=(const Usage& other) {
    cpuSeconds += other.cpuSeconds;
    voluntarySwitches += other.voluntarySwitches;
    involuntarySwitches += other.involuntarySwitches;
    return *this;
}

Usage Usage::operator-(const Usage& other) const {
    return {cpuSeconds - other.cpuSeconds, voluntarySwitches - other.voluntarySwitches,
            involuntarySwitches - other.involuntarySwitches};
}

Usage SelfUsage() {
    rusage r{};
    ::getrusage(RUSAGE_SELF, &r);
    return FromRusage(r);
}

long StatusKb(const char* key) {
    std::ifstream in("/proc/self/status");
    const std::size_t n = std::strlen(key);
    // The colon must follow the key at once, so a mere prefix of a name does not match; stol skips
    // blanks and stops at the unit.
    for (std::string line; std::getline(in, line);)
        if (line.compare(0, n, key) == 0 && line.size() > n && line[n] == ':')
            return std::stol(line.substr(n + 1));
    return -1;
}

pid_t Spawn(const std::vector<std::string>& argv, int in, int out) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The duplicate loses close-on-exec, so an O_CLOEXEC pipe end still reaches the child here.
    if (in >= 0)
        posix_spawn_file_actions_adddup2(&actions, in, STDIN_FILENO);
    else
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (out >= 0)
        posix_spawn_file_actions_adddup2(&actions, out, STDOUT_FILENO);
    else
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    // Failure comes back as the return value, not through errno.
    const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

Usage WaitChild(pid_t pid, int* status) {
    int s = 0;
    rusage r{};
    // A signal can interrupt the wait before the child ends, so EINTR retries.
    while (::wait4(pid, &s, 0, &r) < 0 && errno == EINTR) {
    }
    if (status) *status = s;
    return FromRusage(r);
}

bool RunQuietly(const std::vector<std::string>& argv, Usage* usage) {
    const pid_t pid = Spawn(argv);
    if (pid < 0) return false;
    int status = 0;
    const Usage u = WaitChild(pid, &status);
    if (usage) *usage = u;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace vantrel::bench
