#include "files/InstanceGuard.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "app/RunMode.h"

using vantrel::files::acquireInstanceGuard;
using vantrel::files::GuardResult;
using vantrel::files::instanceGuardPath;

namespace {

// A forked process asks for the guard once; its exit code is the answer.
GuardResult tryInOtherProcess() {
    const pid_t pid = fork();
    if (pid == 0) _exit(static_cast<int>(acquireInstanceGuard()));
    int status = 0;
    waitpid(pid, &status, 0);
    return static_cast<GuardResult>(WEXITSTATUS(status));
}

enum class HolderEnd { Exits, Killed, ExitsLeavingChildProgram };

// A process that takes the guard and keeps it until told to end.
struct Holder {
    pid_t pid = -1;
    pid_t grandchild = -1;
    int release = -1;

    GuardResult start(bool startChildProgram) {
        int ready[2], hold[2];
        if (pipe(ready) != 0 || pipe(hold) != 0) return GuardResult::Unavailable;
        pid = fork();
        if (pid == 0) {
            close(ready[0]);
            close(hold[1]);
            struct Report {
                GuardResult result;
                pid_t child;
            } report{acquireInstanceGuard(), -1};
            if (startChildProgram) {
                // The pipe closes when the child program has replaced itself:
                // until then the child still holds every descriptor.
                int execd[2];
                if (pipe2(execd, O_CLOEXEC) != 0) _exit(2);
                report.child = fork();
                if (report.child == 0) {
                    execlp("sleep", "sleep", "60", static_cast<char*>(nullptr));
                    _exit(127);
                }
                close(execd[1]);
                char c;
                while (read(execd[0], &c, 1) > 0) {
                }
                close(execd[0]);
            }
            if (write(ready[1], &report, sizeof report) != sizeof report) _exit(2);
            char c;
            while (read(hold[0], &c, 1) > 0) {
            }
            _exit(0);
        }
        close(ready[1]);
        close(hold[0]);
        release = hold[1];
        struct {
            GuardResult result;
            pid_t child;
        } report{GuardResult::Unavailable, -1};
        if (read(ready[0], &report, sizeof report) != sizeof report)
            report.result = GuardResult::Unavailable;
        close(ready[0]);
        grandchild = report.child;
        return report.result;
    }

    void end(HolderEnd how) {
        if (how == HolderEnd::Killed) kill(pid, SIGKILL);
        close(release);
        waitpid(pid, nullptr, 0);
    }

    ~Holder() {
        if (grandchild > 0) {
            kill(grandchild, SIGKILL);
            waitpid(grandchild, nullptr, 0);
        }
    }
};

std::string endName(const testing::TestParamInfo<HolderEnd>& info) {
    const char* names[] = {"Exits", "Killed", "ExitsLeavingChildProgram"};
    return names[static_cast<int>(info.param)];
}

class InstanceGuardEnd : public testing::TestWithParam<HolderEnd> {};

TEST_P(InstanceGuardEnd, SecondProcessRefusedWhileHeldAndAdmittedAfter) {
    Holder holder;
    ASSERT_EQ(holder.start(GetParam() == HolderEnd::ExitsLeavingChildProgram),
              GuardResult::Acquired);
    EXPECT_EQ(tryInOtherProcess(), GuardResult::AlreadyRunning);
    EXPECT_EQ(tryInOtherProcess(), GuardResult::AlreadyRunning);
    holder.end(GetParam());
    // A program started by the holder must not keep the lock alive.
    EXPECT_EQ(tryInOtherProcess(), GuardResult::Acquired);
}

INSTANTIATE_TEST_SUITE_P(HowTheFirstEnds, InstanceGuardEnd,
                         testing::Values(HolderEnd::Exits, HolderEnd::Killed,
                                         HolderEnd::ExitsLeavingChildProgram),
                         endName);

std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

struct EnvRestore {
    std::string runtime = env("XDG_RUNTIME_DIR"), home = env("HOME");
    ~EnvRestore() {
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        setenv("HOME", home.c_str(), 1);
        unsetenv("XDG_CACHE_HOME");
    }
};

TEST(InstanceGuard, LockLivesOnlyInPrivateFolders) {
    EnvRestore restore;
    const std::string runtime = env("XDG_RUNTIME_DIR");
    const std::string home = env("HOME");
    const std::string fallback = home + "/.cache/vantrel";
    std::filesystem::create_directories(runtime + "/open");
    chmod((runtime + "/open").c_str(), 0777);

    struct Case {
        const char* runtime;
        std::string expectedFolder;
    };
    const Case cases[] = {
        {"set", runtime},       {"unset", fallback}, {"/tmp", fallback},  // shared with everyone
        {"relative", fallback}, {"open", fallback},  // ours, but others may enter
    };
    for (const Case& c : cases) {
        const std::string which = c.runtime;
        if (which == "unset")
            unsetenv("XDG_RUNTIME_DIR");
        else if (which == "set")
            setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        else if (which == "relative")
            setenv("XDG_RUNTIME_DIR", "runtime", 1);
        else if (which == "open")
            setenv("XDG_RUNTIME_DIR", (runtime + "/open").c_str(), 1);
        else
            setenv("XDG_RUNTIME_DIR", c.runtime, 1);
        const std::string path = instanceGuardPath();
        EXPECT_EQ(path, c.expectedFolder + "/Vantrel_200421.lock") << which;
        struct stat st {};
        ASSERT_EQ(lstat(c.expectedFolder.c_str(), &st), 0) << which;
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        EXPECT_EQ(st.st_mode & 077, 0u) << which;
    }
}

TEST(InstanceGuard, PlantedLinkInsteadOfPrivateFolderIsRefused) {
    EnvRestore restore;
    unsetenv("XDG_RUNTIME_DIR");
    const std::string home = env("HOME") + "/planted";
    const std::string elsewhere = env("HOME") + "/elsewhere";
    std::filesystem::create_directories(home + "/.cache");
    std::filesystem::create_directories(elsewhere);
    std::filesystem::create_symlink(elsewhere, home + "/.cache/vantrel");
    setenv("HOME", home.c_str(), 1);

    EXPECT_EQ(instanceGuardPath(), "");
    EXPECT_EQ(tryInOtherProcess(), GuardResult::Unavailable);
    EXPECT_TRUE(std::filesystem::is_empty(elsewhere));
}

TEST(RunMode, FirstArgumentChoosesTheMode) {
    using vantrel::app::modeFromArguments;
    using vantrel::app::RunMode;
    struct Case {
        std::vector<std::string> args;
        RunMode mode;
    };
    const Case cases[] = {
        {{"w"}, RunMode::WizardOnly},
        {{"W"}, RunMode::WizardOnly},
        {{"w", "x"}, RunMode::WizardOnly},
        {{"-w"}, RunMode::Normal},
        {{"/w"}, RunMode::Normal},
        {{"x", "w"}, RunMode::Normal},
        {{"wizard"}, RunMode::Normal},
        {{""}, RunMode::Normal},
        {{}, RunMode::Normal},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(modeFromArguments(c.args), c.mode)
            << (c.args.empty() ? std::string("(none)") : c.args.front());
    }
}

TEST(RunMode, OptionsForTheRunningInstance) {
    using vantrel::app::RemoteCommand;
    using vantrel::app::remoteCommandFrom;
    using vantrel::app::remoteCommandName;
    using vantrel::app::remoteCommandNamed;
    struct Case {
        std::vector<std::string> args;
        std::optional<RemoteCommand> command;
    };
    const Case cases[] = {
        {{"--toggle"}, RemoteCommand::Toggle},
        {{"--stop"}, RemoteCommand::Stop},
        {{"--pause"}, RemoteCommand::Pause},
        {{"--window"}, RemoteCommand::Window},
        // The first one counts; other arguments (the toolkit's) pass.
        {{"-style", "fusion", "--stop", "--toggle"}, RemoteCommand::Stop},
        {{"--window", "--toggle"}, RemoteCommand::Window},
        {{"toggle"}, std::nullopt},
        {{"-toggle"}, std::nullopt},
        {{"--Toggle"}, std::nullopt},
        {{"--toggles"}, std::nullopt},
        {{"--"}, std::nullopt},
        {{"w"}, std::nullopt},
        {{}, std::nullopt},
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const std::string& arg : c.args) shown += arg + " ";
        EXPECT_EQ(remoteCommandFrom(c.args), c.command) << shown;
    }
    // What is sent is read back as the same command; nothing else is one.
    for (const RemoteCommand command :
         {RemoteCommand::Toggle, RemoteCommand::Stop, RemoteCommand::Pause, RemoteCommand::Window})
        EXPECT_EQ(remoteCommandNamed(remoteCommandName(command)), command);
    EXPECT_EQ(remoteCommandNamed(""), std::nullopt);
    EXPECT_EQ(remoteCommandNamed("exit"), std::nullopt);
}

}  // namespace

namespace {

// Whether another program could take the folder now (it gives it back at
// once): a fresh lock on the file, as a separate process makes it. (A forked
// copy of this one would share our lock.)
bool otherProcessCouldOwn(const std::string& folder) {
    const pid_t pid = fork();
    if (pid == 0) {
        const int fd = open((folder + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        _exit(fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0 ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// One owner per temporary folder, by a lock file beside it that does not
// depend on where the single-instance guard lives.
TEST(TempFolderOwnership, OneOwnerAtATimeAndALostLockFileIsTakenAgain) {
    const std::string folder = std::string(std::getenv("VANTREL_TEST_DIR")) + "/owned/tmp";
    std::filesystem::create_directories(folder);
    EXPECT_TRUE(otherProcessCouldOwn(folder));  // and it gave it back when it ended
    ASSERT_EQ(vantrel::files::acquireTempFolderLock(folder + "/"), GuardResult::Acquired);
    EXPECT_TRUE(std::filesystem::exists(folder + ".lock"));
    EXPECT_EQ(vantrel::files::acquireTempFolderLock(folder), GuardResult::Acquired);  // still ours
    EXPECT_FALSE(otherProcessCouldOwn(folder));
    // The lock file removed under us: the next one to ask makes a new one.
    std::filesystem::remove(folder + ".lock");
    EXPECT_EQ(vantrel::files::acquireTempFolderLock(folder), GuardResult::Acquired);
    EXPECT_FALSE(otherProcessCouldOwn(folder));
}

}  // namespace

namespace {

// A lock file that is not a plain file of ours is never taken: a link or
// another user's file is refused, a folder or a pipe cannot be locked (and
// a pipe does not block the start).
TEST(LockFile, OnlyAPlainFileOfOursIsTaken) {
    using vantrel::files::acquireLockFile;
    const std::string dir = std::string(std::getenv("VANTREL_TEST_DIR")) + "/locks";
    std::filesystem::create_directories(dir);
    struct Case {
        const char* name;
        std::function<void(const std::string&)> make;
        GuardResult want;
        bool needsRoot = false;
    };
    const Case cases[] = {
        {"missing", [](const std::string&) {}, GuardResult::Acquired},
        {"link",
         [&](const std::string& path) { std::filesystem::create_symlink(dir + "/target", path); },
         GuardResult::Refused},
        {"another user's",
         [](const std::string& path) {
             close(open(path.c_str(), O_RDWR | O_CREAT, 0600));
             ASSERT_EQ(lchown(path.c_str(), 4242, 4242), 0);
         },
         GuardResult::Refused, true},
        {"folder", [](const std::string& path) { std::filesystem::create_directory(path); },
         GuardResult::Unavailable},
        {"pipe", [](const std::string& path) { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); },
         GuardResult::Unavailable},
    };
    for (const Case& c : cases) {
        if (c.needsRoot && geteuid() != 0) continue;  // giving a file away needs root
        const std::string path = dir + "/" + c.name + ".lock";
        c.make(path);
        EXPECT_EQ(acquireLockFile(path), c.want) << c.name;
    }
    EXPECT_FALSE(std::filesystem::exists(dir + "/target"));
}

}  // namespace
