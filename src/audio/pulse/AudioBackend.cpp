/*
 * Picks the capture implementation from the environment at each call. Only the exact value
 * "simulated" selects the simulated card; an unset variable gives PulseCapture.
 */
#include "audio/pulse/AudioBackend.h"

#include <cstdlib>
#include <string_view>

#include "audio/SimulatedSoundCard.h"
#include "audio/pulse/PulseCapture.h"

namespace vantrel::audio {

std::unique_ptr<AudioCapture> createAudioBackend() {
    const char* choice = std::getenv("VANTREL_AUDIO");
    if (choice && std::string_view(choice) == "simulated")
        return std::make_unique<SimulatedSoundCard>();
    return std::make_unique<PulseCapture>();
}

}  // namespace vantrel::audio
