/*
 * Turns free disk space into minutes of recording and reports them when they first fall below a
 * threshold. told_ only moves down: 9 minutes are reported, then 1, and a return to 9 stays
 * silent.
 */
#include "recording/SpaceAhead.h"

#include <algorithm>

namespace vantrel::recording {

// 128 kbps make 960000 bytes a minute. The floor of 1 keeps a rate of 0 from dividing by zero in
// check().
SpaceAhead::SpaceAhead(std::uint32_t kbps)
    : bytesPerMinute_(std::max<std::uint64_t>(std::uint64_t{kbps} * 1000 / 8 * 60, 1)) {}

std::optional<int> SpaceAhead::check(std::uint64_t freeBytes) {
    const std::uint64_t minutes = freeBytes / bytesPerMinute_;
    int threshold = 0;
    if (minutes < LastMinutes)
        threshold = LastMinutes;
    else if (minutes < FirstMinutes)
        threshold = FirstMinutes;
    // Once below two minutes, the ten-minute notice has nothing left to say.
    if (threshold == 0 || (told_ != 0 && told_ <= threshold)) return std::nullopt;
    told_ = threshold;
    return static_cast<int>(minutes);
}

std::string spaceAheadText(int minutes) {
    const std::string left = minutes < 1    ? std::string("less than a minute")
                             : minutes == 1 ? std::string("about 1 minute")
                                            : "about " + std::to_string(minutes) + " minutes";
    return "The disk has room for " + left +
           "\rmore of this recording.\rFree some space, "
           "or the\rrecording will end there.";
}

}  // namespace vantrel::recording
