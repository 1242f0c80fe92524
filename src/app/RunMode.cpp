#include "app/RunMode.h"

namespace vantrel::app {

RunMode ModeFromArguments(const std::vector<std::string>& args) {
    if (!args.empty() && (args.front() == "w" || args.front() == "W")) return RunMode::WizardOnly;
    return RunMode::Normal;
}

}  // namespace vantrel::app
