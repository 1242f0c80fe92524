#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vantrel::test {

// An MP3 decoded by libmpg123.
struct DecodedMp3 {
    bool ok = false;
    long sampleRate = 0;
    int channels = 0;
    std::vector<std::int16_t> samples;  // interleaved
    std::size_t frames() const { return channels ? samples.size() / channels : 0; }
    double seconds() const { return sampleRate ? double(frames()) / sampleRate : 0.0; }
};

DecodedMp3 decodeMp3File(const std::string& path);
DecodedMp3 DecodeMp3Bytes(const std::vector<std::uint8_t>& bytes);

// Frequency of the strongest sine in one channel (zero crossings over the
// middle of the signal) and its peak amplitude as a fraction of full scale.
double estimateFrequency(const DecodedMp3& mp3, int channel);
double peakAmplitude(const DecodedMp3& mp3, int channel);

// A sine as 16-bit interleaved PCM.
std::vector<std::int16_t> MakeTone(double frequency, double amplitude, std::uint32_t sampleRate,
                                   int channels, std::size_t frames);

std::vector<std::uint8_t> ReadFileBytes(const std::string& path);

}  // namespace vantrel::test
