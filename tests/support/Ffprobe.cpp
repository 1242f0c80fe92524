/*
 * Runs the command-line tools ffprobe and mp3val on a media file and turns their text output into
 * values a test can compare.
 */
#include "support/Ffprobe.h"

#include <sstream>

#include "support/RunTool.h"

namespace vantrel::test {

std::optional<double> probeDuration(const std::string& path) {
    const ToolRun probe = runTool({"ffprobe", "-v", "error", "-show_entries", "format=duration",
                                   "-of", "default=noprint_wrappers=1:nokey=1", path});
    if (!probe.ok()) return std::nullopt;
    std::istringstream text(probe.output);
    double seconds = 0;
    // Output that does not begin with a number, such as "N/A", fails the extraction and gives no
    // duration.
    if (!(text >> seconds)) return std::nullopt;
    return seconds;
}

std::vector<std::string> mp3valFaults(const std::string& path) {
    const ToolRun check = runTool({"mp3val", path});
    // Exit codes of zero and above are accepted, so the verdict comes from the printed lines
    // alone.
    if (!check.started || check.exitCode < 0) return {"mp3val did not run"};
    std::vector<std::string> faults;
    std::istringstream lines(check.output);
    for (std::string line; std::getline(lines, line);) {
        const bool fault = line.starts_with("WARNING") || line.starts_with("ERROR");
        if (fault && line.find("No supported tags") == std::string::npos) {
            const auto first = line.find_first_not_of(" \t\r");
            const auto last = line.find_last_not_of(" \t\r");
            // A kept line begins with a word, so trimming only shortens its end, for example by a
            // carriage return.
            faults.push_back(first == std::string::npos ? ""
                                                        : line.substr(first, last - first + 1));
        }
    }
    return faults;
}

}  // namespace vantrel::test
