#pragma once

#include <memory>

#include "audio/AudioCapture.h"

namespace vantrel::audio {

// The backend chosen at start: VANTREL_AUDIO=simulated gives the simulated
// sound card, anything else the sound server.
std::unique_ptr<AudioCapture> createAudioBackend();

}  // namespace vantrel::audio
