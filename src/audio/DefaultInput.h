#pragma once

#include <string>
#include <vector>

#include "audio/AudioCapture.h"

namespace vantrel::audio {

// The input to select when the settings name none: the first mix of what is
// playing, else the first analog mix whose name holds "stereo" and "mix",
// else 0; -1 when there are no inputs.
int selectDefaultInput(const std::vector<audio::Input>& inputs);

// The place of the input whose id is this, or -1.
int findInputById(const std::vector<audio::Input>& inputs, const std::string& id);

// The id of the input at this place; empty past the last input.
std::string inputIdAt(const std::vector<audio::Input>& inputs, int index);

// The input recordings use from start-up on, as the settings file remembers
// it: by its identity, or by place in a file that names none; else the
// default choice. A remembered input that is not there is missing, and the
// default choice only stands in for it.
struct StartupInput {
    int index = -1;        // the input recorded; -1 when there is none
    bool missing = false;  // the remembered input is not there
};
StartupInput startupInput(const std::vector<audio::Input>& inputs, int channel,
                          const std::string& channelId);

}  // namespace vantrel::audio
