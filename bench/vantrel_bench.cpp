// Speed figures of Vantrel's hot paths. Each measurement has a name; run
// `vantrel_bench all`, or name the ones to run. Figures are printed, never judged.
//
//   vantrel_bench [all | NAME...] [--seconds S] [--repeat N]
//
// Under callgrind (bench/run.sh) only the measured work is instrumented.

#include <lame/lame.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "encoder/LameSetup.h"
#include "encoder/TLameCoder.h"

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_START_INSTRUMENTATION
#define CALLGRIND_STOP_INSTRUMENTATION
#endif

namespace {

namespace enc = vantrel::encoder;

struct Options {
    double seconds = 600;  // of generated sound
    int repeat = 3;        // best of, interleaved with the other measurements
};

// Preset 12 as a recording configures the encoder: 44100 Hz, 128 kbit/s CBR,
// stereo, CRC on.
constexpr std::uint32_t kRate = 44100;
constexpr int kChannels = 2;

void ConfigureRecording(enc::TLameCoder& coder) {
    coder.SampleRate = kRate;
    coder.MaxBitrate = 128;
    coder.Bitrate = 128;
    coder.Mode = enc::STEREO;
}

// Inputs, made once on first use and shared by the measurements.
class Workload {
public:
    explicit Workload(const Options& options) : options_(options) {}
    const Options& options() const { return options_; }

    // Two drifting tones over quiet noise, the same on every run.
    const std::vector<std::int16_t>& StereoPcm() {
        if (pcm_.empty()) {
            const std::size_t frames = std::size_t(options_.seconds * kRate);
            pcm_.resize(frames * kChannels);
            std::uint32_t seed = 12345;
            for (std::size_t i = 0; i < frames; ++i) {
                const double t = double(i) / kRate;
                const double a =
                    0.3 * std::sin(2 * std::numbers::pi * (220 + 20 * std::sin(t)) * t);
                const double b = 0.2 * std::sin(2 * std::numbers::pi * 1375 * t);
                for (int c = 0; c < kChannels; ++c) {
                    seed = seed * 1664525u + 1013904223u;
                    const double noise = (double(seed >> 16) / 65536.0 - 0.5) * 0.02;
                    pcm_[i * kChannels + c] =
                        std::int16_t(32767 * ((c ? a : b) + 0.5 * (c ? b : a) + noise));
                }
            }
        }
        return pcm_;
    }

    // Capture block sizes in frames, 20 to 50 ms, the same on every run.
    const std::vector<std::size_t>& CaptureBlocks() {
        if (blocks_.empty()) {
            const std::size_t total = StereoPcm().size() / kChannels;
            std::uint32_t seed = 777;
            for (std::size_t done = 0; done < total;) {
                seed = seed * 1664525u + 1013904223u;
                const std::size_t ms = 20 + (seed >> 16) % 31;
                const std::size_t n = std::min(total - done, ms * kRate / 1000);
                blocks_.push_back(n);
                done += n;
            }
        }
        return blocks_;
    }

private:
    Options options_;
    std::vector<std::int16_t> pcm_;
    std::vector<std::size_t> blocks_;
};

struct Result {
    double seconds = 0;              // wall time of the measured work
    std::optional<double> realTime;  // sound seconds per wall second
    std::vector<std::uint8_t> output;
};

using Clock = std::chrono::steady_clock;

double Since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The recording path: capture blocks joined with the carry into chunks of
// Samples values, one EncodeChunk each, the bytes appended; then the flush.
Result EncodeComponent(Workload& work) {
    const auto& pcm = work.StereoPcm();
    const auto& blocks = work.CaptureBlocks();
    Result r;
    r.output.reserve(pcm.size() / 8 + 65536);
    CALLGRIND_START_INSTRUMENTATION;
    const auto start = Clock::now();
    enc::TLameCoder coder;
    ConfigureRecording(coder);
    if (coder.PrepareStream() != enc::BE_ERR_SUCCESSFUL) {
        std::fprintf(stderr, "the encoder refused preset 12\n");
        std::exit(1);
    }
    std::vector<std::int16_t> chunk(coder.Samples);
    std::vector<std::uint8_t> out(coder.BufferSize);
    std::size_t carry = 0, at = 0;
    std::uint32_t bytes = 0;
    for (std::size_t frames : blocks) {
        const std::int16_t* block = pcm.data() + at;
        std::size_t left = frames * kChannels;
        at += left;
        while (left > 0) {
            const std::size_t take = std::min(left, chunk.size() - carry);
            std::memcpy(chunk.data() + carry, block, take * sizeof(std::int16_t));
            carry += take;
            block += take;
            left -= take;
            if (carry < chunk.size()) break;
            coder.EncodeChunk(chunk.data(), out.data(), bytes);
            r.output.insert(r.output.end(), out.begin(), out.begin() + bytes);
            carry = 0;
        }
    }
    coder.FlushStream(out.data(), bytes);
    r.output.insert(r.output.end(), out.begin(), out.begin() + bytes);
    coder.CloseStream();
    r.seconds = Since(start);
    CALLGRIND_STOP_INSTRUMENTATION;
    // The carry left at the end is dropped, as a recording drops it.
    r.realTime = double(pcm.size() / kChannels) / kRate / r.seconds;
    return r;
}

// libmp3lame itself, the same settings, the whole sound in one call; fed the
// same whole chunks the component gets, so the two outputs must be identical.
Result EncodeOnePass(Workload& work) {
    const auto& pcm = work.StereoPcm();
    enc::TLameCoder model;
    ConfigureRecording(model);
    model.PrepareStream();
    const std::size_t frames = pcm.size() / model.Samples * model.Samples / kChannels;
    model.CloseStream();
    Result r;
    r.output.resize(frames * 5 / 4 + 7200);
    CALLGRIND_START_INSTRUMENTATION;
    const auto start = Clock::now();
    enc::BE_ERR rc = 0;
    enc::LameHandle lame = enc::OpenLame(model.Config(), rc);
    const int n =
        lame_encode_buffer_interleaved(lame.get(), const_cast<short*>(pcm.data()), int(frames),
                                       r.output.data(), int(r.output.size()));
    const int tail = lame_encode_flush(lame.get(), r.output.data() + std::max(n, 0),
                                       int(r.output.size()) - std::max(n, 0));
    lame.reset();
    r.seconds = Since(start);
    CALLGRIND_STOP_INSTRUMENTATION;
    if (n < 0 || tail < 0) {
        std::fprintf(stderr, "libmp3lame failed: %d %d\n", n, tail);
        std::exit(1);
    }
    r.output.resize(std::size_t(n + tail));
    r.realTime = double(frames) / kRate / r.seconds;
    return r;
}

struct Measurement {
    const char* name;
    const char* what;
    std::function<Result(Workload&)> run;
};

// Later figures are added here.
const std::vector<Measurement>& Measurements() {
    static const std::vector<Measurement> list = {
        {"component", "preset 12 through TLameCoder, 20-50 ms capture blocks", EncodeComponent},
        {"onepass", "preset 12 through libmp3lame, one call", EncodeOnePass},
    };
    return list;
}

struct Comparison {
    const char* name;
    const char* measured;
    const char* baseline;
    double target;  // the ratio measured / baseline should stay at or below
    bool sameOutput;
};

const std::vector<Comparison>& Comparisons() {
    static const std::vector<Comparison> list = {
        {"component/onepass", "component", "onepass", 1.03, true},
    };
    return list;
}

int Usage() {
    std::fprintf(stderr, "usage: vantrel_bench [all | NAME...] [--seconds S] [--repeat N]\n");
    for (const Measurement& m : Measurements())
        std::fprintf(stderr, "  %-12s %s\n", m.name, m.what);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    std::vector<std::string> names;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if ((arg == "--seconds" || arg == "--repeat") && i + 1 < argc) {
            const double v = std::atof(argv[++i]);
            if (v <= 0) return Usage();
            if (arg == "--seconds")
                options.seconds = v;
            else
                options.repeat = std::max(1, int(v));
        } else if (arg == "all") {
            for (const Measurement& m : Measurements()) names.push_back(m.name);
        } else if (std::any_of(Measurements().begin(), Measurements().end(),
                               [&](const Measurement& m) { return arg == m.name; })) {
            names.push_back(arg);
        } else {
            return Usage();
        }
    }
    if (names.empty()) return Usage();

    Workload work(options);
    std::printf("%.0f s of generated sound, best of %d\n", options.seconds, options.repeat);
    std::map<std::string, Result> best;
    for (int round = 0; round < options.repeat; ++round) {
        for (const Measurement& m : Measurements()) {
            if (std::find(names.begin(), names.end(), m.name) == names.end()) continue;
            Result r = m.run(work);
            auto it = best.find(m.name);
            if (it == best.end() || r.seconds < it->second.seconds) best[m.name] = std::move(r);
        }
    }
    for (const Measurement& m : Measurements()) {
        auto it = best.find(m.name);
        if (it == best.end()) continue;
        std::printf("%-12s %8.3f s", m.name, it->second.seconds);
        if (it->second.realTime) std::printf("  %7.1fx real time", *it->second.realTime);
        if (!it->second.output.empty()) std::printf("  %10zu bytes", it->second.output.size());
        std::printf("   %s\n", m.what);
    }
    for (const Comparison& c : Comparisons()) {
        auto a = best.find(c.measured), b = best.find(c.baseline);
        if (a == best.end() || b == best.end()) continue;
        const double ratio = a->second.seconds / b->second.seconds;
        std::printf("%-20s %6.3f  (target <= %.2f: %s)", c.name, ratio, c.target,
                    ratio <= c.target ? "met" : "missed");
        if (c.sameOutput)
            std::printf("  output %s",
                        a->second.output == b->second.output ? "identical" : "DIFFERS");
        std::printf("\n");
    }
    return 0;
}
