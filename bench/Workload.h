#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vantrel::bench {

struct Options {
    double seconds = 600;         // of generated sound for the encoding figures
    int repeat = 3;               // best of, interleaved with the other measurements
    double realTimeSeconds = 60;  // of each real-time recording
    double memoryHours = 10;      // of sound recorded at full speed for the memory figure
    double stopHours = 3;         // the long recording of the stop-latency figure
};

// Preset 12: 44100 Hz, 128 kbit/s, stereo.
inline constexpr std::uint32_t kRate = 44100;
inline constexpr int kChannels = 2;
inline constexpr int kPreset = 12;

// Inputs and scratch space, made once on first use and shared by the measurements.
class Workload {
public:
    explicit Workload(const Options& options) : options_(options) {}
    ~Workload();
    Workload(const Workload&) = delete;
    Workload& operator=(const Workload&) = delete;

    const Options& options() const { return options_; }

    // Two drifting tones over quiet noise, the same on every run.
    const std::vector<std::int16_t>& StereoPcm();
    // Capture block sizes in frames, 20 to 50 ms, the same on every run.
    const std::vector<std::size_t>& CaptureBlocks();
    // Frames a recording encodes: the sound cut at the last whole encoder chunk.
    std::size_t EncodedFrames();
    // Those frames as a 16-bit WAV file in the scratch folder.
    const std::string& Wav();
    // The first five seconds of the sound as a WAV file, for a card that loops it.
    const std::string& LoopWav();
    // A scratch folder, removed with the workload.
    const std::string& Folder();

private:
    Options options_;
    std::vector<std::int16_t> pcm_;
    std::vector<std::size_t> blocks_;
    std::string folder_;
    std::string wav_;
    std::string loopWav_;
};

}  // namespace vantrel::bench
