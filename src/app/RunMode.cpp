#include "app/RunMode.h"

#include <algorithm>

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
    for (const std::string& arg : args)
        if (arg.size() > 2 && arg.compare(0, 2, "--") == 0)
            if (const auto command = remoteCommandNamed(arg.substr(2))) return command;
    return std::nullopt;
}

}  // namespace vantrel::app
