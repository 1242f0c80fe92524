#pragma once

#include <string>
#include <vector>

namespace vantrel::app {

enum class RunMode { Normal, WizardOnly };

// args without the program name: a first argument "w" in any case selects
// the wizard alone; anything else, or nothing, the normal mode.
RunMode modeFromArguments(const std::vector<std::string>& args);

// "--window" anywhere: the control window also where a tray exists.
bool controlWindowRequested(const std::vector<std::string>& args);

}  // namespace vantrel::app
