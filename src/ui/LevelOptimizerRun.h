#pragma once

#include <string>

#include "recording/LevelProbe.h"

class QWidget;

namespace vantrel::ui {

// What the run hands back to the settings window. When ended is true the
// wizard could not start and nothing is to be applied.
struct OptimizerResult {
    std::string inputId;
    int level;
    bool hideWizardWelcome;
    bool ended;
};

// The "Optimize..." run on the probe the recorder lent: runs the wizard
// modally with the input (by its identity) and the welcome-page flag handed
// in, and takes back the input, the level and the flag. The device is closed
// again when it returns.
OptimizerResult runLevelOptimizer(recording::LevelProbe& probe, QWidget* parent,
                                  const std::string& inputId, bool hideWizardWelcome);

// The wizard as the program's only window; returns the exit code once it is
// closed (1 without showing anything when its set-up failed).
int runWizardOnly(recording::LevelProbe& probe);

}  // namespace vantrel::ui
