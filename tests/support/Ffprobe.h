#pragma once

#include <optional>
#include <string>

namespace vantrel::test {

// The length of a media file as `ffprobe -show_entries format=duration`
// reports it, in seconds; none when ffprobe gives no number.
std::optional<double> ProbeDuration(const std::string& path);

}  // namespace vantrel::test
