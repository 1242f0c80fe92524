#pragma once

#include "audio/AudioCapture.h"

namespace vantrel::app {

// The input to select when the settings name none: the first mix of what is
// playing, else the first analog mix whose name holds "stereo" and "mix",
// else 0; -1 when the card has no inputs.
int SelectDefaultInput(audio::AudioCapture& capture);

// The input whose identity is id (RecordGetInputId), or -1.
int FindInputById(audio::AudioCapture& capture, const std::string& id);

}  // namespace vantrel::app
