/*
 * Reads the run mode, the remote command and the timer request from the start-up arguments. The
 * readers go over the same list independently and pass by what they do not know, so one start can
 * carry options for several of them. Remote command names are mapped in both directions through
 * one table. Only timerOptionsFrom reports bad values, as a message for the caller to print.
 */
#include "app/RunMode.h"

#include <algorithm>
#include <cctype>

namespace vantrel::app {

RunMode modeFromArguments(const std::vector<std::string>& args) {
    if (!args.empty() && (args.front() == "w" || args.front() == "W")) return RunMode::WizardOnly;
    return RunMode::Normal;
}

bool controlWindowRequested(const std::vector<std::string>& args) {
    return std::find(args.begin(), args.end(), "--window") != args.end();
}

namespace {

struct RemoteName {
    RemoteCommand command;
    const char* name;
};

// A new command needs a row here: without one remoteCommandName gives an empty string and the
// option is passed over.
constexpr RemoteName RemoteNames[] = {
    {RemoteCommand::Toggle, "toggle"},
    {RemoteCommand::Stop, "stop"},
    {RemoteCommand::Pause, "pause"},
    {RemoteCommand::Window, "window"},
};

}  // namespace

std::string remoteCommandName(RemoteCommand command) {
    for (const RemoteName& entry : RemoteNames)
        if (entry.command == command) return entry.name;
    return {};
}

std::optional<RemoteCommand> remoteCommandNamed(const std::string& name) {
    for (const RemoteName& entry : RemoteNames)
        if (name == entry.name) return entry.command;
    return std::nullopt;
}

std::optional<RemoteCommand> remoteCommandFrom(const std::vector<std::string>& args) {
    // The length test leaves out a bare "--"; "--stop" is looked up as "stop". An unknown option
    // does not end the search, so "--record-for 5m --pause" gives Pause.
    for (const std::string& arg : args)
        if (arg.size() > 2 && arg.compare(0, 2, "--") == 0)
            if (const auto command = remoteCommandNamed(arg.substr(2))) return command;
    return std::nullopt;
}

namespace {

const std::string RecordFor = "--record-for";
const std::string RecordAt = "--record-at";
const std::string CancelTimer = "--cancel-timer";

bool allDigits(const std::string& text) {
    // The unsigned char parameter matters, as isdigit is undefined for negative values. Empty text
    // is refused, so the number conversions always get at least one digit.
    return !text.empty() && std::all_of(text.begin(), text.end(),
                                        [](unsigned char c) { return std::isdigit(c) != 0; });
}

std::optional<std::chrono::seconds> durationFrom(const std::string& text) {
    // At most six digits and a unit, so neither stoll nor the conversion to seconds can overflow:
    // even 999999h is only 3599996400 seconds.
    if (text.size() < 2 || text.size() > 7) return std::nullopt;
    const std::string number = text.substr(0, text.size() - 1);
    if (!allDigits(number)) return std::nullopt;
    const long long count = std::stoll(number);
    std::chrono::seconds duration;
    switch (text.back()) {
        case 's':
            duration = std::chrono::seconds(count);
            break;
        case 'm':
            duration = std::chrono::minutes(count);
            break;
        case 'h':
            duration = std::chrono::hours(count);
            break;
        default:
            return std::nullopt;
    }
    // The upper limit is inclusive: 24h, 1440m and 86400s pass, 86401s does not. "0s" is refused
    // here too.
    if (duration <= std::chrono::seconds::zero() || duration > LongestTimedRecording)
        return std::nullopt;
    return duration;
}

std::optional<int> minuteOfDayFrom(const std::string& text) {
    const auto colon = text.find(':');
    // One or two hour digits and exactly two minute digits: "9:05" has its colon at 1 and a length
    // of 1 + 3 = 4, while "9:5" and "123:00" fail.
    if (colon == std::string::npos || colon == 0 || colon > 2 || text.size() != colon + 3)
        return std::nullopt;
    const std::string hours = text.substr(0, colon);
    const std::string minutes = text.substr(colon + 1);
    if (!allDigits(hours) || !allDigits(minutes)) return std::nullopt;
    const int h = std::stoi(hours);
    const int m = std::stoi(minutes);
    if (h > 23 || m > 59) return std::nullopt;
    // "14:30" gives 14 * 60 + 30 = 870.
    return h * 60 + m;
}

std::string quoted(const std::optional<std::string>& value) {
    // A missing value and an empty one both add nothing to the message.
    return value && !value->empty() ? ", not \"" + *value + "\"" : std::string();
}

}  // namespace

TimerOptions timerOptionsFrom(const std::vector<std::string>& args) {
    TimerRequest request;
    bool cancel = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Both "--record-for 90m" and "--record-for=90m".
        const auto valueOf = [&](const std::string& option) -> std::optional<std::string> {
            // Comparing one character more than the option's length takes in the "=", so the rest
            // is the value, "90m" in "--record-for=90m".
            if (arg.compare(0, option.size() + 1, option + "=") == 0)
                return arg.substr(option.size() + 1);
            if (arg != option || i + 1 >= args.size()) return std::nullopt;
            // Moves the outer loop past the value so that it is not read as an option as well.
            // Whatever follows is taken: "--record-at --cancel-timer" reports a bad time and
            // cancels nothing.
            return args[++i];
        };
        if (arg == CancelTimer) {
            cancel = true;
        } else if (arg == RecordFor || arg.starts_with(RecordFor + "=")) {
            const auto value = valueOf(RecordFor);
            // A repeated option overwrites the earlier value, so the last one holds.
            request.duration = value ? durationFrom(*value) : std::nullopt;
            if (!request.duration)
                return TimerOptionError{
                    "vantrel: --record-for needs a duration from 1s to 24h "
                    "in s, m or h, such as 45s, 90m or 2h" +
                    quoted(value) + "\n"};
        } else if (arg == RecordAt || arg.starts_with(RecordAt + "=")) {
            const auto value = valueOf(RecordAt);
            request.startMinute = value ? minuteOfDayFrom(*value) : std::nullopt;
            if (!request.startMinute)
                return TimerOptionError{
                    "vantrel: --record-at needs a 24-hour time HH:MM, such "
                    "as 14:00" +
                    quoted(value) + "\n"};
        }
    }
    // Checked after the loop, so the order of the options does not matter; a bad value has already
    // returned its own error by then.
    if (cancel) {
        if (request.startMinute || request.duration)
            return TimerOptionError{
                "vantrel: --cancel-timer does not go with --record-at or --record-for\n"};
        return TimerCancel{};
    }
    // Either option alone makes a request, with the other field left empty.
    if (request.startMinute || request.duration) return request;
    return std::monostate{};
}

}  // namespace vantrel::app
