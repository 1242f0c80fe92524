// Reads a settings file made of the input, writes the settings and LastDir
// over it and reads them back: the file must stay readable and give back
// exactly what was written.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzFile.h"
#include "settings/Settings.h"

using vantrel::fuzz::Check;
using vantrel::settings::readSettings;
using vantrel::settings::RecorderSettings;

namespace {

bool SameSix(const RecorderSettings& a, const RecorderSettings& b) {
    return a.inputPlace == b.inputPlace && a.quality == b.quality && a.level == b.level &&
           a.stereo == b.stereo && a.vbr == b.vbr && a.hideWizardWelcome == b.hideWizardWelcome;
}

std::size_t Characters(const std::string& text) {
    std::size_t count = 0;
    for (unsigned char c : text) count += (c & 0xC0) != 0x80;
    return count;
}

// A folder path as the save dialog hands it over: absolute, with its
// trailing separator, short enough to be kept, any bytes between.
std::string FolderFrom(const std::uint8_t* data, std::size_t size) {
    std::string dir = "/";
    dir.append(reinterpret_cast<const char*>(data), std::min<std::size_t>(size, 2045));
    if (dir.back() != '/') dir.push_back('/');
    return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string path = vantrel::fuzz::FuzzFilePath("vantrel.ini");
    vantrel::fuzz::WriteBytes(path, data, size);

    bool exists = false;
    const RecorderSettings read = readSettings(path, &exists);
    Check(exists, "an existing file read as absent");
    Check(read.quality >= 0 && read.quality <= 19, "Quality out of range");
    Check(read.level >= 1 && read.level <= 100, "Volume out of range");
    Check(Characters(read.lastDir) <= 2047, "LastDir longer than 2047 characters");

    // Every value differs from the one read, so a stale line left in force shows.
    RecorderSettings written = read;
    written.inputPlace = ~read.inputPlace;
    written.quality = 19 - read.quality;
    written.level = 101 - read.level;
    written.stereo = !read.stereo;
    written.vbr = !read.vbr;
    written.hideWizardWelcome = !read.hideWizardWelcome;
    std::string error;
    Check(vantrel::settings::writeSettings(path, written, &error), "writing the settings failed");
    RecorderSettings back = readSettings(path, &exists);
    Check(exists, "the written file read as absent");
    Check(SameSix(back, written), "the settings read back differ from those written");
    Check(back.lastDir == read.lastDir, "writing the settings changed LastDir");

    const std::string dir = FolderFrom(data, size);
    Check(vantrel::settings::writeLastDir(path, dir, &error), "writing LastDir failed");
    back = readSettings(path, &exists);
    Check(exists, "the file read as absent after writing LastDir");
    Check(SameSix(back, written), "writing LastDir changed the other settings");
    // The file cannot hold a line break: such a folder is not remembered.
    const bool fits = dir.find_first_of(std::string("\r\n\0", 3)) == std::string::npos;
    Check(back.lastDir == (fits ? dir : std::string()),
          "LastDir read back differs from the one written");
    return 0;
}
