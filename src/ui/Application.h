#pragma once

#include <functional>
#include <memory>

#include "audio/AudioCapture.h"

namespace vantrel::ui {

// Makes the capture backend once the application exists.
using CaptureFactory = std::function<std::unique_ptr<audio::AudioCapture>()>;

// The program: the single-instance guard, then the settings window with its
// tray icon, or the level optimizer alone when the first argument is "w".
int runVantrel(int argc, char** argv, const CaptureFactory& createCapture);

}  // namespace vantrel::ui
