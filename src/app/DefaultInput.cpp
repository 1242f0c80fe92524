/*
 * Picks an audio input by probing the capture's numbered inputs from 0 upwards until one is
 * missing. SelectDefaultInput makes two passes, so a mix of what is playing at a high index still
 * wins over an analog mix at a low one.
 */
#include "app/DefaultInput.h"

#include <QString>

namespace vantrel::app {

namespace {
std::uint32_t TypeOf(std::uint32_t input) { return input & audio::InputTypeMask; }

bool IsStereoMix(audio::AudioCapture& capture, int input) {
    const std::optional<std::string> name = capture.RecordGetInputName(input);
    if (!name) return false;
    // Lower-casing first lets "Stereo Mix" and "MIX (stereo)" match alike.
    const QString lower = QString::fromStdString(*name).toLower();
    return lower.contains(QStringLiteral("stereo")) && lower.contains(QStringLiteral("mix"));
}
}  // namespace

int SelectDefaultInput(audio::AudioCapture& capture) {
    for (int i = 0;; ++i) {
        const std::uint32_t input = capture.RecordGetInput(i);
        if (input == audio::NoInput) break;
        if (TypeOf(input) == audio::InputTypeWhatYouHear) return i;
    }
    for (int i = 0;; ++i) {
        const std::uint32_t input = capture.RecordGetInput(i);
        if (input == audio::NoInput) break;
        if (TypeOf(input) == audio::InputTypeAnalogMix && IsStereoMix(capture, i)) return i;
    }
    return capture.RecordGetInput(0) == audio::NoInput ? -1 : 0;
}

int FindInputById(audio::AudioCapture& capture, const std::string& id) {
    // An empty id matches nothing, even an input whose own id is empty.
    if (id.empty()) return -1;
    for (int i = 0; capture.RecordGetInputName(i); ++i)
        if (capture.RecordGetInputId(i) == id) return i;
    return -1;
}

}  // namespace vantrel::app
