/*
 * Chooses an input from a list by type, id or place, with -1 for none. The searches by type and id
 * share placeOf, which returns the first match, so list order settles ties. startupInput tries
 * what was remembered before falling back on selectDefaultInput.
 */
#include "audio/DefaultInput.h"

#include <QString>
#include <algorithm>
#include <functional>

namespace vantrel::audio {

namespace {
bool isStereoMix(const audio::Input& input) {
    const QString lower = QString::fromStdString(input.name).toLower();
    // The words may come in either order and any case: "Stereo Mix" and "Mixed stereo" both match.
    return lower.contains(QStringLiteral("stereo")) && lower.contains(QStringLiteral("mix"));
}

int placeOf(const std::vector<audio::Input>& inputs,
            const std::function<bool(const audio::Input&)>& wanted) {
    const auto found = std::find_if(inputs.begin(), inputs.end(), wanted);
    return found != inputs.end() ? int(found - inputs.begin()) : -1;
}
}  // namespace

int selectDefaultInput(const std::vector<audio::Input>& inputs) {
    if (const int i = placeOf(
            inputs,
            [](const audio::Input& input) { return input.type == audio::InputType::WhatYouHear; });
        i >= 0)
        return i;
    if (const int i = placeOf(inputs,
                              [](const audio::Input& input) {
                                  return input.type == audio::InputType::AnalogMix &&
                                         isStereoMix(input);
                              });
        i >= 0)
        return i;
    // Place 0 is taken whatever its type; isDefault is not consulted.
    return inputs.empty() ? -1 : 0;
}

int findInputById(const std::vector<audio::Input>& inputs, const std::string& id) {
    // Without this, an empty id would match the first input that has none.
    if (id.empty()) return -1;
    return placeOf(inputs, [&id](const audio::Input& input) { return input.id == id; });
}

std::string inputIdAt(const std::vector<audio::Input>& inputs, int index) {
    return index >= 0 && index < int(inputs.size()) ? inputs[std::size_t(index)].id : std::string();
}

StartupInput startupInput(const std::vector<audio::Input>& inputs, int channel,
                          const std::string& channelId) {
    // A remembered id decides alone: if it is gone, channel is ignored even when in range, since
    // another input may now hold that place.
    if (!channelId.empty()) {
        const int found = findInputById(inputs, channelId);
        return found >= 0 ? StartupInput{found, false}
                          : StartupInput{selectDefaultInput(inputs), true};
    }
    if (channel >= 0 && channel < int(inputs.size())) return {channel, false};
    return {selectDefaultInput(inputs), false};
}

}  // namespace vantrel::audio
