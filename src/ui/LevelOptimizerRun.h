#pragma once

#include "audio/AudioCapture.h"

class QWidget;

namespace vantrel::ui {

// What the modal run hands back to the main window. When ended is true the
// program is ending and nothing is to be applied.
struct OptimizerResult {
    int input;  // in the capture's list as read when the devices opened again
    int level;
    bool hideWizardWelcome;
    bool ended;
};

// The "Optimize..." run: releases the main window's devices, runs the wizard
// modally with the input (in the capture's list as it stands) and the
// welcome-page flag handed in, takes back the input, the level and the flag,
// and opens the devices again for mainWindow. The input is followed by its
// identity across the fresh lists.
OptimizerResult RunLevelOptimizer(audio::AudioCapture& capture, QWidget* mainWindow, int input,
                                  bool hideWizardWelcome);

// The wizard as the program's only window; returns the exit code once it is
// closed (1 without showing anything when its set-up failed).
int RunWizardOnly(audio::AudioCapture& capture);

}  // namespace vantrel::ui
