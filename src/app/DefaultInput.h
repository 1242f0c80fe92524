#pragma once

#include <string>
#include <vector>

#include "audio/AudioCapture.h"

namespace vantrel::app {

// The input to select when the settings name none: the first mix of what is
// playing, else the first analog mix whose name holds "stereo" and "mix",
// else 0; -1 when there are no inputs.
int selectDefaultInput(const std::vector<audio::Input>& inputs);

// The place of the input whose id is this, or -1.
int findInputById(const std::vector<audio::Input>& inputs, const std::string& id);

// The id of the input at this place; empty past the last input.
std::string inputIdAt(const std::vector<audio::Input>& inputs, int index);

}  // namespace vantrel::app
