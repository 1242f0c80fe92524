#pragma once

#include <cstdint>

namespace vantrel::test {

// The tray icon as it once was: every change of the block's icon, at most
// one in each tenth of a second of sound. Kept as the yardstick for the level
// meter's change counts (LevelMeter.h), which replaced it.
class IconCoalescer {
public:
    static constexpr std::uint64_t WindowsPerSecond = 10;

    // bytesPerSecond: of the captured sound (rate x channels x 2).
    explicit IconCoalescer(std::uint64_t bytesPerSecond)
        : windowBytes_(bytesPerSecond / WindowsPerSecond ? bytesPerSecond / WindowsPerSecond : 1) {}

    // The icon of the block that ends soundBytes into the recording; true
    // when it is to be shown now.
    bool offer(int icon, std::uint64_t soundBytes) {
        if (icon == shown_) return false;
        const std::uint64_t window = soundBytes / windowBytes_;
        if (shownAny_ && window == shownWindow_) return false;
        shown_ = icon;
        shownWindow_ = window;
        shownAny_ = true;
        return true;
    }

private:
    std::uint64_t windowBytes_;
    int shown_ = -1;
    std::uint64_t shownWindow_ = 0;
    bool shownAny_ = false;
};

}  // namespace vantrel::test
