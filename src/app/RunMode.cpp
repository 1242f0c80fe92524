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

}  // namespace vantrel::app
