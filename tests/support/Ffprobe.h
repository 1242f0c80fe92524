#pragma once

#include <optional>
#include <string>
#include <vector>

namespace vantrel::test {

// The length of a media file as `ffprobe -show_entries format=duration`
// reports it, in seconds; none when ffprobe gives no number.
std::optional<double> probeDuration(const std::string& path);

// What mp3val finds wrong with a file: its WARNING and ERROR lines, except
// the one about a missing tag. One line "mp3val did not run" when it failed.
std::vector<std::string> mp3valFaults(const std::string& path);

}  // namespace vantrel::test
