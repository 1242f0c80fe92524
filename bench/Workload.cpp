/*
 * Generates the benchmark sound and derives from it the capture block sizes and the WAV files,
 * keeping each result in a member that counts as not made while it is empty. The sound comes
 * first: asking for the blocks, the frame count or a file generates it if need be. A first request
 * therefore costs far more than later ones.
 */
#include "Workload.h"

#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <numbers>

#include "encoder/Mp3Encoder.h"
#include "support/WavFile.h"

namespace vantrel::bench {

Workload::~Workload() {
    if (!folder_.empty()) {
        // The error_code overload keeps a failed removal from throwing out of the destructor,
        // which would end the program.
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
}

const std::vector<std::int16_t>& Workload::StereoPcm() {
    if (pcm_.empty()) {
        const std::size_t frames = std::size_t(options_.seconds * kRate);
        pcm_.resize(frames * kChannels);
        std::uint32_t seed = 12345;
        for (std::size_t i = 0; i < frames; ++i) {
            const double t = double(i) / kRate;
            const double a = 0.3 * std::sin(2 * std::numbers::pi * (220 + 20 * std::sin(t)) * t);
            const double b = 0.2 * std::sin(2 * std::numbers::pi * 1375 * t);
            for (int c = 0; c < kChannels; ++c) {
                seed = seed * 1664525u + 1013904223u;
                // The upper 16 bits of the seed give -0.5 up to just under 0.5, scaled to about
                // ±0.01 of full scale.
                const double noise = (double(seed >> 16) / 65536.0 - 0.5) * 0.02;
                // The peaks stay below full scale, so the cast cannot overflow: 0.3 + 0.1 + 0.01 =
                // 0.41 on the right, 0.2 + 0.15 + 0.01 = 0.36 on the left.
                pcm_[i * kChannels + c] =
                    std::int16_t(32767 * ((c ? a : b) + 0.5 * (c ? b : a) + noise));
            }
        }
    }
    return pcm_;
}

const std::vector<std::size_t>& Workload::CaptureBlocks() {
    if (blocks_.empty()) {
        const std::size_t total = StereoPcm().size() / kChannels;
        std::uint32_t seed = 777;
        for (std::size_t done = 0; done < total;) {
            seed = seed * 1664525u + 1013904223u;
            const std::size_t ms = 20 + (seed >> 16) % 31;
            // 25 ms gives 1102 frames, rounded down. The last block takes what is left, so the
            // blocks add up to the total exactly.
            const std::size_t n = std::min(total - done, ms * kRate / 1000);
            blocks_.push_back(n);
            done += n;
        }
    }
    return blocks_;
}

std::size_t Workload::EncodedFrames() {
    encoder::Mp3Settings settings;
    settings.sampleRate = static_cast<int>(kRate);
    const std::size_t chunk =
        encoder::Mp3Encoder::open(settings).value().chunkSamples();  // both channels
    // Integer division drops the partial chunk: 10000 samples with a chunk of 3000 give 9000
    // samples, or 4500 frames.
    return StereoPcm().size() / chunk * chunk / kChannels;
}

const std::string& Workload::Folder() {
    if (folder_.empty()) {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "vantrel-bench-XXXXXX").string();
        // mkdtemp replaces the X's in place, so pattern holds the real name afterwards.
        if (!::mkdtemp(pattern.data())) {
            std::perror("mkdtemp");
            std::exit(1);
        }
        folder_ = pattern;
    }
    return folder_;
}

namespace {

void WriteOnce(std::string& path, const std::string& name, const std::vector<std::int16_t>& pcm,
               std::size_t frames) {
    // The path is set only after a successful write. Callers still evaluate the other arguments
    // each time, and frames must not exceed what pcm holds.
    if (!path.empty()) return;
    const std::vector<std::int16_t> head(pcm.begin(), pcm.begin() + frames * kChannels);
    if (!test::writeWav16(name, head, kRate, kChannels)) {
        std::fprintf(stderr, "cannot write %s\n", name.c_str());
        std::exit(1);
    }
    path = name;
}

}  // namespace

const std::string& Workload::Wav() {
    WriteOnce(wav_, Folder() + "/workload.wav", StereoPcm(), EncodedFrames());
    return wav_;
}

const std::string& Workload::LoopWav() {
    WriteOnce(loopWav_, Folder() + "/loop.wav", StereoPcm(),
              std::min<std::size_t>(5 * kRate, StereoPcm().size() / kChannels));
    return loopWav_;
}

}  // namespace vantrel::bench
