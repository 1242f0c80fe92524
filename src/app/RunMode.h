#pragma once

#include <optional>
#include <string>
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

}  // namespace vantrel::app
