#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Workload.h"

namespace vantrel::bench {

// One printed number. Measurements that run more than once keep the lowest
// value of each figure.
struct Figure {
    std::string name;
    double value = 0;
    std::string unit;
    std::string detail;                   // printed after the value
    std::optional<std::uint64_t> digest;  // of the MP3 bytes made, to compare outputs
};

using Figures = std::vector<Figure>;

struct Measurement {
    const char* name;
    const char* what;
    bool repeat;  // best of --repeat; otherwise run once (long or real-time runs)
    std::function<Figures(Workload&)> run;
};

using Clock = std::chrono::steady_clock;

inline double Since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// FNV-1a of a byte string.
std::uint64_t Digest(const std::vector<std::uint8_t>& bytes);

// The measurements, by group.
std::vector<Measurement> EncodingMeasurements();
std::vector<Measurement> RecordingCostMeasurements();
std::vector<Measurement> LongRecordingMeasurements();

}  // namespace vantrel::bench
