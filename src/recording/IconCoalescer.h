#pragma once

#include <cstdint>

namespace vantrel::recording {

// Decides which level icons reach the tray: only changes, and at most one in
// each tenth of a second of sound. Over D-Bus every icon change is a signal
// and a pixmap fetched by the tray host, so a meter that follows every 20 ms
// block costs the host as much as it costs us. With blocks of at most 100 ms
// every tenth of a second of sound ends one, so the icon moves ten times a
// second; a peak shows at most a block plus the longer of a block and a tenth
// of a second after it was captured (150 ms with 75 ms blocks).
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

}  // namespace vantrel::recording
