/*
 * Checks whether the desktop's own lists name an installed program for a file type, and which help
 * file is chosen as a result. Both tests run on a fixture that points HOME and the XDG variables
 * at a scratch folder tree. They write association lists and desktop entries there and then query
 * hasMimeHandler or helpFile, which must see the files as they stand at that moment.
 */
#include "files/HelpFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "support/FileFixtures.h"
#include "support/ScopedEnv.h"

namespace fs = std::filesystem;
using vantrel::files::hasMimeHandler;
using vantrel::files::helpFile;
using vantrel::test::ScopedEnv;
using vantrel::test::writeFileText;

namespace {

const std::string Chm = "application/vnd.ms-htmlhelp";

// A desktop of its own: user and system config and data folders, none of
// the machine's.
class DesktopFolders : public testing::Test {
protected:
    void SetUp() override {
        for (const char* folder : {"home", "config", "etc-xdg", "data/applications",
                                   "sys/applications", "help-install/help"})
            fs::create_directories(root_ / folder);
    }
    void write(const std::string& relative, const std::string& text) {
        fs::create_directories((root_ / relative).parent_path());
        writeFileText(root_ / relative, text);
    }
    // The id must match the name used in the lists, because the tests pair a list line with an
    // entry file through it. The entry itself has no MimeType line, so installing it says nothing
    // about CHM files.
    void viewer(const std::string& folder, const std::string& id) {
        write(folder + "/applications/" + id,
              "[Desktop Entry]\nType=Application\nName=Viewer\nExec=viewer %f\n");
    }

    // Members initialise in declaration order: root_ reads scratch_, and the variables below read
    // root_. They are destroyed in reverse, so the folder object goes last.
    vantrel::test::TempFolder scratch_;
    fs::path root_ = scratch_.path();
    ScopedEnv home_{"HOME", (root_ / "home").string()};
    ScopedEnv config_{"XDG_CONFIG_HOME", (root_ / "config").string()};
    ScopedEnv configDirs_{"XDG_CONFIG_DIRS", (root_ / "etc-xdg").string()};
    ScopedEnv data_{"XDG_DATA_HOME", (root_ / "data").string()};
    // The leading relative entry is one the XDG base directory rules say to ignore. The system
    // cache rows pass only if the search carries on to the second entry.
    ScopedEnv dataDirs_{"XDG_DATA_DIRS", "relative:" + (root_ / "sys").string()};
};

TEST_F(DesktopFolders, HandlerFoundThroughEachKindOfList) {
    struct Case {
        const char* what;
        std::string file, text;
        bool viewerInstalled, want;
        bool cached = false;  // the system cache names the viewer too
    };
    // A list line alone is not enough: with the viewer's entry gone the answer is false. In the
    // CRLF row other.desktop was never installed, so the search must move on to the second id. The
    // key with an added "x" rules out matching by prefix.
    const Case cases[] = {
        {"nothing says anything", "", "", true, false},
        {"the system cache", "sys/applications/mimeinfo.cache",
         "[MIME Cache]\n" + Chm + "=viewer.desktop;\n", true, true},
        {"the system cache, viewer gone", "sys/applications/mimeinfo.cache",
         "[MIME Cache]\n" + Chm + "=viewer.desktop;\n", false, false},
        {"the user's default", "config/mimeapps.list",
         "[Default Applications]\n" + Chm + "=viewer.desktop\n", true, true},
        {"the user's added association, CRLF", "config/mimeapps.list",
         "[Added Associations]\r\n" + Chm + "=other.desktop;viewer.desktop;\r\n", true, true},
        {"the system config folder's default", "etc-xdg/mimeapps.list",
         "[Default Applications]\n" + Chm + "=viewer.desktop\n", true, true},
        {"another type only", "config/mimeapps.list",
         "[Default Applications]\ntext/html=viewer.desktop\n" + Chm + "x=viewer.desktop\n", true,
         false},
        {"the user removed the cached association", "config/mimeapps.list",
         "[Removed Associations]\n" + Chm + "=viewer.desktop\n", true, false, true},
    };
    for (const Case& c : cases) {
        // All rows share one fixture, so whatever an earlier row left must go first. remove_all
        // accepts a path that does not exist.
        fs::remove_all(root_ / "config/mimeapps.list");
        fs::remove_all(root_ / "etc-xdg/mimeapps.list");
        fs::remove_all(root_ / "sys/applications/viewer.desktop");
        fs::remove_all(root_ / "sys/applications/mimeinfo.cache");
        // The removal row needs two files at once, the cache that names the viewer and the user's
        // list that takes it back.
        if (c.cached)
            write("sys/applications/mimeinfo.cache", "[MIME Cache]\n" + Chm + "=viewer.desktop;\n");
        if (!c.file.empty()) write(c.file, c.text);
        if (c.viewerInstalled) viewer("sys", "viewer.desktop");
        EXPECT_EQ(hasMimeHandler(Chm), c.want) << c.what;
    }
}

TEST_F(DesktopFolders, HelpOpensTheChmOnlyWhereSomethingOpensIt) {
    const std::string data = (root_ / "help-install").string() + "/";
    // No CHM built, no viewer: the HTML index.
    EXPECT_EQ(helpFile(data), data + "help/index.html");
    viewer("data", "chmviewer.desktop");
    write("config/mimeapps.list", "[Default Applications]\n" + Chm + "=chmviewer.desktop\n");
    EXPECT_EQ(helpFile(data), data + "help/index.html");  // still no CHM
    write("help-install/vantrel.chm", "ITSF");
    EXPECT_EQ(helpFile(data), data + "vantrel.chm");
    // The user's list still names chmviewer.desktop, but without its entry file the choice falls
    // back to the HTML index although the CHM exists.
    fs::remove(root_ / "data/applications/chmviewer.desktop");
    EXPECT_EQ(helpFile(data), data + "help/index.html");
}

}  // namespace
