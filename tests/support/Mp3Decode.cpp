/*
 * Decodes MP3 data to interleaved 16-bit samples through mpg123 and measures the result, so a test
 * can compare a recording with the tone that went in. decodeMp3File() reads the file and decodes
 * it in one go; estimateFrequency() and peakAmplitude() then work on one channel of the samples.
 * MakeTone() goes the other way and synthesizes a sine.
 */
#include "support/Mp3Decode.h"

#include <mpg123.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <numbers>

namespace vantrel::test {

DecodedMp3 DecodeMp3Bytes(const std::vector<std::uint8_t>& bytes) {
    DecodedMp3 out;
    mpg123_init();
    int err = 0;
    mpg123_handle* h = mpg123_new(nullptr, &err);
    if (!h) return out;
    mpg123_param(h, MPG123_ADD_FLAGS, MPG123_QUIET, 0);
    // Clears the accepted output formats and allows signed 16-bit only, which take() relies on
    // when it reads the buffer as int16_t.
    mpg123_format_none(h);
    for (long rate : {8000L, 11025L, 12000L, 16000L, 22050L, 24000L, 32000L, 44100L, 48000L})
        mpg123_format(h, rate, MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
    if (mpg123_open_feed(h) != MPG123_OK) {
        mpg123_delete(h);
        return out;
    }
    std::vector<unsigned char> buf(1 << 16);
    size_t done = 0;
    // The whole input is fed here; the later calls pass no input and only drain decoded sound.
    int rc = mpg123_decode(h, bytes.data(), bytes.size(), buf.data(), buf.size(), &done);
    auto take = [&](size_t n) {
        const auto* s = reinterpret_cast<const std::int16_t*>(buf.data());
        out.samples.insert(out.samples.end(), s, s + n / 2);
    };
    while (true) {
        if (rc == MPG123_NEW_FORMAT) {
            int enc = 0;
            mpg123_getformat(h, &out.sampleRate, &out.channels, &enc);
        }
        // Taken before the exit check, since the call that reports MPG123_NEED_MORE may also have
        // delivered bytes.
        take(done);
        if (rc == MPG123_ERR || rc == MPG123_NEED_MORE) break;
        rc = mpg123_decode(h, nullptr, 0, buf.data(), buf.size(), &done);
    }
    // Running out of input is the normal end of a feed, so only an error, or never having seen a
    // format, counts as failure.
    out.ok = out.channels > 0 && rc != MPG123_ERR;
    mpg123_delete(h);
    return out;
}

std::vector<std::uint8_t> ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

DecodedMp3 decodeMp3File(const std::string& path) { return DecodeMp3Bytes(ReadFileBytes(path)); }

double estimateFrequency(const DecodedMp3& mp3, int channel) {
    const std::size_t n = mp3.frames();
    if (n < 4 || !mp3.sampleRate) return 0.0;
    // Skip the encoder's delay and the tail.
    const std::size_t from = n / 10, to = n - n / 10;
    int crossings = 0;
    long first = -1, last = -1;
    for (std::size_t i = from + 1; i < to; ++i) {
        const int a = mp3.samples[(i - 1) * mp3.channels + channel];
        const int b = mp3.samples[i * mp3.channels + channel];
        if (a < 0 && b >= 0) {
            if (first < 0) first = long(i);
            last = long(i);
            ++crossings;
        }
    }
    if (crossings < 2) return 0.0;
    // N upward crossings span N - 1 periods: 101 crossings over 4410 frames at 44100 Hz give 100 *
    // 44100 / 4410 = 1000 Hz.
    return double(crossings - 1) * mp3.sampleRate / double(last - first);
}

double peakAmplitude(const DecodedMp3& mp3, int channel) {
    const std::size_t n = mp3.frames();
    int peak = 0;
    // Leaves out a tenth at each end: of 1000 frames, 100 to 899 are examined.
    for (std::size_t i = n / 10; i < n - n / 10; ++i)
        peak = std::max(peak, std::abs(int(mp3.samples[i * mp3.channels + channel])));
    return peak / 32768.0;
}

std::vector<std::int16_t> MakeTone(double frequency, double amplitude, std::uint32_t sampleRate,
                                   int channels, std::size_t frames) {
    std::vector<std::int16_t> pcm(frames * channels);
    for (std::size_t i = 0; i < frames; ++i) {
        // An amplitude of 1.0 peaks at 32767, the largest 16-bit sample; a larger one would leave
        // that range.
        const double v = amplitude * 32767.0 *
                         std::sin(2.0 * std::numbers::pi * frequency * double(i) / sampleRate);
        for (int c = 0; c < channels; ++c) pcm[i * channels + c] = std::int16_t(std::lround(v));
    }
    return pcm;
}

}  // namespace vantrel::test
