#pragma once

#include <QString>
#include <string>
#include <vector>

#include "audio/AudioCapture.h"

namespace vantrel::recording {

// An input as the windows list it: its name and its identity.
struct InputChoice {
    QString name;
    std::string id;
};

std::vector<InputChoice> inputChoices(const std::vector<audio::Input>& inputs);

}  // namespace vantrel::recording
