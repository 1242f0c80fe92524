#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace vantrel::recording {

// Whether the disk still holds the recording: told when less than ten
// minutes of it fit, and again below two, each at most once a recording.
class SpaceAhead {
public:
    // kbps: the most the recording writes a second, in kbit.
    explicit SpaceAhead(std::uint32_t kbps);
    // The whole minutes that fit in freeBytes when that is news, else nothing.
    std::optional<int> check(std::uint64_t freeBytes);

    static constexpr int FirstMinutes = 10;
    static constexpr int LastMinutes = 2;

private:
    std::uint64_t bytesPerMinute_;
    int told_ = 0;  // the last threshold told, 0 when none
};

// The notice for minutes left.
std::string spaceAheadText(int minutes);

}  // namespace vantrel::recording
