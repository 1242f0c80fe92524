/*
 * Starts, disturbs and stops a sound server for a test by running shell scripts and command line
 * tools as child processes. The scripts work in a temporary folder that start() creates; the
 * socket address, the server's pid file and the tone files are all found from that folder. Short
 * commands are waited for at once, while tone players run in the background and are remembered by
 * pid until stopTones() ends and reaps them.
 */
#include "support/PulseServer.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <string_view>
#include <thread>

#include "support/Mp3Decode.h"
#include "support/WavFile.h"

namespace vantrel::test {

bool onPipeWire() {
    const char* server = std::getenv("VANTREL_SOUND_SERVER");
    return server && std::string_view(server) == "pipewire";
}

namespace {

std::string serverScript() {
    return std::string(VANTREL_TEST_TOOLS) +
           (onPipeWire() ? "/pipewire-server.sh" : "/pulse-server.sh");
}

// Starts a program; its standard output goes to outFd (or stays ours).
pid_t spawnProgram(const std::vector<std::string>& args, int outFd) {
    // The pointers borrow the strings in args, which must stay alive until the fork; the closing
    // null is what execvp needs to find the end.
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        // The copy made by dup2 does not inherit close-on-exec, so it survives into the new
        // program while the pipe's own descriptors close.
        if (outFd >= 0) dup2(outFd, STDOUT_FILENO);
        execvp(argv[0], argv.data());
        // Reached only when execvp fails. _exit skips the exit handlers and stream buffers copied
        // from the parent; the caller sees 127 as a plain failure.
        _exit(127);
    }
    return pid;
}

// Gives the exit code, or -1 when the child was ended by a signal or could not be waited for.
int waitExit(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

bool runProgram(const std::vector<std::string>& args, std::string* out) {
    int fds[2] = {-1, -1};
    // Close-on-exec: a daemon the program leaves behind must not hold the pipe open.
    if (out && pipe2(fds, O_CLOEXEC) < 0) return false;
    const pid_t pid = spawnProgram(args, out ? fds[1] : -1);
    if (out) {
        // The parent must drop its own write end, or the read below would never see the end of the
        // output.
        close(fds[1]);
        out->clear();
        char buf[4096];
        ssize_t n;
        // Drains the pipe before waiting for the exit: a child with more output than the pipe
        // holds would otherwise block while we wait for it.
        while ((n = read(fds[0], buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR))
            if (n > 0) out->append(buf, std::size_t(n));
        close(fds[0]);
    }
    return pid > 0 && waitExit(pid) == 0;
}

PulseServer::~PulseServer() { stop(); }

bool PulseServer::start() {
    stop();
    const char* base = std::getenv("VANTREL_TEST_DIR");
    std::string pattern = std::string(base ? base : "/tmp") + "/pulse.XXXXXX";
    // mkdtemp replaces the X's in place, so pattern then holds the real folder name.
    if (!mkdtemp(pattern.data())) return false;
    // Set before the script runs, so that stop() can still clean up after a start that failed
    // halfway.
    dir_ = pattern;
    std::string said;
    if (!runProgram({"bash", serverScript(), "start", dir_}, &said)) return false;
    setenv("PULSE_SERVER", address().c_str(), 1);
    return true;
}

void PulseServer::stop() {
    stopTones();
    if (dir_.empty()) return;
    runProgram({"bash", serverScript(), "stop", dir_});
}

// Keeps dir_, and with it the address already in PULSE_SERVER. The result of the stop script is
// ignored, so this also works after kill().
bool PulseServer::restart() {
    stopTones();
    if (dir_.empty()) return false;
    runProgram({"bash", serverScript(), "stop", dir_});
    std::string said;
    return runProgram({"bash", serverScript(), "start", dir_}, &said);
}

void PulseServer::signal(int number) {
    std::ifstream in(dir_ + "/pid");
    pid_t pid = 0;
    // A pid of 0 or below would address a whole process group, so only a positive number read from
    // the file is used.
    if (in >> pid && pid > 0) ::kill(pid, number);
}

void PulseServer::kill() {
    std::ifstream in(dir_ + "/pid");
    pid_t pid = 0;
    if (!(in >> pid) || pid <= 0) return;
    ::kill(pid, SIGKILL);
    // Not our child: wait (bounded) until it is gone.
    for (int i = 0; i < 100 && ::kill(pid, 0) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

bool PulseServer::pactl(const std::vector<std::string>& args, std::string* out) const {
    std::vector<std::string> all{"pactl", "--server=" + address()};
    all.insert(all.end(), args.begin(), args.end());
    return runProgram(all, out);
}

bool PulseServer::removeSource(const std::string& source) const {
    // "Name: NAME" is followed a few lines on by "Owner Module: N".
    std::string list;
    if (!pactl({"list", "sources"}, &list)) return false;
    // The newline makes the name match to its end, so a source whose name merely begins with this
    // one is not taken.
    const std::size_t at = list.find("Name: " + source + "\n");
    if (at == std::string::npos) return false;
    const std::string key = "Owner Module: ";
    const std::size_t owner = list.find(key, at);
    if (owner == std::string::npos) return false;
    const std::size_t begin = owner + key.size();
    return pactl({"unload-module", list.substr(begin, list.find('\n', begin) - begin)});
}

bool PulseServer::playTone(const std::string& sink, double frequency, double amplitude,
                           double seconds, std::uint32_t sampleRate, int channels) {
    // Numbered by the players still on the list, so tones playing together get different files;
    // numbering restarts after stopTones().
    const std::string wav = dir_ + "/tone" + std::to_string(players_.size()) + ".wav";
    const auto frames = static_cast<std::size_t>(seconds * sampleRate);
    if (!writeWav16(wav, MakeTone(frequency, amplitude, sampleRate, channels, frames), sampleRate,
                    channels))
        return false;
    const pid_t pid = spawnProgram({"pacat", "--server=" + address(), "--latency-msec=20", "-d",
                                    sink, "--file-format=wav", wav},
                                   -1);
    if (pid <= 0) return false;
    players_.push_back(pid);
    return true;
}

void PulseServer::stopTones() {
    for (pid_t pid : players_) {
        ::kill(pid, SIGTERM);
        // Reaps the player. One that finished earlier keeps its pid until this wait, so the signal
        // before it cannot reach a stranger.
        waitExit(pid);
    }
    players_.clear();
}

}  // namespace vantrel::test
