#include "settings/Settings.h"

// The packaged header holds its template bodies behind SI_IMPLEMENTATION.
#define SI_NO_CONVERSION
#define SI_IMPLEMENTATION
#include <SimpleIni.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <random>
#include <string_view>
#include <vector>

#include "Product.h"
#include "files/FileIo.h"
#include "files/StaleFiles.h"

namespace vantrel::settings {

namespace {

constexpr const char* kSection = "Recorder";
constexpr std::size_t kLastDirMax = 2047;
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

enum class ReadResult { Ok, Missing, Failed };

ReadResult readWholeFile(const std::string& path, std::string& data) {
    const files::UniqueFd file = files::openFd(path, O_RDONLY);
    if (!file.isOpen())
        return errno == ENOENT || errno == ENOTDIR ? ReadResult::Missing : ReadResult::Failed;
    data.clear();
    char buffer[8192];
    for (;;) {
        const ssize_t n = ::read(file.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return ReadResult::Failed;
        if (n == 0) break;
        data.append(buffer, static_cast<std::size_t>(n));
    }
    return ReadResult::Ok;
}

std::string folderOf(const std::string& path) {
    const std::string::size_type slash = path.rfind('/');
    return slash == std::string::npos ? "." : path.substr(0, slash + 1);
}

// A file the user made read-only is not replaced, whoever we run as.
bool readOnly(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

// Writes data to a new file beside path and renames it over path, so the
// file is either the old one or the new one, never half written.
bool replaceFile(const std::string& path, const std::string& data) {
    if (readOnly(path)) return false;
    // Copies that a kill during an earlier write left behind: path.tmp<digits>.
    const std::string base = path.substr(path.rfind('/') + 1) + ".tmp";
    files::removeStaleFiles(folderOf(path), [&base](std::string_view name) {
        return name.size() > base.size() && name.starts_with(base) &&
               name.find_first_not_of("0123456789", base.size()) == std::string_view::npos;
    });
    std::random_device random;
    std::string temp;
    files::UniqueFd file;
    for (int attempt = 0; attempt < 16 && !file.isOpen(); ++attempt) {
        temp = path + ".tmp" + std::to_string(random() & 0xFFFFFF);
        file = files::openFd(temp, O_WRONLY | O_CREAT | O_EXCL, 0666);
        if (!file.isOpen() && errno != EEXIST) return false;
    }
    if (!file.isOpen()) return false;
    files::lockWhileWriting(file.get());
    return files::replaceDurably(
        std::move(file), temp, path,
        [&](int fd) {
            // Keep the permissions of the file being replaced.
            struct stat old {};
            return (::stat(path.c_str(), &old) != 0 || ::fchmod(fd, old.st_mode & 07777) == 0) &&
                   files::writeAll(fd, data.data(), data.size());
        },
        ::fsync);
}

// Each comment line of text, leading blanks removed, in order. A lone
// carriage return ends a line too, as it does for SimpleIni: otherwise the
// rest of such a line would come back as an entry of the last section.
std::vector<std::string_view> commentLines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t end = std::min(text.find_first_of("\r\n"), text.size());
        std::string_view line = text.substr(0, end);
        text.remove_prefix(std::min(end + 1, text.size()));
        line.remove_prefix(std::min(line.find_first_not_of(" \t"), line.size()));
        if (line.starts_with(';') || line.starts_with('#')) lines.push_back(line);
    }
    return lines;
}

// SimpleIni drops comments that no entry follows, such as those closing the
// file. Gives back, in their order, the comment lines of before missing
// from after.
std::string lostComments(std::string_view before, std::string_view after) {
    std::map<std::string_view, int> kept;
    for (std::string_view line : commentLines(after)) ++kept[line];
    std::string lost;
    for (std::string_view line : commentLines(before)) {
        if (kept[line] > 0)
            --kept[line];
        else
            lost.append(line).append("\n");
    }
    return lost;
}

// The file's text ends at a NUL byte; what follows is kept as it is but
// never read.
std::string_view textPart(std::string_view data) { return data.substr(0, data.find('\0')); }

// Reads the file, lets change edit it and writes it back, keeping every
// line it does not touch.
bool updateFile(const std::string& path, const std::function<void(CSimpleIniA&)>& change,
                std::string* error) {
    std::string whole;
    const ReadResult read = readWholeFile(path, whole);
    const std::string data(textPart(whole));
    CSimpleIniA ini(/*utf8*/ true, /*multiKey*/ true, /*multiLine*/ false);
    ini.SetSpaces(false);
    const bool hadBom = read == ReadResult::Ok && std::string_view(data).starts_with(kUtf8Bom);
    bool ok =
        read != ReadResult::Failed && (read == ReadResult::Missing || ini.LoadData(data) >= 0);
    std::string out;
    if (ok) {
        change(ini);
        ok = ini.Save(out, hadBom) >= 0;
        // A key of the unnamed section whose name starts with the BOM's bytes
        // would, at the start of the file, read back as a BOM and a section
        // line. A blank line ahead keeps it a key.
        if (!hadBom && std::string_view(out).starts_with(kUtf8Bom)) out.insert(0, "\n");
        const std::string lost = lostComments(data, out);
        if (!lost.empty()) out.append("\n").append(lost);
        out.append(whole, data.size());
        ok = ok && replaceFile(path, out);
    }
    if (!ok && error) *error = "Unable to write to " + path;
    return ok;
}

void setInteger(CSimpleIniA& ini, const char* key, long value) {
    ini.SetValue(kSection, key, std::to_string(value).c_str(), nullptr, /*forceReplace*/ true);
}

// Decimal, or hexadecimal after "0x"; nothing else is an integer.
std::optional<int> parseInteger(std::string_view text) {
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        std::uint32_t value = 0;
        const char* end = text.data() + text.size();
        const auto [ptr, ec] = std::from_chars(text.data() + 2, end, value, 16);
        if (ec != std::errc() || ptr != end) return std::nullopt;
        return static_cast<std::int32_t>(value);
    }
    const bool plus = !text.empty() && text[0] == '+';
    if (plus) text.remove_prefix(1);
    if (text.empty() || (plus && text[0] == '-')) return std::nullopt;
    int value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value, 10);
    if (ec != std::errc() || ptr != end) return std::nullopt;
    return value;
}

int readInteger(const CSimpleIniA& ini, const char* key, int fallback) {
    const char* value = ini.GetValue(kSection, key, nullptr);
    return value ? parseInteger(value).value_or(fallback) : fallback;
}

bool readBool(const CSimpleIniA& ini, const char* key, bool fallback) {
    return readInteger(ini, key, fallback ? 1 : 0) != 0;
}

recording::TrayMeter readTrayMeter(const CSimpleIniA& ini, recording::TrayMeter fallback) {
    std::string value = ini.GetValue(kSection, "TrayMeter", "");
    std::transform(value.begin(), value.end(), value.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (value == "live") return recording::TrayMeter::Live;
    if (value == "calm") return recording::TrayMeter::Calm;
    if (value == "off") return recording::TrayMeter::Off;
    return fallback;
}

// At most kLastDirMax characters, cut between UTF-8 sequences.
std::string cutCharacters(const std::string& text, std::size_t max) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool startsCharacter = (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80;
        if (startsCharacter && ++count > max) return text.substr(0, i);
    }
    return text;
}

}  // namespace

RecorderSettings readSettings(const std::string& path, bool* exists) {
    RecorderSettings settings;
    std::string data;
    CSimpleIniA ini(/*utf8*/ true, /*multiKey*/ true, /*multiLine*/ false);
    const bool read = readWholeFile(path, data) == ReadResult::Ok &&
                      ini.LoadData(std::string(textPart(data))) >= 0;
    if (exists) *exists = read;
    if (!read) return settings;
    settings.inputPlace = readInteger(ini, "Channel", settings.inputPlace);
    settings.inputId = ini.GetValue(kSection, "ChannelName", "");
    settings.inputName = ini.GetValue(kSection, "ChannelTitle", "");
    settings.quality =
        std::clamp(readInteger(ini, "Quality", settings.quality), PresetFirst, PresetLast);
    settings.level = std::clamp(readInteger(ini, "Volume", settings.level), LevelMin, LevelMax);
    settings.stereo = readBool(ini, "Stereo", settings.stereo);
    settings.vbr = readBool(ini, "VBR", settings.vbr);
    settings.hideWizardWelcome = readBool(ini, "HideWiz1", settings.hideWizardWelcome);
    settings.lastDir = cutCharacters(ini.GetValue(kSection, "LastDir", ""), kLastDirMax);
    settings.shortcut = ini.GetValue(kSection, "Shortcut", "");
    // Minutes in the file. A day at the most: beyond that the numbers mean
    // nothing to a recording.
    const auto minutes = [&ini](const char* key, double seconds, int least) {
        return std::clamp(readInteger(ini, key, int(seconds / 60)), least, 1440) * 60.0;
    };
    settings.watch.longSilenceSeconds =
        minutes("SilenceNotice", settings.watch.longSilenceSeconds, 1);
    settings.watch.silenceStopSeconds =
        minutes("SilenceStop", settings.watch.silenceStopSeconds, 0);
    settings.trayMeter = readTrayMeter(ini, settings.trayMeter);
    settings.callLayout = readInteger(ini, "CallLayout", 0) == 1 ? audio::CallLayout::Split
                                                                 : audio::CallLayout::Mixed;
    return settings;
}

bool writeSettings(const std::string& path, const RecorderSettings& settings, std::string* error) {
    return updateFile(
        path,
        [&](CSimpleIniA& ini) {
            setInteger(ini, "Channel", settings.inputPlace);
            ini.SetValue(kSection, "ChannelName", settings.inputId.c_str(), nullptr,
                         /*forceReplace*/ true);
            // A line break would end the value: the rest would read as a key.
            std::string title = settings.inputName;
            std::replace_if(
                title.begin(), title.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
            ini.SetValue(kSection, "ChannelTitle", title.c_str(), nullptr, /*forceReplace*/ true);
            setInteger(ini, "Quality", settings.quality);
            setInteger(ini, "Volume", settings.level);
            setInteger(ini, "Stereo", settings.stereo ? 1 : 0);
            setInteger(ini, "VBR", settings.vbr ? 1 : 0);
            setInteger(ini, "HideWiz1", settings.hideWizardWelcome ? 1 : 0);
            // Files that never named a layout stay as they were.
            if (settings.callLayout != audio::CallLayout::Mixed ||
                ini.GetValue(kSection, "CallLayout", nullptr))
                setInteger(ini, "CallLayout", settings.callLayout == audio::CallLayout::Split);
        },
        error);
}

bool writeLastDir(const std::string& path, const std::string& lastDir, std::string* error) {
    if (readOnly(path)) return true;
    return updateFile(
        path,
        [&](CSimpleIniA& ini) {
            // A folder name may hold a line break, which the file cannot: the
            // rest would come back as entries of their own. Such a folder is
            // not remembered.
            const bool fits =
                lastDir.find_first_of(std::string_view("\r\n\0", 3)) == std::string::npos;
            ini.SetValue(kSection, "LastDir", fits ? lastDir.c_str() : "", nullptr,
                         /*forceReplace*/ true);
        },
        error);
}

}  // namespace vantrel::settings
