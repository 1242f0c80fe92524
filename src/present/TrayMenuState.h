#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "recording/RecorderState.h"

namespace vantrel::present {

// The menu's captions; "&" marks the access key. A menu counts every item,
// hidden and disabled ones too, when it looks for a key: with two items on
// one key the key only moves the highlight. So Record, which only
// StatusNotifierItem hosts show, takes a key no other item has, "&Resume"
// included.
inline constexpr std::string_view RecordCaption = "Rec&ord";
inline constexpr std::string_view PauseCaption = "&Pause";
inline constexpr std::string_view ResumeCaption = "&Resume";
inline constexpr std::string_view StopCaption = "&Stop  [Tray Click]";
inline constexpr std::string_view ConfigCaption = "&Config...  [Tray Doulble-Click]";
inline constexpr std::string_view HelpCaption = "&Help...";
inline constexpr std::string_view ExitCaption = "E&xit";

// How the tray menu's items look in one state of the recorder.
struct TrayMenuState {
    // Shown on StatusNotifierItem hosts only, where a click may open the menu.
    bool recordEnabled = true;
    bool pauseEnabled = false;
    // Empty: the pause item keeps the caption it had ("&Resume" after a
    // recording that was paused and then stopped).
    std::optional<std::string> pauseCaption;
    bool stopEnabled = false;
    bool configEnabled = true;
    bool helpEnabled = true;
    bool exitEnabled = true;
};

// The menu in a state of the recorder: an item is enabled where its command
// does something (Commands.h). While Saving every item is off, Help too, since
// hosts that draw their own copy of the menu open it whatever we say.
TrayMenuState menuStateFor(recording::RecorderState recorder);

// One item of the menu as drawn.
struct TrayMenuItem {
    std::string caption;
    bool enabled;
    bool visible;
};

// The items in menu order, separators left out, once state is applied to a
// menu whose pause item read pauseBefore.
std::vector<TrayMenuItem> menuItems(const TrayMenuState& state, std::string_view pauseBefore,
                                    bool recordShown);

// The access key of a caption in upper case ("&&" is a plain ampersand);
// 0 when it has none.
char accessKey(std::string_view caption);

}  // namespace vantrel::present
