#include "audio/AudioBackend.h"

namespace vantrel::audio {

// Placeholder until the backends land.
std::unique_ptr<AudioCapture> CreateAudioBackend() { return nullptr; }

}  // namespace vantrel::audio
