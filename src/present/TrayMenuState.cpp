/*
 * Derives the tray menu from the recorder's state. menuStateFor asks effectOf what each command
 * would do, so the menu follows the same table as the commands themselves; menuItems then joins
 * that result with the caption the pause item had before. accessKey reads a key out of a finished
 * caption.
 */
#include "present/TrayMenuState.h"

#include <cctype>

#include "recording/Commands.h"

namespace vantrel::present {

using recording::Command;
using recording::Effect;
using recording::RecorderState;

TrayMenuState menuStateFor(RecorderState recorder) {
    const RecorderState shown = recording::shownAs(recorder);
    TrayMenuState state;
    if (shown == RecorderState::Saving) {
        // Pause and stop are off by default, so these four complete the set. The early return
        // matters for Help, which effectOf still allows while Saving.
        state.recordEnabled = state.configEnabled = state.helpEnabled = state.exitEnabled = false;
        return state;
    }
    const auto acts = [shown](Command command) {
        return recording::effectOf(command, shown) != Effect::None;
    };
    state.recordEnabled = acts(Command::Record);
    state.stopEnabled = acts(Command::Stop);
    state.configEnabled = acts(Command::Config);
    state.helpEnabled = acts(Command::Help);
    state.exitEnabled = acts(Command::Exit);
    switch (recording::effectOf(Command::Pause, shown)) {
        case Effect::Pause:
            state.pauseEnabled = true;
            state.pauseCaption = PauseCaption;
            break;
        case Effect::Resume:
            state.pauseEnabled = true;
            state.pauseCaption = ResumeCaption;
            break;
        // Reached when idle: the item stays disabled and the caption empty, which tells menuItems
        // to keep the old one.
        default:
            break;
    }
    return state;
}

std::vector<TrayMenuItem> menuItems(const TrayMenuState& state, std::string_view pauseBefore,
                                    bool recordShown) {
    return {{std::string(RecordCaption), state.recordEnabled, recordShown},
            {state.pauseCaption.value_or(std::string(pauseBefore)), state.pauseEnabled, true},
            {std::string(StopCaption), state.stopEnabled, true},
            {std::string(ConfigCaption), state.configEnabled, true},
            {std::string(HelpCaption), state.helpEnabled, true},
            {std::string(ExitCaption), state.exitEnabled, true}};
}

char accessKey(std::string_view caption) {
    // Stopping one short means a trailing "&" marks nothing; writing the bound as i + 1 also
    // avoids wrapping below zero on an empty caption.
    for (std::size_t i = 0; i + 1 < caption.size(); ++i) {
        if (caption[i] != '&') continue;
        if (caption[i + 1] != '&')
            return static_cast<char>(std::toupper(static_cast<unsigned char>(caption[i + 1])));
        // Skips the second half of "&&", so that it cannot mark the next letter: "A&&B&C" gives
        // 'C'.
        ++i;
    }
    return 0;
}

}  // namespace vantrel::present
