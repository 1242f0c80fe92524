/*
 * Writes a 44-byte PCM header field by field and then the samples, low byte first whatever the
 * machine's byte order.
 */
#include "support/WavFile.h"

#include <fstream>

namespace vantrel::test {

namespace {

void put32(std::ofstream& out, std::uint32_t v) {
    const char b[4] = {char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
    out.write(b, 4);
}

void put16(std::ofstream& out, std::uint16_t v) {
    const char b[2] = {char(v), char(v >> 8)};
    out.write(b, 2);
}

}  // namespace

bool writeWav16(const std::string& path, const std::vector<std::int16_t>& samples,
                std::uint32_t sampleRate, int channels) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    const auto dataBytes = static_cast<std::uint32_t>(samples.size() * 2);
    out.write("RIFF", 4);
    // The RIFF size leaves out its own first 8 bytes: 44 - 8 = 36, plus the sound.
    put32(out, 36 + dataBytes);
    out.write("WAVEfmt ", 8);
    put32(out, 16);
    put16(out, 1);
    put16(out, std::uint16_t(channels));
    put32(out, sampleRate);
    // Bytes per second, then bytes per frame: 44100 Hz stereo gives 176400 and 4.
    put32(out, sampleRate * 2u * std::uint32_t(channels));
    put16(out, std::uint16_t(2 * channels));
    put16(out, 16);
    out.write("data", 4);
    put32(out, dataBytes);
    for (std::int16_t s : samples) put16(out, std::uint16_t(s));
    // Stream errors stick, so this one check also catches a failed open or an earlier failed
    // write.
    return bool(out.flush());
}

}  // namespace vantrel::test
