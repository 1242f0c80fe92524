#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "audio/AudioCapture.h"

using vantrel::audio::Peaks;
using vantrel::audio::peaksOfBlock;

namespace {

// A block of interleaved samples, all quiet but for the ones set.
struct PeakCase {
    const char* name;
    int channels;
    std::size_t samples;
    std::vector<std::pair<std::size_t, std::int16_t>> set;  // index, value
    std::size_t bytes;  // of the block handed over; 0: all the samples
    Peaks expected;
};

}  // namespace

// Each channel gets its own loudest sample, of either sign and anywhere in the
// block, however long; mono reports it on both sides; a trailing half sample
// is not one.
TEST(BlockPeaks, EachChannelGetsItsOwnLoudestSample) {
    const PeakCase cases[] = {
        {"quiet", 2, 1000, {}, 0, {0, 0}},
        {"empty", 2, 0, {}, 0, {0, 0}},
        {"left only", 2, 1000, {{10, 16384}}, 0, {64, 0}},
        {"right only", 2, 1000, {{11, -16384}}, 0, {0, 64}},
        {"full scale negative", 2, 1000, {{4, -32768}, {5, 32767}}, 0, {128, 127}},
        {"past the first runs", 2, 5000, {{4998, 8192}, {4999, -24576}}, 0, {32, 96}},
        {"odd length, last pair cut", 2, 7, {{6, 32767}}, 12, {0, 0}},
        {"trailing half sample", 2, 8, {{7, 32767}}, 15, {0, 0}},
        {"mono, even place", 1, 999, {{500, -8192}}, 0, {32, 32}},
        {"mono, odd place", 1, 999, {{997, 16384}}, 0, {64, 64}},
    };
    for (const PeakCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::int16_t> samples(c.samples, 3);
        for (const auto& [at, value] : c.set) samples[at] = value;
        const std::size_t bytes = c.bytes ? c.bytes : samples.size() * 2;
        const Peaks peaks =
            peaksOfBlock({reinterpret_cast<const std::byte*>(samples.data()), bytes}, c.channels);
        EXPECT_EQ(peaks.left, c.expected.left);
        EXPECT_EQ(peaks.right, c.expected.right);
    }
}
