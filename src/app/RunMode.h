#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace vantrel::app {

enum class RunMode { Normal, WizardOnly };

// args without the program name: a first argument "w" in any case selects
// the wizard alone; anything else, or nothing, the normal mode.
RunMode modeFromArguments(const std::vector<std::string>& args);

// "--window" anywhere: the control window also where a tray exists.
bool controlWindowRequested(const std::vector<std::string>& args);

// What a start asks of the instance already running (or of itself, when it
// is the first): --toggle, --stop, --pause, --window.
enum class RemoteCommand { Toggle, Stop, Pause, Window };

// The first of those options in args; none when there is none.
std::optional<RemoteCommand> remoteCommandFrom(const std::vector<std::string>& args);

// The option's name without its dashes, as sent to the running instance,
// and back; none for a name no option has.
std::string remoteCommandName(RemoteCommand command);
std::optional<RemoteCommand> remoteCommandNamed(const std::string& name);

// --record-at HH:MM (24-hour, the next time it comes) and --record-for N
// with s, m or h: start a recording then, stop it after that long.
struct TimerRequest {
    // Minutes after midnight.
    std::optional<int> startMinute;
    std::optional<std::chrono::seconds> duration;
    friend bool operator==(const TimerRequest&, const TimerRequest&) = default;
};

// --cancel-timer.
struct TimerCancel {
    friend bool operator==(const TimerCancel&, const TimerCancel&) = default;
};

// What args ask of the timer: nothing, a timer, a cancel, or the message for
// stderr (ending in a line feed) when an option's value is bad.
struct TimerOptionError {
    std::string message;
    friend bool operator==(const TimerOptionError&, const TimerOptionError&) = default;
};
using TimerOptions = std::variant<std::monostate, TimerRequest, TimerCancel, TimerOptionError>;
TimerOptions timerOptionsFrom(const std::vector<std::string>& args);

// The longest --record-for takes.
inline constexpr std::chrono::hours LongestTimedRecording{24};

}  // namespace vantrel::app
