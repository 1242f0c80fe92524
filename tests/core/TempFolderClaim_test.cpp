// Which temporary folder an instance records into: the usual one only when
// it holds that folder's lock; anything else (another instance holds it, the
// lock or folder cannot be made, is a link or another user's) sends it to a
// private folder of the user's own, and the folders of instances that ended
// are taken over so that what they recorded is offered.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "files/AppFolder.h"
#include "files/Folders.h"
#include "support/FileFixtures.h"
#include "support/ScopedEnv.h"

namespace fs = std::filesystem;
using namespace vantrel::files;
using vantrel::test::ScopedEnv;
using vantrel::test::TempFolder;
using vantrel::test::writeFileText;

namespace {

// Another instance: a process that holds a lock file until destroyed.
class OtherInstance {
public:
    explicit OtherInstance(const std::string& lock) {
        int ready[2];
        if (::pipe(ready) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            const int fd = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
            const char held = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 'y' : 'n';
            (void)!::write(ready[1], &held, 1);
            for (;;) ::pause();
        }
        ::close(ready[1]);
        char held = 0;
        holds_ = ::read(ready[0], &held, 1) == 1 && held == 'y';
        ::close(ready[0]);
    }
    // Killed, as a crash ends it: the system gives its lock back.
    ~OtherInstance() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    bool holds() const { return holds_; }

private:
    pid_t pid_ = -1;
    bool holds_ = false;
};

// Whether another process could take the folder's lock now.
bool otherCouldTake(const std::string& folder) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int fd = ::open((folder + ".lock").c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
        ::_exit(fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 0 : 1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

mode_t modeOf(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? st.st_mode : 0;
}

bool isRoot() { return ::geteuid() == 0; }

enum class Where { Usual, Own, Own2, Nowhere };

// The scratch folder, and in it the usual temporary folder and the user's own.
struct World {
    fs::path root;
    std::string usual;
    std::string own;
};

enum Held { HeldNone = 0, HeldUsual = 1, HeldOwn = 2 };

struct ClaimCase {
    const char* name;
    // Makes the world the claim meets.
    std::function<void(const World&)> prepare;
    Where where;
    TempFolderRefusal refusal;
    int held = HeldNone;     // folders whose locks other instances hold
    bool needsRoot = false;  // gives a file to another user
};

void PrintTo(const ClaimCase& c, std::ostream* out) { *out << c.name; }

constexpr uid_t Stranger = 4242;

class TempFolderClaimTest : public testing::TestWithParam<ClaimCase> {
protected:
    void SetUp() override { oldMask_ = ::umask(0); }  // nothing private by chance
    void TearDown() override {
        ::umask(oldMask_);
        setExecutableFolder("");
    }

    TempFolder scratch_;
    const fs::path root_ = scratch_.path();
    ScopedEnv appDir_{"VANTREL_APP_DIR", (root_ / "app/").string()};
    ScopedEnv home_{"HOME", (root_ / "home").string()};
    ScopedEnv state_{"XDG_STATE_HOME", std::nullopt};
    const std::string usual_ = (root_ / "app/tmp").string();
    const std::string own_ = (root_ / "home/.local/state/vantrel/tmp").string();
    mode_t oldMask_ = 0;
};

TEST_P(TempFolderClaimTest, RecordsOnlyWhereItHoldsTheLockInAFolderOfItsOwn) {
    const ClaimCase& c = GetParam();
    if (c.needsRoot && !isRoot()) GTEST_SKIP() << "giving a file away needs root";
    fs::create_directories(root_ / "home");
    fs::create_directories(root_ / "outside");
    ::chmod((root_ / "outside").c_str(), 0777);
    c.prepare(World{root_, usual_, own_});
    std::vector<std::unique_ptr<OtherInstance>> others;
    for (const auto& [bit, folder] : {std::pair{HeldUsual, usual_}, std::pair{HeldOwn, own_}}) {
        if (!(c.held & bit)) continue;
        fs::create_directories(folder);
        others.push_back(std::make_unique<OtherInstance>(folder + ".lock"));
        ASSERT_TRUE(others.back()->holds());
    }

    const TempFolderClaim claim = claimTempFolder();

    const std::string want = c.where == Where::Usual  ? usual_
                             : c.where == Where::Own  ? own_
                             : c.where == Where::Own2 ? own_ + "-2"
                                                      : std::string();
    EXPECT_EQ(claim.folder, want);
    EXPECT_EQ(claim.refusal, c.refusal);
    EXPECT_TRUE(claim.orphans.empty());
    EXPECT_EQ(tempFolder(), want);
    if (!want.empty()) {
        // A real folder, the user's alone, whatever the umask, and held.
        EXPECT_TRUE(S_ISDIR(modeOf(want)));
        EXPECT_EQ(modeOf(want) & 07777, 0700u);
        EXPECT_EQ(modeOf(want + ".lock") & 07777, 0600u);
        EXPECT_FALSE(otherCouldTake(want));
    }
    // Nothing was made or changed through a link.
    EXPECT_TRUE(fs::is_empty(root_ / "outside"));
    EXPECT_EQ(modeOf((root_ / "outside").string()) & 07777, 0777u);
}

void giveAway(const std::string& path) { ASSERT_EQ(::lchown(path.c_str(), Stranger, Stranger), 0); }

INSTANTIATE_TEST_SUITE_P(
    Worlds, TempFolderClaimTest,
    testing::Values(
        ClaimCase{"NothingYet", [](const World&) {}, Where::Usual, TempFolderRefusal::None},
        // The lock's own folder does not exist yet: it is made first.
        ClaimCase{"NoApplicationFolderYet", [](const World& w) { fs::remove_all(w.root / "app"); },
                  Where::Usual, TempFolderRefusal::None},
        ClaimCase{"UsualFolderOpenToAll",
                  [](const World& w) {
                      fs::create_directories(w.usual);
                      ::chmod(w.usual.c_str(), 0777);
                  },
                  Where::Usual, TempFolderRefusal::None},
        ClaimCase{"UsualFolderHeldByAnotherInstance", [](const World&) {}, Where::Own,
                  TempFolderRefusal::InUse, HeldUsual},
        ClaimCase{"UsualAndOwnFoldersHeld", [](const World&) {}, Where::Own2,
                  TempFolderRefusal::InUse, HeldUsual | HeldOwn},
        ClaimCase{"LockCannotBeOpened",
                  [](const World& w) { fs::create_directories(w.usual + ".lock"); }, Where::Own,
                  TempFolderRefusal::Unusable},
        ClaimCase{"AFileWhereTheFolderBelongs",
                  [](const World& w) {
                      fs::create_directories(w.root / "app");
                      writeFileText(w.usual, "not a folder");
                  },
                  Where::Own, TempFolderRefusal::Unusable},
        ClaimCase{"LockIsALink",
                  [](const World& w) {
                      fs::create_directories(w.root / "app");
                      fs::create_symlink(w.root / "outside/lock", w.usual + ".lock");
                  },
                  Where::Own, TempFolderRefusal::NotOurs},
        ClaimCase{"FolderIsALinkToAnOpenFolder",
                  [](const World& w) {
                      fs::create_directories(w.root / "app");
                      fs::create_directory_symlink(w.root / "outside", w.usual);
                  },
                  Where::Own, TempFolderRefusal::NotOurs},
        ClaimCase{"FolderOfAnotherUser",
                  [](const World& w) {
                      fs::create_directories(w.usual);
                      giveAway(w.usual);
                  },
                  Where::Own, TempFolderRefusal::NotOurs, HeldNone, true},
        ClaimCase{"LockOfAnotherUser",
                  [](const World& w) {
                      fs::create_directories(w.usual);
                      writeFileText(w.usual + ".lock", "");
                      giveAway(w.usual + ".lock");
                  },
                  Where::Own, TempFolderRefusal::NotOurs, HeldNone, true},
        // The user's own folder is no better: nowhere is left.
        ClaimCase{"OwnFolderALinkToo",
                  [](const World& w) {
                      fs::create_directories(w.root / "app");
                      fs::create_directory_symlink(w.root / "outside", w.usual);
                      fs::create_directories(fs::path(w.own).parent_path());
                      writeFileText(w.own + ".lock", "");
                      giveAway(w.own + ".lock");
                      for (int n = 2; n <= 9; ++n)
                          fs::create_directory_symlink(w.root / "outside",
                                                       w.own + "-" + std::to_string(n));
                  },
                  Where::Nowhere, TempFolderRefusal::NotOurs, HeldNone, true}),
    [](const testing::TestParamInfo<ClaimCase>& info) { return std::string(info.param.name); });

// The first run of a system install: no state folder yet. Its folders are
// made first, each the user's alone (and usable by the user, whatever the
// umask took away), and the lock beside the folder is held.
TEST(TempFolderClaim, SystemInstallFirstRunMakesTheLocksFolderFirst) {
    TempFolder scratch;
    const fs::path root = scratch.path();
    fs::create_directories(root / "usr/bin");
    fs::create_directories(root / "usr/share/vantrel");
    fs::create_directories(root / "home");
    setExecutableFolder((root / "usr/bin").string());
    ScopedEnv appDir("VANTREL_APP_DIR", std::nullopt);
    ScopedEnv home("HOME", (root / "home").string());
    ScopedEnv state("XDG_STATE_HOME", std::nullopt);
    const mode_t mask = ::umask(0277);

    const TempFolderClaim claim = claimTempFolder();
    ::umask(mask);
    setExecutableFolder("");

    const std::string folder = (root / "home/.local/state/vantrel/tmp").string();
    EXPECT_EQ(claim.folder, folder);
    EXPECT_EQ(claim.refusal, TempFolderRefusal::None);
    EXPECT_FALSE(otherCouldTake(folder));
    EXPECT_EQ(modeOf(folder + ".lock") & 07777, 0600u);
    for (const char* made :
         {".local", ".local/state", ".local/state/vantrel", ".local/state/vantrel/tmp"})
        EXPECT_EQ(modeOf((root / "home" / made).string()) & 07777, 0700u) << made;
}

// Instances that ended left recordings in folders of their own: the next
// one holds each such folder and offers what is in it; an empty one and one
// still held are left to others.
TEST(TempFolderClaim, FoldersOfEndedInstancesAreTakenOver) {
    TempFolder scratch;
    const fs::path root = scratch.path();
    ScopedEnv appDir("VANTREL_APP_DIR", (root / "app/").string());
    ScopedEnv home("HOME", (root / "home").string());
    ScopedEnv state("XDG_STATE_HOME", std::nullopt);
    const std::string own = (root / "home/.local/state/vantrel/tmp").string();
    for (const char* n : {"-2", "-3", "-4"}) fs::create_directories(own + n);
    writeFileText(own + "-2/tmpfile1.mp3", "left by a crash");
    writeFileText(own + "-4/tmpfile1.mp3", "being recorded");
    OtherInstance live(own + "-4.lock");
    ASSERT_TRUE(live.holds());

    const TempFolderClaim claim = claimTempFolder();

    EXPECT_EQ(claim.folder, (root / "app/tmp").string());
    EXPECT_EQ(claim.orphans, std::vector<std::string>{own + "-2"});
    EXPECT_FALSE(otherCouldTake(own + "-2"));
    EXPECT_TRUE(otherCouldTake(own + "-3"));
}

// Emptying a folder takes only what was listed: what came since, and a file
// a writer holds, stay.
TEST(FolderEntries, OnlyWhatWasListedAndNoHeldFileIsRemoved) {
    TempFolder scratch;
    const std::string folder = scratch.file("tmp");
    fs::create_directories(folder + "/sub");
    writeFileText(folder + "/tmpfile1.mp3", "left over");
    writeFileText(folder + "/sub/x", "x");
    writeFileText(folder + "/held.mp3", "being written");
    const int held = ::open((folder + "/held.mp3").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);

    const FolderEntries listed = listEntries(folder);
    writeFileText(folder + "/tmpfile2.mp3", "begun since");
    removeEntries(listed);

    EXPECT_FALSE(fs::exists(folder + "/tmpfile1.mp3"));
    EXPECT_FALSE(fs::exists(folder + "/sub"));
    EXPECT_TRUE(fs::exists(folder + "/held.mp3"));
    EXPECT_TRUE(fs::exists(folder + "/tmpfile2.mp3"));
    ::close(held);
    // Nor a file that took a listed name since (the old one kept open, so
    // that the new one cannot reuse its number).
    const FolderEntries again = listEntries(folder);
    const int old = ::open((folder + "/tmpfile2.mp3").c_str(), O_RDONLY | O_CLOEXEC);
    fs::remove(folder + "/tmpfile2.mp3");
    writeFileText(folder + "/tmpfile2.mp3", "another file of that name");
    removeEntries(again);
    ::close(old);
    EXPECT_TRUE(fs::exists(folder + "/tmpfile2.mp3"));
    EXPECT_FALSE(fs::exists(folder + "/held.mp3"));
}

}  // namespace
