#include "present/TrayMenuState.h"

#include <cctype>

namespace vantrel::present {

TrayMenuState menuStateFor(recording::RecorderState recorder) {
    TrayMenuState state;
    switch (recorder) {
        case recording::RecorderState::Idle:
            break;
        case recording::RecorderState::Recording:
        case recording::RecorderState::Paused:
            state.recordEnabled = false;
            state.stopEnabled = true;
            state.configEnabled = false;
            state.pauseEnabled = true;
            state.pauseCaption =
                recorder == recording::RecorderState::Paused ? ResumeCaption : PauseCaption;
            break;
        case recording::RecorderState::Saving:
            state.recordEnabled = false;
            state.configEnabled = false;
            state.helpEnabled = false;
            state.exitEnabled = false;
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
    for (std::size_t i = 0; i + 1 < caption.size(); ++i) {
        if (caption[i] != '&') continue;
        if (caption[i + 1] != '&')
            return static_cast<char>(std::toupper(static_cast<unsigned char>(caption[i + 1])));
        ++i;
    }
    return 0;
}

}  // namespace vantrel::present
